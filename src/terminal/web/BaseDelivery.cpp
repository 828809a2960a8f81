/*
 * Runs one web request per delivery, on a worker thread or on the caller's own. StartThread
 * launches Run, which loads the proxy, lets PrepareRequest fill URL and body, and passes them
 * through Post to the HTTP client, ending in OnReply or a failure message. URL, body and reply are
 * copied in and out under the text mutex, so no lock on them is held during the network call. A
 * global set of live deliveries lets StopAll cancel and join them at exit. Static helpers at the
 * end rework reply text for the terminal screen.
 */
#include "terminal/web/BaseDelivery.h"

#include "terminal/web/HttpClient.h"
#include "terminal/web/WebHost.h"

#include "terminal/common/MainIniFile.h"
#include "terminal/common/TextHelpers.h"

#include "platform/Profile.h"
#include "platform/Text.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

namespace {

constexpr const char* kAgent = "BaseDelivery";
constexpr const char* kBrowserAgent = "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)";
constexpr const char* kFormType = "Content-Type: application/x-www-form-urlencoded";
// With two retries, a dead server can hold a request for up to three attempts of 5 s and two
// pauses of 1 s, about 17 s.
constexpr long kConnectTimeoutMs = 5000;
constexpr long kConnectBackoffMs = 1000;
constexpr int kConnectRetries = 2;
constexpr long kStallLimitMs = 5000;
constexpr size_t kScreenLines = 22;
constexpr size_t kScreenColumns = 80;

std::mutex g_liveMutex;
std::set<CBaseDelivery*> g_live;

std::string ProfileText(const char* key, const std::string& ini)
{
    // Room for 100 bytes and the terminating zero; a longer value arrives cut.
    char value[101] = {};
    platform::GetPrivateProfileString("HttpProxy", key, "", value, sizeof value, ini.c_str());
    return value;
}

} // namespace

// --- DeliveryHttpClient ---

void DeliveryHttpClient::SetProxy(int use, int kind, const std::string& host, int port, int auth,
                                  const std::string& user, const std::string& password)
{
    m_proxy = WebProxy{use != 0, kind, host, port, auth != 0, user, password};
}

void DeliveryHttpClient::ApplySessionOptions(platform::HttpClient& client) const
{
    client.SetTimeouts(kConnectTimeoutMs, 0);
    client.SetConnectRetries(kConnectRetries, kConnectBackoffMs);
    client.SetStallLimit(kStallLimitMs);
    client.SetSecureRedirects(true);
    client.SetUserAgent(kAgent);
    if (!m_caFile.empty())
        client.SetCaFile(m_caFile);
}

// The delivery's own proxy wins, then the account's, then none. It runs before each request, so a
// changed setting takes effect on the next one. The own password is passed on as it stands because
// LoadProxyFromSettings has already opened it; the account's is opened here.
void DeliveryHttpClient::ChooseProxy()
{
    if (m_owner && m_owner->UsesOwnProxy()) {
        const DeliveryProxyInfo& own = m_owner->OwnProxy();
        SetProxy(1, 0, own.host, own.port, own.auth, own.user, own.password);
        return;
    }
    const WebHost* host = GetWebHost();
    const WebProxy account = host ? host->AccountProxy() : WebProxy{};
    if (account.use) {
        SetProxy(1, account.kind, account.host, account.port, account.auth, account.user,
                 OpenStoredSecret(account.password));
        return;
    }
    // Clears the record, or the proxy of an earlier request would stay in use.
    SetProxy(0, 0, "", 0, 0, "", "");
}

int DeliveryHttpClient::Post(const std::string& url, const std::string& form, std::string* reply)
{
    if (url.empty())
        return 0;
    // Works on a copy, so options set for one request do not linger in the next. Cancel acts on
    // m_client and reaches this request through the cancel flag the two share.
    platform::HttpClient client = m_client;
    ApplySessionOptions(client);
    ChooseProxy();
    ApplyWebProxy(client, m_proxy);
    platform::HttpSend request;
    request.url = url;
    if (m_post) {
        request.method = "POST";
        // The body ends at the first zero byte; without one, find gives npos and substr takes the
        // whole form.
        const std::string text = form.substr(0, form.find('\0'));
        request.body = m_utf8Request ? platform::GbkToUtf8(text) : text;
        request.headers.push_back(kFormType);
        if (m_addHeaders)
            client.SetUserAgent(kBrowserAgent);
    }
    const platform::HttpReply answer = client.Send(request);
    if (!answer.ok) {
        // A cancelled request is the program ending, not a network fault to log.
        if (!client.IsCancelled()) {
            PostLogLine(GetWebHost(), "BaseDelivery Post Error " + NetworkErrorCode(answer.errorNumber) + " : " +
                                          NetworkErrorText(answer.error));
        }
        return 0;
    }
    // An answer with another status is a failure too, but it writes no log line, as the network
    // itself worked.
    if (answer.status != 200)
        return 0;
    if (reply)
        *reply = m_utf8Reply ? platform::Utf8ToGbk(answer.body) : answer.body;
    return 1;
}

