/*
 * Sends form posts and plain gets through a client built anew for each request, and fetches update
 * texts over a separate session that is kept open. MakeClient copies m_client and adds the proxy,
 * limits and CA file, so settings changed between requests reach the next one. For the session,
 * InitUpdateSession must come before HttpGetText.
 */
#include "terminal/web/HttpClient.h"

#include "terminal/web/WebHost.h"

#include "platform/MessageBox.h"

namespace {
constexpr const char* kCaption = "Kavlo 3";
constexpr long kConnectTimeoutMs = 5000;
constexpr long kStallLimitMs = 10000;
} // namespace

void ApplyWebProxy(platform::HttpClient& client, const WebProxy& proxy)
{
    if (!proxy.use) {
        client.SetProxy(false, 0, "", 0, "", "");
        return;
    }
    // Without proxy authentication the stored user and password are replaced by empty strings, so
    // they are not handed to the client.
    client.SetProxy(true, platform::HttpClient::kHttpProxy, proxy.host, proxy.port, proxy.auth ? proxy.user : std::string(),
                    proxy.auth ? proxy.password : std::string());
}

CHttpClient::CHttpClient() = default;

void CHttpClient::SetProxy(bool useProxy, int proxyKind, const std::string& host, int port, bool proxyAuth,
                           const std::string& user, const std::string& password)
{
    m_proxy = WebProxy{useProxy, proxyKind, host, port, proxyAuth, user, password};
}

platform::HttpClient CHttpClient::MakeClient() const
{
    platform::HttpClient client = m_client;
    ApplyWebProxy(client, m_proxy);
    client.SetSecureRedirects(true);
    client.SetConnectRetries(1, 1000);
    client.SetStallLimit(kStallLimitMs);
    client.SetTimeouts(kConnectTimeoutMs, 0);
    if (!m_caFile.empty())
        client.SetCaFile(m_caFile);
    return client;
}

void CHttpClient::Report(const std::string& text)
{
    // A log function set by the owner replaces the host's log line; the box is shown in both
    // cases.
    if (m_log)
        m_log(text);
    else
        PostLogLine(GetWebHost(), text);
    platform::ShowMessageBox(m_boxOwner, text, kCaption, platform::MB_OK);
}

std::string CHttpClient::Post(const std::string& url, const std::string& formData)
{
    const platform::HttpClient client = MakeClient();
    const platform::HttpReply reply = client.Post(url, formData);
    if (!reply.ok) {
        Report("KRN Post Error " + NetworkErrorCode(reply.errorNumber) + " : " + NetworkErrorText(reply.error));
        return reply.body;
    }
    // The status is appended to "30", so 404 is reported as "KRN Post Error : 30404".
    if (reply.status >= 400)
        Report("KRN Post Error : 30" + std::to_string(reply.status));
    return reply.body;
}

std::string CHttpClient::Get(const std::string& url)
{
    const platform::HttpClient client = MakeClient();
    return client.Get(url).body;
}

void InitUpdateSession(UpdateSession& session)
{
    // A session already held is destroyed and replaced, along with its settings.
    session = std::make_unique<platform::HttpSession>();
    platform::HttpClient& settings = session->Settings();
    settings.SetUserAgent("brimquell-kavlo-update");
    settings.SetTimeouts(kConnectTimeoutMs, 0);
    settings.SetStallLimit(kStallLimitMs);
    settings.SetSecureRedirects(true);
}

bool HttpGetText(UpdateSession& session, const std::string& url, std::string& out)
{
    if (!session)
        return false;
    platform::HttpSend request;
    request.url = url;
    // Always from the server, never from a cache on the way.
    request.headers = {"Cache-Control: no-cache", "Pragma: no-cache"};
    const platform::HttpReply reply = session->Send(request);
    // The status is tested before anything is appended, and reply.ok only afterwards: a transfer
    // broken after a 200 leaves partial text in `out` and gives false. Text already in `out` stays
    // in front.
    if (reply.status != 200)
        return false;
    out += reply.body;
    return reply.ok;
}

void CloseUpdateSession(UpdateSession& session) { session.reset(); }
