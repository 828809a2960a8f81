// The host link: binding the transport, the send queue and its pump, the receive callback
// and the link's window messages.
#include "KavloApp.h"
#include "MainFrame.h"
#include "DlgWaiting.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/session/core/SessionCipher.h"
#include "terminal/web/QxWebService.h"

#include <cstdio>
#include <cstring>

namespace {

// Carries frames between the terminal and a transport library loaded at run time. Outgoing frames
// are copied into a queue and sent one per pump call once the link and the session table are
// there; if the link is down, queuing a frame starts the sign-in. Incoming blocks arrive on the
// transport's thread, where tunnel replies are delivered at once, while host texts are posted and
// host packets sent to the UI thread. BindHostLink has to succeed first, since it fills the
// function table and registers the receive callback.
constexpr uint32_t kAirTunnelError = 102;
constexpr int kTunnelLinkId = 41;

// The one receive buffer: written on the transport's thread, read by the UI thread while
// it handles message 1045, which the writer sends synchronously. The lock keeps a second
// writer out until the first one's packet has been handled.
struct ReceiveBuffer {
    std::mutex mutex;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(kReceiveBufferSize);
};

ReceiveBuffer& TheReceiveBuffer()
{
    // A function-local static is built once, at first use, and the language makes that safe when
    // two threads arrive together.
    static ReceiveBuffer buffer;
    return buffer;
}

// The cast is unchecked: F must match the real signature of the export. A name that is not found
// gives null, so callers test the pointer before use.
template <class F>
F Resolve(platform::ModuleHandle module, const char* name)
{
    return reinterpret_cast<F>(platform::GetProcAddress(module, name));
}

} // namespace

// --- binding ---

bool CMainFrame::BindHostLink()
{
    // The module stays loaded between calls, so a repeated binding resolves the functions again
    // without a second load.
    if (!m_linkModule) {
        m_linkModule = platform::LoadLibrary(m_app.IsUKeyLogin() ? "AirTunnelKey.dll" : "AirTunnel.dll");
        if (m_linkModule)
            ++m_linkLoads;
    }
    // Clears the pointers of an earlier binding. If the load failed, init stays null and the test
    // below reports it.
    m_link = {};
    if (m_linkModule) {
        m_link.sendHash = Resolve<AirTunnelSendBlockFn>(m_linkModule, "AirTunnelSendHash");
        m_link.init = Resolve<AirTunnelInitFn>(m_linkModule, "AirTunnelInit");
        m_link.close = Resolve<AirTunnelCloseFn>(m_linkModule, "AirTunnelClose");
        // The same export name has a different signature in the key library, so the address goes
        // into one of two members and the other stays null.
        void* connect = platform::GetProcAddress(m_linkModule, "AirTunnelConnect");
        if (m_app.IsUKeyLogin())
            m_link.connectKey = reinterpret_cast<decltype(m_link.connectKey)>(connect);
        else
            m_link.connect = reinterpret_cast<AirTunnelConnectFn>(connect);
        m_link.disconnect = Resolve<AirTunnelDisconnectFn>(m_linkModule, "AirTunnelDisconnect");
        m_link.send = Resolve<AirTunnelSendFn>(m_linkModule, "AirTunnelSend");
        m_link.keepAlive = Resolve<AirTunnelKeepAliveFn>(m_linkModule, "AirTunnelKeepAlive");
        m_link.queryNews = Resolve<AirTunnelQueryNewsFn>(m_linkModule, "AirTunnelQueryNews");
        m_link.sendImgIdentify = Resolve<AirTunnelSendBlockFn>(m_linkModule, "AirTunnelSendImgIdentify");
    }
    if (!m_link.init) {
        m_app.ShowMessageBoxId(kAirTunnelError, platform::MB_OK);
        return false;
    }
    const int32_t preset = 1;
    // The four bytes are copied because the record is a plain byte store and the offset need not
    // be aligned. They must be in place before init reads the record.
    std::memcpy(m_linkRecord.data() + airtunnel::kPresetFlagOffset, &preset, sizeof preset);
    ++m_linkInits;
    if (m_link.init(m_linkRecord.data(), &CMainFrame::HostLinkReceive) == 0) {
        m_app.ShowMessageBoxId(kAirTunnelError, platform::MB_OK);
        return false;
    }
    return true;
}

// --- send queue and pump ---

void CMainFrame::QueueOutgoingMessage()
{
    if (m_sendQueue.size() >= kMaxQueuedFrames) {
        AddLogLine("Send queue full (" + std::to_string(kMaxQueuedFrames) + " frames waiting): frame dropped");
        return;
    }
    const inputengine::TransmitFrame& area = m_app.TransmitArea();
    if (area.length == 0)
        return;
    auto record = std::make_unique<ExtendTranslate>();
    std::memcpy(record.get(), &area, sizeof *record);
    m_sendQueue.push_back(std::move(record));
    if (m_linkUp) {
        // Before the session table the frame waits: the table's report starts the pump.
        if (m_sessionsOpen)
            StartSendPump(20);
        return;
    }
    // Down: sign in first; the frame waits for the first pump after the link is up.
    if (m_sessions) {
        for (CKavloDoc* doc : m_sessions->Documents()) {
            if (!m_sessions->IsActiveDocument(*doc))
                continue;
            const CommandHistory& history = doc->CurrentHistory();
            // The assignment replaces earlier pending commands, leaving just the latest entry of
            // the active document.
            if (!history.entries.empty())
                m_pendingCommands = {history.entries.back()};
            break;
        }
    }
    ConnectUser(CurrentAccount());
    m_signInStarted = true;
}

