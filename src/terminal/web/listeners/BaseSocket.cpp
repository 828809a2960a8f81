/*
 * Each socket is served by a thread of its own: StartWatch launches it and waits on a promise
 * until the readiness watch exists or has failed, WatchThread then pumps its dispatcher, and
 * Dispatch turns readiness into the virtual handlers. Two signals end that loop, the object's
 * m_localStop and the flag of its id, and Close sets them, wakes the dispatcher and joins before
 * it touches the handle. The pointers to the thread's local dispatcher and watch are shared under
 * m_watchMutex, which is not held while handlers run, so handlers may call SetWriteWatch.
 */
#include "terminal/web/listeners/BaseSocket.h"

#include "terminal/web/listeners/ListenerHost.h"

#include "platform/MessageTarget.h"
#include "platform/SocketWatch.h"

#include <cerrno>
#include <system_error>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint32_t kStringNoSocket = 199, kStringNoWatchEvent = 200, kStringNoWatchThread = 202;
// The watch thread wakes this often even when nothing is posted.
constexpr int kWaitMs = 500;

// Counters rather than booleans: Raise adds one, and Clear returns to zero however often the flag
// was raised.
std::atomic<int32_t> g_stopFlags[SocketStopFlags::kCount];

bool ValidId(int id) { return id >= 0 && id < SocketStopFlags::kCount; }

struct Pool {
    int first, last;
};
constexpr Pool kPools[] = {{0, 0}, {500, 500}, {1, 499}, {501, 899}};

} // namespace

// --- stop flags and id pools ---

bool SocketStopFlags::IsRaised(int id) { return ValidId(id) && g_stopFlags[id].load() != 0; }
void SocketStopFlags::Raise(int id)
{
    if (ValidId(id))
        g_stopFlags[id].fetch_add(1);
}
void SocketStopFlags::Clear(int id)
{
    if (ValidId(id))
        g_stopFlags[id].exchange(0);
}

int CBaseSocketHelper::GetFirstId(int pool) { return pool >= 0 && pool <= 3 ? kPools[pool].first : kNoId; }
int CBaseSocketHelper::GetLastId(int pool) { return pool >= 0 && pool <= 3 ? kPools[pool].last : kNoId; }

int CBaseSocketHelper::GetNextId(int pool, int& counter)
{
    if (pool < 0 || pool > 3)
        return kNoId;
    // The single-id pools return before the flag is cleared, so their listeners call
    // ResetStopFlags before they start watching.
    if (pool < 2)
        return kPools[pool].first;
    // With pool 2, a counter of 500 is past 499: it becomes 1, id 1 is returned and the counter is
    // left at 2.
    if (counter > kPools[pool].last || counter < kPools[pool].first)
        counter = kPools[pool].first;
    const int id = counter++;
    // A flag left raised by an earlier holder of this id would end the new watch thread before its
    // first event.
    SocketStopFlags::Clear(id);
    return id;
}

void CBaseSocketHelper::ResetStopFlags(int group)
{
    if (group == 0)
        SetStopFlags(0, 499, false);
    else if (group == 1)
        SetStopFlags(500, 899, false);
}

void CBaseSocketHelper::SetStopFlags(int first, int end, bool raise)
{
    // `end` must itself be a valid id although it is excluded, so the flag of id 1023 cannot be
    // reached from here.
    if (!ValidId(first) || !ValidId(end) || end < first)
        return;
    for (int id = first; id < end; ++id) {
        if (raise)
            SocketStopFlags::Raise(id);
        else
            SocketStopFlags::Clear(id);
    }
}

// --- the socket ---

CBaseSocket::CBaseSocket() = default;

// The derived part is already gone here, so a subclass whose handlers use its own members needs
// its thread stopped before this runs.
CBaseSocket::~CBaseSocket()
{
    if (m_watchThread.joinable() || m_socket != kInvalidSocket)
        Close();
}

void CBaseSocket::OnReceive(bool) {}
void CBaseSocket::OnSend(bool) {}
void CBaseSocket::OnAccept(bool) {}

void CBaseSocket::OnClose(bool)
{
    if (m_socket != kInvalidSocket) {
        ::close(m_socket);
        m_socket = kInvalidSocket;
    }
}

bool CBaseSocket::Create()
{
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        m_socket = kInvalidSocket;
        listeners::PostStringBox(m_notices, kStringNoSocket);
        return false;
    }
    return true;
}

bool CBaseSocket::StartWatch()
{
    if (m_socket == kInvalidSocket)
        return false;
    // Close leaves this set; without the reset a socket object started a second time would stop at
    // once.
    m_localStop = false;
    // Shared by both threads, because StartWatch can wake and return while set_value is still
    // finishing on the watch thread.
    auto ready = std::make_shared<std::promise<bool>>();
    std::future<bool> started = ready->get_future();
    try {
        m_watchThread = std::thread(&CBaseSocket::WatchThread, this, ready);
    } catch (const std::system_error&) {
        OnClose(false);
        listeners::PostStringBox(m_notices, kStringNoWatchThread);
        return false;
    }
    if (!started.get()) {
        m_watchThread.join();
        OnClose(false);
        listeners::PostStringBox(m_notices, kStringNoWatchEvent);
        return false;
    }
    return true;
}

