/*
 * Bytes from a browser gather in the connection's RequestAssembly; each complete, accepted request
 * becomes a frame tagged with the socket id, and DeliverReply uses that id to find the connection
 * for the answer. Reply bytes wait in m_reply until SendWaitingLocked gets them into the socket. A
 * connection that closes moves from m_vSocks to m_closed, because its own thread is still running
 * inside it, and is deleted later from another thread. The tunnel's mutex is taken before a
 * socket's watch mutex, and threads are joined without holding it.
 */
#include "terminal/web/listeners/MyProxy.h"

#include "terminal/web/listeners/TunnelFrame.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>

#include <netinet/in.h>

namespace {

constexpr int kTunnelListenerPool = 0, kConnectionPool = 2, kTunnelGroup = 0;
constexpr char kTooSmallBuffer[] = "Http proxy error(Too small buffer)!";

} // namespace

// --- a connection ---

CMySocket::CMySocket(CMyProxy& proxy)
    : m_proxy(proxy), m_assembly(listeners::kMaxTunnelData + sizeof listeners::kTokenHeader + 64)
{
}

void CMySocket::OnReceive(bool)
{
    char chunk[CMyProxy::kReadChunk];
    const int read = Receive(chunk, sizeof chunk, 0);
    // After a refusal, input is still read but thrown away, so unread bytes do not keep the watch
    // waking.
    if (read <= 0 || m_refused)
        return;
    using State = listeners::RequestAssembly::State;
    State state = m_assembly.Feed(std::string_view(chunk, static_cast<size_t>(read)));
    // One read may complete more than one request, so what is left in the assembly is checked
    // after each one taken.
    while (state == State::kComplete) {
        std::string request = m_assembly.TakeRequest();
        if (!listeners::AcceptTunnelRequest(request, m_proxy.m_token, m_proxy.m_port)) {
            Refuse(403, "Forbidden", "Forbidden");
            return;
        }
        // Joins the exit for requests the assembly itself finds too large, so both get the box and
        // the 413 reply.
        if (request.size() > listeners::kMaxTunnelData) {
            state = State::kTooLarge;
            break;
        }
        const std::string frame = listeners::BuildTunnelFrame(SocketId(), request);
        m_proxy.m_send(frame.data(), static_cast<int>(frame.size()));
        state = m_assembly.Check();
    }
    if (state == State::kTooLarge) {
        listeners::PostTextBlock(NoticeTarget(), listeners::kMsgWorkerBox, 0, kTooSmallBuffer);
        Refuse(413, "Payload Too Large", kTooSmallBuffer);
    } else if (state == State::kBadRequest) {
        Refuse(400, "Bad Request", "Bad Request");
    }
}

void CMySocket::Refuse(int status, const char* reason, const std::string& body)
{
    m_refused = true;
    m_assembly.Reset();
    std::lock_guard lock(m_proxy.m_mutex);
    // Appended, so host bytes already waiting go out ahead of the refusal. m_closeAfterReply then
    // makes DeliverReply pass this connection over, and nothing follows it.
    m_reply += listeners::LocalReply(status, reason, body);
    m_closeAfterReply = true;
    SendWaitingLocked();
}

void CMySocket::OnSend(bool)
{
    std::lock_guard lock(m_proxy.m_mutex);
    SendWaitingLocked();
}

void CMySocket::SendWaitingLocked()
{
    if (!HasSocket())
        return;
    if (!m_reply.empty()) {
        // If 10000 bytes wait and the socket takes 6000, the other 4000 stay for OnSend. A result
        // of -1 removes nothing, so a full socket buffer loses no data.
        const int sent = Send(m_reply.data(), m_reply.size(), MSG_DONTWAIT);
        if (sent > 0)
            m_reply.erase(0, static_cast<size_t>(sent));
    }
    if (!m_reply.empty()) {
        // Kept for the next write-ready event.
        SetWriteWatch(true);
        return;
    }
    // The buffer may have grown towards kReplyCap, so an idle connection asks to give it back.
    m_reply.shrink_to_fit();
    // An idle socket is nearly always writable, so a write watch left on would wake the thread
    // again and again.
    SetWriteWatch(false);
    if (m_closeAfterReply && !m_writeShut) {
        // The browser reads the reply to its end and closes; that runs OnClose.
        m_writeShut = true;
        ::shutdown(Handle(), SHUT_WR);
    }
}

