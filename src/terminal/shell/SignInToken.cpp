#include "SignInToken.h"

#include "KavloApp.h"
#include "LoginIEDlg.h"

#include "platform/HttpClient.h"
#include "terminal/web/HttpClient.h"
#include "terminal/web/WebHost.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/AnsiText.h"
#include "terminal/common/MainIniFile.h"

#include <QUrl>

namespace {

constexpr size_t kTokenLength = 32;

void Log(const SignInTokenRequest& request, const std::string& line)
{
    if (request.log)
        request.log(line);
}

std::string Trimmed(const std::string& text)
{
    const char* const blanks = " \t\r\n";
    const size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

// The answer without every occurrence of `word`.
std::string Without(std::string text, const std::string& word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at))
        text.erase(at, word.size());
    return text;
}

bool IsTokenByte(char c) { return c > ' ' && c < 0x7F; }

// The token server's address as a base URL: a text without a scheme is read as http, as the
// server's form post always was. Empty when the address may not be used; `why` says why.
std::string TokenServerBase(const TokenServerSettings& server, std::string& why)
{
    std::string base = Trimmed(server.address);
    if (base.empty()) {
        why = "no KRNServer in section KRN of Kavlo3.ini";
        return {};
    }
    if (base.find("://") == std::string::npos)
        base = "http://" + base;
    const platform::HttpUrlParts parts = platform::ParseHttpUrl(base + "/kavlo");
    if (!parts.valid) {
        why = "not an http or https address";
        return {};
    }
    if (parts.scheme == "http" && !platform::IsLoopbackHost(parts.host) && !server.allowPlainHttp) {
        // The password travels in this request.
        why = "plain http is used only to this computer (KRNAllowHttp=Yes allows it)";
        return {};
    }
    return base;
}

} // namespace

TokenServerSettings ReadTokenServerSettings(const std::string& iniPath)
{
    TokenServerSettings settings;
    settings.address = platform::ReadProfileString("KRN", "KRNServer", "", iniPath);
    settings.allowPlainHttp = IsIniOptionOn(platform::ReadProfileString("KRN", "KRNAllowHttp", "No", iniPath));
    settings.caFile = platform::ReadProfileString("KRN", "KRNCaFile", "", iniPath);
    return settings;
}

bool IsRelativeLoginPath(const std::string& path)
{
    if (path.find("//") != std::string::npos || path.find('\\') != std::string::npos)
        return false;
    for (const char c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    // A scheme is letters (and + - .) up to a ":" before any "/", "?" or "#".
    const size_t colon = path.find(':');
    const size_t end = path.find_first_of("/?#");
    return colon == std::string::npos || (end != std::string::npos && end < colon);
}

int ParseTokenAnswer(const std::string& answer, SignInToken& out)
{
    const size_t mark = answer.find("token:");
    if (mark == std::string::npos)
        return kTokenMissing;
    const size_t begin = mark + 6;
    size_t end = begin;
    while (end < answer.size() && IsTokenByte(answer[end]))
        ++end;
    if (end - begin < kTokenLength)
        return kTokenMissing;
    const size_t tokenEnd = begin + kTokenLength;
    // "ip:" inside the token's own characters is none of the address.
    size_t ip = answer.find("ip:");
    if (ip != std::string::npos && ip >= mark && ip < tokenEnd)
        ip = answer.find("ip:", tokenEnd);
    if (ip == std::string::npos)
        return kTokenMissing;
    // The address runs to the end of the answer; a host has no blank, so the first one ends it.
    std::string host = Trimmed(answer.substr(ip + 3));
    host = host.substr(0, host.find_first_of(" \t\r\n"));
    if (host.empty())
        return kTokenMissing;
    out.token = answer.substr(begin, kTokenLength);
    out.hostAddress = host;
    return kTokenReceived;
}

int RequestSignInToken(const SignInTokenRequest& request, SignInToken& out)
{
    std::string why;
    const std::string base = TokenServerBase(request.server, why);
    if (base.empty()) {
        const std::string text = "KRN Server " + request.server.address + " refused: " + why;
        Log(request, text);
        platform::ShowMessageBox(request.parent, text, CKavloApp::kCaption, platform::MB_OK);
        return kTokenRefused;
    }

    CHttpClient client;
    client.SetCaFile(request.server.caFile);
    client.SetLog(request.log);
    client.SetBoxOwner(request.parent);
    if (request.terminal && request.proxy && request.terminal->UseProxy) {
        const PROXY_INFO& proxy = *request.proxy;
        const int port = proxy.Type == 1 ? proxy.ServerPort[1] : proxy.Type == 0 ? proxy.ServerPort[0] : 0;
        client.SetProxy(true, proxy.Type, proxy.ProxyName, port, proxy.NeedCerti != 0, proxy.UserName,
                        OpenStoredSecret(proxy.Password));
    }
    std::string locale = "zh";
    if (request.clientVersion.find("SCH") == std::string::npos && request.clientVersion.find("ENG") != std::string::npos)
        locale = "en";
    const std::string form =
        platform::FormBody({{"username", request.user}, {"password", request.password}, {"locale", locale}});
    // Failures are logged and shown by the client; an empty answer holds no token.
    std::string answer = client.Post(base + "/kavlo", form);
    if (answer.find("error:") != std::string::npos) {
        const std::string text = Utf8ToAnsi(Trimmed(Without(answer, "error:")));
        Log(request, "KRN Response Error: " + text);
        platform::ShowMessageBox(request.parent, text + " (KRN Response Error)", CKavloApp::kCaption, platform::MB_OK);
        return kTokenRefused;
    }
    if (answer.find("redirect:") != std::string::npos) {
        const std::string path = Trimmed(Without(answer, "redirect:"));
        if (!IsRelativeLoginPath(path)) {
            Log(request, "KRN redirect refused: " + path + " leaves the token server");
            return kTokenRefused;
        }
        CLoginIEDlg dialog(request.parent);
        dialog.SetUrl(QString::fromStdString(base + "/" + path));
        dialog.SetLoginOrigin(QUrl(QString::fromStdString(base)));
        dialog.SetLog(request.log);
        if (request.terminal && request.proxy)
            dialog.SetProxy(*request.terminal, *request.proxy);
        if (dialog.exec() != QDialog::Accepted) {
            Log(request, "KRN web login cancelled");
            return kTokenRefused;
        }
        answer = platform::QStringToGbk(dialog.Result());
    }
    if (ParseTokenAnswer(answer, out) != kTokenReceived) {
        Log(request, "KRN return no token");
        return kTokenMissing;
    }
    // The token is a credential: the log keeps only enough to tell two apart.
    Log(request, "KRN return token: " + out.token.substr(0, 4) + "...");
    Log(request, "KRN return server: " + out.hostAddress);
    return kTokenReceived;
}
