/*
 * Builds the main window, wires the owned objects to it and routes everything that arrives to
 * them. LoadFrame registers the message target and makes the panes, then OnCreate adds menu,
 * settings sheet, log lines and timers. From then on menu commands enter through OnCommand, timers
 * through OnTimer and posted messages through OnMessage. The run methods share the busy flag, pipe
 * flag, print type and ticket lists; FinishRun and ClearRun release different parts of that state.
 * OnDestroy takes everything down once, at close or at destruction, so code that can run later
 * tests its pointers.
 */
#include "MainFrame.h"

#include "BatchDialogs.h"
#include "CombrelMessages.h"
#include "ConnManager.h"
#include "ExtendedUse.h"
#include "ItineraryApp.h"
#include "OptionSheet.h"
#include "PrintProcess.h"
#include "Panes.h"
#include "combrel/core/ItineraryIni.h"
#include "platform/InstanceGuard.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "printlink/WirePrint.h"

#include <QAction>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProcess>
#include <QSplitter>

#include <algorithm>
#include <filesystem>

namespace {

constexpr uint32_t kTitleString = 57344;
constexpr uint32_t kLogHeaderString = 61293;
constexpr uint32_t kPrinterReadyString = 61288, kPrinterNotReadyString = 61289;
constexpr int kLeftPaneWidth = 270, kLeftPaneMinimum = 20;

// The print log recognises this framed block by its title line and does not store it.
const char* const kProgramBanner =
    "******************************************************\r\n"
    "*                   Combrel Print Log                *\r\n"
    "******************************************************";

} // namespace

// A function listed here gets time-out text 61246 and has its run finished by OnReplyTimeout; an
// id not listed, 61210 for instance, gets neither.
bool CMainFrame::IsReceiptFunction(int function)
{
    switch (function) {
    case 61208: // domestic receipt
    case 61209: // void receipt
    case 61444: // international receipt
    case 61445: // void blank receipt
    case 61448: // void international receipt
    case 61474: // overdue international receipt
    case 61475: // overdue domestic receipt
    case 61485: // void receipt without e-ticket data
        return true;
    default:
        return false;
    }
}

// No message target exists yet, so the print link is not started here; LoadFrame does that once
// there is a target to report to.
CMainFrame::CMainFrame() : m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    // The owned objects in their order; the settings sheet is made here, its window at
    // creation.
    m_itinProcess = std::make_unique<CItinProcess>(
        [](const std::string& text, uint32_t flags) { return combrel::ShowTextMessage(text, flags); });
    // The objects made from here on are released in OnDestroy. The engine above is not, so
    // CurrentFunction keeps working until the frame itself is gone.
    m_connManager = std::make_unique<CConnManager>();
    m_printProcess = std::make_unique<CPrintProcess>();
    m_extendedUse = std::make_unique<CExtendedUse>();
    m_bringKey = std::make_unique<CBringKey>();
    m_encoder = std::make_unique<Encoder>();
    setWindowTitle(platform::GbkToQString(platform::LoadString(kTitleString)));
}

// Covers a frame deleted without being closed; after a close the call returns at once.
CMainFrame::~CMainFrame()
{
    OnDestroy();
}

