#pragma once
// CMainFrame: the terminal's main window. It owns the bars, the timers, the connection log
// and (as later work lands) the host link, the send queue, the print jobs and the user
// accounts. It registers as the message target "Kavlo3-C5E9A707-..." so the transport,
// the settings library and other instances reach it. UI thread only; the printer
// callbacks arrive on other threads and are copied over to it.
//
// Files by concern: MainFrame.cpp (construction, messages), MainFrameCreate.cpp (creation
// order), MainFrameBars.cpp, MainFrameCommands.cpp, MainFrameClose.cpp, MainFrameTimers.cpp, MainFrameLog.cpp (connection log,
// status panes, log window), MainFramePrinter.cpp (port watcher), MainFrameLink.cpp (host
// link: binding, send queue and pump, receive road), MainFrameDispatch.cpp (host packets,
// session table, host data), MainFrameStatus.cpp (status word, link-up actions),
// MainFrameUsers.cpp (user accounts), MainFrameServices.cpp (services for panels and sessions),
// MainFrameNotices.cpp (notices from panels, services and the printing program).

#include "terminal/web/DlgReminder.h"
#include "terminal/session/AutomationEvents.h"
#include "HostLinkFrames.h"
#include "SignInRoad.h"
#include "UserAccount.h"

#include "platform/LocalPipe.h"
#include "platform/MessageTarget.h"
#include "platform/Module.h"
#include "platform/qt/WindowTimers.h"
#include "terminal/colorscreen/TdeHost.h"
#include "terminal/session/SessionHost.h"
#include "transport/AirTunnel.h"
#include "terminal/web/QxWebService.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CAirlineQueDlg;
class CAirportList;
class CApplication;
class CButtonST;
struct UserListFrame;
class CCnnDlg;
class CHideBar;
class CKavloApp;
class CKavloView;
class CLogFrame;
class CLogView;
class CMDIClientWnd;
class CMDITabs;
class CMyBar;
class CMyProxy;
class CScrollMsgBar;
class CTipScrollBar;
class CTrueColorToolBar;
class CUpdateTipDlg;
class CTrfdFun;
class CDlgRtkt;
class SessionHooks;
class CParImportDlg;
class CReceiptPrint;
class QMdiSubWindow;
class ITdeDocument;
class InstanceServer;
class QDockWidget;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class SessionDocTemplate;
struct SpoolWatchLibrary;

namespace platform {
class QtDispatcher;
class AutomationObject;
}
namespace colorscreen {
class CKavloTDEView;
class TdeDocTemplate;
}
class FrameColoringContext;

class CMainFrame : public QMainWindow, public ISessionHost, public colorscreen::ITdeHost {
    Q_OBJECT
public:
    // Timer ids; 1-5 are plain numbers, the others are kept in fields.
    enum TimerId : int {
        kTimerClock = 1,
        kTimerRetry = 2,
        kTimerSendPump = 3,
        kTimerPrintWatch = 4,
        kTimerAutomationState = 5,
    };
    // Status-bar pane ids in their order.
    static constexpr int kPaneIds[5] = {0, 23, 129, 3, 8};
    static constexpr int kPaneMessage = 0, kPanePrinter = 23, kPaneLinkIcon = 129,
                         kPaneLinkText = 3, kPaneClock = 8;
    // Control ids of the bars.
    static constexpr int kFunctionBarId = 123, kNoticeBarId = 124, kHideBarId = 298,
                         kToolDialogBarId = 286;
    // Commands handled here.
    static constexpr uint32_t kCmdShowWizard = 32838;
    // Messages handled here.
    static constexpr uint32_t kMsgSignIn = 1030;
    static constexpr uint32_t kMsgRunPump = 1031;
    static constexpr uint32_t kMsgGrantedSessions = 1034;
    static constexpr uint32_t kMsgNothing1035 = 1035;
    static constexpr uint32_t kMsgLinkStatus = 1040;
    static constexpr uint32_t kMsgQueryNews = 1041;
    static constexpr uint32_t kMsgHostPacket = 1045;  // wParam length, lParam the bytes
    static constexpr uint32_t kMsgCancelConnect = 1046;
    static constexpr uint32_t kMsgVerifyCode = 1077;
    static constexpr uint32_t kMsgNoticeMessages = 1025; // lParam: the notice list, sent
    static constexpr uint32_t kMsgTimerText = 1630;      // lParam: a new std::string, posted
    // From the update download: wParam the kind, lParam a text in a message block.
    static constexpr uint32_t kMsgUpdateNotify = 1403;
    static constexpr uint32_t WM_KEYDOWN = 0x0100;
    static constexpr int VK_RETURN = 0x0D;
    // A host text of the link tunnel, shown from the UI thread (a heap text block).
    static constexpr uint32_t kMsgTunnelText = platform::WM_USER + 0x706;
    // Commands of the frame's own table.
    static constexpr uint32_t kCmdShowLogWindow = 32858;
    static constexpr uint32_t kCmdConnect = 32771, kCmdDisconnect = 32784;
    static constexpr uint32_t kCmdPrintSetup = 57606, kCmdAbout = 57664;
    // Status word bits.
    static constexpr uint32_t kStatusPrinter = 1, kStatusConnected = 2, kStatusConnecting = 4;
    // At most this many frames wait in the send queue (a further one is dropped).
    static constexpr size_t kMaxQueuedFrames = 11;
    // The connection log keeps its newest lines.
    static constexpr size_t kMaxLogLines = 10000;
    // Register or drop the receiver of each screen's text.
    static constexpr uint32_t kMsgScreenTextOn = 1064, kMsgScreenTextOff = 1065;
    static constexpr uint32_t kMsgToggleFunctionBar = platform::WM_USER + 209;  // 1233
    static constexpr uint32_t WM_COMMAND = 0x0111;
    // Printer events copied over from the watcher's threads.
    static constexpr uint32_t kMsgSpoolTaskState = platform::WM_USER + 0x702;
    static constexpr uint32_t kMsgSpoolJobStatus = platform::WM_USER + 0x703;
    static constexpr uint32_t kMsgDirectPrintData = platform::WM_USER + 0x704;
    static constexpr uint32_t kMsgDirectPrintState = platform::WM_USER + 0x705;
    struct SpoolJobBlock {
        int taskId;
        int code;
        bool hasText;
        size_t length;
        char text[1];  // length bytes follow
    };

    explicit CMainFrame(CKavloApp& app);
    ~CMainFrame() override;

    // Registers the window under its class name (the message target) and creates the
    // frame; false when creation failed (the program then ends).
    bool LoadFrame();

    // --- creation and close ---
    int OnCreate();
    void OnClose(QCloseEvent* event);

    // A menu or toolbar command.
    void OnCommand(uint32_t id);
    // Commands 32823 and 32824: the whole configuration into a CFG file and back from a CFG
    // file or a settings backup (EBK).
    void OnExportSettings();
    void OnImportSettings();