void CMySocket::OnClose(bool)
{
    // Leaving the list and closing the handle happen under one lock, so DeliverReply cannot write
    // to a handle that is already closed. After Stop has emptied the list, the removal finds
    // nothing and only the close remains.
    std::lock_guard lock(m_proxy.m_mutex);
    m_proxy.RemoveSocketLocked(SocketId());
    CBaseSocket::OnClose(false);
}

// --- the listener ---

CMyProxy::CMyProxy(listeners::ListenerHost host, FrameSender send, std::string token, uint16_t port)
    : m_host(std::move(host)), m_send(std::move(send)), m_token(std::move(token)), m_port(port)
{
    SetNoticeTarget(m_host.frame);
}

// Stopping here joins the listener's thread while the members OnAccept uses still exist.
CMyProxy::~CMyProxy() { Stop(); }

// Returns 1 only when the listener is now being watched; a call while already started gives 0 as
// well.
int CMyProxy::Start()
{
    if (m_started)
        return 0;
    m_started = true;
    int unused = 0;
    SetSocketId(CBaseSocketHelper::GetNextId(kTunnelListenerPool, unused));
    {
        std::lock_guard lock(m_mutex);
        m_counter = CBaseSocketHelper::GetFirstId(kConnectionPool);
    }
    // The last Close may have left the flag of id 0 raised, which would end the new watch thread
    // at once.
    CBaseSocketHelper::ResetStopFlags(kTunnelGroup);
    if (m_port == 0 || !Create())
        return 0;
    if (!Bind(m_port, INADDR_LOOPBACK) || Listen() != 0) {
        // The socket stays, so the tunnel is not started again until it is stopped.
        listeners::PostTextBlock(m_host.frame, listeners::kMsgLogLine, 0,
                                 "Local tunnel cannot listen on port " + std::to_string(m_port) + ": error " +
                                     std::to_string(GetLastError()));
        return 0;
    }
    return StartWatch() ? 1 : 0;
}

void CMyProxy::Stop()
{
    if (!m_started)
        return;
    // The listener first, so that nothing is accepted while the connections close.
    Close();
    // The connections are taken out under the lock but closed without it: a thread in OnSend or
    // OnClose may be waiting for m_mutex, and joining it while holding the lock would never
    // finish.
    std::vector<std::unique_ptr<CMySocket>> open;
    {
        std::lock_guard lock(m_mutex);
        open = std::move(m_vSocks);
        m_vSocks.clear();
    }
    for (auto& socket : open)
        socket->Close();
    {
        std::lock_guard lock(m_mutex);
        for (auto& socket : open)
            m_closed.push_back(std::move(socket));
    }
    PurgeClosedSockets();
    m_started = false;
}

void CMyProxy::OnAccept(bool)
{
    const int handle = AcceptWhileLinkUp(m_host);
    if (handle == kInvalidSocket)
        return;
    // Declared before the lock, so the old connections are deleted, and their threads joined,
    // after it is released.
    std::vector<std::unique_ptr<CMySocket>> purged;
    std::lock_guard lock(m_mutex);
    const int last = CBaseSocketHelper::GetLastId(kConnectionPool);
    int id = CBaseSocketHelper::kNoId;
    for (int tries = 0; tries < last && id == CBaseSocketHelper::kNoId; ++tries) {
        // The counter turns at 499, so ids 1 to 498 are given out here: after 498 the counter
        // stands at 499, and the next accept starts again at 1.
        if (m_counter >= last) {
            // Ids start again at 1; connections closed so far go now (their threads have ended).
            m_counter = CBaseSocketHelper::GetFirstId(kConnectionPool);
            for (auto& socket : m_closed)
                purged.push_back(std::move(socket));
            m_closed.clear();
        }
        // An id still in use is skipped, since a reply is matched to its connection by id alone.
        if (IdHeldLocked(m_counter))
            ++m_counter;
        else
            id = CBaseSocketHelper::GetNextId(kConnectionPool, m_counter);
    }
    // No CMySocket owns the handle yet, so it is closed directly.
    if (id == CBaseSocketHelper::kNoId) {
        ::close(handle);
        return;
    }
    auto socket = std::make_unique<CMySocket>(*this);
    socket->Attach(handle);
    socket->SetSocketId(id);
    socket->SetNoticeTarget(m_host.frame);
    if (!socket->StartWatch())
        return;
    // The lock has been held since before the thread started, so an early OnClose or host reply
    // waits until the connection is listed and can be found.
    m_vSocks.push_back(std::move(socket));
}