// The target comes first because the link, the settings sheet and the instance server are all
// given its id.
bool CMainFrame::LoadFrame()
{
    m_target = platform::RegisterTarget(
        CItineraryApp::kMainWindowClass,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
    // The client area: function panel left, document pane right.
    m_connManager->SetFrame(m_target);
    // The link reports its sockets to the thread of the newest target: the frame's, from now.
    m_connManager->StartPrintLink();
    m_splitter = new QSplitter(Qt::Horizontal, this);
    auto* left = new CLeftView(this, m_splitter);
    auto* right = new CItineraryView(this, m_splitter);
    left->resize(100, 100);
    right->resize(100, 100);
    left->setMinimumWidth(kLeftPaneMinimum);
    // The order matters: GetLeftView reads widget 0 and GetItineraryView widget 1. The splitter
    // owns both panes.
    m_splitter->addWidget(left);
    m_splitter->addWidget(right);
    m_splitter->setChildrenCollapsible(false);
    // The left pane keeps its width when the frame grows; it starts at 270 when first shown.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    setCentralWidget(m_splitter);
    if (OnCreate() != 0) {
        return false;
    }
    m_instanceServer = std::make_unique<InstanceServer>();
    // A failed start does not stop the program; the frame then runs without an instance server,
    // and the null pointer tells OnDestroy there is nothing to stop.
    if (!m_instanceServer->Start(CItineraryApp::kMainWindowClass, m_target)) {
        m_instanceServer.reset();
    }
    return true;
}

int CMainFrame::OnCreate()
{
    BuildMenu();
    // A missing or unreadable picture leaves the default icon and is not an error.
    if (auto picture = platform::LoadPicture(128)) {
        QPixmap icon;
        if (icon.loadFromData(reinterpret_cast<const uchar*>(picture->data()), static_cast<uint>(picture->size()))) {
            setWindowIcon(QIcon(icon));
        }
    }
    // The settings sheet exists from now on, hidden and above other windows.
    m_option = std::make_unique<COption>(m_target, this);
    // Set before the sheet is first shown, because Qt hides a visible widget when its window flags
    // change.
    m_option->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    m_option->hide();
    setWindowTitle(platform::GbkToQString(platform::LoadString(kTitleString)));
    WriteLog({"", "", kProgramBanner, ""});
    WriteLog({"", "", " Program start!", ""});
    WriteLog({"", "", platform::LoadString(kLogHeaderString), ""});
    const int runMode = RunMode();
    if (runMode == 1 || runMode == 2) {
        // A failed registration is not told: no network messages arrive then.
        WX_RegisterNotify(m_target);
    }
    // The connect timer fires once, since OnTimer kills it. The pipe timer is not killed there and
    // so repeats every 500 ms.
    SetTimer(kTimerConnect, 300);
    SetTimer(kTimerPipePoll, 500);
    return 0;
}

void CMainFrame::OnDestroy()
{
    if (m_destroyed) {
        return;
    }
    // Set before the teardown begins, so a nested call returns at once and HoldBusName can no
    // longer take the name.
    m_destroyed = true;
    WX_Cleanup();
    // Must come before m_extendedUse is reset; after that WriteLog keeps the entry in memory but
    // no longer reaches the print log.
    WriteLog({"", "", " Program closed!", "\r\n\r\n\r\n"});
    m_connManager.reset();
    m_printProcess.reset();
    m_extendedUse.reset();
    // Both dialogs hold callbacks that capture the frame, so they go while it is still whole. The
    // print dialog is also a Qt child; deleting it here removes it from the child list, so Qt does
    // not delete it again.
    m_ticketPrint.reset();
    m_voucherInvalid.reset();
    if (m_option) {
        m_option->hide();
        m_option.reset();
    }
    m_bringKey.reset();
    m_encoder.reset();
    m_itemCipher.reset();
    m_timers.KillAll();
    HoldBusName(false);
    if (m_target != platform::kNoTarget) {
        platform::UnregisterTarget(m_target);
        m_target = platform::kNoTarget;
    }
    if (m_instanceServer) {
        m_instanceServer->Stop();
        m_instanceServer.reset();
    }
    // With an error code given, a file that is not there raises no exception.
    std::error_code ignored;
    std::filesystem::remove(combrel::GetProgramFolder() + "temp/temp.xml", ignored);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Teardown happens at close, not at deletion, so the frame object can outlive its link,
    // printer and log objects.
    OnDestroy();
    event->accept();
}

void CMainFrame::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Done on the first show only, so a divider the user has moved stays put when the window is
    // hidden and shown again.
    if (!m_panesPlaced && m_splitter) {
        m_panesPlaced = true;
        // The total is at least 290, so the right pane never gets less than 20: a width of 1000
        // gives 270 and 730, a width of 200 gives 270 and 20.
        const int total = std::max(m_splitter->width(), kLeftPaneWidth + kLeftPaneMinimum);
        m_splitter->setSizes({kLeftPaneWidth, total - kLeftPaneWidth});
    }
    HoldBusName(true);
}

