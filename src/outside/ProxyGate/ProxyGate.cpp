#include "ProxyGate.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <csignal>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace proxygate {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kConnectTimeout = std::chrono::seconds(15);
constexpr auto kHandshakeTimeout = std::chrono::seconds(15);
constexpr auto kFlushTimeout = std::chrono::seconds(2);
constexpr auto kCloseWait = std::chrono::seconds(3);
constexpr size_t kMaxProxyReply = 8192;
constexpr size_t kWriteChunk = 16384;

enum class Wait { Ready, Timeout, Closing, Error };

bool IsIpLiteral(const std::string& host)
{
    unsigned char buf[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

std::string Base64(std::string_view in)
{
    std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    out.resize(n);
    return out;
}

std::string Lower(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

} // namespace

const char* FailureName(Failure failure)
{
    switch (failure) {
    case Failure::SocketSetup: return "socket set-up";
    case Failure::Unresolved: return "host not resolved";
    case Failure::Unreachable: return "host unreachable";
    case Failure::Socket: return "socket error";
    case Failure::Tls: return "TLS failure";
    case Failure::ProxyUnresolved: return "proxy not resolved";
    case Failure::ProxyUnreachable: return "proxy unreachable";
    case Failure::ProxyRefused: return "proxy refused CONNECT";
    case Failure::SocksFailure: return "SOCKS failure";
    case Failure::AuthNeeded: return "proxy wants authentication";
    case Failure::AuthFailed: return "proxy authentication failed";
    case Failure::AuthUnsupported: return "proxy authentication type unsupported";
    case Failure::Eof: return "closed by peer";
    case Failure::ReadError: return "read error";
    case Failure::SendError: return "send error";
    }
    return "unknown";
}

struct __attribute__((visibility("hidden"))) Connection::State {
    Events events;
    std::mutex mutex;
    std::condition_variable doneCv;
    std::string outbox;
    bool closing = false;
    bool ended = false; // failed or closed: Send refuses
    bool shut = false;  // the socket is closed; only the last event may still come
    bool done = false;  // the I/O thread has finished
    bool inEvent = false; // an event handler is running on the I/O thread
    bool lastDelivered = false; // failed went out; closed does not follow
    std::vector<std::function<void()>> tasks;
    std::thread::id ioId;
    std::thread thread;
    int wakeFd = -1;

    // Owned by the I/O thread.
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    size_t tlsRetryLength = 0;

    State() { wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
    ~State()
    {
        if (ssl) {
            SSL_free(ssl);
        }
        if (ctx) {
            SSL_CTX_free(ctx);
        }
        if (fd >= 0) {
            close(fd);
        }
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }

    bool Closing()
    {
        std::lock_guard lock(mutex);
        return closing;
    }

    void Wake()
    {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
    }

    void DrainWake()
    {
        uint64_t value;
        while (read(wakeFd, &value, sizeof value) > 0) {
        }
    }

    // Waits for `events` on the socket, for the deadline or for Close.
    Wait WaitFor(short events, Clock::time_point deadline, bool stopOnClose = true)
    {
        for (;;) {
            if (stopOnClose && Closing()) {
                return Wait::Closing;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                return Wait::Timeout;
            }
            pollfd p[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
            int n = poll(p, 2, static_cast<int>(left));
            if (n < 0 && errno != EINTR) {
                return Wait::Error;
            }
            if (p[1].revents) {
                DrainWake();
            }
            if (p[0].revents) {
                return Wait::Ready;
            }
        }
    }

    std::optional<Failure> ConnectTcp(const std::string& host, uint16_t port, bool toProxy)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        std::string service = std::to_string(port);
        if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
            return toProxy ? Failure::ProxyUnresolved : Failure::Unresolved;
        }
        Failure failure = Failure::SocketSetup;
        auto deadline = Clock::now() + kConnectTimeout;
        for (addrinfo* a = list; a; a = a->ai_next) {
            int s = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (s < 0) {
                continue;
            }
            fd = s;
            int rc = connect(s, a->ai_addr, a->ai_addrlen);
            int error = rc == 0 ? 0 : errno;
            if (error == EINPROGRESS) {
                Wait w = WaitFor(POLLOUT, deadline);
                if (w == Wait::Ready) {
                    socklen_t len = sizeof error;
                    getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len);
                } else {
                    error = w == Wait::Timeout ? ETIMEDOUT : ECANCELED;
                }
            }
            if (error == 0) {
                freeaddrinfo(list);
                int on = 1;
                setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                return std::nullopt;
            }
            close(s);
            fd = -1;
            switch (error) {
            case ECONNREFUSED: case ETIMEDOUT: case EHOSTUNREACH: case ENETUNREACH: case EHOSTDOWN:
            case ECANCELED:
                failure = Failure::Unreachable;
                break;
            default:
                failure = Failure::Socket;
            }
        }
        freeaddrinfo(list);
        if (toProxy && failure != Failure::SocketSetup) {
            return Failure::ProxyUnreachable;
        }
        return failure;
    }

    // Blocking-style helpers for the proxy handshake; false on error, time-out or Close.
    bool SendAll(std::string_view data, Clock::time_point deadline)
    {
        while (!data.empty()) {
            ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n > 0) {
                data.remove_prefix(static_cast<size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (WaitFor(POLLOUT, deadline) != Wait::Ready) {
                    return false;
                }
            } else {
                return false;
            }
        }
        return true;
    }

    std::optional<std::string> RecvExact(size_t count, Clock::time_point deadline)
    {
        std::string out;
        while (out.size() < count) {
            char buf[512];
            ssize_t n = recv(fd, buf, std::min(sizeof buf, count - out.size()), 0);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                if (WaitFor(POLLIN, deadline) != Wait::Ready) {
                    return std::nullopt;
                }
            } else {
                return std::nullopt;
            }
        }
        return out;
    }

    std::optional<Failure> Socks5(const std::string& host, uint16_t port, const ProxySettings& proxy)
    {
        auto deadline = Clock::now() + kHandshakeTimeout;
        const bool offerAuth = proxy.needAuth;
        std::string greeting = offerAuth ? std::string("\x05\x02\x00\x02", 4) : std::string("\x05\x01\x00", 3);
        auto reply = SendAll(greeting, deadline) ? RecvExact(2, deadline) : std::nullopt;
        if (!reply || (*reply)[0] != 0x05) {
            return Failure::SocksFailure;
        }
        uint8_t method = static_cast<uint8_t>((*reply)[1]);
        if (method == 0xFF) {
            return offerAuth ? Failure::AuthUnsupported : Failure::AuthNeeded;
        }
        if (method == 0x02 && offerAuth) {
            if (proxy.user.size() > 255 || proxy.password.size() > 255) {
                return Failure::AuthFailed;
            }
            std::string auth(1, '\x01');
            auth.push_back(static_cast<char>(proxy.user.size()));
            auth += proxy.user;
            auth.push_back(static_cast<char>(proxy.password.size()));
            auth += proxy.password;
            auto status = SendAll(auth, deadline) ? RecvExact(2, deadline) : std::nullopt;
            if (!status || (*status)[1] != 0) {
                return Failure::AuthFailed;
            }
        } else if (method != 0x00) {
            return Failure::AuthUnsupported;
        }
        std::string request("\x05\x01\x00", 3);
        unsigned char addr[sizeof(in6_addr)];
        if (inet_pton(AF_INET, host.c_str(), addr) == 1) {
            request.push_back('\x01');
            request.append(reinterpret_cast<char*>(addr), 4);
        } else if (inet_pton(AF_INET6, host.c_str(), addr) == 1) {
            request.push_back('\x04');
            request.append(reinterpret_cast<char*>(addr), 16);
        } else {
            if (host.size() > 255) {
                return Failure::Unresolved;
            }
            request.push_back('\x03');
            request.push_back(static_cast<char>(host.size()));
            request += host;
        }
        request.push_back(static_cast<char>(port >> 8));
        request.push_back(static_cast<char>(port & 0xFF));
        auto head = SendAll(request, deadline) ? RecvExact(4, deadline) : std::nullopt;
        if (!head || (*head)[0] != 0x05 || (*head)[1] != 0) {
            return Failure::SocksFailure;
        }
        size_t rest = 0;
        switch ((*head)[3]) {
        case 0x01: rest = 4; break;
        case 0x04: rest = 16; break;
        case 0x03: {
            auto len = RecvExact(1, deadline);
            if (!len) {
                return Failure::SocksFailure;
            }
            rest = static_cast<uint8_t>((*len)[0]);
            break;
        }
        default:
            return Failure::SocksFailure;
        }
        if (!RecvExact(rest + 2, deadline)) {
            return Failure::SocksFailure;
        }
        return std::nullopt;
    }

    std::optional<Failure> HttpConnect(const std::string& host, uint16_t port, const ProxySettings& proxy)
    {
        auto deadline = Clock::now() + kHandshakeTimeout;
        std::string target = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                             std::to_string(port);
        std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
        if (proxy.needAuth) {
            request += "Proxy-Authorization: Basic " + Base64(proxy.user + ":" + proxy.password) + "\r\n";
        }
        request += "\r\n";
        if (!SendAll(request, deadline)) {
            return Failure::ProxyRefused;
        }
        // Byte by byte, so that nothing of the tunnel behind the reply is taken.
        std::string reply;
        while (reply.size() < 4 || reply.compare(reply.size() - 4, 4, "\r\n\r\n") != 0) {
            auto byte = reply.size() < kMaxProxyReply ? RecvExact(1, deadline) : std::nullopt;
            if (!byte) {
                return Failure::ProxyRefused;
            }
            reply += *byte;
        }
        int status = 0;
        if (std::sscanf(reply.c_str(), "HTTP/%*d.%*d %d", &status) != 1) {
            return Failure::ProxyRefused;
        }
        if (status >= 200 && status < 300) {
            return std::nullopt;
        }
        // 407 asks for credentials; some proxies answer wrong ones with 401.
        if (status == 407 || status == 401) {
            std::string lower = Lower(reply);
            size_t challenge = lower.find(status == 407 ? "\r\nproxy-authenticate:" : "\r\nwww-authenticate:");
            if (challenge != std::string::npos &&
                lower.substr(challenge, lower.find("\r\n", challenge + 2) - challenge).find("basic") ==
                    std::string::npos) {
                return Failure::AuthUnsupported;
            }
            return proxy.needAuth ? Failure::AuthFailed : Failure::AuthNeeded;
        }
        return Failure::ProxyRefused;
    }

    std::optional<Failure> StartTls(const std::string& host)
    {
        ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            return Failure::Tls;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(ctx);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        ssl = SSL_new(ctx);
        if (!ssl) {
            return Failure::Tls;
        }
        SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_set_options(ssl, SSL_OP_IGNORE_UNEXPECTED_EOF);
        if (IsIpLiteral(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl, host.c_str());
            SSL_set1_host(ssl, host.c_str());
        }
        SSL_set_fd(ssl, fd);
        auto deadline = Clock::now() + kHandshakeTimeout;
        for (;;) {
            int rc = SSL_connect(ssl);
            if (rc == 1) {
                return std::nullopt;
            }
            int error = SSL_get_error(ssl, rc);
            short want = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
            if (!want || WaitFor(want, deadline) != Wait::Ready) {
                ERR_clear_error();
                return Failure::Tls;
            }
        }
    }

    // Reads what is there; a failure when the connection ended.
    std::optional<Failure> ReadSome()
    {
        char buf[65536];
        for (;;) {
            ssize_t n;
            if (ssl) {
                n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) {
                    int error = SSL_get_error(ssl, static_cast<int>(n));
                    ERR_clear_error();
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                        return std::nullopt;
                    }
                    if (error == SSL_ERROR_ZERO_RETURN) {
                        return Failure::Eof;
                    }
                    return Failure::ReadError;
                }
            } else {
                n = recv(fd, buf, sizeof buf, 0);
                if (n == 0) {
                    return Failure::Eof;
                }
                if (n < 0) {
                    if (errno == EAGAIN || errno == EINTR) {
                        return std::nullopt;
                    }
                    return Failure::ReadError;
                }
            }
            if (!Deliver([&] { events.received(std::string_view(buf, static_cast<size_t>(n))); })) {
                return std::nullopt;
            }
        }
    }

    // Writes from the outbox; a failure when the peer is gone.
    std::optional<Failure> WriteSome()
    {
        for (;;) {
            std::string chunk;
            {
                std::lock_guard lock(mutex);
                size_t length = tlsRetryLength ? tlsRetryLength : std::min(outbox.size(), kWriteChunk);
                chunk = outbox.substr(0, length);
            }
            if (chunk.empty()) {
                return std::nullopt;
            }
            ssize_t n;
            if (ssl) {
                n = SSL_write(ssl, chunk.data(), static_cast<int>(chunk.size()));
                if (n <= 0) {
                    int error = SSL_get_error(ssl, static_cast<int>(n));
                    ERR_clear_error();
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                        tlsRetryLength = chunk.size();
                        return std::nullopt;
                    }
                    return Failure::SendError;
                }
                tlsRetryLength = 0;
            } else {
                n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EAGAIN || errno == EINTR) {
                        return std::nullopt;
                    }
                    return Failure::SendError;
                }
            }
            std::lock_guard lock(mutex);
            outbox.erase(0, static_cast<size_t>(n));
        }
    }

    bool HasOutput()
    {
        std::lock_guard lock(mutex);
        return !outbox.empty();
    }

    void Flush()
    {
        auto deadline = Clock::now() + kFlushTimeout;
        while (HasOutput()) {
            if (WriteSome() || (HasOutput() && WaitFor(POLLOUT, deadline, false) != Wait::Ready)) {
                break;
            }
        }
        if (ssl) {
            SSL_shutdown(ssl);
            ERR_clear_error();
        }
    }

    void Fail(Failure failure)
    {
        {
            std::lock_guard lock(mutex);
            ended = true;
        }
        // After Close the connection ends as closed, not as failed.
        lastDelivered = Deliver([&] { events.failed(failure); });
    }

    void RunTasks()
    {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(tasks);
        }
        for (auto& task : batch) {
            if (!Deliver(task)) {
                return;
            }
        }
    }

    // The closed event, which comes even though Close was called.
    void DeliverClosed()
    {
        {
            std::lock_guard lock(mutex);
            inEvent = true;
        }
        if (events.closed) {
            events.closed();
        }
        std::lock_guard lock(mutex);
        inEvent = false;
    }

    // Runs an event unless Close came first. While it runs, Close does not wait for this
    // thread: the owner's handler may itself be waiting for the thread that closes.
    template <typename F>
    bool Deliver(F&& event)
    {
        {
            std::lock_guard lock(mutex);
            if (closing) {
                return false;
            }
            inEvent = true;
        }
        event();
        std::lock_guard lock(mutex);
        inEvent = false;
        return true;
    }

    void Run(std::string host, uint16_t port, ProxySettings proxy, bool tls)
    {
        // TLS writes with write(2): a peer that went away must give EPIPE, not end the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        {
            std::lock_guard lock(mutex);
            ioId = std::this_thread::get_id();
        }
        const bool viaProxy = proxy.kind != ProxyKind::Direct;
        uint16_t proxyPort = proxy.port ? proxy.port : proxy.kind == ProxyKind::Socks5 ? 1080 : 8080;
        std::optional<Failure> failure = viaProxy ? ConnectTcp(proxy.host, proxyPort, true)
                                                  : ConnectTcp(host, port, false);
        if (!failure && viaProxy) {
            failure = proxy.kind == ProxyKind::Socks5 ? Socks5(host, port, proxy) : HttpConnect(host, port, proxy);
        }
        if (!failure && tls) {
            failure = StartTls(host);
        }
        if (failure) {
            Fail(*failure);
        } else if (Deliver([&] { events.connected(); })) {
            Loop();
        }
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
        {
            std::lock_guard lock(mutex);
            ended = true;
            shut = true;
            tasks.clear();
            doneCv.notify_all();
        }
        // Not waited for by Close: the owner's handler may block on the closing thread.
        if (!lastDelivered) {
            DeliverClosed();
        }
        std::lock_guard lock(mutex);
        done = true;
        doneCv.notify_all();
    }

    void Loop()
    {
        RunTasks(); // posted while connecting
        for (;;) {
            if (Closing()) {
                Flush();
                return;
            }
            short want = POLLIN;
            if (HasOutput()) {
                want |= POLLOUT;
            }
            pollfd p[2] = {{fd, want, 0}, {wakeFd, POLLIN, 0}};
            if (ssl && SSL_pending(ssl) > 0) {
                p[0].revents = POLLIN;
            } else if (poll(p, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Fail(Failure::ReadError);
                return;
            }
            if (p[1].revents) {
                DrainWake();
                RunTasks();
            }
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (auto f = ReadSome()) {
                    Fail(*f);
                    return;
                }
            }
            if ((p[0].revents & POLLOUT) || (ssl && HasOutput())) {
                if (auto f = WriteSome()) {
                    Fail(*f);
                    return;
                }
            }
        }
    }
};

