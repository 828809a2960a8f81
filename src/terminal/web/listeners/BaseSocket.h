#pragma once
// The base of the local listeners and of the connections they accept. Each socket object
// owns one POSIX socket and one watch thread, which serves the socket's readiness
// (platform/SocketWatch.h, poll form) on a QueueDispatcher of its own and turns it into calls
// of the virtual handlers below. Close raises the socket's stop flag, posts the stop to that
// dispatcher and joins the thread; it is never called on the socket's own watch thread.
// Every socket carries an id from the pools of CBaseSocketHelper; the id indexes the
// process-wide stop flags. No Qt.

#include "platform/MessageTarget.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {
class SocketWatch;
class QueueDispatcher;
}
namespace listeners {
struct ListenerHost;
}

// One flag per socket id (0 .. 1023): zero runs, non-zero stops. Atomic, any thread.
class SocketStopFlags {
public:
    static constexpr int kCount = 1024;
    static bool IsRaised(int id);
    static void Raise(int id);
    static void Clear(int id);
};

// The id pools: 0 the tunnel listener, 1 the caller listener, 2 tunnel connections,
// 3 caller-listener connections. Functions without an object.
class CBaseSocketHelper {
public:
    static constexpr int kNoId = -1;
    static int GetFirstId(int pool);
    static int GetLastId(int pool);
    // Pools 0 and 1 give their one id and leave the counter alone. Pools 2 and 3: a counter
    // past the last id goes back to the first; its value is handed out (with its stop flag
    // cleared) and the counter moves on.
    static int GetNextId(int pool, int& counter);
    // Group 0 clears the flags of ids 0 .. 498, group 1 those of 500 .. 898.
    static void ResetStopFlags(int group);
    // Raises or clears the flags of ids [first, end); nothing when either lies outside
    // 0 .. 1023 or end is below first.
    static void SetStopFlags(int first, int end, bool raise);
};

class CBaseSocket {
public:
    static constexpr int kInvalidSocket = -1;

    CBaseSocket();
    // The owner closes the socket first; a watch thread still running is stopped and joined.
    virtual ~CBaseSocket();
    CBaseSocket(const CBaseSocket&) = delete;
    CBaseSocket& operator=(const CBaseSocket&) = delete;

    // Handlers, run on the watch thread. `error` is true when the event came with an error.
    virtual void OnReceive(bool error);
    virtual void OnSend(bool error);
    virtual void OnAccept(bool error);
    // The peer closed: closes the socket. Runs once; the watch thread then ends.
    virtual void OnClose(bool error);

    // A non-blocking IPv4 TCP socket; string 199 on failure. A listener starts the watch
    // once it listens (a socket not yet listening would read as hung up).
    bool Create();
    // The watch thread for the socket held now (a listening one or one taken by Attach);
    // string 200 or 202 on failure, after which the socket is closed.
    bool StartWatch();
    // `address` in host byte order. The result is for the caller to ignore or log.
    bool Bind(uint16_t port, uint32_t address);
    int Listen();
    // A non-blocking connection, or kInvalidSocket.
    int Accept(sockaddr_in* address, socklen_t* length);
    // A listener's accept: the pending connection, or kInvalidSocket. While the host link is
    // down it is closed at once instead, since left pending it would keep the watch waking.
    int AcceptWhileLinkUp(const listeners::ListenerHost& host);
    int Receive(void* buffer, size_t size, int flags);
    int Send(const void* data, size_t length, int flags);
    static int GetLastError();
    // Stops and joins the watch thread, then closes the socket. Always true.
    bool Close();

    void Attach(int handle) { m_socket = handle; }
    int Handle() const { return m_socket; }
    bool HasSocket() const { return m_socket != kInvalidSocket; }
    int SocketId() const { return m_socketId; }
    void SetSocketId(int id) { m_socketId = id; }
    // Where failure boxes go (the main frame).
    void SetNoticeTarget(platform::TargetId target) { m_notices = target; }
    platform::TargetId NoticeTarget() const { return m_notices; }
    // Write readiness on or off; from any thread (posted to the watch thread).
    void SetWriteWatch(bool on);
    bool IsWatching() const;

private:
    void WatchThread(std::shared_ptr<std::promise<bool>> ready);
    void Dispatch(unsigned events, int error);
    bool StopRaised() const;

    int m_socket = kInvalidSocket;
    bool m_listening = false;
    int m_socketId = CBaseSocketHelper::kNoId;
    platform::TargetId m_notices = platform::kNoTarget;
    std::thread m_watchThread;
    std::atomic<bool> m_localStop{false};
    // The watch thread's dispatcher and watch while it runs; guarded by m_watchMutex.
    mutable std::mutex m_watchMutex;
    platform::QueueDispatcher* m_dispatcher = nullptr;
    platform::SocketWatch* m_watch = nullptr;
    std::unique_ptr<platform::SocketWatch>* m_watchOwner = nullptr;
};
