#pragma once
// One outgoing TCP connection for the host transport: direct, through a SOCKS5 proxy
// (RFC 1928, user/password of RFC 1929) or through an HTTP proxy's CONNECT with Basic
// authentication, optionally wrapped in TLS (certificate and host name verified against the
// system's trust store; SSL_CERT_FILE adds a file). Each Connection runs one I/O thread, which
// connects, reads and writes; every event reaches the owner on that thread, in order. No Qt.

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
const char* FailureName(Failure failure);

struct Events {
    std::function<void()> connected;                 // tunnel (and TLS) ready for data
    std::function<void(std::string_view)> received;  // bytes as they arrive
    std::function<void(Failure)> failed;             // the last event of a connection
};

class Connection {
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
    // Sends what is queued, then closes. No event starts after this returns; on the I/O
    // thread (inside an event) it takes effect when the event returns.
    void Close();
    bool OnIoThread() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace proxygate