Connection::Connection(Events events) : m_state(std::make_shared<State>())
{
    m_state->events = std::move(events);
}

Connection::~Connection()
{
    Close();
    if (!m_state->thread.joinable()) {
        return;
    }
    bool done;
    {
        std::lock_guard lock(m_state->mutex);
        done = m_state->done;
    }
    if (done && !OnIoThread()) {
        m_state->thread.join();
    } else {
        // Still busy (or this is its own thread): it holds the state and ends by itself.
        m_state->thread.detach();
    }
}

void Connection::Open(const std::string& host, uint16_t port, const ProxySettings& proxy, bool tls)
{
    std::shared_ptr<State> state = m_state;
    m_state->thread = std::thread([state, host, port, proxy, tls] { state->Run(host, port, proxy, tls); });
}

bool Connection::Send(std::string_view bytes)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closing || m_state->ended) {
            return false;
        }
        m_state->outbox.append(bytes);
    }
    m_state->Wake();
    return true;
}

bool Connection::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closing || m_state->ended) {
            return false;
        }
        m_state->tasks.push_back(std::move(task));
    }
    m_state->Wake();
    return true;
}

void Connection::Close()
{
    bool inEvent;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closing) {
            return;
        }
        m_state->closing = true;
        inEvent = m_state->inEvent;
    }
    m_state->Wake();
    // Waiting lets queued bytes (a session close) leave before the caller goes on; it is
    // skipped while an event runs, which may be waiting for this very caller.
    if (m_state->thread.joinable() && !inEvent && !OnIoThread()) {
        std::unique_lock lock(m_state->mutex);
        m_state->doneCv.wait_for(lock, kCloseWait, [&] { return m_state->shut; });
    }
}

bool Connection::OnIoThread() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->ioId == std::this_thread::get_id();
}

} // namespace proxygate