    // --- timers ---
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    // Running timers, by id, with their periods (ms).
    std::vector<std::pair<int, int>> RunningTimers() const;
    void OnTimer(int id);
    // The clock the timers read; the local time unless a test sets another.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // --- connection log, log window and status panes ---
    void AddLogLine(const std::string& text) override;
    // The lines kept, each after the first preceded by CR LF.
    std::string ConnectionLog() const;
    size_t ConnectionLogLines() const { return m_logLines.size(); }
    // The log window's view while it is open, else null.
    CLogView* LogView() const;
    bool IsLogWindowShown() const { return m_showLogWindow; }
    // Command 32858: opens the log window with the whole log as one entry, or closes it.
    void OnShowLogWindow();
    // The log window's frame registers itself when made and drops out when it closes.
    void RegisterLogFrame(CLogFrame* frame);
    void OnLogFrameClosed(CLogFrame* frame);
    // A new log window in the MDI area (the log template's document).
    void OpenLogWindow();
    // Fits pane `index` (id `id`) to the text's width and sets it. Text is GBK.
    void SetPaneText(int index, int id, const std::string& text);
    QLabel* Pane(int id) const;

    // --- printer callbacks, from the port watcher's threads ---
    static int OnSpoolTaskState(int reserved, int state, int reserved2);
    static void OnSpoolJobStatus(int taskId, int code, char* textBlock);
    static void OnDirectPrintData(int slot, const unsigned char* frame, int length);
    static void OnDirectPrintState(int up);
    // The text a job status code is logged with (GBK).
    static std::string SpoolStatusText(int code);
    // 0-3 "COM1".."COM4", 4-7 "LPT1".."LPT4", 8 the desktop's default print queue ("" when
    // none); anything else "".
    static std::string GetPortName(int port);
    static std::string GetPrinterTypeName(int type);
    int SpoolTaskId() const { return m_spoolTaskId; }
    int PortState() const { return m_portState; }
    // The relay-started flag: set by a start and by the relay's state, cleared by the stop.
    bool RelayUp() const { return m_relayUp; }

    // --- the local print queue (MainFramePrintQueue.cpp) ---
    static constexpr size_t kMaxPrintJobs = 30;
    static constexpr int kPrintWaitMs = 5000;
    // Printer data of `length` bytes, the first 4 of which are a header, made into a job of
    // `kind` and queued; refusals are told in boxes.
    void AddPrintJob(int kind, const char* data, int length);
    // The head job to the port when it is free; else timer 4 waits for it.
    void PrintNextJob();
    void ShowPrinterPaneState(bool unavailable);
    // Every queued job dropped.
    void FreePrintJobs();
    bool PrintWatchRunning() const;
    struct PrintJob {
        std::string data;  // the printer's bytes
        int kind = 0;
    };
    const std::deque<PrintJob>& PrintJobs() const { return m_printJobs; }
    bool IsPrinting() const { return m_printing; }
    bool IsPrinterAvailable() const { return m_printerAvailable; }
    // The relay by the printing settings: served here, or a client of the relay server.
    void StartDirectPrint();
    void DisconnectDirectPrint();
    void SetDirectPrintState(int up);

    // --- plug-ins and the printing program's pipe (MainFramePlugIns.cpp) ---
    static constexpr uint32_t kCmdPlugInFirst = 1200, kCmdPlugInLast = 1212;
    static constexpr uint32_t kCmdPlugInBar = 32840, kCmdItinerarySettings = 32902, kCmdSendMail = 32793;
    // The printing program reads at most this much of one message.
    static constexpr size_t kMaxCombrelMessage = 51200;
    // A box from a pipe thread, shown on the UI thread (lParam: a text block).
    static constexpr uint32_t kMsgPipeBox = platform::WM_USER + 0x707;
    void BuildPlugInBar();
    // At the first link-up: one item per plug-in in "插件(&P)", or that menu removed.
    void BuildPlugInMenu();
    void RemovePlugInButtons();
    // Starts the plug-in at `index` from its own folder, unless the user is a web-terminal user.
    void StartCombrel(int index) override;
    // One message for the printing program, served on a worker thread until its reader took
    // it or the wait ended.
    void SendToCombrelPipe(const std::string& text) override;
    // How long a message waits for its reader (60 s; tests shorten it).
    static void SetCombrelPipeWait(int milliseconds);
    QToolBar* PlugInBar() const { return m_plugInBar; }
    bool IsPlugInBarShown() const { return m_plugInBarShown; }
    const std::vector<CButtonST*>& PlugInButtons() const { return m_plugInButtons; }
    QWidget* PlugInSeparator() const { return m_plugInSeparator; }
    const std::vector<std::string>& PlugInTips() const { return m_plugInTips; }
    const std::vector<std::string>& PlugInPaths() const { return m_plugInPaths; }
    QMenu* PlugInMenu() const { return m_plugInMenu; }

    // --- mail (MainFrameMail.cpp) ---
    void SendMailByMapi(const std::string& text);
    // The thread the last printer event was handled on (it must be this window's).
    std::thread::id PrinterEventThread() const { return m_printerEventThread; }

    // --- flags and parts ---
    bool IsAutomationStarted() const { return m_automationStarted; }
    bool ShowAllSessions() const override { return m_showAllSessions; }
    bool RawDataLogging() const { return m_rawData; }
    bool LanguagePending() const { return m_languagePending; }
    bool IsLinkUp() const { return m_linkUp.load(); }
    bool CanSendToHost() const { return m_linkUp.load() && m_sessionsOpen; }
    // Status word: bit 0 local printer, bit 1 host link connected, bit 2 connecting. Read
    // from any thread.
    uint32_t StatusWord() const { return m_statusWord.load(); }
    // The last link message, carried by the next status report.
    void SetStatusDetail(std::string text) { m_statusDetail = std::move(text); }
    bool IsLinkRequested() const { return m_linkRequested; }
    void SetLinkRequested(bool on) { m_linkRequested = on; }
    bool IsLinkEnded() const { return m_linkEnded; }
    void SetLinkEnded(bool on) { m_linkEnded = on; }
    bool IsClosedByRequest() const { return m_closedByRequest; }
    void SetClosedByRequest(bool on) { m_closedByRequest = on; }
    bool IsSignInStarted() const { return m_signInStarted; }
    int IdleSeconds() const { return m_idleSeconds; }
    int KeepAlivesSent() const { return m_keepAlives; }
    // The thread that handled the last host packet (it must be this window's).
    std::thread::id PacketThread() const { return m_packetThread; }
    // The commands a session view enters again after the sign-in.
    const std::vector<std::string>& PendingCommands() const { return m_pendingCommands; }
    // --- automation objects (MainFrameAutomation.cpp) ---
    // Puts the Application, Sessions and Session objects of this process on the session
    // bus, over this frame; once. False when the bus has no room for them.
    bool StartAutomationObjects();
    CApplication* Application() const;
    // Session printing by automation asks for the print relay.
    bool IsRelayRequested() const { return m_relayRequested; }
    void SetRelayRequested(bool on) { m_relayRequested = on; }
    // Before the process ends: what the objects sent has left for the bus.
    void FlushAutomation();

