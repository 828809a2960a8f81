#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests, plain or TLS (a certificate made by
// testsupport::MakeCertificates). A test gives routes (method and path to an answer or a
// handler) and reads back every request it recorded, in arrival order. Each connection is
// served on a thread of its own and answers one request, then closes; handlers run on those
// threads. Unknown paths get 404. Ends and joins every thread when destroyed.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ssl_ctx_st;

namespace testpeers {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;
    std::string query;   // after "?", without it
    HttpFields headers;  // names in lower case, in the order sent
    std::string body;
    // The first header of that name (any case); empty when none.
    std::string Header(std::string_view name) const;
    // The body read as application/x-www-form-urlencoded.
    HttpFields Form() const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    HttpFields headers;  // further headers
};

// "a=1&b=%2B" into its fields, "+" and %XX decoded.
HttpFields DecodeForm(std::string_view text);

class HttpServer {
public:
    struct TlsFiles {
        std::string certFile;
        std::string keyFile;
    };
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    HttpServer();                               // plain HTTP
    explicit HttpServer(const TlsFiles& tls);   // HTTPS
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // method "*" matches any method. A later route for the same method and path replaces the earlier.
    void Route(std::string method, std::string path, Handler handler);
    void Route(std::string method, std::string path, HttpResponse answer);

    uint16_t Port() const;
    bool IsTls() const;
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
    std::string Origin() const;
    std::string Url(std::string_view path) const;

    std::vector<HttpRequest> Requests() const;
    std::vector<HttpRequest> RequestsTo(std::string_view path) const;
    // True once at least `count` requests arrived.
    bool WaitRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Connections that ended without a whole request: a client that refused the certificate
    // (in the handshake or just after it), or one that opened a connection and never asked.
    size_t ConnectionsWithoutRequest() const;

private:
    struct State;
    static std::shared_ptr<State> Start(ssl_ctx_st* tls);
    std::shared_ptr<State> m_state;
};

} // namespace testpeers
