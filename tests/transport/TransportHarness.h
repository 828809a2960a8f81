#pragma once
// What the transport tests share: libAirTunnel.so loaded as the terminal loads it, the
// main-window target that receives its letters and notices, a raw peer that records bytes,
// child processes (proxies, the simulator program) and a test certificate authority.

#include "support/Peers.h"
#include "transport/AirTunnel.h"

#include "platform/MessageTarget.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace transporttest {

struct AirTunnelApi {
    AirTunnelInitFn Init = nullptr;
    AirTunnelConnectFn Connect = nullptr;
    AirTunnelDisconnectFn Disconnect = nullptr;
    AirTunnelCloseFn Close = nullptr;
    AirTunnelSendFn Send = nullptr;
    AirTunnelKeepAliveFn KeepAlive = nullptr;
    AirTunnelQueryNewsFn QueryNews = nullptr;
    AirTunnelSendBlockFn SendHash = nullptr;
    AirTunnelSendBlockFn SendImgIdentify = nullptr;
};

// Loads the module from the program folder once per process; fails the test if it cannot.
const AirTunnelApi& LoadAirTunnel();

// Runs inside the receive callback, on the transport's thread, before the block is kept.
void SetBlockHook(std::function<void(const std::string& hex)> hook);

// The terminal's side: link record, receive callback, main-window target.
class Terminal {
public:
    Terminal();
    ~Terminal();

    std::vector<uint8_t> record = std::vector<uint8_t>(airtunnel::kLinkRecordSize);
    uint8_t clientInfo[100] = {};
    uint8_t proxy[airtunnel::kProxyRecordSize] = {};

    void SetProxy(int kind, const std::string& host, uint16_t port, const std::string& user = {},
                  const std::string& password = {}, bool auth = false);
    // Init (with the preset flag unless told otherwise), then connect to host:port as
    // AGENT1 / secret.
    void Connect(uint16_t port, bool encrypted = false, const std::string& host = "127.0.0.1", bool preset = true);

    // Host blocks as hex, in arrival order.
    std::vector<std::string> Blocks() const;
    // Letters and notices as "1074 6" / "1075 TEXT", in arrival order.
    std::vector<std::string> Messages() const;
    bool WaitBlock(const std::string& hex);
    bool WaitMessage(const std::string& text);
    bool WaitLinkUp() { return WaitBlock("00 04 03 01"); }
    bool WaitLinkDown() { return WaitBlock("00 04 03 00"); }
    size_t Count(const std::string& blockHex) const;
    // Ends the link, which waits for the transport's thread, then takes every message it
    // posted: after this nothing more can arrive.
    void Settle();

    const AirTunnelApi& api;

private:
    platform::QueueDispatcher m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// Listens on a loopback port, accepts one connection, records every byte it gets.
class RawPeer {
public:
    explicit RawPeer(uint16_t port = 0);
    bool Listening() const { return m_port != 0; }
    ~RawPeer();
    uint16_t Port() const { return m_port; }
    std::string Received() const;
    bool WaitReceived(size_t bytes);
    void Write(const std::string& bytes);
    void CloseClient();
    // Ends the connection with a reset instead of a close.
    void ResetClient();

private:
    int m_listener = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::string m_received;
    bool m_stop = false;
};

// Background programs, listening checks and test certificates come from the shared support.
using testsupport::Certificates;
using testsupport::Child;
using testsupport::MakeCertificates;
using testsupport::WaitListening;

} // namespace transporttest