    // --- host link (MainFrameLink.cpp) ---
    // Loads the transport once (AirTunnelKey for the USB-key login) and initialises it with
    // the link record and the receive callback. False, with string 102 shown, on failure.
    bool BindHostLink();
    // The entry points resolved by the last binding (null where missing).
    struct HostLinkApi {
        AirTunnelInitFn init = nullptr;
        AirTunnelCloseFn close = nullptr;
        AirTunnelConnectFn connect = nullptr;  // password login
        AirTunnelKeyConnectFn connectKey = nullptr;
        AirTunnelDisconnectFn disconnect = nullptr;
        AirTunnelSendFn send = nullptr;
        AirTunnelKeepAliveFn keepAlive = nullptr;
        AirTunnelQueryNewsFn queryNews = nullptr;
        AirTunnelSendBlockFn sendHash = nullptr;
        AirTunnelSendBlockFn sendImgIdentify = nullptr;
    };
    const HostLinkApi& HostLink() const { return m_link; }
    int HostLinkLoads() const { return m_linkLoads; }
    int HostLinkInits() const { return m_linkInits; }
    uint8_t* LinkRecord() { return m_linkRecord.data(); }
    // The pump: one queued frame, sealed when it must be, to the transport.
    void SendQueuedFrame();
    size_t SendQueueLength() const { return m_sendQueue.size(); }
    const ExtendTranslate& QueuedFrame(size_t index) const { return *m_sendQueue.at(index); }
    void FreeSendQueue();
    // Frames of the host-link tunnel from its own threads: AirTunnelSend(frame, length, 41, 0).
    void SendTunnelFrame(const void* frame, int length);
    // The local listeners (MainFrameListeners.cpp): the tunnel on 127.0.0.1 port 4000
    // (KAVLO_TUNNEL_PORT names another, 0 none) with this run's token, made at LoadFrame; the
    // caller listener told where its notices go. StopListeners stops both (close and exit).
    void CreateListeners();
    void StopListeners();
    // Link up starts the tunnel when it has no socket; link down stops it, and the caller
    // listener with a back-office address.
    void FollowLinkWithListeners(bool up);
    CMyProxy* Tunnel() const { return m_tunnel.get(); }
    // Closes the link on request (automation): the disconnect command when connected.
    void Disconnect();
    // Appends raw host data to "RAWDATA.TXT" in the current folder.
    static void WriteRawData(const void* data, size_t length);
    // The callback the transport calls on its own thread with each host block.
    static void HostLinkReceive(const unsigned char* block, int length);

    // --- host packets (MainFrameDispatch.cpp) ---
    void DispatchHostPacket(const uint8_t* packet, size_t length);
    void HandleConnectionReport(const uint8_t* packet, size_t length);
    void DeliverHostData(const uint8_t* packet, size_t length);
    void HandleLogText(const uint8_t* packet, size_t length);
    // "(<kind> : <IP>:<PORT>)" for the configured proxy, " (Direct)" without one.
    std::string ProxyDescription() const;
    // --- the host's sign-in questions (MainFrameChallenge.cpp) ---
    // Type 8: the client-version challenge, answered through the transport's hash command.
    void HandleVersionChallenge(const uint8_t* packet, size_t length);
    // Type 10: a verification picture, asked about through message 1077.
    void HandleVerificationPacket(const uint8_t* packet, size_t length);
    // Message 1077: the verification dialog; the typed code goes back enciphered.
    void AskVerificationCode();
    // --- server texts (MainFrameServerText.cpp) ---
    // Type 6: logged, then a notice list, the back-office address, a countdown text or a box.
    void HandleServerText(const uint8_t* packet, size_t length);
    bool ParseNoticeXml(const std::string& text);
    bool ParseServerAddressXml(const std::string& text);
    bool ParseTimerXml(const std::string& text);
    platform::LResult OnNoticeMessages(platform::LParam list);
    platform::LResult OnTimerText(platform::LParam text);
    // --- status letters, link state and redirects (MainFrameLetters.cpp) ---
    // Type 2 and message 1074: a status letter at byte 3.
    void HandleStatusLetter(const uint8_t* block, size_t length);
    // Type 3: byte 3 zero for a link that is down.
    void HandleLinkState(const uint8_t* block, size_t length);
    // Type 4 and message 1075: a redirect, a gateway redirect or an error text from byte 3.
    void HandleRedirectText(const uint8_t* block, size_t length);
    // The link is down: the link panes and message 1040 (1, 0).
    void MarkDisconnected();
    // The last status text and the last link message handed to automation clients.
    const std::string& ErrorText() const { return m_errorText; }
    const std::string& LastLinkMessage() const { return m_lastLinkMessage; }
    bool IsRetryPending() const { return m_retryPending; }

    // --- sign-in (MainFrameSignIn.cpp) ---
    // Set by a redirect to a token gateway; the next attempt goes there with its credentials.
    struct RedirectOverride {
        bool on = false;
        std::string host, port, user, password, message;
        char kept = 0;
    };
    // What an automation client asked to connect with.
    struct AutomationConnect {
        int flag = 0;
        int certiMode = 0;
        std::string server, user, password;
    };
    // The ordered server list of an account, or of the application terminal record.
    void BuildServerList(const CUserAccount* account);
    void BuildServerListFromSettings();
    // The account road: checks and stores the account, then one attempt.
    void ConnectUser(CUserAccount* account);
    // One connection attempt for `account`.
    void ConnectAccount(CUserAccount* account);
    // One attempt from the application terminal record (the login dialog's road).
    void ConnectWithSettings();
    // The automation road; runs only with the automation-connect flag 1.
    void Connect();
    // Timer 2: the next server of the list after a failed attempt.
    void RetryNextServer();
    bool CanRetryServer() const { return m_retryCount <= signin::kMaxRetryCount; }
    // The 100-byte client information block with `password` at byte 0.
    void BuildClientInfo(uint8_t* block, const std::string& password) const;
    const std::vector<std::string>& ServerList() const { return m_serverList; }
    const RedirectOverride& Redirect() const { return m_redirect; }
    RedirectOverride& Redirect() { return m_redirect; }
    AutomationConnect& AutomationConnectRequest() { return m_automationConnect; }
    int RetryCount() const { return m_retryCount; }
    void SetRetryCount(int count) { m_retryCount = count; }
    bool RetryMark() const { return m_retryMark; }
    const std::string& SignInUser() const { return m_signInUser; }
    const std::string& CurrentServer() const { return m_currentServer; }
    // The blocks the last attempt handed to the transport.
    const std::vector<uint8_t>& LastClientInfo() const { return m_lastClientInfo; }
    const std::vector<uint8_t>& LastProxyRecord() const { return m_lastProxyRecord; }
    // The connecting dialog once the first attempt made it, else null.
    CCnnDlg* ConnectingDialog() const { return m_connectingDialog; }
    // Command 32771: the login dialog, then an attempt from the terminal record.
    void OnConnect();

