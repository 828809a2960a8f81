#pragma once
// HttpClient: HTTP and HTTPS requests on libcurl, for the terminal's web services. One client
// keeps its proxy, time-outs and trusted certificates for the requests it makes; a request
// runs to its end on the calling thread. HTTPS always verifies the server's certificate chain
// and its name. No proxy set means a direct connection: the environment's proxy variables are
// not used, so what a request goes through is what the settings say. Any thread; one client
// is used by one thread at a time.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct HttpReply {
    // The exchange completed (any HTTP status); false: no answer, `error` says why.
    bool ok = false;
    long status = 0;
    std::string body;     // also what arrived before a failure
    std::string headers;  // the final response's header block as received
    std::string error;
    // What went wrong, in the numbers of the platform the callers were written for
    // (kHttpError*); 0 when ok.
    int errorNumber = 0;
};

constexpr int kHttpErrorTimeout = 12002;
constexpr int kHttpErrorOther = 12004;
constexpr int kHttpErrorNameNotResolved = 12007;
constexpr int kHttpErrorCannotConnect = 12029;
constexpr int kHttpErrorConnectionReset = 12031;
constexpr int kHttpErrorSecureFailure = 12175;

// One request of HttpClient::Send.
struct HttpSend {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::string body;            // POST only, sent as it is
    std::vector<std::string> headers;  // "Name: value" lines
};

class HttpClient {
public:
    // Proxy kinds of the settings' proxy record.
    static constexpr int kSocksProxy = 0;
    static constexpr int kHttpProxy = 1;
    static constexpr long kDefaultConnectTimeoutMs = 10000;
    static constexpr long kDefaultTotalTimeoutMs = 30000;

    // use false: direct. type kSocksProxy is SOCKS5 (the proxy resolves the host), any other
    // an HTTP proxy (CONNECT for https). An empty user sends no proxy credentials.
    void SetProxy(bool use, int type, std::string host, int port, std::string user, std::string password);
    void SetTimeouts(long connectMs, long totalMs);
    // No byte received for `ms` ends the request with a time-out; 0: no such limit.
    void SetStallLimit(long ms);
    // A connection that cannot be made is tried `retries` more times, `backoffMs` apart.
    void SetConnectRetries(int retries, long backoffMs);
    void SetUserAgent(std::string agent);
    // true: an https request follows redirects, to https addresses only. Plain requests and,
    // by default, all requests follow none.
    void SetSecureRedirects(bool follow);
    // Any thread: the running request of this client ends at once (error "cancelled") and so
    // does every later one, until ResetCancel.
    void Cancel() const;
    void ResetCancel();
    bool IsCancelled() const { return m_cancelled->load(); }
    // A PEM bundle of certificate authorities trusted in place of the system's; empty: the system's.
    void SetCaFile(std::string path);

    HttpReply Get(const std::string& url) const;
    // Posts `form` (already encoded, see FormBody) as application/x-www-form-urlencoded.
    HttpReply Post(const std::string& url, const std::string& form) const;
    // Any method, body and header lines; a POST names its own Content-Type in `headers`.
    HttpReply Send(const HttpSend& request) const;

private:
    friend class HttpSession;
    HttpReply Perform(void* easy, const HttpSend& request) const;

    bool m_useProxy = false;
    int m_proxyType = kSocksProxy;
    std::string m_proxyHost;
    int m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    long m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    long m_totalTimeoutMs = kDefaultTotalTimeoutMs;
    long m_stallLimitMs = 0;
    int m_connectRetries = 0;
    long m_connectBackoffMs = 0;
    std::string m_userAgent;
    bool m_secureRedirects = false;
    std::string m_caFile;
    // Shared so that a copy of the client is cancelled with it.
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
};

// A long-lived session: the requests made through it share its connections (a server that
// keeps them open is not dialled again). One thread at a time.
class HttpSession {
public:
    HttpSession();
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    HttpClient& Settings() { return m_settings; }
    HttpReply Send(const HttpSend& request);

private:
    HttpClient m_settings;
    void* m_easy = nullptr;
};

// One value of a form: every byte except A-Z, a-z, 0-9, "-", ".", "_" and "~" as %XX, so no
// character of a value can end it or start another field. Bytes pass as they are (GBK stays GBK).
std::string FormEncode(std::string_view value);
// "name=value&name=value" with every name and value encoded.
std::string FormBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields);

// The parts of an absolute http or https URL; `valid` false for anything else (other schemes,
// no host, bad syntax).
struct HttpUrlParts {
    bool valid = false;
    std::string scheme;  // "http" or "https", lower case
    std::string host;    // without brackets for IPv6
    int port = 0;        // the scheme's default when the URL names none
};
HttpUrlParts ParseHttpUrl(const std::string& url);
// True for a host name or address of this computer: "localhost", 127.0.0.0/8, ::1.
bool IsLoopbackHost(std::string_view host);

} // namespace platform
