#pragma once
// CServerApp: the network print server. Consoles of other desks connect over WirePrint
// (port 5888) and send finished tickets (kind 3) or completed job files (kind 5); the server
// queues them, lays out the tickets of job files passenger by passenger, prints them one
// after another through SpoolWatch and sends each desk the results of its own work (kinds 4
// and 6). Results go to the slot the work came from only while the same desk holds it.
// CMainFrame is its small window, hidden behind the notification icon, whose message target
// takes the posted commands; CMyView lists the waiting work. Everything runs on the Qt main
// thread; SpoolWatch's completions only enter the locked completion queue and post 32810.

#include "platform/MessageTarget.h"
#include "printserver/common/TicketQueues.h"
#include "printserver/common/qt/PrintFrame.h"

#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <memory>
#include <string>

namespace wxserver {

constexpr uint32_t WM_CLOSE = CPrintFrame::kClose;
constexpr uint32_t WM_COMMAND = CPrintFrame::kCommand;
constexpr uint32_t WM_TRAY_NOTIFY = CPrintFrame::kTrayNotify;
constexpr int kServerPort = 5888;
// Work one desk may have waiting: records, and samples; more is dropped with a log line.
constexpr size_t kMaxWaitingPerClient = 1000;

constexpr int ID_DRIVER_TEST = 32777;
constexpr int ID_PRINTER_CONFIG = 32778;
constexpr int ID_PRINT_ONE_TICKET = 32787;
constexpr int ID_GENERATE_SAMPLE = 32789;
constexpr int ID_TEST_PRINT = 32799;
constexpr int ID_CLEAR_QUEUES = 32800;
constexpr int ID_SHOW_WINDOW = 32803;
constexpr int ID_HIDE_WINDOW = 32804;
constexpr int ID_PRINT_PAUSED = 32808;
constexpr int ID_RESUME_PRINT = 32809;
constexpr int ID_PRINT_COMPLETION = 32810;
constexpr int ID_REFRESH_LIST = 32811;
constexpr int ID_TRAY_PRODUCT = 32812;
constexpr int ID_TRAY_MAKER = 32813;
constexpr int ID_CLIENT_LIST = 32814;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;

// The server's own string table (its texts differ from the console's); empty when unknown.
QString ServerString(int id);

class CServerApp;

// The job list: a report-style list of the waiting tickets, then the waiting records.
class CMyView : public QTreeWidget {
    Q_OBJECT
public:
    CMyView(CServerApp& app, QWidget* parent);
    // Command 32811: rebuilds every row.
    void OnRefresh();
    // Each row as "PNR NO|PAX NO|DETAIL" (UTF-8).
    std::vector<std::string> RowTexts() const;

private:
    CServerApp& m_app;
};

// The server's main window, 600 x 200: menu 128, four status panes refreshed every second,
// the job list, the notification icon and its menu 140. Minimising hides it; closing it with
// work waiting asks first.
class CMainFrame : public CPrintFrame {
    Q_OBJECT
public:
    explicit CMainFrame(CServerApp& app);

    CMyView* View() const { return m_view; }
    // The timer step: counts, the time, the printer pane.
    void OnTimer() override;
    void UpdatePrinterStatus() override;
    void UpdateCommandUI() override;
    // The notification icon's menu (resource 140, its first submenu), owned by the caller.
    QMenu* MakeTrayMenu() override;

protected:
    void OnFrameCommand(int id) override;
    void closeEvent(QCloseEvent* event) override;
    bool OnFrameMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam,
                        platform::LResult& result) override;

private:
    void BuildMenu();

    CServerApp& m_app;
    CMyView* m_view = nullptr;
};

// Dialog 100: the server's name, version and build; closes itself after 30 seconds.
class CAboutDlg : public CPrintAboutDlg {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

class CServerApp {
public:
    static constexpr const char* kMainWindowClass = "BrimquellWXServer.MainFrame";

    explicit CServerApp(QStringList arguments);
    ~CServerApp();

    // False ends the program without a window (a second instance).
    bool InitInstance();
    int ExitInstance();

    // What the main frame's target hands on.
    void OnCommand(int id);
    void OnClientMessage(int slot);
    void OnClientCount(int count) { m_clientCount = count; }
    // SpoolWatch's completion of a ticket print, on its thread: queued, then 32810 posted.
    static void PrintDoneCallback(int taskId, int code, char* textBlock);
    // Sends a result to the desk in `slot`, unless another desk (serial) holds it now.
    void SendJobResult(int slot, uint32_t serial, int job, int value, int kind, const std::string& text);
    // The notification icon goes and the transport closes.
    void Shutdown();

    // What the window shows.
    int ClientCount() const { return m_clientCount; }
    bool Paused() const { return m_paused; }
    bool HasWaitingWork() const { return !m_queues.ticketData.empty() || !m_queues.tickets.empty(); }
    // The client list's text: "n:\r\n", then each address and "\r\n".
    std::string ClientListText() const;
    CMainFrame* MainFrame() const { return m_frame.get(); }
    printserver::TicketQueues& Queues() { return m_queues; }
    const printserver::TicketQueues& Queues() const { return m_queues; }

private:
    void Post(int command);
    void OnTicketSample(int slot, uint32_t serial, const std::vector<uint8_t>& payload);
    void OnTicketData(int slot, uint32_t serial, const std::vector<uint8_t>& payload);
    void OnGenerateSample();
    void OnPrintOneTicket();
    void OnResume();
    void OnPrintCompletion();
    void OnClearQueues();
    void OnClientList();
    void OnTestPrint();
    void OnDriverTest();
    void OnPrinterConfig();
    void OnAppAbout();

    QStringList m_arguments;
    std::string m_programFolder;
    printserver::TicketQueues m_queues;
    bool m_paused = false;
    bool m_generating = false;
    int m_clientCount = 0;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace wxserver