    // The last session table and the session count taken from it.
    const std::string& SessionTable() const { return m_sessionTable; }
    int SessionCount() const { return m_sessionCount; }
    int TerminalSessionCount() const { return m_terminalSessions; }
    void SetTerminalSessionCount(int count) { m_terminalSessions = count; }
    // The server the link goes to (the redirect override's host while that is set).
    std::string CurrentServerText() const;
    void SetQuitRequested(bool requested) { m_quitRequested = requested; }
    bool AccountSwitchAllowed() const { return m_accountSwitchAllowed; }
    int TabStyle() const { return (m_tabStyleFirst ? 1 : 0) | (m_tabStyleSecond ? 2 : 0); }
    const std::string& LocalAddress() const { return m_localAddress; }
    // The frame's airport list, made at construction and kept for the frame's life.
    CAirportList* AirportList() const { return m_airportList.get(); }
    platform::TargetId Target() const { return m_target; }

    CMyBar* FunctionBar() const { return m_functionBar; }
    // The order-reminder popup, from creation to close.
    CDlgReminder* ReminderPopup() const { return m_reminder.get(); }
    CHideBar* HideBar() const { return m_hideBar; }
    bool IsFunctionBarShown() const { return m_functionBarShown; }
    CTipScrollBar* NoticeBar() const { return m_noticeBar; }
    // The tip bar counts as shown from the first notice page until the user hides it.
    bool IsTipBarShown() const { return m_tipBarShown; }
    void SetTipBarShown(bool shown) { m_tipBarShown = shown; }
    // Shows the right function bar when it is hidden, and marks it shown.
    void ShowFunctionBar();
    CKavloApp& App() const { return m_app; }
    CTrueColorToolBar* ToolBar() const { return m_toolBar; }
    CButtonST* UserButton(int index) const { return m_userButtons[index]; }
    QToolBar* ToolDialogBar() const { return m_toolDialogBar; }
    CScrollMsgBar* ScrollMsgBar() const { return m_scrollMsgBar; }
    // --- notices pushed inside session data ---
    void AddScrollMsg(const ScrollMsg& notice) override;
    void ShowMessagePage() override;
    void OpenNoticePane(const std::string& from, const std::string& url) override;
    CMDITabs* MdiTabs() const { return m_mdiTabs; }
    CMDIClientWnd* MdiClient() const { return m_mdiArea; }

    // --- host sessions (MainFrameSessions.cpp) ---
    // The "SessionDoc" template; its documents live in this frame's MDI area.
    SessionDocTemplate& SessionTemplate();
    // Entry 0-31 of the font-link colours (read afresh), 0xFF0000 outside.
    COLORREF GetFontLinkColor(int index) override;
    bool ShowsTechnicalTitle() const override { return m_technicalTitle; }
    void SetTechnicalTitle(bool on) { m_technicalTitle = on; }
    // The settings command opens the font page of this session when the flag is set.
    void RequestFontPage(int session) { m_fontPageRequest = true, m_fontPageSession = session; }
    void ClearFontPageRequest() { m_fontPageRequest = false; }
    bool FontPageRequested() const { return m_fontPageRequest; }
    int FontPageSession() const { return m_fontPageSession; }

    inputengine::TransmitFrame& TransmitArea() override;
    SessionSlotTable& SessionSlots() override;
    KEY_MAP_ITEM* KeyMap() override;
    int ScrollBackPages() const override;
    const std::vector<BatchJob>& BatchList() const override;
    bool HasBackOfficeUrl() const override;
    void QueueOutgoingMessage() override;
    std::string GetSessionTitleWord(int session) override;
    std::string GetSavedSessionText(int session) override;
    void RestartLoginTimer() override;
    void WriteSessionLog(const std::string& text) override;
    void WriteGlobalLog(const std::string& text) override;
    void AddPrintJob(int session, const std::string& text) override;
    void SendMail(const std::string& text) override;
    bool IsActiveDocument(const CKavloDoc& doc) const override;
    // 1064 serves each painted screen's text to subscribers of the local pipe, 1065 stops.
    platform::LResult OnScreenTextRegistration(bool on);

    // The slot of a user index: 0-2 their own slot, 3 up to further-user count + 2 the
    // further-user slot; false, `out` untouched, for any other index.
    bool GetUserAccount(int index, CUserAccount** out);
    int CurrentUserIndex() const { return m_currentUserIndex; }
    void SetCurrentUserIndex(int index) { m_currentUserIndex = index; }
    // The slot of the current user index; nullptr when it has none.
    CUserAccount* CurrentAccount();

    // --- user accounts and the user switch (MainFrameUsers.cpp) ---
    static constexpr uint32_t kMsgSwitchUser = 1407;  // wParam: the user index
    static constexpr uint32_t kCmdUsersFirst = 32903, kCmdUsersSettings = 32904, kCmdUsersLast = 32905;
    // The bus name the printing program holds while its main window is shown.
    static constexpr const char* kCombrelBusName = "Combrel.MainFrame";
    static constexpr const char* kCombrelOpenText = "Please close Combrel Printer applications and try again.";
    // Fills the built-in slots from the record file (a file older than 3.9.4.0 first takes
    // its single terminal user into the multi-user records) and keeps the further users.
    void RestoreUserAccounts();
    // The remembered index, kept within the users there are, its further-user slot filled.
    void LoadCurrentUser();
    // An index not below further-user count + 3 becomes 0.
    void ClampUserIndex(int& index) const;
    // Whether a switch to `index` may go ahead; may ask in the settings sheet and move `index`.
    bool PrepareUserSwitch(int& index);
    // The current index's account becomes current: windows of the old user close, the link
    // drops, and timer 118 signs the new user in.
    void ActivateCurrentUser();
    void CloseAllUserWindows();
    // The passport dialog's rows, unless it was closed (its close saved them), into the
    // history of the current login.
    void KeepPassportRows();
    void ShowUserButtonText(int index);
    void RefreshUserButtonTip();
    void StartUserSwitchTimer();
    bool IsUserSwitchPending() const { return m_userSwitchPending; }
    // The right bar's tab-refresh flag: its tabs are reset at the next web-terminal sign-in.
    bool TabResetPending() const { return m_tabResetPending; }
    void SetUserSwitchPending(bool on) { m_userSwitchPending = on; }
    void SetMultiUserCopy(const MULTI_USER_INFOS& users) { *m_multiUsers = users; }
    const MULTI_USER_INFOS& MultiUserCopy() const { return *m_multiUsers; }
    const std::vector<EXTERNAL_USER_INFO>& FurtherUsers() const { return m_furtherUsers; }
    const CUserAccount& PreviousAccount() const { return *m_previousAccount; }
    void MarkUserSignedIn(int index);
    void ClearOtherSignedIn(int index);
    void ReloadSessionTexts() override;
    void LoadFurtherUserSlot(int index);
    // What the user list under the account button asks of the frame.
    UserListFrame UserListHost();
    // Before the settings or a user change: false (with the message) while the printing
    // program shows its window.
    bool PrepareUserSettings();
    // The account switch to command - 32903; a second one within 4 seconds is ignored.
    void SwitchUser(uint32_t command);
    void OnUsersCommand(uint32_t command);
    bool IsUserSignedIn() const { return m_userSignedIn; }
    bool UsersChanged() const { return m_usersChanged; }
    int LastAskedUserIndex() const { return m_lastAskedIndex; }
    // Each open session's command history into the current account, and back.
    void SaveViewHistories();
    void RestoreViewHistories();
    static bool IsCombrelShown();

