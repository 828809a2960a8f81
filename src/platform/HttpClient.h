#pragma once
// HttpClient: HTTP and HTTPS requests on libcurl, for the terminal's web services. One client
// keeps its proxy, time-outs and trusted certificates for the requests it makes; a request
// runs to its end on the calling thread. HTTPS always verifies the server's certificate chain
// and its name. No proxy set means a direct connection: the environment's proxy variables are
// not used, so what a request goes through is what the settings say. Any thread; one client
// is used by one thread at a time.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

struct HttpReply {
    // The exchange completed (any HTTP status); false: no answer, `error` says why.
    bool ok = false;
    long status = 0;
    std::string body;
    std::string error;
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
    // A PEM bundle of certificate authorities trusted in place of the system's; empty: the system's.
    void SetCaFile(std::string path);

    HttpReply Get(const std::string& url) const;
    // Posts `form` (already encoded, see FormBody) as application/x-www-form-urlencoded.
    HttpReply Post(const std::string& url, const std::string& form) const;

private:
    HttpReply Perform(const std::string& url, const std::string* form) const;

    bool m_useProxy = false;
    int m_proxyType = kSocksProxy;
    std::string m_proxyHost;
    int m_proxyPort = 0;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    long m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    long m_totalTimeoutMs = kDefaultTotalTimeoutMs;
    std::string m_caFile;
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
