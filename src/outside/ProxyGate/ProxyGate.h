#pragma once
// One outgoing TCP connection for the host transport: direct, through a SOCKS5 proxy
// (RFC 1928, user/password of RFC 1929) or through an HTTP proxy's CONNECT with Basic
// authentication, optionally wrapped in TLS (certificate and host name verified against the
// system's trust store; SSL_CERT_FILE adds a file). Each Connection runs one I/O thread, which
// connects, reads and writes; every event reaches the owner on that thread, in order, one at a
// time. No Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace proxygate {

enum class ProxyKind : int { Direct = 0, Socks5 = 3, Http = 4 };

struct ProxySettings {
    ProxyKind kind = ProxyKind::Direct;
    std::string host;
    uint16_t port = 0; // 0: 1080 for SOCKS5, 8080 for HTTP
    std::string user;
    std::string password;
    bool needAuth = false; // offer or send the credentials
};

// Why a connection could not be made or why it ended.
enum class Failure {
    SocketSetup,       // no socket could be made
    Unresolved,        // the target host has no address
    Unreachable,       // the target refused or did not answer
    Socket,            // another socket error while connecting
    Tls,               // handshake or verification failed
    ProxyUnresolved,
    ProxyUnreachable,
    ProxyRefused,      // HTTP proxy answered CONNECT with an error
    SocksFailure,      // SOCKS5 proxy could not connect the target
    AuthNeeded,        // proxy wants credentials that were not offered
    AuthFailed,        // proxy rejected user or password
    AuthUnsupported,   // proxy offered no method we speak
    Eof,               // peer closed the connection
    ReadError,
    SendError,
};
__attribute__((visibility("default"))) const char* FailureName(Failure failure);

// The last event of a connection is failed or closed, exactly one of them.
struct Events {
    std::function<void()> connected;                 // tunnel (and TLS) ready for data
    std::function<void(std::string_view)> received;  // bytes as they arrive
    std::function<void(Failure)> failed;             // the connection broke (not after Close)
    std::function<void()> closed;                    // after Close: queued bytes sent, socket shut
};

class __attribute__((visibility("default"))) Connection {
public:
    explicit Connection(Events events);
    // Closes; waits briefly for the I/O thread unless called on it.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts the I/O thread, which connects to host:port. Call once.
    void Open(const std::string& host, uint16_t port, const ProxySettings& proxy, bool tls);
    // Queues bytes for the peer; false once the connection is closing or has failed.
    bool Send(std::string_view bytes);
    // Runs a task on the I/O thread as an event, in order with the others, once the
    // connection is up; false once it is closing or has failed (the task is dropped).
    bool Post(std::function<void()> task);
    // Sends what is queued, then closes, and waits (briefly) until the socket is shut. After
    // it returns only the closed event is still to come. Inside an event (on the I/O thread)
    // it takes effect when the event returns; while an event runs on the I/O thread it does
    // not wait, since that event may be waiting for the caller.
    void Close();
    bool OnIoThread() const;

private:
    struct __attribute__((visibility("hidden"))) State;
    std::shared_ptr<State> m_state;
};

} // namespace proxygate