// --- CBaseDelivery ---

CBaseDelivery::CBaseDelivery()
{
    m_http.SetOwner(this);
    std::lock_guard lock(g_liveMutex);
    g_live.insert(this);
}

// Leaves the live set first, so that a StopAll starting later no longer picks up this object, then
// waits for the worker.
CBaseDelivery::~CBaseDelivery()
{
    {
        std::lock_guard lock(g_liveMutex);
        g_live.erase(this);
    }
    StopAndJoin();
}

void CBaseDelivery::SetUrl(const std::string& url)
{
    std::lock_guard lock(m_textMutex);
    m_url = url;
}

std::string CBaseDelivery::GetUrl() const
{
    std::lock_guard lock(m_textMutex);
    return m_url;
}

void CBaseDelivery::SetFormData(const std::string& form)
{
    std::lock_guard lock(m_textMutex);
    m_formData = form;
}

std::string CBaseDelivery::GetFormData() const
{
    std::lock_guard lock(m_textMutex);
    return m_formData;
}

void CBaseDelivery::SetReply(const std::string& reply)
{
    std::lock_guard lock(m_textMutex);
    m_reply = reply;
}

std::string CBaseDelivery::GetReply() const
{
    std::lock_guard lock(m_textMutex);
    return m_reply;
}

// Host, user and password keep their old values; ChooseProxy ignores them while m_ownProxy is 0.
void CBaseDelivery::LoadProxySetting()
{
    m_ownProxy = 0;
    m_proxy.port = 0;
    m_proxy.auth = 0;
}

void CBaseDelivery::StartThread()
{
    // m_stopping is never cleared, so a delivery that was once stopped does not start again.
    if (m_running.load() || m_stopping.load())
        return;
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the program.
    if (m_thread.joinable())
        m_thread.join();  // the last run has ended
    // Set before the thread exists: IsRunning is true at once, and a very short run cannot have
    // its false overwritten.
    m_running = true;
    m_thread = std::thread([this] {
        Run();
        m_running = false;
    });
}

void CBaseDelivery::Run()
{
    LoadProxySetting();
    if (!PrepareRequest())
        return;
    // A failure caused by stopping sends nothing; only a request that failed by itself is
    // reported.
    if (Post())
        OnReply();
    else if (!m_stopping.load())
        SendNotify(kMessageRequestFailed, 0, 0);
}

