#pragma once
// CConsoleApp: the ticket print server console. One automation object on the session bus
// takes print jobs from clients (AddRef/Release hold the console open), each job goes through
// the ticketing data program IssueLedger, and the tickets it completes are generated and
// printed passenger by passenger; every outcome goes back to the advised clients as JobStatus.
// CMainFrame is the small window "机票打印服务器" (printer state, queue counts, time; hidden
// until shown from the notification icon) whose message target takes the posted commands. In
// print mode 2 the console is a client of the shared print server over WirePrint. Everything
// runs on the Qt main thread; the print library's completions are posted there first.

#include "platform/MessageTarget.h"
#include "platform/qt/Automation.h"
#include "printserver/common/TicketQueues.h"
#include "printserver/common/qt/PrintFrame.h"
#include "printserver/console/core/ConsoleJobs.h"
#include "ticketdata/JobFile.h"

#include <QDialog>
#include <QMainWindow>
#include <QStringList>
#include <QWidget>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <random>

class QDBusServiceWatcher;
class QMenu;
class CConsoleApp;

namespace platform {
class QtDispatcher;
}

namespace printconsole {

constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_COMMAND = 0x0111;
constexpr uint32_t WM_TICKET_IMAGE = 1112;
constexpr uint32_t WM_FIRE_JOB_EVENT = 1132;
constexpr uint32_t WM_LEDGER_DONE = 1224;
// A print completion posted from SpoolWatch's thread: wParam = the completion value.
constexpr uint32_t kMsgTicketPrinted = platform::WM_USER + 0x760;
constexpr uint32_t kMsgTestPrinted = platform::WM_USER + 0x761;
// The printer watch reported (from SpoolWatch's thread): rebuild the printer panes.
constexpr uint32_t kMsgPrinterWatch = CPrintFrame::kPrinterWatch;
constexpr uint32_t WM_TRAY_NOTIFY = 1101;
constexpr int kTrayIconId = 7788;
constexpr int kServerPort = 5888;

constexpr int ID_PRINT_ONE_TICKET = 32787;
constexpr int ID_SPLIT_PNR = 32788;
constexpr int ID_GENERATE_SAMPLE = 32789;
constexpr int ID_REGISTER_SERVER = 32774;
constexpr int ID_UNREGISTER_SERVER = 32793;
constexpr int ID_MANUAL_TICKET = 32795;
constexpr int ID_TEST_PRINT = 32799;
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_PRINTER_CONFIG = 32778;
constexpr int ID_DRIVER_TEST = 32777;
constexpr int ID_VIEW_JOBS = 32791;
constexpr int ID_VIEW_TICKET_DATA = 32792;
constexpr int ID_VIEW_TICKETS = 32790;
constexpr int ID_AIRLINE_PREVIEW = 32797;
constexpr int ID_BSP_PREVIEW = 32798;
constexpr int ID_CLEAR_QUEUES = 32800;
constexpr int ID_SHOW_WINDOW = 32803;
constexpr int ID_HIDE_WINDOW = 32804;
constexpr int ID_SERVER_REPLY = 32808;
constexpr int ID_TRAY_TITLE = 32811;
constexpr int ID_CONNECT_SERVER = 32810;
constexpr int ID_PROGRAM_PATH = 32812;

// Preview answers.
constexpr int kPreviewPrint = 18;
constexpr int kPreviewCancel = 52;
constexpr int kPreviewCancelImage = 86;

} // namespace printconsole

// The frame's client: paints nothing; watches the released keys for the unlock sequence of
// manual ticketing (F12 between two of its keys spoils it).
class CConsoleView : public QWidget {
    Q_OBJECT
public:
    CConsoleView(CConsoleApp& app, QWidget* parent);
    // Qt key codes, two modifiers then two letters; all 0 turns the sequence off.
    void SetUnlockSequence(const std::array<int, 4>& keys) { m_sequence = keys; }

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    CConsoleApp& m_app;
    std::array<int, 4> m_sequence{};
    std::array<int, 3> m_kept{};  // oldest first
};

// The console's main window, 600 x 200: menu 128, five status panes refreshed every second,
// the notification icon and its menu 140. Minimising hides it; closing it while clients hold
// the console is refused.
class CMainFrame : public CPrintFrame {
    Q_OBJECT
public:
    explicit CMainFrame(CConsoleApp& app);

    // Lets the next close through (the last client let go).
    void AllowClose() { m_closeAllowed = true; }

    CConsoleView* View() const { return m_view; }
    // The timer step: queue counts, the time, the printer panes.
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

    CConsoleApp& m_app;
    bool m_closeAllowed = false;
    CConsoleView* m_view = nullptr;
};