// m_busNameHeld follows what the bus granted. If there is no bus, or the name is refused, the flag
// stays false and the next show tries again.
void CMainFrame::HoldBusName(bool hold)
{
    if (hold == m_busNameHeld || (hold && m_destroyed)) {
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    if (hold) {
        m_busNameHeld = bus.registerService(QString::fromLatin1(kBusName));
    } else {
        bus.unregisterService(QString::fromLatin1(kBusName));
        m_busNameHeld = false;
    }
}

CLeftView* CMainFrame::GetLeftView() const
{
    // Null until LoadFrame has made the splitter, which is why callers test the result.
    return m_splitter ? qobject_cast<CLeftView*>(m_splitter->widget(0)) : nullptr;
}

CItineraryView* CMainFrame::GetItineraryView() const
{
    return m_splitter ? qobject_cast<CItineraryView*>(m_splitter->widget(1)) : nullptr;
}

void CMainFrame::BuildMenu()
{
    menuBar()->clear();
    platform::BuildMenuBar(*menuBar(), 128, [this](uint32_t id) { OnCommand(id); });
    // The search includes submenus. Each menu refreshes as it opens, since the link can attach or
    // detach without any menu being used.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToShow, this, [this] { RefreshCommands(); });
    }
    RefreshCommands();
}

// Exactly one of connect and disconnect is enabled at a time; without a connection manager it is
// connect. Ids not named here count as enabled.
bool CMainFrame::IsCommandEnabled(uint32_t id) const
{
    if (id == kCmdConnect) {
        return !m_connManager || !m_connManager->IsAttached();
    }
    if (id == kCmdDisconnect) {
        return m_connManager && m_connManager->IsAttached();
    }
    // No handler for Save as and Print Setup; no status bar to toggle.
    return id != kCmdSaveAs && id != kCmdPrintSetup && id != kCmdStatusBar;
}

int CMainFrame::RunMode() const
{
    return m_connManager ? m_connManager->GetRunMode() : CConnManager::kStandAlone;
}

// --- timers ---

void CMainFrame::SetTimer(int id, int milliseconds)
{
    m_timers.Set(id, milliseconds);
}

void CMainFrame::KillTimer(int id)
{
    m_timers.Kill(id);
}

std::vector<std::pair<int, int>> CMainFrame::RunningTimers() const
{
    return m_timers.Running();
}

// The one-shot timers are killed before their work runs, so the work may set the same id again
// without losing it.
void CMainFrame::OnTimer(int id)
{
    if (id == kTimerConnect) {
        KillTimer(id);
        OnCommand(kCmdConnect);
    } else if (id == kTimerReplyTimeout) {
        KillTimer(id);
        OnReplyTimeout();
    } else if (id == kTimerPipePoll) {
        PollPipe();
    } else if (id == m_timerEnable) {
        KillTimer(id);
        if (CLeftView* left = GetLeftView()) {
            left->EnableControls(true);
        }
    } else if (id == m_timerNextTicket) {
        KillTimer(id);
        StartNextTicket();
    }
}

// --- run state ---

void CMainFrame::LogMessage(const std::string& message)
{
    const std::string user = m_connManager ? m_connManager->GetUserName() : std::string();
    // A function id is also the string id of its name, so the log shows the name and not the
    // number.
    WriteLog({user, platform::LoadString(static_cast<uint32_t>(CurrentFunction())), message, ""});
}

// When idle the panel is enabled at once. A busy run started from the panel gets it back after two
// seconds, while a busy pipe run arms nothing here and gets it back through FinishRun.
void CMainFrame::ArmEnableTimer()
{
    if (!m_pipeRun) {
        SetTimer(m_timerEnable, 2000);
    }
    if (!m_busy) {
        if (CLeftView* left = GetLeftView()) {
            left->EnableControls(true);
        }
    }
}

