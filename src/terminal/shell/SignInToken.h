#pragma once
// The token request of the USB-key sign-in: the sign-in user and password are posted as a
// form to the token server named in "Kavlo3.ini" ([KRN] KRNServer + "/kavlo"), which answers
// with a token and the host address, an error text, or a redirect to a web login page
// (CLoginIEDlg) whose result stands in for the answer. Every field of the form is escaped;
// plain http goes only to this computer unless [KRN] KRNAllowHttp is "Yes"; https checks the
// server's certificate (against [KRN] KRNCaFile when set, else the system's authorities).
// The post goes through CHttpClient, which logs and shows its failures.
// UI thread: the post blocks it, as the sign-in waits for the token anyway.

#include "settings/SetupStore.h"

#include <functional>
#include <string>

class QWidget;

struct TokenServerSettings {
    std::string address;        // KRNServer, default empty
    bool allowPlainHttp = false;  // KRNAllowHttp "Yes": http:// to another computer too
    std::string caFile;         // KRNCaFile: PEM authorities trusted in place of the system's
};

// Reads section "KRN" of the ini file at `iniPath` (MainIniFilePath() for the program's own).
TokenServerSettings ReadTokenServerSettings(const std::string& iniPath);

struct SignInTokenRequest {
    TokenServerSettings server;
    std::string user;           // the sign-in user and password (GBK)
    std::string password;
    std::string clientVersion;  // "%s(build%s)": its "SCH" or "ENG" picks the locale
    const MUL_KAVLO_INFO* terminal = nullptr;  // the application terminal record (UseProxy)
    const PROXY_INFO* proxy = nullptr;         // the application proxy record
    QWidget* parent = nullptr;  // owner of the error box and the web login dialog
    std::function<void(const std::string&)> log;  // a line of the connection log
};

struct SignInToken {
    std::string token;        // 32 characters
    std::string hostAddress;  // the host to sign in to
};

// Results of RequestSignInToken.
constexpr int kTokenReceived = 1;
constexpr int kTokenRefused = 0;   // an error was shown, the web login was cancelled, or the
                                   // server's address may not be used
constexpr int kTokenMissing = -1;  // no usable token in the answer (the caller may ask again)

int RequestSignInToken(const SignInTokenRequest& request, SignInToken& out);

// What a token server's answer gives, without the network: kTokenReceived with `out` filled,
// or kTokenMissing. Under 32 token characters after "token:", or no host after "ip:", is no token.
int ParseTokenAnswer(const std::string& answer, SignInToken& out);
// True when `path` of a "redirect:" answer stays on the token server: a relative path with no
// scheme, no "//", no "\" and no control characters.
bool IsRelativeLoginPath(const std::string& path);