    // --- timers' work (MainFrameTimers.cpp) ---
    // Timer 110: runs each scheduled command whose time passed since the previous tick.
    void RunScheduledCommands();
    // The TDE session documents open now.
    std::vector<ITdeDocument*> TdeDocuments() const;
    // Timer 4: after 13 ticks without the printer's answer, the print status dialog.
    void OnPrintWatchTick();
    struct PrintStatusAnswer {
        bool dropJobs = false;
        bool cancelled = false;
    };
    PrintStatusAnswer ShowPrintStatus();
    int PrintWatchTicks() const { return m_printWatchTicks; }
    void SetPrintWatchTicks(int ticks) { m_printWatchTicks = ticks; }

    // --- commands (MainFrameCommands.cpp) ---
    static constexpr uint32_t kCmdSettings = 32791, kCmdCalculator = 32795, kCmdNotepad = 32797,
                              kCmdCalendar = 32798, kCmdNewWindow = 32810, kCmdSessionFirst = 32811,
                              kCmdSessionLast = 32819;
    struct CommandState {
        bool enabled = true;
        bool checked = false;
    };
    // The state a command's menu entry and button show.
    CommandState OnUpdateCommand(uint32_t id) const;
    // Sets every menu and toolbar action of the frame from OnUpdateCommand.
    void UpdateCommandActions();
    // The commands whose entries OnUpdateCommand sets, and those of them it checks.
    static bool HasCommandState(uint32_t id);
    static bool CheckableCommand(uint32_t id);
    void OnSession(int slot);
    // 32795 and 32797: the program found, or a box saying none is installed.
    void OnDesktopProgram(const std::string& path, const char* missing);
    // 32791: the settings sheet, then what changed is applied.
    void OnSettings();
    // The settings command opens the sheet on its tool page when asked first.
    void RequestToolPage() { m_toolPageRequest = true; }
    void ReadWorkLogSettings();
    // True when the global work-log record changed; sessions whose own record changed reload.
    bool ApplyWorkLogSettings();

    // --- updates (MainFrameUpdate.cpp) ---
    static constexpr uint32_t kCmdCheckForUpdates = 32879;
    // 1403: kind 0 into the connection log, 1 a warning box, 2 the prompt strip checked.
    void OnUpdateNotify(platform::WParam kind, platform::LParam text);
    // 32879: asks the service now; a newer version downloads on the user's consent.
    void OnCheckForUpdates();
    // The account the update service is told: the current user while the link is up, else
    // "GUEST".
    std::string UpdateAccountName();
    // The prompt strip, lying on this frame.
    CUpdateTipDlg* UpdatePrompt();

    // --- further commands, the batch menu and the session windows (MainFrameCommands.cpp,
    // MainFrameMenus.cpp) ---
    static constexpr uint32_t kCmdCascade = 57650, kCmdHelpTopics = 57667, kCmdTechnicalTitle = 32857,
                              kCmdBatchSettings = 32859, kCmdSealRecall = 32868, kCmdWebSite = 32869,
                              kCmdFeedback = 32870, kCmdLcc = 32871, kCmdRightBar = 32872,
                              kCmdMessageBar = 32873, kCmdBackOffice = 32876, kCmdCommandTips = 32883,
                              kCmdColorScreen = 32895, kCmdExpress = 32898, kCmdDelay = 32924,
                              kCmdSessionSettingsFirst = 1000, kCmdSessionSettingsLast = 1032,
                              kCmdHelpLink = 1034;
    // Items of the run-batch popup: 50000 + the batch's position.
    static constexpr uint32_t kCmdBatchFirst = 50000;
    static constexpr int kBatchMenuItems = 20;
    static constexpr uint32_t WM_SYSCOMMAND = 0x0112, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                              SC_RESTORE = 0xF120;
    // The message bar as its command left it.
    bool IsMessageBarShown() const { return m_messageBarShown; }
    // The run-batch popup from the batch records, under string 40 before the settings menu's
    // last item; with more than 20 items in the popup, string 41 and the old menu stays.
    void RebuildBatchMenu();
    // The popup of the top-level menu item whose text holds string 44; null when none does.
    QMenu* GetSettingsMenu() const;
    QMenu* BatchMenu() const { return m_batchMenu; }
    // The batch position a menu text ("name<TAB>shortcut") plays; -1 for none.
    int BatchPositionOf(const std::string& text) const;
    // Commands 32811-32819: the window of session number - 1 comes to the top and its slot
    // is marked active; an auxiliary session of that number ends it unchanged.
    void ActivateSessionSlot(int number);
    void GetSessionSlotState(int number, bool& enabled, bool& checked) const;
    // The low-cost-airline popup at the frame's bottom right, made once.
    void ShowLccDialog();
    // Message 1041: the news in the language of `wParam`.
    void OnQueryNews(platform::WParam wParam);
    // The minimise, restore and maximise work around the refund form (WM_SYSCOMMAND).
    void OnSysCommand(uint32_t command);
    // The address the LCC command opens for `userName` (GBK), the name percent-encoded.
    static std::string LccPageAddress(const std::string& userName);
    // Only http and https addresses go to the desktop's URL opener; false otherwise.
    static bool OpenWebAddress(const std::string& address);

    // Calls into work of later issues, in the order they ran (creation, close).
    const std::vector<std::string>& LaterCalls() const { return m_laterCalls; }

    // The function bar's default size for a work area: half its width, at most 550
    // pixels; its height, at least 550.
    static QSize FunctionBarDefaultSize(const QRect& workArea);
    // SendTime of [BtnCnt] as the statistics period in seconds: 0, negative or no number
    // take the default 3600.
    static int StatisticsPeriodSeconds(const std::string& sendTime);

