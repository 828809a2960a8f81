#pragma once
// CMainFrame: the printing program's main window. It owns the working objects of the
// program, holds the lists of one print run, splits its client area into the function
// panel and the document pane, runs the timers and receives the private messages as the
// message target "T4-C5E9A707-...". UI thread only; outside callbacks only post to it.

#include "combrel/core/Encoder.h"
#include "combrel/core/ItemCipher.h"
#include "combrel/core/ItinProcess.h"
#include "combrel/core/RunRecords.h"
#include "platform/MessageTarget.h"
#include "platform/qt/WindowTimers.h"

#include <QMainWindow>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CConnManager;
class CDlgTicketPrint;
class CDlgVoucherInvalid;
class CPrintProcess;
class CExtendedUse;
class CLeftView;
class CItineraryView;
class COption;
class InstanceServer;
class QSplitter;
class QTimer;

namespace platform {
class QtDispatcher;
}

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Timers.
    static constexpr int kTimerConnect = 1, kTimerReplyTimeout = 2, kTimerPipePoll = 3,
                         kTimerEnable = 101, kTimerNextTicket = 102;
    // Messages.
    static constexpr uint32_t kMsgTerminalStatus = platform::WM_USER + 1;  // 1025
    static constexpr uint32_t kMsgHostReply = platform::WM_USER + 2;       // 1026
    static constexpr uint32_t kMsgPrinterJobDone = platform::WM_USER + 3;  // 1027
    static constexpr uint32_t kMsgSettingsChanged = platform::WM_USER + 4; // 1028
    static constexpr uint32_t kMsgNetworkData = 1125;
    static constexpr uint32_t WM_CLOSE = 0x0010;
    // Commands.
    static constexpr uint32_t kCmdHelp = 32771, kCmdOption = 32772, kCmdConnect = 32773,
                              kCmdDisconnect = 32774, kCmdQueryPrinter = 32775,
                              kCmdPrintTestReceipt = 32776, kCmdViewLog = 32777,
                              kCmdSaveAs = 32778, kCmdSaveItinerary = 32780,
                              kCmdPrintSetup = 57606, kCmdAbout = 57664, kCmdExit = 57665,
                              kCmdStatusBar = 59393;
    // The receipt functions whose reply time-out ends the run.
    static bool IsReceiptFunction(int function);
    // The bus name the frame holds while it is shown.
    static constexpr const char* kBusName = "Combrel.MainFrame";
    // The pipe the terminal serves one job message on, and the largest message taken.
    static constexpr const char* kPipeName = "CombrelPipe";
    static constexpr size_t kPipeMessageLimit = 51200;

    CMainFrame();
    ~CMainFrame() override;

    // Registers the message target, creates the frame and serves the instance pipe; false
    // when creation failed.
    bool LoadFrame();
    int OnCreate();
    void OnDestroy();

    CLeftView* GetLeftView() const;
    CItineraryView* GetItineraryView() const;
    QSplitter* Splitter() const { return m_splitter; }
    COption* OptionSheet() const { return m_option.get(); }
    // Saving, mailing and the print log; null once the window is destroyed.
    CExtendedUse* ExtendedUse() const { return m_extendedUse.get(); }
    // The batch dialogs, null until a run first needs them (and once the window is destroyed).
    CDlgTicketPrint* TicketPrintDialog() const { return m_ticketPrint.get(); }
    CDlgVoucherInvalid* VoucherDialog() const { return m_voucherInvalid.get(); }
    // Made once: the print dialog owned by the frame, the void dialog without owner.
    CDlgTicketPrint& TicketPrint();
    CDlgVoucherInvalid& VoucherInvalid();
    platform::TargetId Target() const { return m_target; }

    // --- timers ---
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    std::vector<std::pair<int, int>> RunningTimers() const;
    void OnTimer(int id);

    // --- commands and their enabling ---
    void OnCommand(uint32_t id);
    bool IsCommandEnabled(uint32_t id) const;

    // --- pipe intake ---
    // Takes at most one message from the terminal's pipe; returns at once without a server.
    void PollPipe();
    // A print job or a command, as one pipe message.
    void OnPipeMessage(const std::string& message);
    // True for a print job (sets the print type as soon as it is read).
    bool ParsePipeJob(std::string& fileInfo, std::string& ittInfo, const std::string& message);
    // The text of the first node the path selects; "" when there is none.
    static std::string SelectXmlText(const std::string& xml, const std::string& xpath);
    static int PrintTypeFromName(const std::string& name);
    void LoadTicketJobs(const std::string& fileInfo);
    void LoadReceiptNumbers(const std::string& ittInfo);
    void StartReprintRun();

    // --- terminal link ---
    void OnConnectTerminal();
    void OnDisconnectTerminal();
    void OnTerminalStatus(uint32_t word);
    // A session's reply as the sink posted it; frees the text block.
    void OnHostReply(platform::WParam session, platform::LParam block);
    CConnManager& ConnManager() const;
    CPrintProcess& PrintProcess() const { return *m_printProcess; }
    // The terminal's block for the results, with the terminating zero.
    static constexpr size_t kResultBlockSize = 51200;
    // ";" + item for each finished ticket, then each used receipt number.
    std::string BuildResultText();
    void SendResultsToTerminal();
    void PostResultBlock(const std::string& text);

    // --- run state ---
    void LogMessage(const std::string& message);
    void ArmEnableTimer();
    void FinishRun();
    void ShowRunDialog();
    void ClearRun();
    void OnReplyTimeout();
    void OnSettingsChanged();
    // The text the reply time-out shows (GBK).
    std::string ReplyTimeoutText() const;

    int PrintType() const { return m_printType; }
    void SetPrintType(int type) { m_printType = type; }
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }
    bool IsPipeRun() const { return m_pipeRun; }
    void SetPipeRun(bool pipeRun) { m_pipeRun = pipeRun; }
    std::vector<TicketJob>& PendingTickets() { return m_pendingTickets; }
    std::vector<TicketJob>& DoneTickets() { return m_doneTickets; }
    std::vector<ReceiptSlot>& ReceiptNumbers() { return m_receiptNumbers; }
    std::vector<ReceiptSlot>& UsedReceiptNumbers() { return m_usedReceiptNumbers; }
    const std::vector<std::string>& Documents() const { return m_documents; }

    // The function of the job in hand: the engine's mode.
    int CurrentFunction() const { return m_itinProcess->GetMode(); }
    void SetCurrentFunction(int function) { m_itinProcess->SetMode(function); }
    CItinProcess& ItinProcess() const { return *m_itinProcess; }

    // --- print run and host replies ---
    // Starts a job; true when a request went out (or went to the receipt server).
    bool RunFunction(int function, int command, const std::string& entry, const std::string& receipts,
                     const std::string& fare);
    bool SendStatement();
    static std::string BuildStatementKey(const std::string& id);
    void OnPrinterJobDone();
    void StartNextTicket();
    void RecordTicketResult(bool ok, const std::string& result, const std::string& document,
                            const std::string& receiptNo);
    void OnTicketFinished();
    void PrintReceiptAt(int index);
    void PrintDocumentAt(int function, int index);
    void PrintAllItineraries();
    bool ReprintTicket(const std::string& ticketNo, const std::string& pnr);
    void VoidReceipt(const std::string& entry, const std::string& receiptNo);
    bool RequestReceiptUserInfo();
    // Entry `index` of the run's documents shown again, when it exists and is not empty.
    void ShowDocumentAt(int index);
    // The left view's receipt counters from the engine.
    void ShowReceiptCounters();
    const std::string& CurrentItem() const { return m_currentItem; }
    const std::string& CurrentReceiptNo() const { return m_currentReceiptNo; }
    bool IsWaitingPrinter() const { return m_waitingPrinter; }

    // --- the receipt link between desktops ---
    // Client: the engine's command is built (the entry leaves its list) and the request goes
    // to the receipt server, with timer 2 started; false when nothing went out.
    bool SendToReceiptServer(const std::string& request);
    bool SendFareToReceiptServer(const std::string& request, const std::string& fare);
    // Message 1125: the link holds data of `slot` (-1 the server link).
    void OnNetworkMessage(int slot);

    // The receipt printer: 1, or the string id of its error; CPrintProcess's unless a test
    // puts another in its place.
    using ReceiptPrinter = std::function<int(const std::string& document)>;
    void SetReceiptPrinter(ReceiptPrinter printer) { m_printReceipt = std::move(printer); }
    // The documents the document view was asked to show, in order.
    const std::vector<std::string>& ShownDocuments() const { return m_shownDocuments; }
    // The shown page printed (itineraries).
    void BrowserPrint();

    CBringKey& NumberScrambler() { return *m_bringKey; }
    Encoder& StatementEncoder() { return *m_encoder; }
    // Made on the first pipe print job; null before.
    CItemCipher* ItemCipher() const { return m_itemCipher.get(); }

    // The print-log entries handed to the print log: user, function name, message, detail.
    struct LogEntry {
        std::string user, function, message, detail;
    };
    const std::vector<LogEntry>& LogEntries() const { return m_logEntries; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    void BuildMenu();
    void RefreshCommands();
    void OnViewLog();
    int RunMode() const;

    // The print log, the printer, the ticket store and the bus name.
    void WriteLog(const LogEntry& entry);
    bool IsPrinterReady();
    std::optional<TicketJob> FindStoredTicket(const TicketJob& job);
    void HoldBusName(bool hold);
    // Print run helpers.
    bool SendOrForward();
    bool PrintWithRetry(const std::string& document);
    void ShowDocument(const std::string& document);
    void HandleReplySuccess(const std::string& document, bool& stop);
    void WriteJobLog(const std::string& detail);
    void UpdateLeftControls();
    // The decoded reply's AMOUNT into the left view's fare box.
    void ShowReplyAmount();
    // Line feeds become CR LF unless the text has a CR.
    void ShowReceiptUserInfo(const std::string& text);
    // Shows and prints the itineraries one after the other.
    void PrintItineraries(const std::vector<std::string>& documents);

    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::unique_ptr<InstanceServer> m_instanceServer;
    bool m_destroyed = false;
    bool m_busNameHeld = false;
    bool m_panesPlaced = false;

    QSplitter* m_splitter = nullptr;
    std::unique_ptr<COption> m_option;
    std::unique_ptr<CBringKey> m_bringKey;
    std::unique_ptr<Encoder> m_encoder;
    std::unique_ptr<CItemCipher> m_itemCipher;
    std::unique_ptr<CConnManager> m_connManager;
    std::unique_ptr<CPrintProcess> m_printProcess;
    std::unique_ptr<CExtendedUse> m_extendedUse;
    std::unique_ptr<CDlgTicketPrint> m_ticketPrint;
    std::unique_ptr<CDlgVoucherInvalid> m_voucherInvalid;
    std::unique_ptr<CItinProcess> m_itinProcess;
    ReceiptPrinter m_printReceipt;
    std::vector<std::string> m_shownDocuments;
    platform::WindowTimers m_timers{this, [this](int id) { OnTimer(id); }};

    // run state
    std::vector<std::string> m_documents;
    std::string m_currentItem;
    std::string m_currentReceiptNo;
    int m_printType = -1;
    bool m_busy = false;
    bool m_waitingPrinter = false;
    bool m_pipeRun = false;
    std::vector<TicketJob> m_pendingTickets;
    std::vector<TicketJob> m_doneTickets;
    std::vector<ReceiptSlot> m_receiptNumbers;
    std::vector<ReceiptSlot> m_usedReceiptNumbers;
    int m_timerEnable = kTimerEnable, m_timerNextTicket = kTimerNextTicket;

    std::vector<LogEntry> m_logEntries;
};
