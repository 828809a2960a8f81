#pragma once
// The batch dialogs of a pipe run, modeless, made once by the main frame:
// CDlgTicketPrint (137) lists a print batch's results; the agent ticks rows and prints their
// documents one per timer tick (asked every few rows whether to go on), voids the receipts
// of ticked rows one every 3 s, deletes rows and sends the results back to the terminal.
// CDlgVoucherInvalid (138) lists a void batch's receipts; a click in a row's last column
// voids that receipt. Enter and Escape do not close them; the close box hides the dialog
// and empties its list. The frame's side is a set of calls, so that a test can record them.
// UI thread only.

#include "combrel/core/RunRecords.h"
#include "platform/qt/WindowTimers.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// What the dialogs ask of the main frame. Texts are GBK.
struct BatchActions {
    // Prints the finished record of this ticket number (of the PNR when the number is
    // empty); true when it printed.
    std::function<bool(const std::string& ticketNo, const std::string& pnr)> print;
    // Voids the receipt through the function panel.
    std::function<void(const std::string& ticketNo, const std::string& receiptNo)> voidReceipt;
    // The run's results back to the terminal.
    std::function<void()> returnResults;
};

class CDlgTicketPrint : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplate = 137;
    static constexpr int kPrintTimer = 111, kVoidTimer = 112, kPrintInterval = 12000;
    enum Control {
        kList = 1027, kPosition = 1030, kTotal = 1032, kNote = 1033, kPrintAll = 1034,
        kPause = 1038, kVoidChecked = 1039, kDeleteChecked = 1040, kReturn = 1041
    };
    enum Column { kNumberColumn, kTicketColumn, kPnrColumn, kFareColumn, kReceiptColumn, kStatusColumn };
    static constexpr uint32_t kUntickedPicture = 139, kTickedPicture = 140;

    CDlgTicketPrint(BatchActions actions, QWidget* owner);
    ~CDlgTicketPrint() override;

    // --- what the frame calls ---
    void Reset();
    // Shown with its note and the commands off, or hidden and reset.
    void ShowForRun(bool show);
    void SetTotal(int total);
    void AddResultRow(const TicketJob& record);
    void MarkFilled(bool enable);
    void OnVoidReply(const std::string& ticketNo, const std::string& receiptNo, const std::string& status);

    // --- commands ---
    void OnPrintAll();
    void OnVoidChecked();
    void OnDeleteChecked();
    void OnReturnResults();
    void OnPauseChange();
    void OnHeaderClick(int column);
    void OnTimer(int id);

    QTreeWidget* List() const { return m_list; }
    int PauseEvery() const { return m_pauseEvery; }
    bool IsRunning() const { return m_running; }
    bool IsFilled() const { return m_filled; }
    std::vector<std::pair<int, int>> RunningTimers() const { return m_timers.Running(); }
    // A row's text (GBK).
    std::string Text(int row, int column) const;
    int CheckedCount() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    void PrintNext();
    void VoidNext();
    bool AskToContinue();
    void EndRun(int id);
    void EnableCommands(bool enable);
    void SetRunning(bool running);
    void UpdateHeader();
    bool IsChecked(int row) const;
    void SetText(int row, int column, const std::string& gbk);

    BatchActions m_actions;
    platform::WindowTimers m_timers{this, [this](int id) { OnTimer(id); }};
    QTreeWidget* m_list = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_total = nullptr;
    QLineEdit* m_pause = nullptr;
    int m_doneCount = 0;
    bool m_filled = false;
    bool m_running = false;
    std::string m_skipped;
    int m_next = 0;
    int m_pauseEvery = 0;
    int m_records = 0;
};

class CDlgVoucherInvalid : public QDialog {
    Q_OBJECT
public:
    static constexpr uint32_t kTemplate = 138;
    enum Control { kListed = 1031, kNote = 1033, kClicked = 1035, kList = 1036, kTotal = 1037 };
    enum Column { kNumberColumn, kTicketColumn, kReceiptColumn, kResultColumn, kVoidColumn };
    static constexpr const char* kInvalidate = "Invalidate";

    explicit CDlgVoucherInvalid(BatchActions actions);
    ~CDlgVoucherInvalid() override;

    void Reset();
    void ShowForRun();
    void SetTotal(int total);
    void AddResultRow(const TicketJob& record);
    void EnableClicks(bool enable);
    // The frame's answer for a void: "Succeed", or the host's reason.
    void OnVoidReply(const std::string& ticketNo, const std::string& receiptNo, const std::string& status);
    void OnListClick(int row, int column);

    QTreeWidget* List() const { return m_list; }
    bool IsEnabled() const { return m_enabled; }
    std::string Text(int row, int column) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    void Count();

    BatchActions m_actions;
    QTreeWidget* m_list = nullptr;
    QLabel* m_note = nullptr;
    QLabel* m_clicked = nullptr;
    QLabel* m_listed = nullptr;
    QLabel* m_total = nullptr;
    bool m_enabled = false;
};