    // --- services for panels and sessions (MainFrameServices.cpp) ---
    static constexpr uint32_t kCmdGovProcurement = 61453, kCmdGroupImport = 32875;
    static constexpr uint32_t kCmdMessageButton = 32905;
    // The structured-screen flag ([SCREEN] Erase) and the command-tips flag ([VIEWTIP] CMD).
    void SetEraseMode(bool on) override;
    bool LoadEraseMode();
    bool IsEraseMode() const { return m_eraseMode; }
    void SaveViewTipMode(int on);
    bool LoadViewTipMode();
    bool IsViewTipMode() const { return m_viewTipMode; }
    void SetViewTipFlag(bool on) { m_viewTipMode = on; }
    // "function=key;" for every bound key of function items 1-54, keys without "+", and
    // SCREEN_HOME / SCREEN_END as GO_SCREEN_HOME / GO_SCREEN_END.
    std::string GetHotKeyText() override;
    static std::string HotKeyText(const KEY_MAP_ITEM keys[kKeyMapCount], const FUNCTION_MAP_ITEM functions[kFunctionMapCount]);
    // The hot-key text to every TDE view whose control is not receiving.
    void PushHotKeysToPanels();
    // A new structured-availability node carrying the structured-screen flag.
    std::shared_ptr<colorscreen::CommandNode> CreateAvCommandNode();
    // The sign-in user works through the web-terminal service.
    bool IsCloudUser() const;
    // The refund-functions dialog: made hidden at creation, placed and shown on request.
    void CreateRefundFunctions();
    void ShowRefundFunctions();
    void PassRefundScreen(const std::string& text);
    bool MatchRefundReply(const std::string& text, std::string& out);
    CTrfdFun* RefundFunctions() const { return m_refundFunctions; }
    // The RTKT dialog, made hidden at creation (null before and after the frame's life).
    CDlgRtkt* RtktDialog() const override { return m_rtktDialog; }
    // The child frame of tab `tab` of the window tabs; null outside them.
    QMdiSubWindow* GetTabChildFrame(int tab) const;
    void RefreshTabView(int tab);
    // The right bar as the selected tab asks: hidden for a web view, else as [BarVisible] says.
    void UpdateRightBar() override;
    bool IsRightBarShown() const { return m_rightBarShown; }
    // The user toolbar's button of `command` hidden or shown.
    void HideToolbarButton(uint32_t command, bool hide);
    // The common tip strip below the update prompt strip when that is shown.
    void PlaceTipStrip();
    void ShowFeatureNotOpen(std::vector<std::string>& segments, const std::string& text);
    // 61453: the government-procurement page; 32875: the group passenger import.
    void OnGovProcurement();
    void OnGroupImport();
    CParImportDlg* GroupImportDialog() const { return m_groupImport; }
    // Commands reach the hide bar first; true when it took the command.
    bool RouteToHideBar(uint32_t id);

    // --- notices from panels, services and the printing program (MainFrameNotices.cpp) ---
    static constexpr uint32_t kMsgRtktEntry = 1128, kMsgGroupImportPath = 1234, kMsgAvStructRequest = 1625,
                              kMsgArchiveQuery = 1627, kMsgTdePendingOff = 1628, kMsgTdeFocus = 1629,
                              kMsgCallerInfo = 1631, kMsgReceiptPrint = 1632;
    static constexpr uint32_t kMsgAnsweredNode = 2024, kMsgRelayout = 1124;
    // The printing program's answer on the bus, as it may be at most.
    static constexpr size_t kPrintResultsMax = 51200;
    // 1128: "RTKT:" + the ticket number entered in the active session.
    void OnRtktEntry(const std::string& ticket);
    // 1246: an answered web-terminal node; 1 when there was none.
    platform::LResult OnCommandNodeReply(platform::WParam wParam, std::shared_ptr<colorscreen::CommandNode> node);
    void OnArchiveQuery();
    bool IsArchiveQueryPending() const { return m_archiveQueryPending; }
    void SetArchiveQueryPending(bool on) { m_archiveQueryPending = on; }
    void OnCallerInfo(platform::WParam kind, platform::LParam value);
    void OnReceiptPrintDialog();
    CReceiptPrint* ReceiptPrintDialog() const { return m_receiptPrint; }
    void CloseReceiptPrintDialog();
    // The printing program's results: 0 handed to the receipt dialog, 1 without it.
    int OnPrintResults(const std::string& block);
    const std::string& GroupImportPath() const { return m_groupImportPath; }
    // TDE documents open in this frame, with their child frames (the TDE template adds them).
    void AddTdeDocument(ITdeDocument* doc, QMdiSubWindow* frame);
    void RemoveTdeDocument(ITdeDocument* doc);
    // The TDE document of the active child window; null when that is none.
    ITdeDocument* ActiveTdeDocument() const;

    // --- TDE sessions (MainFrameTde.cpp) ---
    // The "SessionTDEDoc" template; its documents live in this frame's MDI area.
    colorscreen::TdeDocTemplate& TdeTemplate();
    // The TDE view of the active child window; null when that is none.
    colorscreen::CKavloTDEView* ActiveTdeView() const;
    // The low-price search panel the colour screen's sells count passengers from.
    void SetAvailabilityPanel(CAirlineQueDlg* panel) { m_avPanel = panel; }
    void CloseTdeDocuments();
    // Every TDE window takes its session's font and colours again and shows its last
    // displays anew (after the settings changed).
    void ApplyTdeSessionSettings();
    // ITdeHost
    void UpdateTabs() override;
    QMdiArea* TdeArea() const override;
    void TdeDocumentOpened(ITdeDocument* doc, QMdiSubWindow* frame) override;
    void TdeDocumentClosed(ITdeDocument* doc) override;
    int ShowMessageBox(const std::string& text, const std::string& caption, uint32_t style) override;
    void EnsureKeyIndexMap() override;
    std::string PrinterPortName(int port) override { return GetPortName(port); }
    std::string PrinterTypeName(int type) override { return GetPrinterTypeName(type); }
    bool ColorScreenOn() const override { return m_eraseMode; }
    bool SealRecallOn() const override;
    bool CommandTipsOn() const override { return m_viewTipMode; }
    void OpenSessionSettings(int session) override;
    const WORK_LOG_INFO& WorkLogSettings() const override;
    bool ConnectHistoryDb() override;
    void DisconnectHistoryDb() override;
    bool IsHistoryDbConnected() const override;
    bool OpenGlobalLog() override;
    void CloseGlobalLog() override;
    bool IsGlobalLogOpen() const override;
    bool WriteTdeSessionLog(const std::string& line) override;
    bool TakeCommandGuideFlag() override;
    void PostAvStructRequest() override;
    CAirlineQueDlg* AvailabilityPanel() const override { return m_avPanel; }
    colorscreen::IReplyColoringContext& ColoringContext() override;
    // The frame's object "/MainFrame" on the bus (PrintResults); with the automation objects.
    bool RegisterFrameObject();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Default sizing, then the update prompt strip is checked again.
    void resizeEvent(QResizeEvent* event) override;
    // The window's minimise, restore and maximise reach OnSysCommand's work; a new title
    // refreshes the window tabs.
    void changeEvent(QEvent* event) override;
    // The hide bar and the tool dialog lay out again; the refund form follows the frame.
    void moveEvent(QMoveEvent* event) override;

private:
    platform::LResult OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam);
    // 1404-1408 from the settings library and the user list.
    platform::LResult OnSetupMessage(uint32_t message, platform::WParam wParam);

    // creation steps
    bool CreateFunctionBar(const QRect& workArea);
    bool CreateHideBar();
    bool CreateNoticeBar();
    bool CreateToolBar();
    bool CreateToolDialogBar();
    bool CreateStatusBar();
    bool CreateScrollMsgBar();
    void CreateMdiTabs();
    void ReadCommandLineFlags();
    void StartPrintingPath();
    void CheckSpoolIo();
    void DockBarBeside(QToolBar* bar, QToolBar* other);
    // Message 1233 from the hide bar: the function bar shows or hides.
    void OnToggleFunctionBar();
    void SetFunctionBarShown(bool shown);

