/*
 * Sets up the main window, takes it down, and routes the messages sent to it. The constructor
 * prepares what needs no window; LoadFrame then registers the message target, runs the creation
 * steps and finally lets other instances find the window. Messages arrive through the target's
 * dispatcher in OnMessage, which either acts at once or passes them to a handler. The destructor
 * depends on its order: whatever can still call the frame is stopped or detached while the members
 * it uses are alive, and the transport is closed last.
 */
#include "MainFrame.h"

#include "LogWindow.h"
#include "platform/InstanceGuard.h"
#include "KavloApp.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/FuncStatManager.h"
#include "ScrollMsgBar.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"
#include "terminal/web/listeners/MyProxy.h"

#include "controls/CommonTipDlg.h"
#include "controls/MyBar.h"
#include "controls/HideBar.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/Automation.h"
#include "platform/qt/QtDispatcher.h"
#include "terminal/common/AirportList.h"
#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "FrameColoringContext.h"
#include "terminal/assistants/DlgRtkt.h"
#include "terminal/colorscreen/TdeDocTemplate.h"
#include "terminal/session/TdeDocument.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/session/TimerButton.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/TrfdSessionHooks.h"

#include <QApplication>
#include <QCloseEvent>

#include <cstring>

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

namespace {

// The first IPv4 address of this computer's host name, dotted; empty when unknown.
std::string FirstHostAddress()
{
    // The buffer is zeroed and its last byte withheld from gethostname, so the name is terminated
    // even if it was cut short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) {
        return {};
    }
    // The hints ask for AF_INET only, which is what makes this cast valid.
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address->sin_addr);
    std::string text = std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
                       std::to_string(bytes[2]) + "." + std::to_string(bytes[3]);
    freeaddrinfo(found);
    return text;
}

} // namespace

// The host name lookup in the initialiser list is synchronous, so construction waits until it has
// answered or failed. On failure the local address is empty and construction goes on.
CMainFrame::CMainFrame(CKavloApp& app)
    : m_app(app), m_dispatcher(std::make_unique<platform::QtDispatcher>(this)),
      m_localAddress(FirstHostAddress()),
      m_airportList(std::make_unique<CAirportList>(kAirportListAirports)),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    GetCommonTipDlg()->SetText(platform::LoadString(422));
    CBtnCountEx::GetInstance()->ResetUnused();
    LoadEraseMode();
    LoadViewTipMode();
    InstallRefundSessionHooks();
}

CMainFrame::~CMainFrame()
{
    // Their threads call into the frame (link state, sends, notices): they end first.
    DestroyListeners();
    StopCombrelPipes();
    DestroyReminderPopup();
    // LoadFrame gave the service a lambda that holds this frame, so it is taken back before the
    // frame goes.
    CQxWebService::GetInstance()->SetAccountSource(nullptr);
    // An upload of the timer uses the application and this frame's account: it ends first.
    CFuncStatManager::GetInstance()->CancelUpload();
    // Log windows call back into the frame as they go: they go while it is whole.
    qDeleteAll(findChildren<CLogFrame*>());
    // The settings library stops telling this frame about its users; the countdown button
    // starts no timer of it.
    SetSettingsOwner(platform::kNoTarget);
    TimerButton::Release();
    TimerButton::SetHost(nullptr, {});
    // The sessions go first: their documents still call the frame as they close; no switch
    // signs in after them.
    m_userSwitchPending = false;
    m_sessions.reset();
    // The documents are closed while their template still exists; the template is released after
    // them.
    CloseTdeDocuments();
    m_tdeTemplate.reset();
    DestroyRefundDialogs();
    if (m_companionHooks)
        RemoveSessionHooks(m_companionHooks.get());
    RemoveRefundSessionHooks();
    // The bars go after this object; they call it no more.
    if (m_functionBar) {
        m_functionBar->SetFrameLink({});
        m_functionBar->SetOnHidden(nullptr);
    }
    // The tip bar and its page call the frame as they hide: they go while it is whole.
    delete m_noticeBar;
    m_noticeBar = nullptr;
    // No message may reach the window once it starts going away.
    if (m_instanceServer) {
        platform::UnregisterTarget(m_target);
        // Cleared so that the check below does not unregister the same target twice. That check
        // serves a frame whose instance server never started.
        m_target = platform::kNoTarget;
        m_instanceServer->Stop();
    }
    if (m_target != platform::kNoTarget) {
        platform::UnregisterTarget(m_target);
    }
    if (m_spoolWatch && m_spoolTaskId > 0 && m_spoolWatch->deleteTask) {
        m_spoolWatch->deleteTask(m_spoolTaskId);
    }
    // The transport keeps the link record's address until it is closed.
    if (m_link.close) {
        // Either entry point may be null. The link record is a member, so it outlives this body
        // and is still valid during both calls.
        if (m_link.disconnect)
            m_link.disconnect();
        m_link.close();
    }
}

