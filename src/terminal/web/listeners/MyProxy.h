#pragma once
// The local HTTP tunnel: CMyProxy listens on 127.0.0.1 port 4000 while the host link is up;
// each accepted connection (CMySocket) puts every request of the terminal's own browser
// (checked by its run token and Host) into one frame of host-link id 41, sent through the
// frame's send function from the connection's thread. The host's reply frames come back to
// DeliverReply (the transport's thread), which writes them to the connection they name.
// One mutex per tunnel guards its lists and every connection's waiting reply bytes.
// Start and Stop run on the UI thread. No Qt.

#include "terminal/web/listeners/BaseSocket.h"
#include "terminal/web/listeners/ListenerHost.h"
#include "terminal/web/listeners/RequestAssembly.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CMyProxy;

class CMySocket : public CBaseSocket {
public:
    explicit CMySocket(CMyProxy& proxy);
    void OnReceive(bool error) override;
    void OnSend(bool error) override;
    void OnClose(bool error) override;

private:
    friend class CMyProxy;
    // A reply of the tunnel itself; nothing more is read or sent to the host.
    void Refuse(int status, const char* reason, const std::string& body);
    // With the tunnel's mutex held: writes what waits, as much as the socket takes.
    void SendWaitingLocked();

    CMyProxy& m_proxy;
    listeners::RequestAssembly m_assembly;  // the watch thread's own
    bool m_refused = false;                 // the watch thread's own
    // Guarded by the tunnel's mutex.
    std::string m_reply;
    bool m_closeAfterReply = false;
    bool m_writeShut = false;
};

class CMyProxy : public CBaseSocket {
public:
    using FrameSender = std::function<void(const void* frame, int length)>;
    static constexpr uint16_t kPort = 4000;
    static constexpr size_t kReadChunk = 4096;
    static constexpr size_t kReplyCap = 1048576;

    // `port` 0 makes Start listen nowhere (test programs without the fixed port).
    CMyProxy(listeners::ListenerHost host, FrameSender send, std::string token, uint16_t port = kPort);
    ~CMyProxy() override;

    int Start();
    void Stop();
    bool IsStarted() const { return m_started; }
    void DeliverReply(int socketId, const void* data, int length);
    void RemoveSocket(int socketId);
    void PurgeClosedSockets();
    void OnAccept(bool error) override;

    const std::string& Token() const { return m_token; }
    uint16_t Port() const { return m_port; }
    // What tests read.
    std::vector<int> OpenSocketIds() const;
    size_t ClosedSocketCount() const;
    void SetIdCounterForTests(int counter);

private:
    friend class CMySocket;
    bool IdHeldLocked(int id) const;
    void RemoveSocketLocked(int socketId);

    listeners::ListenerHost m_host;
    FrameSender m_send;
    std::string m_token;
    uint16_t m_port;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CMySocket>> m_vSocks;
    std::vector<std::unique_ptr<CMySocket>> m_closed;
    int m_counter = 1;
    bool m_started = false;
};

namespace listeners {
// The per-run token of the terminal's own tunnel requests: 32 hex digits.
std::string MakeRunToken();
} // namespace listeners
