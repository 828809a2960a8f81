/*
 * Runs HTTP and HTTPS exchanges on libcurl and turns each outcome into an HttpReply. The setters
 * only store values; Perform puts them on a curl handle, makes the request and fills the reply
 * through the callbacks. HttpClient::Send gives Perform a fresh handle for one request, while
 * HttpSession resets and reuses its own, so connections survive between requests. The cancel flag
 * is the one piece of state meant to be touched from another thread, and curl polls it through the
 * progress callback. The form and URL helpers at the end keep no state; Perform itself relies on
 * ParseHttpUrl to turn away addresses it must not send to.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <memory>
#include <mutex>

namespace platform {
namespace {

// curl_global_init is not promised to be thread-safe in every libcurl build, and clients may start
// on several threads at once, so call_once lets one thread do it while the others wait.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl may deliver the body in many pieces, hence the append. Returning anything but the full byte
// count would make curl abort the transfer with a write error.
size_t AppendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// curl calls this once per header line, line ending included. With "HTTP/1.1 100 Continue"
// followed later by "HTTP/1.1 200 OK", the second status line empties the block, so only the 200
// response's headers remain.
size_t AppendHeader(char* data, size_t size, size_t count, void* target)
{
    auto* block = static_cast<std::string*>(target);
    const std::string_view line(data, size * count);
    // A new status line (after a 100 Continue or a redirect) starts the block again.
    if (line.rfind("HTTP/", 0) == 0)
        block->clear();
    block->append(line);
    return size * count;
}

// A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK, which Perform reports as
// "cancelled". The byte counts are not needed.
int StopWhenCancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

// Folds curl's codes into the kHttpError* numbers. The connect, total and stall limits all end as
// CURLE_OPERATION_TIMEDOUT and so share one number; a cancelled request has no case of its own and
// gets kHttpErrorOther.
int ErrorNumber(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return kHttpErrorTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kHttpErrorNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kHttpErrorCannotConnect;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return kHttpErrorConnectionReset;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return kHttpErrorSecureFailure;
    default:
        return kHttpErrorOther;
    }
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Gives an empty string both for a part the URL lacks and for a failed lookup. curl allocates the
// text, so it is copied and then handed back with curl_free.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text)
        return {};
    std::string result(text);
    curl_free(text);
    return result;
}

} // namespace

void HttpClient::SetProxy(bool use, int type, std::string host, int port, std::string user, std::string password)
{
    m_useProxy = use;
    m_proxyType = type;
    m_proxyHost = std::move(host);
    m_proxyPort = port;
    m_proxyUser = std::move(user);
    m_proxyPassword = std::move(password);
}

// Both values go to curl unchanged: a total of 0 means no overall limit, and a connect time of 0
// selects curl's built-in default rather than no limit.
void HttpClient::SetTimeouts(long connectMs, long totalMs)
{
    m_connectTimeoutMs = connectMs;
    m_totalTimeoutMs = totalMs;
}

void HttpClient::SetStallLimit(long ms) { m_stallLimitMs = ms; }

// Negative values become 0. With 0 retries the loop in Perform makes exactly one attempt.
void HttpClient::SetConnectRetries(int retries, long backoffMs)
{
    m_connectRetries = std::max(0, retries);
    m_connectBackoffMs = std::max(0L, backoffMs);
}

void HttpClient::SetUserAgent(std::string agent) { m_userAgent = std::move(agent); }

void HttpClient::SetSecureRedirects(bool follow) { m_secureRedirects = follow; }

// Can be const because it changes the flag behind the pointer, not the client itself.
void HttpClient::Cancel() const { m_cancelled->store(true); }

void HttpClient::ResetCancel() { m_cancelled->store(false); }

void HttpClient::SetCaFile(std::string path) { m_caFile = std::move(path); }

HttpReply HttpClient::Get(const std::string& url) const
{
    HttpSend request;
    request.url = url;
    return Send(request);
}

HttpReply HttpClient::Post(const std::string& url, const std::string& form) const
{
    HttpSend request;
    request.method = "POST";
    request.url = url;
    request.body = form;
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    return Send(request);
}

// The handle lives for this one call, so its connection is closed on return. Use HttpSession where
// consecutive requests should share one.
HttpReply HttpClient::Send(const HttpSend& request) const
{
    GlobalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        HttpReply reply;
        reply.error = "the HTTP library could not start a request";
        reply.errorNumber = kHttpErrorOther;
        return reply;
    }
    return Perform(easy.get(), request);
}

// Expects a handle with default options, either new or just reset: settings that are off, such as
// an empty m_caFile or a stall limit of 0, are skipped here and would not undo an earlier value.
// The handle is a void* because the header does not include curl's.
HttpReply HttpClient::Perform(void* handle, const HttpSend& request) const
{
    HttpReply reply;
    const HttpUrlParts parts = ParseHttpUrl(request.url);
    if (!parts.valid) {
        reply.error = "not an http or https address: " + request.url;
        reply.errorNumber = kHttpErrorOther;
        return reply;
    }
    auto* e = static_cast<CURL*>(handle);
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its time-outs, which would be unsuitable in a process with
    // several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, m_totalTimeoutMs);
    if (m_stallLimitMs > 0) {
        // Under one byte a second for the whole limit: nothing arrives any more.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // curl counts this limit in whole seconds, so milliseconds are rounded up: 1500 becomes
        // (1500 + 999) / 1000 = 2.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, (m_stallLimitMs + 999) / 1000));
    }
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate names the host being contacted; VERIFYPEER alone checks just
    // the chain.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, m_caFile.c_str());
    if (!m_userAgent.empty())
        curl_easy_setopt(e, CURLOPT_USERAGENT, m_userAgent.c_str());
    if (m_secureRedirects && parts.scheme == "https") {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    } else {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, AppendHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &reply.headers);
    std::atomic<bool>* cancelled = m_cancelled.get();
    // curl calls the progress function only when NOPROGRESS is off; without this line Cancel would
    // have no effect on a running transfer.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, StopWhenCancelled);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, cancelled);

    // A copy, so the brackets do not end up in the stored setting: "::1" is passed as "[::1]",
    // while "[::1]" and "proxy.local" pass unchanged.
    std::string proxyHost = m_proxyHost;
    if (m_useProxy) {
        // A bare IPv6 address needs its brackets in the proxy text.
        if (proxyHost.find(':') != std::string::npos && proxyHost.front() != '[')
            proxyHost = "[" + proxyHost + "]";
        curl_easy_setopt(e, CURLOPT_PROXY, proxyHost.c_str());
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(m_proxyPort));
        curl_easy_setopt(e, CURLOPT_PROXYTYPE,
                         static_cast<long>(m_proxyType == kSocksProxy ? CURLPROXY_SOCKS5_HOSTNAME : CURLPROXY_HTTP));
        if (!m_proxyUser.empty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, m_proxyUser.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, m_proxyPassword.c_str());
            curl_easy_setopt(e, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        }
    } else {
        // Empty: no proxy, not even one from http_proxy and its kin.
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    curl_slist* list = nullptr;
    for (const std::string& line : request.headers)
        list = curl_slist_append(list, line.c_str());
    if (request.method == "POST") {
        // Sent at once: no wait for a "100 Continue" the server may never send.
        list = curl_slist_append(list, "Expect:");
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // curl keeps this pointer instead of copying the body, so the request must stay alive
        // until curl_easy_perform returns. The explicit size lets a body contain zero bytes.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    // The list now has an owner that frees it on return. curl does not copy it, so it has to
    // outlive the attempts below.
    headers.reset(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    CURLcode result = CURLE_OK;
    // Only a failed connect is tried again: no connection was made, so a POST cannot reach the
    // server twice this way. With 2 retries, attempts 0, 1 and 2 run with two pauses between them,
    // and the total time-out starts anew for each.
    for (int attempt = 0;; ++attempt) {
        reply.body.clear();
        reply.headers.clear();
        errorText[0] = '\0';
        result = curl_easy_perform(e);
        if (result != CURLE_COULDNT_CONNECT || attempt >= m_connectRetries || cancelled->load())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_connectBackoffMs));
    }
    // Read before the result is judged, so a transfer that broke off after its headers still
    // reports its status; it is 0 when no response came.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.status);
    // The handle may be used again (a session): it keeps no pointer into this call.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, nullptr);
    // errorText is a local array, and a session's handle lives on after it is gone.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
    if (result != CURLE_OK) {
        // Both conditions are needed: the flag may be set while the request fails for a different
        // reason, and that reason is then the one to report.
        reply.error = cancelled->load() && result == CURLE_ABORTED_BY_CALLBACK
                          ? std::string("cancelled")
                          : std::string(errorText[0] ? errorText : curl_easy_strerror(result));
        reply.errorNumber = ErrorNumber(result);
        return reply;
    }
    reply.ok = true;
    return reply;
}

// A failed curl_easy_init leaves m_easy null; the constructor does not report it, Send does.
HttpSession::HttpSession()
{
    GlobalInit();
    m_easy = curl_easy_init();
}

HttpSession::~HttpSession()
{
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL*>(m_easy));
}

// m_settings is applied afresh for each request, so a change made through Settings() counts from
// the next one.
HttpReply HttpSession::Send(const HttpSend& request)
{
    if (!m_easy) {
        HttpReply reply;
        reply.error = "the HTTP library could not start a request";
        reply.errorNumber = kHttpErrorOther;
        return reply;
    }
    // Options of the last request go; its connections stay for this one.
    curl_easy_reset(static_cast<CURL*>(m_easy));
    return m_settings.Perform(m_easy, request);
}

std::string FormEncode(std::string_view value)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, where each byte turns into three characters.
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        const auto byte = static_cast<unsigned char>(ch);
        // isalnum depends on the locale and may accept bytes from 0x80 up; the second test has
        // those escaped regardless. The unsigned cast matters because a negative char is not a
        // valid argument.
        if (std::isalnum(byte) && byte < 0x80) {
            out += ch;
        } else if (ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += ch;
        } else {
            out += '%';
            // High half first: a space, 0x20, becomes "%20" (not "+"), and byte 0xC4 becomes
            // "%C4".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

std::string FormBody(std::initializer_list<std::pair<std::string_view, std::string_view>> fields)
{
    std::string body;
    for (const auto& [name, value] : fields) {
        // The "=" below makes the body non-empty after the first field, even one with an empty
        // name and value, so this test separates the fields correctly: a=1 and b="x y" give
        // "a=1&b=x%20y".
        if (!body.empty())
            body += '&';
        body += FormEncode(name);
        body += '=';
        body += FormEncode(value);
    }
    return body;
}

// A syntax error returns empty parts. A URL that parses but has another scheme keeps its parts
// filled in, so callers must look at `valid` first.
HttpUrlParts ParseHttpUrl(const std::string& url)
{
    HttpUrlParts parts;
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    // Without a guessed scheme: "host/path" is no URL here.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return parts;
    parts.scheme = UrlPart(handle.get(), CURLUPART_SCHEME);
    std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    parts.host = UrlPart(handle.get(), CURLUPART_HOST);
    std::transform(parts.host.begin(), parts.host.end(), parts.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "[::1]" becomes "::1", the form IsLoopbackHost can parse.
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    const std::string port = UrlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::stoi(port);
    parts.valid = (parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty();
    return parts;
}

// Judges the text alone, without a name lookup. The copy also supplies the terminating zero that
// inet_pton needs and a string_view does not guarantee.
bool IsLoopbackHost(std::string_view host)
{
    std::string lower(host);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "localhost")
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, lower.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, lower.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

} // namespace platform