void CBaseSocket::WatchThread(std::shared_ptr<std::promise<bool>> ready)
{
    // Declared before the watch that uses it, so it is destroyed after it.
    platform::QueueDispatcher dispatcher;
    std::unique_ptr<platform::SocketWatch> watch;
    try {
        watch = platform::WatchSocket(m_socket, dispatcher, [this](unsigned events, int error) { Dispatch(events, error); });
    } catch (const std::exception&) {
        ready->set_value(false);
        return;
    }
    {
        // Published before the promise is answered, so a SetWriteWatch made right after StartWatch
        // succeeds finds the dispatcher.
        std::lock_guard lock(m_watchMutex);
        m_dispatcher = &dispatcher;
        m_watch = watch.get();
        m_watchOwner = &watch;
    }
    ready->set_value(true);
    // Close posts an empty task to end the wait early; a flag raised without a post is noticed
    // after at most one wait of 500 ms.
    while (!StopRaised())
        dispatcher.WaitAndProcess(kWaitMs);
    // The pointers are cleared under the lock before the locals they point to go, so no other
    // thread can post to a dead dispatcher.
    std::lock_guard lock(m_watchMutex);
    m_dispatcher = nullptr;
    m_watch = nullptr;
    m_watchOwner = nullptr;
    watch.reset();
}

void CBaseSocket::Dispatch(unsigned events, int)
{
    if (StopRaised())
        return;
    // Reading comes before the closed event, since the last bytes and the hang-up can arrive
    // together.
    if (events & platform::kSocketRead) {
        if (m_listening)
            OnAccept(false);
        else
            OnReceive(false);
    }
    // The stop is tested again because Close may have been called on another thread while the read
    // handler ran.
    if ((events & platform::kSocketWrite) && !StopRaised())
        OnSend(false);
    if (events & platform::kSocketClosed) {
        {
            // Quiet before the socket goes, so its number is never watched again.
            std::lock_guard lock(m_watchMutex);
            if (m_watchOwner)
                m_watchOwner->reset();
            m_watch = nullptr;
        }
        OnClose(false);
        m_localStop = true;
        SocketStopFlags::Raise(m_socketId);
    }
}

bool CBaseSocket::StopRaised() const { return m_localStop.load() || SocketStopFlags::IsRaised(m_socketId); }

bool CBaseSocket::Bind(uint16_t port, uint32_t address)
{
    const int on = 1;
    // Lets a restarted listener bind while old connections on the port are still in TIME_WAIT.
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(address);
    return ::bind(m_socket, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
}

int CBaseSocket::Listen()
{
    const int result = ::listen(m_socket, SOMAXCONN);
    // Dispatch reads this to choose OnAccept over OnReceive, so Listen has to come before
    // StartWatch.
    m_listening = result == 0;
    return result;
}

int CBaseSocket::Accept(sockaddr_in* address, socklen_t* length)
{
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again.
    const int handle = ::accept4(m_socket, reinterpret_cast<sockaddr*>(address), length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    return handle < 0 ? kInvalidSocket : handle;
}

int CBaseSocket::AcceptWhileLinkUp(const listeners::ListenerHost& host)
{
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int handle = Accept(&peer, &size);
    if (handle == kInvalidSocket)
        return kInvalidSocket;
    // A host without the callback counts as a link that is down.
    if (!host.isLinkConnected || !host.isLinkConnected()) {
        ::close(handle);
        return kInvalidSocket;
    }
    return handle;
}

int CBaseSocket::Receive(void* buffer, size_t size, int flags)
{
    return static_cast<int>(::recv(m_socket, buffer, size, flags));
}

int CBaseSocket::Send(const void* data, size_t length, int flags)
{
    // Sending to a peer that has gone then fails with EPIPE instead of raising SIGPIPE, which
    // would end the process by default.
    return static_cast<int>(::send(m_socket, data, length, flags | MSG_NOSIGNAL));
}

int CBaseSocket::GetLastError() { return errno; }

bool CBaseSocket::Close()
{
    // Only a watch still running is told through its id's flag: the id of a socket whose
    // watch has ended may belong to a new connection by now.
    if (m_watchThread.joinable() && !m_localStop.exchange(true) && !SocketStopFlags::IsRaised(m_socketId))
        SocketStopFlags::Raise(m_socketId);
    m_localStop = true;
    {
        // Holding the lock keeps the dispatcher alive during the post. It is released before the
        // join, because the ending thread needs it.
        std::lock_guard lock(m_watchMutex);
        if (m_dispatcher)
            m_dispatcher->Post([] {});
    }
    if (m_watchThread.joinable()) {
        if (m_watchThread.get_id() == std::this_thread::get_id())
            m_watchThread.detach();  // not done by the owners; better than a self-join
        else
            m_watchThread.join();
    }
    if (m_socket != kInvalidSocket) {
        // The process's socket poller may still hold the socket while it waits: shut down
        // first, so that the peer sees the end and a listener's port is free at once.
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_socket = kInvalidSocket;
    }
    m_listening = false;
    return true;
}

void CBaseSocket::SetWriteWatch(bool on)
{
    std::lock_guard lock(m_watchMutex);
    if (!m_dispatcher)
        return;
    // The watch is looked up again when the task runs, since a closed event may have reset it in
    // between.
    m_dispatcher->Post([this, on] {
        std::lock_guard inner(m_watchMutex);
        if (m_watch)
            m_watch->SetWriteWatch(on);
    });
}

bool CBaseSocket::IsWatching() const
{
    std::lock_guard lock(m_watchMutex);
    return m_dispatcher != nullptr;
}