void CBaseDelivery::StopAndJoin()
{
    m_stopping = true;
    m_http.Cancel();
    if (m_thread.joinable()) {
        // A worker may be sending to this thread: keep its messages flowing until it ends.
        const bool pump = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
        // Polls the flag instead of joining straight away: a worker inside SendNotify waits for
        // this thread to handle its message, and a plain join would leave both waiting for each
        // other.
        while (m_running.load()) {
            if (pump)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_thread.join();
    }
}

void CBaseDelivery::StopAll()
{
    std::set<CBaseDelivery*> live;
    {
        // The lock covers only the copy. The waits below can be long and handle events, and
        // constructors and destructors need the same mutex.
        std::lock_guard lock(g_liveMutex);
        live = g_live;
    }
    // Cancels all of them before waiting for the first, so the workers wind down together and
    // their waiting times do not add up.
    for (CBaseDelivery* delivery : live)
        delivery->m_http.Cancel();
    for (CBaseDelivery* delivery : live)
        delivery->StopAndJoin();
}

// Starts from the present reply, which the client leaves untouched on failure, so a failed request
// writes the old reply back unchanged.
bool CBaseDelivery::Post()
{
    std::string url = GetUrl();
    TrimBoth(url);
    if (url.empty())
        return false;
    std::string reply = GetReply();
    int result = 0;
    {
        // Held for the whole request, so a PostForm from another thread waits its turn.
        // GetFormData takes the text mutex inside it; code that needs both must keep this order.
        std::lock_guard lock(m_deliveryMutex);
        result = m_http.Post(url, GetFormData(), &reply);
    }
    SetReply(reply);
    return result == 1;
}

void CBaseDelivery::PostNotify(uint32_t message, platform::WParam wParam, platform::LParam lParam) const
{
    if (m_notifyWnd != platform::kNoTarget)
        platform::PostMessage(m_notifyWnd, message, wParam, lParam);
}

void CBaseDelivery::SendNotify(uint32_t message, platform::WParam wParam, platform::LParam lParam) const
{
    if (m_notifyWnd != platform::kNoTarget)
        platform::SendMessage(m_notifyWnd, message, wParam, lParam);
}

// Shares the client, its options and the delivery mutex with the worker, so the call blocks while
// a run is sending. A failure leaves the local reply empty.
std::string CBaseDelivery::PostForm(const std::string& url, const std::string& form)
{
    std::string trimmed = url;
    TrimBoth(trimmed);
    if (trimmed.empty())
        return {};
    std::string reply;
    std::lock_guard lock(m_deliveryMutex);
    m_http.Post(trimmed, form, &reply);
    return reply;
}

void CBaseDelivery::LoadProxyFromSettings()
{
    const WebHost* host = GetWebHost();
    // Without a main window the present proxy values stay as they are.
    if (!host || host->MainWindow() == platform::kNoTarget)
        return;
    const WebProxy account = host->AccountProxy();
    if (account.use) {
        const WebProxy application = host->ApplicationProxy();
        m_ownProxy = 1;
        m_proxy.host = account.host;
        if (account.kind == 0 || account.kind == 1)
            m_proxy.port = account.port;
        m_proxy.auth = application.auth ? 1 : 0;
        m_proxy.user = application.user;
        m_proxy.password = OpenStoredSecret(application.password);
        return;
    }
    const std::string ini = MainIniFilePath();
    const std::string proxy = ProfileText("Proxy", ini);
    // The comparison is exact: "yes" or a missing key turns the own proxy off.
    if (proxy != "YES") {
        m_ownProxy = 0;
        return;
    }
    m_ownProxy = 1;
    m_proxy.host = ProfileText("IpAddr", ini);
    m_proxy.port = static_cast<int>(platform::GetPrivateProfileInt("HttpProxy", "Port", 0, ini.c_str()));
    m_proxy.user = ProfileText("User", ini);
    m_proxy.password = OpenStoredSecret(ProfileText("Pwd", ini));
    m_proxy.auth = platform::GetPrivateProfileInt("HttpProxy", "AuthUser", 0, ini.c_str()) != 0 ? 1 : 0;
}

// Builds a new string, since several replacements are longer than what they replace. Double-byte
// characters are taken as pairs, so a second byte is never read as the start of another character.
// "a\rb" and "a\r\nb" both become "a\r\nb"; a lone "\n" passes through.
void CBaseDelivery::NormalizeReplyText(std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A lead byte at the very end has no partner and is copied alone by the last branch.
        if (platform::IsGbkLeadByte(byte) && i + 1 < text.size()) {
            const std::string_view pair(text.data() + i, 2);
            if (pair == "\xA1\xBE")       // 【
                out += '[';
            else if (pair == "\xA1\xBF")  // 】
                out += ']';
            else if (pair == "\xA3\xA8")  // （
                out += "( ";
            else if (pair == "\xA3\xA9")  // ）
                out += " )";
            else
                out += pair;
            // Skips the second byte, which was handled with the first.
            ++i;
        } else if (byte == '\r') {
            // A line end that is whole already stays one line end.
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (byte == 0x1E) {
            out += '\x10';
        } else {
            out += static_cast<char>(byte);
        }
    }
    text = std::move(out);
}

// Returns whether the text was cut. A null text counts as empty, and `out` may be null when only
// the answer matters. "a\r\nb\r\n" is two lines, so 22 lines with a closing line end still fit,
// while any text after it makes a 23rd line and causes the cut.
bool CBaseDelivery::CutToScreen(const char* text, std::string* out)
{
    const std::string whole = text ? text : "";
    std::vector<std::string> lines;
    size_t begin = 0;
    while (true) {
        const size_t end = whole.find("\r\n", begin);
        if (end == std::string::npos) {
            // What follows the last line end is a line only when it holds something.
            if (begin < whole.size())
                lines.push_back(whole.substr(begin));
            break;
        }
        lines.push_back(whole.substr(begin, end - begin));
        begin = end + 2;
    }
    if (lines.size() <= kScreenLines) {
        if (out)
            *out = whole;
        return false;
    }
    if (out) {
        out->clear();
        for (size_t i = 0; i < kScreenLines; ++i)
            *out += platform::GbkPrefix(lines[i], kScreenColumns) + "\r\n";
    }
    return true;
}
