#include "HttpClient.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace platform {
namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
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

void HttpClient::SetTimeouts(long connectMs, long totalMs)
{
    m_connectTimeoutMs = connectMs;
    m_totalTimeoutMs = totalMs;
}

void HttpClient::SetCaFile(std::string path) { m_caFile = std::move(path); }

HttpReply HttpClient::Get(const std::string& url) const { return Perform(url, nullptr); }

HttpReply HttpClient::Post(const std::string& url, const std::string& form) const { return Perform(url, &form); }

HttpReply HttpClient::Perform(const std::string& url, const std::string* form) const
{
    HttpReply reply;
    if (!ParseHttpUrl(url).valid) {
        reply.error = "not an http or https address: " + url;
        return reply;
    }
    GlobalInit();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        reply.error = "the HTTP library could not start a request";
        return reply;
    }
    CURL* e = easy.get();
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, m_totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, m_caFile.c_str());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply.body);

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
        }
    } else {
        // Empty: no proxy, not even one from http_proxy and its kin.
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (form) {
        curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded");
        // Sent at once: no wait for a "100 Continue" the server may never send.
        list = curl_slist_append(list, "Expect:");
        headers.reset(list);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, form->data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
    }

    const CURLcode result = curl_easy_perform(e);
    if (result != CURLE_OK) {
        reply.error = errorText[0] ? errorText : curl_easy_strerror(result);
        reply.body.clear();
        return reply;
    }
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.ok = true;
    return reply;
}

std::string FormEncode(std::string_view value)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        const auto byte = static_cast<unsigned char>(ch);
        if (std::isalnum(byte) && byte < 0x80) {
            out += ch;
        } else if (ch == '-' || ch == '.' || ch == '_' || ch == '~') {
            out += ch;
        } else {
            out += '%';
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
        if (!body.empty())
            body += '&';
        body += FormEncode(name);
        body += '=';
        body += FormEncode(value);
    }
    return body;
}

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
    if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
        parts.host = parts.host.substr(1, parts.host.size() - 2);
    const std::string port = UrlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port.empty() ? 0 : std::stoi(port);
    parts.valid = (parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty();
    return parts;
}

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