bool CMyProxy::IdHeldLocked(int id) const
{
    return std::any_of(m_vSocks.begin(), m_vSocks.end(), [id](const auto& s) { return s->SocketId() == id; });
}

// A reply for an id no longer listed is dropped without notice.
void CMyProxy::DeliverReply(int socketId, const void* data, int length)
{
    if (!data || length <= 0)
        return;
    std::lock_guard lock(m_mutex);
    for (auto& socket : m_vSocks) {
        if (socket->SocketId() != socketId || socket->m_closeAfterReply)
            continue;
        // With 1048000 bytes waiting, 1000 more would make 1049000, above the cap of 1048576.
        if (socket->m_reply.size() + static_cast<size_t>(length) > kReplyCap) {
            // The browser does not take what the host sends: the connection goes.
            listeners::PostTextBlock(m_host.frame, listeners::kMsgLogLine, 0,
                                     "Local tunnel connection " + std::to_string(socketId) + " closed: over " +
                                         std::to_string(kReplyCap) + " reply bytes waiting");
            socket->m_reply.clear();
            socket->m_closeAfterReply = true;
            // Marked as shut so that SendWaitingLocked does not shut it again. The handle is shut
            // down but not closed here: the hang-up reaches the watch thread, which closes it in
            // OnClose.
            socket->m_writeShut = true;
            ::shutdown(socket->Handle(), SHUT_RDWR);
            continue;
        }
        socket->m_reply.append(static_cast<const char*>(data), static_cast<size_t>(length));
        socket->SendWaitingLocked();
    }
}

void CMyProxy::RemoveSocket(int socketId)
{
    std::lock_guard lock(m_mutex);
    RemoveSocketLocked(socketId);
}

void CMyProxy::RemoveSocketLocked(int socketId)
{
    auto it = std::find_if(m_vSocks.begin(), m_vSocks.end(), [socketId](const auto& s) { return s->SocketId() == socketId; });
    if (it == m_vSocks.end())
        return;
    m_closed.push_back(std::move(*it));
    m_vSocks.erase(it);
}

void CMyProxy::PurgeClosedSockets()
{
    std::vector<std::unique_ptr<CMySocket>> purged;
    {
        std::lock_guard lock(m_mutex);
        purged = std::move(m_closed);
        m_closed.clear();
    }
    // Deleting joins what is left of their watch threads, outside the lock they may take.
}

std::vector<int> CMyProxy::OpenSocketIds() const
{
    std::lock_guard lock(m_mutex);
    std::vector<int> ids;
    for (const auto& socket : m_vSocks)
        ids.push_back(socket->SocketId());
    return ids;
}

size_t CMyProxy::ClosedSocketCount() const
{
    std::lock_guard lock(m_mutex);
    return m_closed.size();
}

void CMyProxy::SetIdCounterForTests(int counter)
{
    std::lock_guard lock(m_mutex);
    m_counter = counter;
}

namespace listeners {

std::string MakeRunToken()
{
    unsigned char bytes[16] = {};
    // On failure the result is empty instead of a token made from the zeroed bytes.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes) {
        // High half first: the byte 0xA7 gives 10 and 7, written "a7".
        token.push_back(kDigits[byte >> 4]);
        token.push_back(kDigits[byte & 0xF]);
    }
    return token;
}

} // namespace listeners