// The target is registered first, so m_target is valid for the steps that follow. When OnCreate
// fails the target stays registered, and the destructor removes it.
bool CMainFrame::LoadFrame()
{
    m_target = platform::RegisterTarget(
        CKavloApp::kMainWindowClass,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
    CreateListeners();
    // The web-terminal service checks its users against this frame's account.
    CQxWebService::GetInstance()->SetAccountSource([this] { return ServiceAccount(); });
    if (OnCreate() != 0) {
        return false;
    }
    // Other instances find this window from now on.
    m_instanceServer = std::make_unique<InstanceServer>();
    if (!m_instanceServer->Start(CKavloApp::kMainWindowClass, m_target)) {
        // Failing to start the server does not stop the program; this instance just cannot be
        // found by others. The null pointer sends the destructor down its other path for the
        // target.
        m_instanceServer.reset();
    }
    return true;
}

// The result is the answer to the sender; an unknown message gives 0. Who owns a pointer in lParam
// or wParam differs from case to case: some cases free a message block here, others hand the
// pointer on or only copy from it. Check the sender before changing either side.
platform::LResult CMainFrame::OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case kMsgInstanceIsVisible:
        // Both answers differ from 0, which an unhandled message would return.
        return isVisible() ? 1 : 2;
    case kMsgInstanceActivate:
        platform::ActivateInstanceWindow(this);
        return 1;
    case kMsgQuitInstance:
        // Posted: the asking instance gets its answer before this one goes.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        return 1;
    case kMsgSignIn:
        OnSignInRequest();
        return 0;
    case kMsgLinkStatus:
        OnLinkStatus(wParam, lParam);
        return 0;
    case kMsgRunPump:
        if (!m_sendQueue.empty())
            SendQueuedFrame();
        return 0;
    case kMsgHostPacket:
        // A null pointer means the block was not delivered, while wParam still tells its size, so
        // the loss is logged and nothing is dispatched.
        if (!lParam) {
            AddLogLine("Host block of " + std::to_string(wParam) + " bytes dropped: larger than the receive buffer");
            return 0;
        }
        DispatchHostPacket(reinterpret_cast<const uint8_t*>(lParam), static_cast<size_t>(wParam));
        return 0;
    case kMsgVerifyCode:
        AskVerificationCode();
        return 0;
    case kMsgNoticeMessages:
        return OnNoticeMessages(lParam);
    case kMsgTimerText:
        return OnTimerText(lParam);
    case kMsgUpdateNotify:
        OnUpdateNotify(wParam, lParam);
        return 0;
    case CQxWebService::kMsgServiceEffect:
        OnServiceEffect(wParam, lParam);
        return 0;
    case CQxWebService::kMsgSignInFailure:
        OnServiceSignInFailure(lParam);
        return 0;
    case kMsgCancelConnect:
        // A cancel that arrives when the link is already down does nothing.
        if (m_linkUp)
            DisconnectHostLink();
        return 0;
    case kMsgGrantedSessions:
        OnGrantedSessions();
        return 0;
    case kMsgNothing1035:
        return 0;
    case kMsgTunnelText: {
        auto* text = reinterpret_cast<char*>(lParam);
        if (text) {
            // The length comes from wParam, so the text needs no terminator. It is copied and its
            // block freed before the box opens, so nothing is held while the box waits for the
            // user.
            const std::string shown(text, static_cast<size_t>(wParam));
            platform::FreeMessageBlock(text);
            m_app.ShowMessageBox(shown, CKavloApp::kCaption, platform::MB_ICONINFORMATION);
        }
        return 0;
    }
    case WM_KEYDOWN:
        OnKeyDown(static_cast<int>(wParam));
        return 0;
    case airtunnel::kMsgStatusLetter:
    case airtunnel::kMsgNotice: {
        // A heap block from the transport: byte 3 onward a zero-terminated text; freed here.
        auto* block = reinterpret_cast<uint8_t*>(lParam);
        // Here 1 means there was no text to handle, either no block or an empty one, and 0 means
        // the text was passed on.
        if (!block)
            return 1;
        // The length handed on counts the header and the text but not the terminating zero: with
        // the 3-byte header, "OK" gives 5.
        const size_t text = std::strlen(reinterpret_cast<const char*>(block) + kHostPacketHeader);
        if (text == 0) {
            platform::FreeMessageBlock(block);
            return 1;
        }
        if (message == airtunnel::kMsgStatusLetter)
            HandleStatusLetter(block, kHostPacketHeader + text);
        else
            HandleRedirectText(block, kHostPacketHeader + text);
        platform::FreeMessageBlock(block);
        return 0;
    }
    case kMsgScreenTextOn:
    case kMsgScreenTextOff:
        return OnScreenTextRegistration(message == kMsgScreenTextOn);
    case kMsgToggleFunctionBar:
        OnToggleFunctionBar();
        return 1;
    case kMsgRtktEntry: {
        auto* text = reinterpret_cast<char*>(lParam);
        if (text) {
            // Copied first, so the block is already released when the handler runs.
            const std::string ticket = text;
            platform::FreeMessageBlock(text);
            OnRtktEntry(ticket);
        }
        return 0;
    }
    case kMsgGroupImportPath:
        // This pointer comes in wParam, not lParam, and is copied but not freed here. A null
        // pointer leaves the earlier path in place.
        if (const auto* path = reinterpret_cast<const char*>(wParam))
            m_groupImportPath = path;
        return 1;
    case CQxWebService::kMsgRequestDone:
        return OnCommandNodeReply(wParam, colorscreen::TakeCommandNode(lParam));
    case kMsgAvStructRequest:
        if (IsCloudUser())
            CQxWebService::GetInstance()->QueueCommand(CreateAvCommandNode());
        return 0;
    case kMsgArchiveQuery:
        OnArchiveQuery();
        return 0;
    case kMsgTdePendingOff:
        // Acts on the TDE document that is active when the message is handled, which need not be
        // the one active when it was sent. With none active, nothing happens.
        if (ITdeDocument* doc = ActiveTdeDocument())
            doc->SetPendingFlag(false);
        return 0;
    case kMsgTdeFocus:
        if (ITdeDocument* doc = ActiveTdeDocument())
            doc->FocusControl();
        return 0;
    case kMsgCallerInfo:
        OnCallerInfo(wParam, lParam);
        return 0;
    case kMsgReceiptPrint:
        OnReceiptPrintDialog();
        return 0;
    case WM_COMMAND:
        // Only the low 16 bits are the command id; in a WM_COMMAND the high word carries a
        // notification code. For example, 0x00018003 runs command 0x8003, which is 32771,
        // kCmdConnect.
        OnCommand(static_cast<uint32_t>(wParam & 0xFFFF));
        return 0;
    case kMessageLogLine: {
        // A line for the connection log from a web-service client, the text in a message block.
        auto* text = reinterpret_cast<char*>(lParam);
        if (text) {
            AddLogLine(text);
            platform::FreeMessageBlock(text);
        }
        return 0;
    }
    case kMsgLoadUsers:
    case kMsgSaveUsers:
    case kMsgLoadVersions:
    case kMsgSwitchUser:
    case kMsgUserIndex:
        return OnSetupMessage(message, wParam);
    case kMsgSpoolTaskState:
        HandleSpoolTaskState(static_cast<int>(wParam));
        return 0;
    case kMsgSpoolJobStatus: {
        auto* block = reinterpret_cast<SpoolJobBlock*>(lParam);
        if (block) {
            // The string is built from the stored length, so zero bytes inside the text survive.
            // hasText is passed separately because a length of 0 cannot tell an empty text from
            // none.
            HandleSpoolJobStatus(block->taskId, block->code, std::string(block->text, block->length),
                                 block->hasText);
            platform::FreeMessageBlock(block);
        }
        return 0;
    }
    case kMsgDirectPrintData: {
        auto* block = reinterpret_cast<SpoolJobBlock*>(lParam);
        if (block) {
            // For this message the block's code field carries the slot, not a status code.
            HandleDirectPrintData(block->code, std::string(block->text, block->length));
            platform::FreeMessageBlock(block);
        }
        return 0;
    }
    case kMsgPipeBox: {
        auto* text = reinterpret_cast<char*>(lParam);
        if (text) {
            // The text is passed straight from the block and ends at its first zero byte, so the
            // block is freed only after the call returns.
            m_app.ShowMessageBox(text, CKavloApp::kCaption, platform::MB_OK);
            platform::FreeMessageBlock(text);
        }
        return 0;
    }
    case kMsgQueryNews:
        OnQueryNews(wParam);
        return 0;
    // The low four bits of a system command are used by the system itself and are masked off
    // before comparing: 0xF032 becomes 0xF030, SC_MAXIMIZE.
    case WM_SYSCOMMAND:
        // The window's own state change runs the work of these three (changeEvent).
        switch (wParam & 0xFFF0) {
        case SC_MINIMIZE:
            showMinimized();
            break;
        case SC_MAXIMIZE:
            showMaximized();
            break;
        case SC_RESTORE:
            showNormal();
            break;
        default:
            OnSysCommand(static_cast<uint32_t>(wParam & 0xFFF0));
            break;
        }
        return 0;
    case kMsgDirectPrintState:
        SetDirectPrintState(wParam != 0 ? 1 : 0);
        return 0;
    default:
        return 0;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) { OnClose(event); }

// The relayout is posted after the bar command has run, so the refund form is laid out for the new
// state.
void CMainFrame::OnToggleFunctionBar()
{
    OnRightBar();
    PostRelayoutToRefundForm();
}

void CMainFrame::ShowFunctionBar()
{
    // Tests what is really on screen, not m_functionBarShown. Qt also reports the bar as not
    // visible while the main window is hidden; the call then just sets the same state again.
    if (!m_functionBar->isVisible())
        SetFunctionBarShown(true);
}

// Keeps the flag, the dock and the hide bar in step. Changing the dock's visibility directly would
// leave the other two behind.
void CMainFrame::SetFunctionBarShown(bool shown)
{
    m_functionBarShown = shown;
    m_functionBar->setVisible(shown);
    if (shown) {
        // Sized after it is shown, because a hidden dock takes no part in the layout. The bar
        // opens at m_functionBarWidth, not at the width it had when it was hidden.
        resizeDocks({m_functionBar}, {m_functionBarWidth}, Qt::Horizontal);
    }
    m_hideBar->SetBarShown(shown);
}
