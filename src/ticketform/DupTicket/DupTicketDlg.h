#pragma once
// CDupTicketDlg: the copy-print tool's only window. The operator pastes a BSP ticket's
// text, sets the number of copies and starts; the dialog prints one copy at a time through
// BspSpool and SpoolWatch and moves on by posting its own commands (1000 print, 1005 next,
// 1004 stop) to its message target. The copy completion comes on SpoolWatch's thread and
// only reads the stop flag and posts. UI thread, except that completion.

#include "ticketform/DupTicket/CopyPrint.h"

#include "platform/MessageTarget.h"

#include <QDialog>

#include <map>
#include <memory>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace platform {
class QtDispatcher;
}

class CDupTicketDlg : public QDialog {
public:
    static constexpr std::string_view kClassName = "DupTicketDlg";
    static constexpr uint32_t WM_COMMAND = 0x0111;

    // Control and command ids.
    static constexpr int IDC_PRINT = 1000;      // hidden: prints one copy
    static constexpr int IDC_COUNTDOWN = 1001;  // copies still to print, or "STOP"
    static constexpr int IDC_COUNT = 1002;      // copies to print
    static constexpr int IDC_START = 1003;
    static constexpr int IDC_STOP = 1004;
    static constexpr int IDC_NEXT = 1005;       // hidden: follows a printed copy
    static constexpr int IDC_UPDATE = 1006;     // reads the settings again
    static constexpr int IDC_TICKET = 3010;
    static constexpr int IDM_ABOUTBOX = 16;

    explicit CDupTicketDlg(QWidget* parent = nullptr);
    ~CDupTicketDlg() override;

    QWidget* GetDlgItem(int id) const;
    const dupticket::CopyPrintSettings& Settings() const { return m_settings; }
    int RemainingCount() const { return m_remaining; }

    void OnStart();
    void OnStop();
    void OnUpdateConfig();
    void OnPrint();
    void OnNext();
    // Commands 16-31 of the window menu open the about box.
    void OnSysCommand(int id);

    // The completion SpoolWatch calls once per copy, on its own thread.
    static void OnCopyDone(int taskId, int code, char* textBlock);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ReadSettings();
    // The port probe: true when the printer can take a job now.
    bool PortIsFree();
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    void Post(int command);

    dupticket::CopyPrintSettings m_settings;
    int m_count = 1;
    int m_remaining = 0;
    std::string m_ticketText;
    QPlainTextEdit* m_ticket = nullptr;
    QLineEdit* m_countEdit = nullptr;
    QLineEdit* m_countdown = nullptr;
    std::map<int, QWidget*> m_items;
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
};

namespace dupticket {

// Three beeps of 2000 Hz, 300 ms each with 300 ms of silence after it: a busy printer or a
// failed copy.
void ThreeBeeps();

// The about box, dialog 100.
class CAboutDlg : public QDialog {
public:
    static constexpr const char* kContactMail = "mailto:rd@brimquell.example";
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace dupticket