public:
    // Enter while the link is down signs the current user in.
    void OnKeyDown(int key);
    // Calls into work of later issues are recorded here, each with its issue at the caller.
    void LaterCall(const std::string& name) { m_laterCalls.push_back(name); }

private:
    // One pipe message's worker: its server, told to stop when the frame goes.
    struct CombrelPipeJob {
        platform::LocalPipeServer server;
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::thread thread;
    };
    static int CombrelPipeThread(CombrelPipeJob& job, const std::string& text);
    // Ends the pipe threads that still wait (the frame goes).
    void StopCombrelPipes();
    bool IsServiceUser();
    void OnPlugInCommand(uint32_t command);
    void OnPlugInBarCommand();
    void OnItinerarySettings();

    // later issues (declared here, run in their order; each notes its call)
    void CreateCompanionDialogs();
    void SetupMessageButton();
    void OnLinkStatus(platform::WParam kind, platform::LParam value);
    void OnSignInRequest();
    // The leaving user's statistics into the pending body: the standing marks counted, the
    // marks set again, and the prepared counts off the live counters (close and account switch).
    void CountUnusedButtons();
    // Timer 113: prepares the upload and starts it on a worker unless one runs.
    void UploadStatistics();
    // Close: waits for a running upload, then uploads what is pending on this thread.
    void UploadStatisticsNow();
    void DisconnectHostLink();
    // One attempt to `server` (host, colon, port) with the sign-in user and password.
    void StartAttempt(std::string server, int encrypted, const MUL_KAVLO_INFO& terminal, const PROXY_INFO& proxy,
                      bool accountRoad);
    // The start every attempt shares: encryption off, the transport bound, the connecting
    // dialog shown. False when the transport cannot be bound.
    bool BeginAttempt();
    static std::string WithPort(const std::string& server, int port);
    // The server of an attempt for `record` (host, colon, port): the token server's host for
    // the USB-key login, else the first of the list. False, the dialog hidden, when none.
    bool ChooseServer(MUL_KAVLO_INFO& record, std::string& server);
    // USB-key login: the token and the host to use from the token server; false stops.
    bool RequestTokenServer();
    // Letter "9": the notice that the configuration is used elsewhere, once at a time.
    void ShowBusyNotice();
    // Icon 170 (encrypted link) or 171 (link down) in the link-icon pane.
    void SetLinkIcon(int id);
    // The connecting dialog: made once, reset and shown for each attempt.
    void ShowConnectingDialog();
    void HideConnectingDialog();
    bool ConnectingDialogCancelled() const;
public:
    // Command 32784: the link is dropped on request and every account signed out.
    void OnDisconnectCommand();