class CConsoleApp {
public:
    static constexpr const char* kMainWindowClass = "BrimquellPrinterServerConsole.MainFrame";
    static constexpr const char* kEventWindowClass = "CBrimquellPrinterServer";
    static constexpr const char* kBusName = "BrimquellPrinterServerConsole.BrimquellPrinterServer";
    static constexpr const char* kObjectPath = "/BrimquellPrinterServer";
    static constexpr const char* kInterface = "BrimquellPrinterServerConsole.IPrinterServer";
    static constexpr const char* kNotifyPath = ticketdata::kLedgerNotifyPath;
    static constexpr const char* kNotifyInterface = ticketdata::kLedgerNotifyInterface;
    static constexpr const char* kNotCreated = "BrimquellPrinterServerConsole.Error.NotCreated";
    static constexpr const char* kEmbeddingSwitch = "-Embedding";

    explicit CConsoleApp(QStringList arguments);
    ~CConsoleApp();

    // False ends the program without a window: a registration switch, a second instance, no bus.
    bool InitInstance();
    int ExitInstance();

    // Automation.
    int SubmitPrintJob(const QVariant& pnr, int type, int& job);
    void AddRef(const QString& caller);
    bool Release(const QString& caller);
    int LockCount() const { return m_lockCount; }
    bool HoldsReference(const QString& caller) const;

    // What the main frame's target hands on.
    void OnCommand(int id);
    void OnTicketImage(const ticketdata::Brimquell_Ticket_Sample& image);
    void OnLedgerDone(int job);
    void OnTicketPrinted(int status);
    void OnTestPrinted(int status);
    void FireJobEvent(int job, int status, const std::string& text);
    // The shared print server: WM_WX_LINK's state, and one reply read (command 32808).
    void OnServerLink(int state);
    void OnServerReply();

    // What the frame shows.
    int PrintMode() const { return m_printMode; }
    int LinkState() const { return m_link; }
    std::array<size_t, 3> QueueCounts() const;
    bool AirlinePreview() const { return m_airlinePreview; }
    bool BspPreview() const { return m_bspPreview; }
    // The IssueLedger processes still running that this console started.
    std::vector<qint64> LedgerPids() const { return m_ledgerPids; }

    CMainFrame* MainFrame() const { return m_frame.get(); }
    printserver::TicketQueues& Queues() { return m_queues; }

private:
    bool RegisterServer();
    void BuildAutomation();
    void GiveBackReferences(const QString& caller);
    void Post(int command);
    bool StartLedger(int job, const ticketdata::PnrRecord& record);
    int PreviewTicket(const std::string& text, bool image);

    void OnSplitPnr();
    void OnManualTicket();
    void OnGenerateSample();
    void OnPrintOneTicket();
    void OnTestPrint();
    void OnRegisterCommand(bool registering);
    void OnAppAbout();
    void OpenServerLink();
    void SendJobFile(int job, const std::string& path);
    void PostJobEvent(int spare1, int job, int status, int spare2, const std::string& text);
    void OnPrinterConfig();
    void OnDriverTest();
    void OnPreviewSwitch(bool airline);
    void OnClearQueues();
    void OnViewJobs();
    void OnViewTicketData();
    void OnViewTickets();
    void OnProgramPath();
    void CloseLedgers();

    QStringList m_arguments;
    bool m_embedded = false;
    int m_jobCounter = 0;
    int m_lockCount = 0;
    int m_printMode = 1;
    int m_link = 0;
    std::string m_serverAddress;
    bool m_airlinePreview = false;
    bool m_bspPreview = false;
    bool m_generating = false;
    uint32_t m_ledgerToken = 0;
    std::string m_lastBspText;
    std::string m_programFolder;
    std::string m_jobFolder;
    std::deque<printconsole::PrintJob> m_jobs;
    printserver::TicketQueues m_queues;
    std::unique_ptr<printconsole::JobFileTable> m_jobFiles;
    std::vector<qint64> m_ledgerPids;
    std::map<QString, int> m_references;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<platform::QtDispatcher> m_eventDispatcher;
    platform::TargetId m_eventWindow = platform::kNoTarget;
    std::unique_ptr<platform::AutomationObject> m_server;
    std::unique_ptr<platform::AutomationObject> m_notify;
    std::unique_ptr<platform::AutomationSinks> m_sinks;
    std::unique_ptr<QDBusServiceWatcher> m_callers;
    bool m_busNameHeld = false;
};

// Dialog 136 "手工开票": the ticket kind of a manual job.
class CTicketTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTicketTypeDlg(QWidget* parent = nullptr);
    int Kind() const { return m_kind; }

private:
    int m_kind = printconsole::kDomesticAirline;
};

// Dialog 100: the console's name and version; closes itself after 30 seconds.
class CAboutDlg : public CPrintAboutDlg {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// The ticket's lines before printing, read-only in a fixed pitch: 打印 answers 18, 取消 52
// (86 for a finished ticket image).
class CPreviewDlg : public QDialog {
    Q_OBJECT
public:
    CPreviewDlg(const std::string& text, bool image, QWidget* parent = nullptr);
    int Answer() const { return m_answer; }

private:
    int m_answer = 0;
};
