#pragma once
// The call-centre notice listener: CPelvoraProxy listens on 127.0.0.1 port 8000 after the
// back-office login; each connection (CPelvoraSocket) reads one request, posts what its
// query names to the main frame as message 1631 and then kind 2, by which the frame removes
// it (RemoveSocket, UI thread). Kinds: 0 the "callid" value, 1 the "ID" value (new text
// blocks, GBK), 2 the connection. A connection closed by its peer first posts kind 2 too.
// One mutex guards the connection list. No Qt.

#include "terminal/web/listeners/BaseSocket.h"
#include "terminal/web/listeners/ListenerHost.h"
#include "terminal/web/listeners/RequestAssembly.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CPelvoraProxy;

class CPelvoraSocket : public CBaseSocket {
public:
    static constexpr size_t kRequestCap = 102400 - 1;
    // The last target segment with its query is read up to this length.
    static constexpr size_t kMaxSegment = 511;

    CPelvoraSocket() : m_assembly(kRequestCap) {}
    void SetProxy(CPelvoraProxy* proxy) { m_proxy = proxy; }
    void OnReceive(bool error) override;
    void OnClose(bool error) override;
    // Whether its kind 2 has gone out.
    bool IsDone() const { return m_done; }

    // The notices one request gives, in order (kind 2 not included).
    struct Notice {
        int kind;
        std::string text;
        bool operator==(const Notice&) const = default;
    };
    static std::vector<Notice> HandleRequest(std::string_view request);

private:
    void PostDone();

    CPelvoraProxy* m_proxy = nullptr;
    listeners::RequestAssembly m_assembly;  // the watch thread's own
    std::atomic<bool> m_done{false};
};

class CPelvoraProxy : public CBaseSocket {
public:
    static constexpr uint16_t kPort = 8000;
    static constexpr size_t kReadChunk = 4096;

    static CPelvoraProxy* GetInstance();
    // The instance when there is one, without making it (null before the first use and after
    // DeleteInstance).
    static CPelvoraProxy* Existing();
    // Deletes the instance (program exit; tests start afresh).
    static void DeleteInstance();
    ~CPelvoraProxy() override;

    // Where notices go and whether the link is up; set before Start.
    void SetHost(listeners::ListenerHost host);
    // 0: Start listens nowhere (test programs without the fixed port).
    void SetPort(uint16_t port) { m_port = port; }
    uint16_t Port() const { return m_port; }

    void Start();
    void Stop();
    bool IsStarted() const { return m_started; }
    // Closes and deletes a connection of the list that has posted its kind 2.
    void RemoveSocket(CPelvoraSocket* socket);
    void OnAccept(bool error) override;

    platform::TargetId Frame() const { return m_host.frame; }
    size_t OpenSocketCount() const;

private:
    CPelvoraProxy() = default;

    listeners::ListenerHost m_host;
    uint16_t m_port = kPort;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CPelvoraSocket>> m_sockets;
    int m_counter = 501;
    bool m_started = false;
};

// Deletes the caller listener and clears every stop flag (each test case starts afresh).
void ResetListenersForTests();