private:
    void OnGrantedSessions();
    void OnLinkUpFirstTime();
    void TearDownSessions();
    void StartSendPump(int milliseconds);
    void FinishWebService();
    void DestroyCompanionDialogs();
    // the order-reminder popup (MainFrameReminders.cpp)
    void CreateReminderPopup();
    void DestroyReminderPopup();
    void CloseReminder();
    friend class FrameReminderActions;

    // the web-terminal service (MainFrameWebService.cpp)
    QxAccount ServiceAccount() const;
    void SignInThroughService();
    void OnServiceEffect(platform::WParam effect, platform::LParam lParam);
    void OnServiceSignInFailure(platform::LParam lParam);
    void OnOrderPollTimer();

    // printer events on the UI thread
    void HandleSpoolTaskState(int state);
    void HandleSpoolJobStatus(int taskId, int code, std::string text, bool hasText);
    void HandleDirectPrintData(int slot, std::string frame);

    CKavloApp& m_app;
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::unique_ptr<InstanceServer> m_instanceServer;

    std::string m_localAddress;
    std::unique_ptr<CAirportList> m_airportList;
    std::atomic<bool> m_linkUp{false};
    // The host's sign-in answer can come before its session table: until the table has come,
    // the transport takes no data frame, so frames wait in the queue and no keep-alive goes.
    bool m_sessionsOpen = false;
    std::atomic<uint32_t> m_statusWord{0};
    std::string m_statusDetail;
    bool m_linkRequested = false;
    bool m_linkEnded = false;
    bool m_signedInThroughService = false;
    bool m_closedByRequest = false;
    bool m_signInStarted = false;
    bool m_bannerPending = false;
    bool m_tabResetPending = false;
    bool m_skipNextTabReset = false;
    bool m_newsPending = false;
    bool m_rightBarShown = false;
    bool m_rawData = false;
    bool m_showAllSessions = false;
    bool m_automationStarted = false;
    bool m_languagePending = false;
    bool m_quitRequested = false;
    bool m_accountSwitchAllowed = true;
    bool m_tabStyleFirst = true;
    bool m_tabStyleSecond = true;
    int m_activeSession = -1;
    int m_idleSeconds = 0;
    int m_keepAlives = 0;
    std::thread::id m_packetThread;
    int m_printWatchTicks = 0;

    // timer ids kept in fields
    int m_timerCommands = 110, m_timerUpdateTip = 111, m_timerUpdateCheck = 112,
        m_timerStatistics = 113, m_timerFirstSignIn = 118, m_timerUserSwitch = 119,
        m_timerAccountSwitch = 121, m_timerOrderQuery = 122, m_timerOrderRefresh = 123,
        m_timerButton = 124;
    platform::WindowTimers m_timers{this, [this](int id) { OnTimer(id); }};
    std::function<QDateTime()> m_clock;

    std::deque<std::string> m_logLines;
    CLogFrame* m_logFrame = nullptr;  // registered while it lives

    // host link
    // Never unloaded: the transport's threads may still run its code after a close.
    platform::ModuleHandle m_linkModule = nullptr;
    HostLinkApi m_link;
    // The verification code's key block (from the connection's first picture packet) and the
    // picture waiting for its dialog.
    std::array<uint8_t, 14> m_verificationKey{};
    std::vector<uint8_t> m_verificationPicture;
    int m_linkLoads = 0;
    int m_linkInits = 0;
    std::vector<uint8_t> m_linkRecord = std::vector<uint8_t>(airtunnel::kLinkRecordSize);
    std::mutex m_sendMutex;  // around every AirTunnelSend
    std::unique_ptr<CMyProxy> m_tunnel;
    void DestroyListeners();
    std::deque<std::unique_ptr<ExtendTranslate>> m_sendQueue;
    std::vector<std::string> m_pendingCommands;
    std::string m_sessionTable;
    int m_sessionCount = 0;
    int m_terminalSessions = 0;
    NoAutomationClient m_noAutomation;
    AutomationEvents* m_automation = &m_noAutomation;
    bool m_relayRequested = false;

    // port watcher
    std::unique_ptr<SpoolWatchLibrary> m_spoolWatch;
    int m_spoolTaskId = 0;
    int m_portState = -1;
    std::thread::id m_printerEventThread;
    bool m_relayUp = false;
    // print queue
    std::deque<PrintJob> m_printJobs;
    bool m_printing = false;
    bool m_printerAvailable = false;
    int m_lastPortJob = 0;

    // plug-ins, in bar order (the tips with "SEPARATOR" between the two groups)
    QToolBar* m_plugInBar = nullptr;
    bool m_plugInBarShown = false;
    std::vector<std::string> m_plugInKeys, m_plugInPaths, m_plugInParams, m_plugInTips;
    std::vector<CButtonST*> m_plugInButtons;
    QWidget* m_plugInSeparator = nullptr;
    QMenu* m_plugInMenu = nullptr;
    std::vector<std::unique_ptr<CombrelPipeJob>> m_pipeJobs;

    // bars
    CMDIClientWnd* m_mdiArea = nullptr;
    CMyBar* m_functionBar = nullptr;
    bool m_functionBarShown = false;
    int m_functionBarWidth = 0;  // the default width it opens at
    CHideBar* m_hideBar = nullptr;
    CTipScrollBar* m_noticeBar = nullptr;
    bool m_tipBarShown = false;
    CTrueColorToolBar* m_toolBar = nullptr;
    CButtonST* m_userButtons[2] = {nullptr, nullptr};
    QToolBar* m_toolDialogBar = nullptr;
    QStatusBar* m_statusBar = nullptr;
    std::map<int, QLabel*> m_panes;
    QToolBar* m_scrollMsgHolder = nullptr;
    CScrollMsgBar* m_scrollMsgBar = nullptr;
    CMDITabs* m_mdiTabs = nullptr;
    bool m_showLogWindow = false;

    std::vector<std::string> m_laterCalls;

    // sign-in
    std::vector<std::string> m_serverList;
    std::string m_signInUser, m_signInPassword;
    std::string m_token, m_tokenHost;
    std::string m_currentServer;
    std::string m_lastSignInUser;
    RedirectOverride m_redirect;
    AutomationConnect m_automationConnect;
    bool m_retryMark = false;
    bool m_retryPending = false;
    int m_retryCount = 0;
    std::string m_errorText;
    std::string m_lastLinkMessage;
    std::vector<uint8_t> m_lastClientInfo, m_lastProxyRecord;
    CCnnDlg* m_connectingDialog = nullptr;  // made once, a child of the frame

    // user accounts: three built-in slots and the further user in use
    CUserAccount m_accounts[kBuiltInUsers + 1];
    int m_currentUserIndex = 0;
    int m_lastAskedIndex = 0;
    std::unique_ptr<CUserAccount> m_previousAccount = std::make_unique<CUserAccount>();
    std::unique_ptr<MULTI_USER_INFOS> m_multiUsers = std::make_unique<MULTI_USER_INFOS>();
    std::vector<EXTERNAL_USER_INFO> m_furtherUsers;
    bool m_userSwitchPending = false;
    bool m_settingsCancelled = false;
    bool m_userSignedIn = false;
    bool m_usersChanged = false;
    // Timer 110's previous tick, so a late tick still runs what fell between.
    QDateTime m_lastCommandTick;
    // The day each scheduled command last ran.
    std::map<std::string, QDate> m_commandRunDays;

    // host sessions
    std::unique_ptr<SessionDocTemplate> m_sessions;
    std::unique_ptr<ReminderActions> m_reminderActions;
    std::unique_ptr<CDlgReminder> m_reminder;
    bool m_technicalTitle = false;
    bool m_fontPageRequest = false;
    bool m_toolPageRequest = false;
    WORK_LOG_INFO m_workLogCopy{};
    std::map<const CKavloDoc*, SESSION_LOG_INFO> m_sessionLogCopies;
    int m_fontPageSession = 0;

    // further commands and the batch menu
    bool m_eraseMode = true;
    bool m_viewTipMode = true;
    bool m_messageBarShown = true;
    QMenu* m_batchMenu = nullptr;  // owned by the settings menu once inserted
    std::map<std::string, int> m_batchTexts;
    // The active session view of the MDI area; null when the active child is none.
    CKavloView* ActiveSessionView() const;
    // The active view's document, else the document of the active session; null when none.
    CKavloDoc* ActiveSessionDocument() const;
    void OnBatchItem(int position);
    void OnCascade();
    void OnHelpTopics();
    void OnTechnicalTitle();
    void OnBatchSettings();
    void OnSessionSettings(int session);
    void OnSealRecall();
    void OnLcc();
    void OnRightBar();
    void OnMessageBar();
    void OnBackOffice();
    void OnCommandTips();
    void OnColorScreen();
    void OnExpress();
    void OnDelay();
    // services and notices (MainFrameServices.cpp, MainFrameNotices.cpp)
    void OnWindowPosChanged();
    void PostRelayoutToRefundForm();
    bool m_archiveQueryPending = false;
    std::string m_groupImportPath;
    CTrfdFun* m_refundFunctions = nullptr;
    CDlgRtkt* m_rtktDialog = nullptr;
    // The session's calls into the RTKT dialog and the refund functions (MainFrameCompanions.cpp).
    std::unique_ptr<SessionHooks> m_companionHooks;
    CParImportDlg* m_groupImport = nullptr;
    CReceiptPrint* m_receiptPrint = nullptr;
    std::vector<std::pair<ITdeDocument*, QPointer<QMdiSubWindow>>> m_tdeDocuments;
    std::unique_ptr<colorscreen::TdeDocTemplate> m_tdeTemplate;
    std::unique_ptr<FrameColoringContext> m_coloringContext;
    CAirlineQueDlg* m_avPanel = nullptr;
    std::unique_ptr<platform::AutomationObject> m_frameObject;

    // automation objects: last, so they go before the documents and the frame they serve
    struct AutomationParts;
    struct AutomationPartsDeleter {
        void operator()(AutomationParts* parts) const;
    };
    std::unique_ptr<AutomationParts, AutomationPartsDeleter> m_automationParts;
};