void CMainFrame::StartSendPump(int milliseconds) { SetTimer(kTimerSendPump, milliseconds); }

// Sends at most one frame per call. It also ends the sign-in mark and resets the idle count, even
// with an empty queue.
void CMainFrame::SendQueuedFrame()
{
    m_signInStarted = false;
    m_idleSeconds = 0;
    if (m_sendQueue.empty())
        return;
    std::unique_ptr<ExtendTranslate> record = std::move(m_sendQueue.front());
    // The frame leaves the queue before it is sealed, so one that is too long is logged once and
    // cannot block those behind it.
    m_sendQueue.pop_front();
    if (SealFrame(*record) == SealResult::kTooLong) {
        AddLogLine("Frame of " + std::to_string(record->length) + " bytes too long to encrypt: not sent");
        return;
    }
    // Shares the lock with SendTunnelFrame, so the two paths never enter the library's send
    // function at the same time.
    std::lock_guard lock(m_sendMutex);
    // Only the low byte of each address is passed on: 0x129 becomes 0x29.
    if (m_link.send)
        m_link.send(record->frame, record->length, record->address1 & 0xFF, record->address2 & 0xFF);
}

// Bypasses the queue and SealFrame: the bytes go out as given, under the fixed link id.
void CMainFrame::SendTunnelFrame(const void* frame, int length)
{
    std::lock_guard lock(m_sendMutex);
    if (m_link.send)
        m_link.send(frame, length, kTunnelLinkId, 0);
}

void CMainFrame::FreeSendQueue()
{
    m_sendQueue.clear();
    KillTimer(kTimerSendPump);
}

// --- link control ---

void CMainFrame::DisconnectHostLink()
{
    if (m_link.disconnect)
        m_link.disconnect();
}

// Stops running batches first, then leaves either the web service or the host link, and last
// clears the sign-in state of all accounts.
void CMainFrame::OnDisconnectCommand()
{
    HideWaitingDialog();
    SessionEncryption().verificationKeyPending = true;
    if (m_sessions) {
        for (CKavloDoc* doc : m_sessions->Documents())
            if (doc->IsRunningBatch())
                doc->OnStopBatch();
    }
    CQxWebService& service = *CQxWebService::GetInstance();
    CUserAccount* account = CurrentAccount();
    const std::string user =
        account ? std::string(account->Records().KavloInfo.UserName,
                              strnlen(account->Records().KavloInfo.UserName, kTextLen))
                : std::string();
    // An account served by the web service has its queues emptied and its poll stopped; the
    // transport is disconnected only in the other case.
    if (account && service.CheckServerHost(user)) {
        service.ClearQueues();
        KillTimer(m_timerOrderQuery);  // the order poll ends with the sign-out
    } else {
        DisconnectHostLink();
    }
    m_linkEnded = true;
    service.SetReady(false);
    for (CUserAccount& slot : m_accounts)
        slot.SetSignedIn(0);
    service.SetReLogin(true);
    MarkDisconnected();
}

void CMainFrame::Disconnect()
{
    m_linkRequested = false;
    if (m_linkUp) {
        OnDisconnectCommand();
        // Set after the command and only if the link was up. Together with m_linkEnded it makes
        // the next connection report rebuild the sessions even if their number is unchanged.
        m_closedByRequest = true;
    }
}

void CMainFrame::WriteRawData(const void* data, size_t length)
{
    // Opened in binary append mode and closed again on each call, so blocks follow one another
    // without separators. If the file cannot be opened, the data is skipped.
    std::FILE* file = std::fopen("RAWDATA.TXT", "ab");
    if (!file)
        return;
    std::fwrite(data, 1, length, file);
    std::fclose(file);
}

// --- receive road (the transport's thread) ---

void CMainFrame::HostLinkReceive(const unsigned char* block, int length)
{
    if (!block || length <= 0)
        return;
    const size_t size = static_cast<size_t>(length);
    const TunnelAnswer tunnel = ReadTunnelAnswer(block, size);
    if (tunnel.kind == TunnelAnswer::kReply) {
        DeliverTunnelReply(tunnel.connection, tunnel.payload);
        return;
    }
    const platform::TargetId frame = platform::FindWindow(CKavloApp::kMainWindowClass);
    if (tunnel.kind == TunnelAnswer::kHostText) {
        // The payload is copied because it ends with this call, while a posted message is handled
        // later. The extra byte holds the NUL.
        auto* text = static_cast<char*>(platform::AllocMessageBlock(tunnel.payload.size() + 1));
        std::memcpy(text, tunnel.payload.data(), tunnel.payload.size());
        text[tunnel.payload.size()] = '\0';
        platform::PostMessage(frame, kMsgTunnelText, tunnel.payload.size(), reinterpret_cast<platform::LParam>(text),
                              true);
        return;
    }
    if (tunnel.kind == TunnelAnswer::kIgnored)
        return;
    ReceiveBuffer& buffer = TheReceiveBuffer();
    // The lock is held until the UI thread has handled the packet, so a handler must not wait for
    // this mutex or both threads would stop.
    std::lock_guard lock(buffer.mutex);
    if (size > kMaxHostBlock) {
        // Too big for the buffer: the frame is told so that the drop is logged.
        platform::SendMessage(frame, kMsgHostPacket, size, 0);
        return;
    }
    std::memcpy(buffer.bytes.data(), block, size);
    platform::SendMessage(frame, kMsgHostPacket, size, reinterpret_cast<platform::LParam>(buffer.bytes.data()));
}

void CMainFrame::OnSignInRequest() { ConnectUser(CurrentAccount()); }