// Uses the dialog pointers directly, so ending a run does not create a dialog that was never
// needed. The ticket and receipt lists are kept, unlike in ClearRun, and can still be reported.
void CMainFrame::FinishRun()
{
    if (m_printType != 0) {
        if (m_ticketPrint) {
            m_ticketPrint->MarkFilled(true);
        }
    } else if (m_voucherInvalid) {
        m_voucherInvalid->EnableClicks(true);
    }
    m_busy = false;
    if (CLeftView* left = GetLeftView()) {
        left->EnableControls(true);
    }
    m_pipeRun = false;
}

void CMainFrame::ShowRunDialog()
{
    // The pending list and the print type must be set before this call: three pending tickets give
    // a total of 3, and the type decides which dialog appears.
    const int total = static_cast<int>(m_pendingTickets.size());
    if (m_printType <= 0) {
        CDlgVoucherInvalid& dialog = VoucherInvalid();
        dialog.Reset();
        dialog.ShowForRun();
        dialog.SetTotal(total);
    } else {
        CDlgTicketPrint& dialog = TicketPrint();
        dialog.Reset();
        dialog.ShowForRun(true);
        dialog.SetTotal(total);
    }
}

CDlgTicketPrint& CMainFrame::TicketPrint()
{
    // Made on first use and kept for later runs. The actions call back into the frame, so the
    // dialog must not outlive it.
    if (!m_ticketPrint) {
        BatchActions actions;
        actions.print = [this](const std::string& ticketNo, const std::string& pnr) { return ReprintTicket(ticketNo, pnr); };
        actions.voidReceipt = [this](const std::string& ticketNo, const std::string& receiptNo) {
            VoidReceipt(ticketNo, receiptNo);
        };
        actions.returnResults = [this] { SendResultsToTerminal(); };
        m_ticketPrint = std::make_unique<CDlgTicketPrint>(std::move(actions), this);
    }
    return *m_ticketPrint;
}

CDlgVoucherInvalid& CMainFrame::VoucherInvalid()
{
    if (!m_voucherInvalid) {
        BatchActions actions;
        actions.voidReceipt = [this](const std::string& ticketNo, const std::string& receiptNo) {
            VoidReceipt(ticketNo, receiptNo);
        };
        // Only the void action is filled in. Having no Qt parent, the dialog is owned by the
        // pointer alone.
        m_voucherInvalid = std::make_unique<CDlgVoucherInvalid>(std::move(actions));
    }
    return *m_voucherInvalid;
}

// Drops all four lists of the run, finished tickets included, so results must be taken before
// this. The pipe flag and print type stay as they are.
void CMainFrame::ClearRun()
{
    if (CLeftView* left = GetLeftView()) {
        left->EnableControls(true);
    }
    m_pendingTickets.clear();
    m_doneTickets.clear();
    m_receiptNumbers.clear();
    m_usedReceiptNumbers.clear();
    m_busy = false;
}

// The id chosen is both loaded and printed: function 61212 gives text 61245 followed by "Error
// Code is 61245", and a function in none of the groups gives 61247.
std::string CMainFrame::ReplyTimeoutText() const
{
    uint32_t id = 61247;
    const int function = CurrentFunction();
    if (IsReceiptFunction(function)) {
        id = 61246;
    } else if (function == 61210) { // ticket
        id = 61244;
    } else if (function >= 61211 && function <= 61213) { // itineraries
        id = 61245;
    }
    return platform::LoadString(id) + "\r\nError Code is " + std::to_string(id);
}

void CMainFrame::OnReplyTimeout()
{
    m_connManager->ReleaseSession();
    RefreshCommands();
    if (CLeftView* left = GetLeftView()) {
        left->UpdateControls();
        left->EnableControls(true);
    }
    if (IsReceiptFunction(CurrentFunction())) {
        FinishRun();
    }
    // Shown last, because a message box can run its own event loop; the session and controls are
    // already released if other events arrive meanwhile.
    combrel::ShowTextMessage(ReplyTimeoutText(), platform::MB_OK | platform::MB_ICONWARNING);
}

