/*
 * Sends one queued command as an HTTP POST and decides from the answer what becomes of its node.
 * Execute checks the answer in stages: transport failure, HTTP status, error codes in the body,
 * then the outcome of a sign-in or a data request. Once there is a node, every way out takes it
 * off its queue; the ways differ in whether the result is announced through PostRequestDone and
 * whether a sign-in is queued. Account, cookie, ready flag and the count of refusals live in the
 * owner, so they outlast a single exchange.
 */
#include "terminal/web/QxHttpClient.h"

#include "terminal/web/QxWebService.h"
#include "terminal/web/HttpClient.h"
#include "terminal/web/WebHost.h"

#include "terminal/colorscreen/core/CommandNode.h"
#include "terminal/colorscreen/core/WebLoginForm.h"

#include "platform/Resources.h"
#include "platform/Text.h"

#include <cstring>
#include <strings.h>

using colorscreen::CommandNode;

namespace {

constexpr const char* kFormType = "Content-Type: application/x-www-form-urlencoded";
constexpr const char* kWrongPassword = "Logon failure, UserName or password is error";
constexpr const char* kMask = "******";
constexpr uint32_t kStatusErrorString = 424;
constexpr size_t kMaxErrorText = 1024;

bool Has(const std::string& text, const char* code) { return text.find(code) != std::string::npos; }

// The length test comes first, so a position near or past the end gives false instead of a
// comparison beyond the text.
bool StartsWithNoCase(const std::string& text, size_t at, std::string_view what)
{
    return at + what.size() <= text.size() && strncasecmp(text.c_str() + at, what.data(), what.size()) == 0;
}

// The value of the first Set-Cookie line of a header block; empty when there is none.
std::string SetCookieHeader(const std::string& headers)
{
    size_t line = 0;
    while (line < headers.size()) {
        size_t end = headers.find('\n', line);
        if (end == std::string::npos)
            end = headers.size();
        static constexpr std::string_view kName = "set-cookie:";
        // The name must start the line, so the same words inside another header's value do not
        // match. What follows the colon is returned with its leading space: "Set-Cookie:
        // JSESSIONID=ab; Path=/" gives " JSESSIONID=ab; Path=/".
        if (StartsWithNoCase(headers, line, kName)) {
            std::string value = headers.substr(line + kName.size(), end - line - kName.size());
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
                value.pop_back();
            return value;
        }
        line = end + 1;
    }
    return {};
}

// The error text without line ends, at most 1024 bytes; string 14 when it is empty.
std::string TransportText(const std::string& error)
{
    std::string text;
    for (char c : error)
        if (c != '\r' && c != '\n')
            text += c;
    if (text.size() > kMaxErrorText)
        text.resize(kMaxErrorText);
    return NetworkErrorText(text);
}

} // namespace

// Works on a copy for the log, so the command itself is unchanged: "passWd=abc&x=1" is logged as
// "passWd=******&x=1". Percent-encoded "&" and "=" are recognised too, which covers a form nested
// inside another value.
std::string CQXHttpClient::MaskSecrets(const std::string& command)
{
    // A name counts when it starts the text or follows a separator, so "design" is no "sign".
    static constexpr std::string_view kNames[] = {"passWd", "sign"};
    static constexpr std::string_view kBefore[] = {"&", "%26", "\"", "?", "{", ",", " "};
    // The order matters: quote-colon-quote has to come before quote-colon. Otherwise the value of
    // a quoted JSON member would begin at its opening quote, which is also an end mark, and the
    // mask would be put in front of the secret instead of over it.
    static constexpr std::string_view kAssign[] = {"=", "%3D", "\":\"", "\":", ":"};
    static constexpr std::string_view kEnds[] = {"&", "%26", "\"", ",", "}"};
    std::string out = command;
    for (std::string_view name : kNames) {
        size_t from = 0;
        while (from < out.size()) {
            size_t at = std::string::npos;
            for (size_t i = from; i + name.size() <= out.size(); ++i) {
                if (!StartsWithNoCase(out, i, name))
                    continue;
                bool boundary = i == 0;
                // The size test keeps i - before.size() from wrapping below zero near the start of
                // the text.
                for (std::string_view before : kBefore)
                    boundary = boundary || (i >= before.size() && StartsWithNoCase(out, i - before.size(), before));
                if (boundary) {
                    at = i;
                    break;
                }
            }
            if (at == std::string::npos)
                break;
            size_t value = std::string::npos;
            for (std::string_view assign : kAssign) {
                if (StartsWithNoCase(out, at + name.size(), assign)) {
                    value = at + name.size() + assign.size();
                    break;
                }
            }
            // A name without an assignment is passed over; moving `from` past it keeps the loop
            // going forward.
            if (value == std::string::npos) {
                from = at + name.size();
                continue;
            }
            // `end` shrinks as the marks are tried, so the nearest one wins whatever its place in
            // kEnds. Without any mark the value runs to the end of the text.
            size_t end = out.size();
            for (std::string_view stop : kEnds) {
                for (size_t i = value; i < end; ++i) {
                    if (StartsWithNoCase(out, i, stop)) {
                        end = i;
                        break;
                    }
                }
            }
            out.replace(value, end - value, kMask);
            // The replacement changes the length, so the search resumes behind the mask and not at
            // the old `end`.
            from = value + std::strlen(kMask);
        }
    }
    return out;
}

