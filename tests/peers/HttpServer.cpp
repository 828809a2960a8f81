/*
 * Runs a small HTTP/1.1 server on a free loopback port, plain or TLS, that answers from a route
 * table and remembers what clients sent. Start launches one accepting thread, which gives each
 * connection a worker thread; a worker reads one request, has the answer chosen, records the
 * request, writes the answer and finishes. The threads and the public methods share one State,
 * whose mutex guards the routes, the records and the socket and thread lists. Destruction must end
 * the accepting thread first, then the workers, and only then close the descriptors they use.
 */
#include "peers/HttpServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testpeers {
namespace {

// Tested before each read is appended, so the collected data may pass this limit by up to one
// 16384-byte buffer before the next read ends the connection.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
// A larger Content-Length is cut down to this, so the handler sees at most the first 8388608 bytes
// of a body.
constexpr size_t kMaxBodyBytes = 8 * 1024 * 1024;

std::string Lower(std::string_view text)
{
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 would give where char is signed.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Trim(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes form coding: "a+b%3D" becomes "a b=", since %3D is 3 * 16 + 13 = 61. A percent sign
// without two hex digits after it is kept as it stands, so "5%" stays "5%".
std::string Unescape(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// One accepted connection, plain or TLS.
class Connection {
public:
    Connection(int fd, SSL_CTX* tls) : m_fd(fd)
    {
        if (tls) {
            m_ssl = SSL_new(tls);
            SSL_set_fd(m_ssl, fd);
        }
    }
    ~Connection()
    {
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
    }
    // A plain connection has nothing to negotiate and succeeds at once.
    bool Handshake() { return !m_ssl || SSL_accept(m_ssl) == 1; }
    long Read(char* buffer, size_t size)
    {
        if (m_ssl)
            return SSL_read(m_ssl, buffer, static_cast<int>(size));
        return ::recv(m_fd, buffer, size, 0);
    }
    // Loops because send may take only part of the data; false means the peer is gone or the write
    // failed, possibly after some bytes went out. MSG_NOSIGNAL covers the plain path only, and the
    // TLS path relies on SIGPIPE being ignored in Start.
    bool Write(const std::string& data)
    {
        size_t done = 0;
        while (done < data.size()) {
            long n = m_ssl ? SSL_write(m_ssl, data.data() + done, static_cast<int>(data.size() - done))
                           : ::send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int m_fd;
    SSL* m_ssl = nullptr;
};

} // namespace

// The stored names were lowered when parsed, so lowering the wanted one makes the match
// case-insensitive. The first of several equal headers wins, and a missing one gives an empty
// string, the same as an empty value.
std::string HttpRequest::Header(std::string_view name) const
{
    const std::string wanted = Lower(name);
    for (const auto& [key, value] : headers)
        if (key == wanted)
            return value;
    return {};
}

HttpFields HttpRequest::Form() const { return DecodeForm(body); }

// Splits before unescaping, so a coded %26 or %3D inside a value does not act as a separator.
// "a=1&b" gives ("a", "1") and ("b", ""); only the first equals sign divides, so "k=x=y" has the
// value "x=y". Empty fields are skipped, while order and duplicates are kept.
HttpFields DecodeForm(std::string_view text)
{
    HttpFields fields;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view field = text.substr(start, end - start);
        if (!field.empty()) {
            const size_t equals = field.find('=');
            if (equals == std::string_view::npos)
                fields.emplace_back(Unescape(field), "");
            else
                fields.emplace_back(Unescape(field.substr(0, equals)), Unescape(field.substr(equals + 1)));
        }
        // With no further separator, end is the text size, so this steps one past it and ends the
        // loop.
        start = end + 1;
    }
    return fields;
}

struct HttpServer::State {
    int listener = -1;
    // A byte written to wakeWrite makes wakeRead readable, which gets the accepting thread out of
    // its endless poll.
    int wakeRead = -1, wakeWrite = -1;
    uint16_t port = 0;
    SSL_CTX* tls = nullptr;
    std::thread acceptor;

    mutable std::mutex mutex;
    // Waited on with the mutex above; signalled after a request has been added.
    mutable std::condition_variable arrived;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<HttpRequest> requests;
    size_t withoutRequest = 0;
    // Holds the descriptors not closed yet. A worker removes its own under the mutex in the same
    // step as closing it, so a number the system hands out again cannot be mistaken for the old
    // connection.
    std::vector<int> openSockets;
    // Finished threads stay here too, until the destructor joins them.
    std::vector<std::thread> workers;
    bool stopping = false;

    void Accept();
    void Serve(int fd);
    HttpResponse Answer(const HttpRequest& request);
};

// An exact method match goes before a "*" route for the same path. The path has no query string,
// so one route serves every query.
HttpResponse HttpServer::State::Answer(const HttpRequest& request)
{
    Handler handler;
    {
        std::lock_guard lock(mutex);
        auto found = routes.find({request.method, request.path});
        if (found == routes.end())
            found = routes.find({"*", request.path});
        // Copied so that it can run without the lock: a slow handler does not hold up other
        // connections, and a handler may itself call Route or Requests. Handlers can therefore run
        // on several workers at once.
        if (found != routes.end())
            handler = found->second;
    }
    if (!handler)
        return HttpResponse{404, "text/plain; charset=utf-8", "not found\n", {}};
    return handler(request);
}

void HttpServer::State::Serve(int fd)
{
    // Ten seconds for each receive, not for the whole request. Set before the handshake so that a
    // silent TLS client is bounded as well.
    timeval idle{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    Connection connection(fd, tls);
    if (!connection.Handshake()) {
        std::lock_guard lock(mutex);
        ++withoutRequest;
        return;
    }
    std::string data;
    char buffer[16384];
    size_t headerEnd = std::string::npos;
    // Reads until the blank line that ends the headers; what comes after it in the same read is
    // already part of the body.
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const long n = connection.Read(buffer, sizeof buffer);
        if (n <= 0 || data.size() > kMaxHeaderBytes) {
            std::lock_guard lock(mutex);
            ++withoutRequest;
            return;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    HttpRequest request;
    const std::string head = data.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = requestLine.find(' ', space1 + 1);
    // A request line without two spaces gets a 400 and enters neither the request list nor the
    // count of connections without a request.
    if (space1 == std::string::npos || space2 == std::string::npos) {
        connection.Write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    const size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos)
        request.query = request.target.substr(question + 1);
    // lineEnd is the line break before the header being read, hence the + 2 to reach its first
    // character. The last header has no break after it in head and runs to the end.
    while (lineEnd != std::string::npos) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers.emplace_back(Lower(line.substr(0, colon)), Trim(line.substr(colon + 1)));
        lineEnd = next;
    }
    size_t length = 0;
    const std::string lengthText = request.Header("content-length");
    if (!lengthText.empty())
        length = std::min<size_t>(std::stoul(lengthText), kMaxBodyBytes);
    request.body = data.substr(headerEnd + 4);
    // A client that stops early ends the loop, and the handler gets the shorter body.
    while (request.body.size() < length) {
        const long n = connection.Read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        request.body.append(buffer, static_cast<size_t>(n));
    }
    // Drops bytes beyond the declared length; without a Content-Length the body is empty.
    request.body.resize(std::min(request.body.size(), length));

    const HttpResponse response = Answer(request);
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto& [name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    out += response.body;
    {
        // Recorded before the answer leaves, so a client that saw the answer finds its request.
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }
    arrived.notify_all();
    connection.Write(out);
}

void HttpServer::State::Accept()
{
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at before the listener, so a stop wins over a waiting connection. The byte is
        // left unread.
        if (fds[1].revents)
            return;
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        // Held until both lists are updated, so a worker that finishes at once still waits here
        // before it removes its descriptor.
        std::lock_guard lock(mutex);
        if (stopping) {
            ::close(fd);
            return;
        }
        openSockets.push_back(fd);
        workers.emplace_back([this, fd] {
            Serve(fd);
            std::lock_guard done(mutex);
            // Closed by the stop once it started; the stop joins this thread.
            if (stopping)
                return;
            openSockets.erase(std::remove(openSockets.begin(), openSockets.end(), fd), openSockets.end());
            ::close(fd);
        });
    }
}

std::shared_ptr<HttpServer::State> HttpServer::Start(SSL_CTX* tls)
{
    // A client that hangs up while a TLS answer is written must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    auto state = std::make_shared<HttpServer::State>();
    state->tls = tls;
    state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(state->listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname reads it back below.
    address.sin_port = 0;
    if (::bind(state->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(state->listener, 64) != 0)
        throw std::runtime_error("test HTTP server: cannot listen on 127.0.0.1");
    socklen_t size = sizeof address;
    getsockname(state->listener, reinterpret_cast<sockaddr*>(&address), &size);
    state->port = ntohs(address.sin_port);
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0)
        throw std::runtime_error("test HTTP server: no pipe");
    state->wakeRead = wake[0];
    state->wakeWrite = wake[1];
    // Started last, when the listener, port and pipe are set: those are read without the lock
    // afterwards. The raw pointer stays valid because the destructor joins this thread before the
    // state goes.
    state->acceptor = std::thread([raw = state.get()] { raw->Accept(); });
    return state;
}

HttpServer::HttpServer() : m_state(Start(nullptr)) {}

HttpServer::HttpServer(const TlsFiles& files)
{
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    if (!tls || SSL_CTX_use_certificate_chain_file(tls, files.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(tls, files.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(tls);
        throw std::runtime_error("test HTTP server: cannot load " + files.certFile + " / " + files.keyFile);
    }
    m_state = Start(tls);
}

// Once the accepting thread is joined, no socket or worker can be added. Shutting the sockets down
// wakes workers blocked in a read without freeing their descriptors. A handler still running must
// return before destruction can finish.
HttpServer::~HttpServer()
{
    const char wake = 1;
    (void)!::write(m_state->wakeWrite, &wake, 1);
    m_state->acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        for (const int fd : m_state->openSockets)
            ::shutdown(fd, SHUT_RDWR);
        // Taken out so the joins happen without the mutex, which each worker needs to finish.
        workers.swap(m_state->workers);
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const int fd : m_state->openSockets)
        ::close(fd);
    ::close(m_state->listener);
    ::close(m_state->wakeRead);
    ::close(m_state->wakeWrite);
    SSL_CTX_free(m_state->tls);
}

// Registering the same method and path again replaces the earlier handler, also while the server
// is running.
void HttpServer::Route(std::string method, std::string path, Handler handler)
{
    std::lock_guard lock(m_state->mutex);
    m_state->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void HttpServer::Route(std::string method, std::string path, HttpResponse answer)
{
    Route(std::move(method), std::move(path), [answer = std::move(answer)](const HttpRequest&) { return answer; });
}

uint16_t HttpServer::Port() const { return m_state->port; }
bool HttpServer::IsTls() const { return m_state->tls != nullptr; }

std::string HttpServer::Origin() const
{
    return std::string(IsTls() ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port());
}

std::string HttpServer::Url(std::string_view path) const { return Origin() + std::string(path); }

std::vector<HttpRequest> HttpServer::Requests() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

std::vector<HttpRequest> HttpServer::RequestsTo(std::string_view path) const
{
    std::vector<HttpRequest> found;
    // Requests returns a copy, so moving out of it leaves the recorded list intact.
    for (HttpRequest& request : Requests())
        if (request.path == path)
            found.push_back(std::move(request));
    return found;
}

// Counts requests since the server started, not since this call, and returns at once if there are
// enough. A handler's own request is not counted while it runs, as recording follows the answer.
bool HttpServer::WaitRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->arrived.wait_for(lock, timeout, [&] { return m_state->requests.size() >= count; });
}

size_t HttpServer::ConnectionsWithoutRequest() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->withoutRequest;
}

} // namespace testpeers