void CMainFrame::OnSettingsChanged()
{
    m_itinProcess->LoadSettings();
    m_itinProcess->UpdateReceiptNumbers(0);
    if (m_printProcess) {
        m_printProcess->LoadSettings();
    }
    m_connManager->LoadSettings();
    if (m_extendedUse) {
        m_extendedUse->LoadMailSetting();
    }
    // Comes last because the counters are read from the engine, which was reloaded at the top.
    ShowReceiptCounters();
}

// --- messages and commands ---

platform::LResult CMainFrame::OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case kMsgInstanceIsVisible:
        // Hidden answers 2 and not 0, since 0 is what unknown messages return.
        return isVisible() ? 1 : 2;
    case kMsgInstanceActivate:
        platform::ActivateInstanceWindow(this);
        return 1;
    case kMsgTerminalStatus:
        OnTerminalStatus(static_cast<uint32_t>(lParam));
        return 0;
    case kMsgHostReply:
        OnHostReply(wParam, lParam);
        return 0;
    case kMsgPrinterJobDone:
        OnPrinterJobDone();
        return 0;
    case kMsgSettingsChanged:
        OnSettingsChanged();
        return 0;
    case kMsgNetworkData:
        // Cast back to a signed number because slot -1 stands for the server link.
        OnNetworkMessage(static_cast<int>(wParam));
        return 0;
    case WM_CLOSE:
        close();
        return 0;
    default:
        return 0;
    }
}

bool CMainFrame::IsPrinterReady()
{
    return m_printProcess && m_printProcess->IsPrinterReady();
}

void CMainFrame::OnCommand(uint32_t id)
{
    // The menu is not the only caller: the connect timer comes through here too, and does nothing
    // if the link is already attached.
    if (!IsCommandEnabled(id)) {
        return;
    }
    switch (id) {
    case kCmdHelp:
        if (CItineraryView* view = GetItineraryView()) {
            // The help page is looked up in the working directory, not in the program folder.
            view->NavigateIfReady((std::filesystem::current_path() / "readme.htm").string());
        }
        activateWindow();
        break;
    case kCmdOption:
        m_option->show();
        m_option->raise();
        break;
    case kCmdConnect:
        OnConnectTerminal();
        break;
    case kCmdDisconnect:
        OnDisconnectTerminal();
        break;
    case kCmdQueryPrinter:
        combrel::ShowStringMessage(IsPrinterReady() ? kPrinterReadyString : kPrinterNotReadyString,
                                   platform::MB_OK | platform::MB_ICONWARNING);
        break;
    case kCmdPrintTestReceipt:
        if (m_printProcess) {
            m_printProcess->PrintTestReceipt();
        }
        break;
    case kCmdViewLog:
        OnViewLog();
        break;
    case kCmdSaveItinerary:
        if (CLeftView* left = GetLeftView(); left && m_extendedUse) {
            m_extendedUse->SaveDocument(CurrentFunction(), left->GetDefaultFileName());
        }
        break;
    case kCmdAbout: {
        CAboutDlg about(this);
        about.exec();
        break;
    }
    case kCmdExit:
        close();
        break;
    default:
        break;
    }
}

void CMainFrame::OnViewLog()
{
    const std::string folder = combrel::GetProgramFolder() + "log/";
    // Creates the folder first, so there is something to open even before any log has been
    // written.
    platform::MakeFolders(folder, 0755);
    // The desktop's folder opener, given the folder as an argument (never a shell line).
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(folder)});
}

void CMainFrame::WriteLog(const LogEntry& entry)
{
    m_logEntries.push_back(entry);
    if (!m_extendedUse) {
        return;
    }
    // The log's three texts: user, function and message; an entry without a function (the
    // program's own) gives message and detail.
    if (entry.function.empty()) {
        m_extendedUse->WriteLog(entry.user, entry.message, entry.detail);
    } else {
        m_extendedUse->WriteLog(entry.user, entry.function, entry.message + entry.detail);
    }
}