void CQXHttpClient::ApplySessionOptions(platform::HttpClient& client) const
{
    client.SetTimeouts(kConnectTimeoutMs, 0);
    client.SetConnectRetries(kConnectRetries, kConnectBackoffMs);
    client.SetStallLimit(kReceiveTimeoutMs);
    client.SetUserAgent(kAgent);
}

// The proxy settings are a local copy, so the opened password does not get back into the account.
// It is opened only when the proxy is in use and asks for authentication.
void CQXHttpClient::ApplyProxy(platform::HttpClient& client) const
{
    WebProxy proxy = m_owner.Account().proxy;
    if (proxy.use && proxy.auth)
        proxy.password = OpenStoredSecret(proxy.password);
    ApplyWebProxy(client, proxy);
}

// The command is masked before it is posted, because a sign-in form carries the user's password.
void CQXHttpClient::LogCommand(const char* code, const CommandNode& node) const
{
    PostLogLine(GetWebHost(), std::string("server responce: ") + code + ". cmd: " + MaskSecrets(node.GetCommand()));
}

int CQXHttpClient::Execute(const std::string& url, const std::string& body, int queue,
                           const std::shared_ptr<CommandNode>& node)
{
    if (!node)
        return 0;
    CommandNode& request = *node;
    // Several paths use `node` or `request` after this has removed the node from its queue. The
    // caller's shared_ptr comes in by reference, so it must live through the whole call and must
    // not be the queue's own entry.
    const auto finish = [&] { m_owner.RemoveNode(node.get(), queue); };
    if (url.empty()) {
        finish();
        return 0;
    }
    const platform::HttpUrlParts parts = platform::ParseHttpUrl(url);
    // A copy taken once, so the form and the log lines of this exchange name the same user.
    const QxAccount account = m_owner.Account();

    // Options and proxy are set on a copy for this exchange; m_client itself is not changed.
    platform::HttpClient client = m_client;
    ApplySessionOptions(client);
    ApplyProxy(client);
    platform::HttpSend send;
    send.method = "POST";
    send.url = url;
    // The body ends at its first zero byte; when there is none, find returns npos and substr takes
    // everything.
    send.body = platform::GbkToUtf8(body.substr(0, body.find('\0')));
    send.headers.push_back(kFormType);
    // The session cookie goes back only to the address that set it.
    const std::string cookie = m_owner.GetSessionCookie();
    // The address includes the port, so another port on the same host does not get the cookie.
    if (!cookie.empty() && m_owner.GetCookieAddress() == parts.host + ":" + std::to_string(parts.port))
        send.headers.push_back("Cookie: JSESSIONID=" + cookie);

    const platform::HttpReply answer = client.Send(send);
    if (!answer.ok) {
        // Comes before the test for cancelling, so the node leaves the queue in that case too.
        finish();
        // A cancelled exchange is the program closing, not a fault to report.
        if (client.IsCancelled())
            return 0;
        const std::string line = "QxCmd Post Error " + NetworkErrorCode(answer.errorNumber) + " : " +
                                 TransportText(answer.error) + " type:" + std::to_string(request.GetType());
        PostLogLine(GetWebHost(), line);
        std::string error;
        // The error result has to be in the node before PostRequestDone passes the node on.
        request.SetReply(CommandNode::FormatErrorResult(error, line.c_str()));
        m_owner.PostRequestDone(node);
        m_owner.SetStatus(CQxWebService::kStatusTransportFailure);
        m_owner.PostToFrame(CQxWebService::kMsgServiceStopped, 0, 0);
        return 0;
    }
    // Every status other than 200 counts as an error, including other 2xx codes and redirects.
    // Unlike a transport failure it posts no kMsgServiceStopped, and the result is 1.
    if (answer.status != 200) {
        // The waiting view learns of it instead of waiting for ever.
        m_owner.SetStatus(CQxWebService::kStatusHttpError);
        const std::string text = platform::LoadString(kStatusErrorString) + std::to_string(answer.status);
        std::string error;
        request.SetReply(CommandNode::FormatErrorResult(error, text.c_str()));
        m_owner.PostRequestDone(node);
        finish();
        return 1;
    }
    std::string raw;
    raw.reserve(answer.body.size());
    // In UTF-8 the bytes CR and LF never occur inside a longer character, so they can be dropped
    // one by one before the conversion.
    for (char c : answer.body)
        if (c != '\r' && c != '\n')
            raw += c;
    const std::string reply = platform::Utf8ToGbk(raw);
    const int type = request.GetType();

    // Treated as a wrong password only for queue 1 while the service is not ready; otherwise the
    // reply goes on to the tests below.
    if ((Has(raw, "EC_USER_DATA_ERROR") || Has(raw, "EC_USER_USERNAME_PWD_ERROR")) && !m_owner.IsReady() &&
        queue == 1) {
        m_owner.PostText(CQxWebService::kMsgSignInFailure, kWrongPassword);
        finish();
        LogCommand("EC_USER_DATA_ERROR", request);
        return 0;
    }
    if (Has(reply, "EC_UNKNOWN")) {
        m_owner.PostEffect(kEffectHideConnecting);
        finish();
        LogCommand("EC_UNKNOWN", request);
        m_owner.ResetNoAuth();
        return 0;
    }
    if (Has(reply, "EC_NO_AUTH")) {
        // These three are dropped when refused: they are not counted, and no new sign-in is
        // started for them.
        if (type == colorscreen::kNodeSignIn || type == colorscreen::kNodeAvStructSwitch ||
            type == colorscreen::kNodeItineraryConfig) {
            finish();
            return 0;
        }
        // A result of 1 or 2 leads to a new sign-in and a repeat of the request; from 3 on it
        // gives up. This keeps a server that refuses every time from causing an endless round.
        if (m_owner.AddNoAuth() > 2) {
            m_owner.PostEffect(kEffectGiveUp);
            m_owner.ResetNoAuth();
            finish();
            return 0;
        }
        finish();
        std::string form;
        colorscreen::BuildWebLoginForm(form, account.userName.c_str(), account.password.c_str(),
                                       colorscreen::kWebLoginClientType, colorscreen::kWebLoginLocale);
        const std::shared_ptr<CommandNode> signIn = m_owner.MakeOwnNode(form, colorscreen::kNodeSignIn);
        m_owner.SetLoggedIn(true);
        // The refused request goes back to the front of its own queue to be sent again. finish has
        // to run before this, or it would take the node out once more.
        m_owner.PushFront(node, queue);
        m_owner.QueueCommand(signIn);
        m_owner.PostEffect(kEffectEndBrowserSession);
        return 0;
    }
    // Reached only when none of the handled error codes ended the call, so the cookie of a refused
    // reply is not stored. The text is empty when the reply sets no cookie.
    m_owner.StoreSessionCookie(parts.host, parts.port, SetCookieHeader(answer.headers));

    if (type == colorscreen::kNodeSignIn) {
        const std::string where = ", serv:" + url + ", port:" + std::to_string(parts.port);
        if (Has(reply, "EC_USER_IS_LOGINED")) {
            m_owner.SetRedirect(true);
            finish();
            std::string form;
            colorscreen::BuildWebLoginForm(form, account.userName.c_str(), account.password.c_str(),
                                           colorscreen::kWebLoginClientType, colorscreen::kWebLoginLocale);
            // The node pushed last stands first: avStruct goes in before the sign-in, so the
            // sign-in is sent ahead of it.
            m_owner.PushFront(m_owner.MakeOwnNode("avStruct", colorscreen::kNodeAvStructSwitch), queue);
            const std::shared_ptr<CommandNode> again = m_owner.MakeOwnNode(form, colorscreen::kNodeSignIn);
            m_owner.SetLoggedIn(true);
            m_owner.PushFront(again, queue);
            PostLogLine(GetWebHost(), "server responce: EC_USER_IS_LOGINED. user: " + account.userName + where);
            return 0;
        }
        if (Has(reply, "EC_NONE")) {
            m_owner.PostEffect(kEffectConnected);
            m_owner.PostToFrame(CQxWebService::kMsgLinkStatus, 1, 1);
            PostLogLine(GetWebHost(), "server responce: EC_NONE . user: " + account.userName + where);
            // EC_NONE alone only reports the link as up; the service becomes ready when the reply
            // also holds "Success" and "functions". The ready flag and the function switches are
            // set before the request is announced as done, and the order query timer starts last,
            // since order queries do nothing until the service is ready.
            if (Has(reply, "Success") && Has(reply, "functions")) {
                PostLogLine(GetWebHost(), "server responce: EC_NONE, success.");
                m_owner.PostEffect(kEffectConnected);
                m_owner.PostToFrame(CQxWebService::kMsgLinkStatus, 1, 1);
                m_owner.SetReady(true);
                m_owner.PostEffect(kEffectSignedIn);
                QxFunctionSwitches::Parse(reply);
                m_owner.StoreReply(request, reply);
                m_owner.PostRequestDone(node);
                m_owner.StartOrderQueryTimer();
            }
            if (m_owner.NeedsReLogin())
                m_owner.PostEffect(kEffectFirstLogin);
        }
    } else if (CQxWebService::IsDataRequestType(type)) {
        // A data reply ends the run of refusals, so the limit above applies to refusals without
        // such a success between them.
        m_owner.ResetNoAuth();
        m_owner.StoreReply(request, reply);
        m_owner.PostRequestDone(node);
    }
    // Types that are neither a sign-in nor a data request also end here, with their reply neither
    // stored nor announced.
    finish();
    return 1;
}
