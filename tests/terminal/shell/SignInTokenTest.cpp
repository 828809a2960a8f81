// The token request of the USB-key sign-in and the web login dialog, against the test HTTP
// server on loopback (plain, and TLS under a test CA named in Kavlo3.ini), with real pages in
// the browser view (offscreen). The test server also stands in as the HTTP proxy: a proxy is
// asked for absolute addresses, which it records as the request's path.
#include "peers/HttpServer.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/browser/BrowserView.h"
#include "platform/qt/ResourcesQt.h"
#include "terminal/shell/LoginIEDlg.h"
#include "terminal/shell/SignInToken.h"

#include <QApplication>
#include <QNetworkProxy>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testpeers::HttpServer;
using testsupport::WaitUntil;

// Checks the two text helpers directly, then drives RequestSignInToken from ini file to token. A
// fixture test writes the server address to an ini file, reads it back into m_request, routes an
// answer on the test server and scripts the message boxes it expects, all before the blocking
// call. An answer that starts with redirect: takes control into the modal CLoginIEDlg, whose page
// hands the same token text back through window.external. The result code, token, log lines, boxes
// and recorded requests are then compared. The dialog sets the proxy of the whole process, so the
// fixtures put it back after a test.
const std::string kToken40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";

// ---- the answer's forms, without a server ----

TEST(TokenAnswer, KeepsThirtyTwoTokenCharactersAndTheTrimmedAddress)
{
    struct Case {
        const char* name;
        std::string answer;
        int result;
        std::string token;
        std::string host;
    };
    // The first 32 of the 40 characters are 0 to 9 and a to v. No character repeats, so a slice
    // taken from a wrong offset cannot compare equal.
    const std::string t32 = kToken40.substr(0, 32);
    // A hit needs both parts: 32 token characters in one run and an address that is not blank. In
    // the row with "ip:" inside the token, 10 + 3 + 19 characters make 32, so those three belong
    // to the token and the address comes from the next line. In the row with a blank, 20 and 12
    // also add up to 32, but the run ends at 20 and the token counts as missing.
    for (const Case& c : {
             Case{"forty characters keep thirty-two", "token:" + kToken40 + "\r\nip:10.1.2.3\r\n", kTokenReceived, t32, "10.1.2.3"},
             Case{"address trimmed", "token:" + t32 + " ip:  krn-host.example.com \n", kTokenReceived, t32, "krn-host.example.com"},
             Case{"address first", "ip:192.168.4.5\ntoken:" + t32, kTokenReceived, t32, "192.168.4.5"},
             Case{"ip: inside the token is none", "token:" + t32.substr(0, 10) + "ip:" + t32.substr(13) + "\nip:1.2.3.4", kTokenReceived,
                  t32.substr(0, 10) + "ip:" + t32.substr(13, 19), "1.2.3.4"},
             Case{"thirty-one characters", "token:" + t32.substr(1) + "\nip:10.1.2.3", kTokenMissing, "", ""},
             Case{"token ended by a blank", "token:" + t32.substr(0, 20) + " " + t32.substr(20) + "\nip:10.1.2.3", kTokenMissing, "", ""},
             Case{"no address", "token:" + t32, kTokenMissing, "", ""},
             Case{"empty address", "token:" + t32 + "\nip: \r\n", kTokenMissing, "", ""},
             Case{"no token", "welcome\nip:10.1.2.3", kTokenMissing, "", ""},
         }) {
        // A fresh result for the row, so an expected empty field cannot be hidden or spoiled by
        // the row before. The "no address" row has a complete token and still expects an empty
        // one: half an answer is not handed out.
        SignInToken out;
        EXPECT_EQ(ParseTokenAnswer(c.answer, out), c.result) << c.name;
        EXPECT_EQ(out.token, c.token) << c.name;
        EXPECT_EQ(out.hostAddress, c.host) << c.name;
    }
}

TEST(TokenAnswer, ALoginPathMustStayOnTheTokenServer)
{
    // A colon is harmless once a slash, a question mark or a hash has come before it, because it
    // can then no longer end a scheme name. That is why "a/b:c" and "page?at=12:30" pass while
    // "javascript:alert(1)" does not.
    for (const char* path : {"login.html", "web/login?user=A&next=home", "a/b:c", "page?at=12:30", "page#x:y"}) {
        EXPECT_TRUE(IsRelativeLoginPath(path)) << path;
    }
    // These forms name another host, carry a scheme of their own, or break the line. Browsers read
    // a backslash in a web address as a slash, so "/\" counts like "//". A double slash further
    // inside, as in "web//x", is refused as well.
    for (const char* path : {"https://evil.example/login", "//evil.example/login", "/\\evil.example", "\\\\evil.example",
                             "javascript:alert(1)", "data:text/html,x", "login\r\nHost: evil", "web//x"}) {
        EXPECT_FALSE(IsRelativeLoginPath(path)) << path;
    }
}

// ---- against the test server ----

class TokenRequest : public testing::Test {
protected:
    void SetUp() override
    {
        // Box texts and captions come from the language module. A failed ASSERT in SetUp keeps the
        // test body from running.
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        m_ini = testsupport::MakeTempFolder("program") + "/Kavlo3.ini";
        m_request.user = "AGENT1";
        m_request.password = "pw";
        // The version text carries the language: the https test puts ENG in place of SCH and
        // expects locale=en, although the Chinese module stays loaded.
        m_request.clientVersion = "3.9.8.10 SCH(build20240101)";
        // The request points at the fixture's records, so UseHttpProxy can still change them after
        // SetUp and the next call sees the change.
        m_request.terminal = &m_terminal;
        m_request.proxy = &m_proxy;
        m_request.log = [this](const std::string& line) { m_log.push_back(line); };
    }
    void TearDown() override
    {
        // An answer left over means that an expected box did not appear, which a test that looks
        // at the result code alone would miss.
        EXPECT_EQ(m_boxes.Unanswered(), 0u);
        // The proxy belongs to the process, not to the test, so one set by a web login would reach
        // the tests that follow.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }

    // Writes [KRN] of the ini file and reads it back as the sign-in does.
    void UseServer(const std::string& address, const char* allowHttp = nullptr, const std::string& caFile = {})
    {
        // A failed ASSERT leaves this helper alone, not the calling test, which then goes on with
        // the settings m_request had before.
        ASSERT_TRUE(platform::WritePrivateProfileString("KRN", "KRNServer", address.c_str(), m_ini.c_str()));
        // Null leaves the key as an earlier call in the same test wrote it. To withdraw a "Yes", a
        // caller has to pass "No".
        if (allowHttp) {
            ASSERT_TRUE(platform::WritePrivateProfileString("KRN", "KRNAllowHttp", allowHttp, m_ini.c_str()));
        }
        if (!caFile.empty()) {
            ASSERT_TRUE(platform::WritePrivateProfileString("KRN", "KRNCaFile", caFile.c_str(), m_ini.c_str()));
        }
        // The request holds what was read here, so a later change to the ini file has no effect
        // until UseServer is called again.
        m_request.server = ReadTokenServerSettings(m_ini);
    }

    void UseHttpProxy(uint16_t port)
    {
        // Both records matter: UseProxy in the terminal record switches the proxy on, and the
        // proxy record says which one. Type 1 takes the port from ServerPort[1].
        m_terminal.UseProxy = 1;
        m_proxy.Type = 1;
        std::strcpy(m_proxy.ProxyName, "127.0.0.1");
        m_proxy.ServerPort[0] = testsupport::FreeLoopbackPort();  // the SOCKS port: not used for type 1
        m_proxy.ServerPort[1] = port;
    }

    bool LogHas(const std::string& text) const
    {
        // Finds the text anywhere within one line; a text that runs over two log lines is not
        // found.
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string Log() const
    {
        // The joined lines go into failure messages, so a failed check shows what the sign-in
        // logged.
        std::string all;
        for (const std::string& line : m_log)
            all += line + "\n";
        return all;
    }

    std::string m_ini;
    // Zeroed, so UseProxy is 0 and requests go directly unless a test calls UseHttpProxy.
    MUL_KAVLO_INFO m_terminal{};
    PROXY_INFO m_proxy{};
    SignInTokenRequest m_request;
    std::vector<std::string> m_log;
    // Answers are queued before the call that opens the box. Shown() keeps growing through a test,
    // so loops compare its size with the size before the row.
    platform::MessageBoxScript m_boxes;
};

TEST_F(TokenRequest, PostsEveryFieldEscapedOverVerifiedHttpsAndTakesTheToken)
{
    const testsupport::Certificates certificates = testsupport::MakeCertificates(testsupport::MakeTempFolder("ca"));
    HttpServer server(HttpServer::TlsFiles{certificates.certFile, certificates.keyFile});
    // The answer has a token eight characters too long and blanks around the address, so cutting
    // and trimming are checked over the wire too.
    server.Route("POST", "/kavlo", HttpResponse{200, "text/plain", "token:" + kToken40 + "\r\nip: 10.20.30.40 \r\n", {}});
    // KRNAllowHttp stays unset, since https does not need it. KRNCaFile names the authority that
    // signed the server's certificate; without it the connection is refused, as the next test
    // shows.
    UseServer(server.Origin(), nullptr, certificates.caFile);
    m_request.user = "AG&ENT=1";
    m_request.password = "a+b=c%2B /?#&";
    m_request.clientVersion = "3.9.8.10 ENG(build20240101)";

    SignInToken token;
    ASSERT_EQ(RequestSignInToken(m_request, token), kTokenReceived) << Log();
    EXPECT_EQ(token.token, kToken40.substr(0, 32));
    EXPECT_EQ(token.hostAddress, "10.20.30.40");
    // ASSERT rather than EXPECT, because the next line takes element 0.
    ASSERT_EQ(server.RequestsTo("/kavlo").size(), 1u);
    const HttpRequest sent = server.RequestsTo("/kavlo")[0];
    // The percent sign of the password is itself escaped, so "%2B" travels as "%252B" and comes
    // back as typed. A blank becomes %20 and a plus %2B, so the two cannot be mixed up in a form
    // body. The "&" and "=" in the user name would otherwise start new fields.
    EXPECT_EQ(sent.body, "username=AG%26ENT%3D1&password=a%2Bb%3Dc%252B%20%2F%3F%23%26&locale=en");
    EXPECT_EQ(sent.Header("content-type"), "application/x-www-form-urlencoded");
    // The log names the token by its first four characters only, and never the password.
    EXPECT_TRUE(LogHas("KRN return token: 0123...")) << Log();
    EXPECT_TRUE(LogHas("KRN return server: 10.20.30.40")) << Log();
    // Eight characters are one step beyond the four the log may show: "0123..." passes, "01234567"
    // fails.
    EXPECT_FALSE(LogHas(kToken40.substr(0, 8))) << Log();
    EXPECT_FALSE(LogHas("a+b=c")) << Log();
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(TokenRequest, AnHttpsServerOfAnUntrustedAuthorityGetsNoPassword)
{
    const testsupport::Certificates certificates = testsupport::MakeCertificates(testsupport::MakeTempFolder("ca"));
    HttpServer server(HttpServer::TlsFiles{certificates.certFile, certificates.keyFile});
    server.Route("POST", "/kavlo", HttpResponse{200, "text/plain", "token:" + kToken40 + "\nip:10.1.1.1", {}});
    UseServer(server.Origin());  // no KRNCaFile: the system's authorities only
    // The box is modal, so its answer has to be queued before the request starts.
    m_boxes.Answer({platform::IDOK});
    SignInToken token;
    EXPECT_EQ(RequestSignInToken(m_request, token), kTokenMissing);
    // The TLS handshake fails before any HTTP is sent, so the server records no request and the
    // password in the body does not leave this side.
    EXPECT_TRUE(server.Requests().empty());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    // rfind with position 0 matches at the start only, so this is a prefix check. What follows the
    // colon is left open.
    EXPECT_EQ(m_boxes.Shown()[0].text.rfind("KRN Post Error 32175 : ", 0), 0u) << m_boxes.Shown()[0].text;
    EXPECT_TRUE(token.token.empty());
}

TEST_F(TokenRequest, AnswersWithoutATokenAndErrorTexts)
{
    struct Case {
        const char* name;
        std::string answer;
        int result;
        std::string box;      // the box's text; empty: none
        std::string logLine;  // a line the log holds
    };
    HttpServer server;
    UseServer(server.Origin());
    // An error: answer is a refusal, and its text reaches both the box and the log without the
    // line break. A missing or short token is logged without a box and gives kTokenMissing. A
    // redirect to a full address is refused before any dialog opens, also without a box.
    for (const Case& c : {
             Case{"error text", "error:User locked\n", kTokenRefused, "User locked (KRN Response Error)", "KRN Response Error: User locked"},
             // UTF-8 from the server, GBK on the screen: "用户" is D3 C3 BB A7.
             Case{"error in UTF-8", "error:\xE7\x94\xA8\xE6\x88\xB7", kTokenRefused, "\xD3\xC3\xBB\xA7 (KRN Response Error)", "KRN Response Error: \xD3\xC3\xBB\xA7"},
             Case{"no token", "welcome", kTokenMissing, "", "KRN return no token"},
             Case{"short token", "token:abc\nip:10.1.2.3", kTokenMissing, "", "KRN return no token"},
             Case{"redirect off the server", "redirect:https://evil.example/login", kTokenRefused, "", "KRN redirect refused"},
         }) {
        // Routing the same path again puts this row's answer in place of the one before.
        server.Route("POST", "/kavlo", HttpResponse{200, "text/plain; charset=utf-8", c.answer, {}});
        const size_t before = m_boxes.Shown().size();
        if (!c.box.empty())
            m_boxes.Answer({platform::IDOK});
        // Two rows expect the same "no token" line, so the log of the earlier one must not satisfy
        // the later one.
        m_log.clear();
        SignInToken token;
        EXPECT_EQ(RequestSignInToken(m_request, token), c.result) << c.name;
        EXPECT_TRUE(token.token.empty()) << c.name;
        // The list covers all rows so far; back() is the newest box and belongs to this row if the
        // size grew by one.
        const std::vector<platform::ShownMessageBox> shown = m_boxes.Shown();
        if (c.box.empty()) {
            EXPECT_EQ(shown.size(), before) << c.name;
        } else {
            ASSERT_EQ(shown.size(), before + 1) << c.name;
            EXPECT_EQ(shown.back().text, c.box) << c.name;
            EXPECT_EQ(shown.back().caption, "Kavlo 3") << c.name;
        }
        EXPECT_TRUE(LogHas(c.logLine)) << c.name << "\n" << Log();
    }
    // Five rows, five posts: an unusable answer does not make the request go out a second time.
    EXPECT_EQ(server.RequestsTo("/kavlo").size(), 5u);
}

TEST_F(TokenRequest, PlainHttpGoesToAnotherComputerOnlyWhenTheIniAllowsIt)
{
    // The test server is the HTTP proxy; the token server's name never reaches a resolver.
    HttpServer proxy;
    // A client asks an HTTP proxy for the full address, so the route is the absolute URL and not
    // "/kavlo".
    proxy.Route("POST", "http://krn.kavlo.invalid/kavlo", HttpResponse{200, "text/plain", "token:" + kToken40 + "\nip:10.9.9.9", {}});
    UseHttpProxy(proxy.Port());
    struct Case {
        const char* name;
        const char* address;
        const char* allowHttp;
        int result;
    };
    // Counts the rows that may send. The proxy's total should run 0, 0, 1, 2, so a refused row
    // that still posted would show at once.
    size_t posts = 0;
    for (const Case& c : {Case{"not allowed", "http://krn.kavlo.invalid", nullptr, kTokenRefused},
                          Case{"no scheme reads as http", "krn.kavlo.invalid", "No", kTokenRefused},
                          Case{"allowed", "http://krn.kavlo.invalid", "Yes", kTokenReceived},
                          Case{"allowed, no scheme", "krn.kavlo.invalid", "Yes", kTokenReceived}}) {
        // "No" is written out instead of passing null, because the ini file keeps its keys from
        // row to row.
        UseServer(c.address, c.allowHttp ? c.allowHttp : "No");
        const size_t before = m_boxes.Shown().size();
        SignInToken token;
        // An answer is queued for the refused rows only; one left unused would fail TearDown.
        if (c.result != kTokenReceived)
            m_boxes.Answer({platform::IDOK});
        EXPECT_EQ(RequestSignInToken(m_request, token), c.result) << c.name;
        const std::vector<platform::ShownMessageBox> shown = m_boxes.Shown();
        if (c.result == kTokenReceived) {
            ++posts;
            EXPECT_EQ(token.hostAddress, "10.9.9.9") << c.name;
            EXPECT_EQ(shown.size(), before) << c.name;
        } else {
            ASSERT_EQ(shown.size(), before + 1) << c.name;
            EXPECT_NE(shown.back().text.find("plain http"), std::string::npos) << shown.back().text;
        }
        EXPECT_EQ(proxy.Requests().size(), posts) << c.name;
    }
}

TEST_F(TokenRequest, AServerThatIsNotThereIsToldAndGivesNoToken)
{
    // KRNAllowHttp is not set here, yet the result is a connection error and not the plain-http
    // refusal: this computer's own address is exempt from that rule.
    UseServer("http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()));
    m_boxes.Answer({platform::IDOK});
    SignInToken token;
    EXPECT_EQ(RequestSignInToken(m_request, token), kTokenMissing);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text.rfind("KRN Post Error 32029 : ", 0), 0u) << m_boxes.Shown()[0].text;
    EXPECT_TRUE(LogHas("KRN Post Error 32029 : "));

    // No address at all is a setting to mend, not a server to ask again.
    UseServer("");
    // The first answer was used up by the first call, so the second box needs its own and appears
    // at index 1.
    m_boxes.Answer({platform::IDOK});
    EXPECT_EQ(RequestSignInToken(m_request, token), kTokenRefused);
    ASSERT_EQ(m_boxes.Shown().size(), 2u);
    // The box names the ini key, which tells the user what to fill in.
    EXPECT_NE(m_boxes.Shown()[1].text.find("KRNServer"), std::string::npos);
}

// ---- the web login ----

// A login page: it hands `answer` back through window.external as soon as it has loaded.
HttpResponse LoginPage(const std::string& answer)
{
    // The answer is pasted unescaped into a JavaScript string in double quotes. Callers therefore
    // write a line break as "\\n", which reaches the script as backslash and n and becomes a
    // newline there. A double quote in the answer would end the string early.
    return HttpResponse{200, "text/html; charset=utf-8",
                        "<!DOCTYPE html><html><head><title>login</title></head><body><script>"
                        "window.addEventListener('load', function () { window.external.LoginSucc(" +
                            std::string("\"") + answer + "\"); });</script></body></html>",
                        {}};
}

// Calls nothing on window.external, so the dialog stays open until something else closes it.
HttpResponse SilentPage()
{
    return HttpResponse{200, "text/html; charset=utf-8", "<!DOCTYPE html><title>wait</title><p>sign in here</p>", {}};
}

// While alive, closes the open web login dialog once `ready` holds, as a user closing its
// window; after 30 s in any case, so a page that never answers fails the test instead of
// hanging it.
class DialogCloser {
public:
    // Without an argument `ready` stays false and the object is just the 30-second guard, for
    // tests whose page closes the dialog itself.
    explicit DialogCloser(std::function<bool()> ready = [] { return false; })
    {
        const auto start = std::chrono::steady_clock::now();
        // The timer fires inside the event loop of the dialog's exec(), which is what lets it act
        // while the test is blocked in that call.
        QObject::connect(&m_timer, &QTimer::timeout, [start, ready = std::move(ready)] {
            // Gives null when nothing modal is open or when the modal window is of another class,
            // so message boxes are left alone.
            auto* dialog = qobject_cast<CLoginIEDlg*>(QApplication::activeModalWidget());
            if (dialog && (ready() || std::chrono::steady_clock::now() - start > std::chrono::seconds(30)))
                dialog->reject();
        });
        m_timer.start(50);
    }

private:
    // Destroying the timer ends the connection. Declare a closer after the objects its condition
    // refers to: locals are destroyed in reverse order, so it then goes first.
    QTimer m_timer;
};

TEST_F(TokenRequest, ARedirectOpensTheLoginPageWhoseAnswerGivesTheToken)
{
    HttpServer server;
    // The line break after the address must not become part of it, and the query has to arrive
    // apart from the path, which the last check reads.
    server.Route("POST", "/kavlo", HttpResponse{200, "text/plain", "redirect:web/login.html?user=AGENT1\n", {}});
    server.Route("GET", "/web/login.html", LoginPage("token:" + kToken40 + "\\nip:10.7.7.7"));
    UseServer(server.Origin());
    DialogCloser guard;
    SignInToken token;
    ASSERT_EQ(RequestSignInToken(m_request, token), kTokenReceived) << Log();
    EXPECT_EQ(token.token, kToken40.substr(0, 32));
    EXPECT_EQ(token.hostAddress, "10.7.7.7");
    ASSERT_EQ(server.RequestsTo("/web/login.html").size(), 1u);
    EXPECT_EQ(server.RequestsTo("/web/login.html")[0].query, "user=AGENT1");
}

TEST_F(TokenRequest, AClosedLoginPageEndsTheSignIn)
{
    HttpServer server;
    server.Route("POST", "/kavlo", HttpResponse{200, "text/plain", "redirect:wait.html", {}});
    server.Route("GET", "/wait.html", SilentPage());
    UseServer(server.Origin());
    // Waits until the page has been asked for, so the dialog is closed on a page under way and not
    // before the redirect was followed.
    DialogCloser closer([&] { return !server.RequestsTo("/wait.html").empty(); });
    SignInToken token;
    // Closing the window counts as refused, not as a missing token, and it is logged without a
    // further box.
    EXPECT_EQ(RequestSignInToken(m_request, token), kTokenRefused);
    EXPECT_TRUE(LogHas("KRN web login cancelled")) << Log();
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(TokenRequest, TheTokenPostAndTheLoginPageGoThroughTheProxy)
{
    HttpServer proxy;
    proxy.Route("POST", "http://krn.kavlo.invalid/kavlo", HttpResponse{200, "text/plain", "redirect:login.html", {}});
    // The token and address are parted by a blank here and by a newline in the direct test; both
    // forms are accepted.
    proxy.Route("GET", "http://krn.kavlo.invalid/login.html", LoginPage("token:" + kToken40 + " ip:10.5.5.5"));
    UseHttpProxy(proxy.Port());
    // The name is not this computer's, so plain http needs "Yes" even when the request travels
    // through a proxy.
    UseServer("http://krn.kavlo.invalid", "Yes");
    DialogCloser guard;
    SignInToken token;
    ASSERT_EQ(RequestSignInToken(m_request, token), kTokenReceived) << Log();
    EXPECT_EQ(token.hostAddress, "10.5.5.5");
    EXPECT_EQ(proxy.RequestsTo("http://krn.kavlo.invalid/login.html").size(), 1u);
    // The dialog leaves the process's proxy set when it closes, so it can still be read here.
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), proxy.Port());
}

class LoginDialog : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")); }
    void TearDown() override { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); }
};

TEST_F(LoginDialog, APageOfAnotherOriginCannotEndTheLogin)
{
    // Two servers on loopback differ by port alone, and that is enough to make them different
    // origins.
    HttpServer tokenServer, other;
    other.Route("GET", "/login.html", LoginPage("token:" + kToken40 + "\\nip:10.6.6.6"));
    std::vector<std::string> log;
    CLoginIEDlg dialog;
    dialog.SetLog([&](const std::string& line) { log.push_back(line); });
    dialog.SetUrl(QString::fromStdString(other.Url("/login.html")));
    dialog.SetLoginOrigin(QUrl(QString::fromStdString(tokenServer.Origin())));
    // The refused page leaves the dialog open, so the closer ends it as soon as the refusal has
    // been logged. Rejected below therefore comes from the closer, and the empty result shows that
    // the page's text was dropped.
    DialogCloser closer([&] { return !log.empty(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog.Result().isEmpty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("refused from " + other.Url("/login.html")), std::string::npos) << log[0];
}

// The engine never sends loopback pages through a proxy, so what shows "direct" here is the
// process's proxy the dialog set; the page's load shows the dialog still works.
TEST_F(LoginDialog, WithoutUseProxyThePageLoadsDirectlyDespiteAProxyRecord)
{
    HttpServer server;
    server.Route("GET", "/login.html", LoginPage("done"));
    MUL_KAVLO_INFO terminal{};
    PROXY_INFO proxy{};
    proxy.Type = 1;
    std::strcpy(proxy.ProxyName, "127.0.0.1");
    proxy.ServerPort[1] = testsupport::FreeLoopbackPort();  // nothing listens there
    // Set on purpose before the dialog: without it, NoProxy at the end could be the untouched
    // default. The zeroed terminal record has UseProxy 0, which must win over the filled proxy
    // record.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.ServerPort[1]));
    CLoginIEDlg dialog;
    dialog.SetProxy(terminal, proxy);
    dialog.SetUrl(QString::fromStdString(server.Url("/login.html")));
    DialogCloser guard;
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // The dialog returns the page's text as it is; checking it for a token is left to the caller.
    EXPECT_EQ(dialog.Result(), "done");
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    // Template 287 gives the caption; its browser control's place is the view's.
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("登录"));
    EXPECT_EQ(platform::GetDlgItem(&dialog, CLoginIEDlg::kBrowserId), dialog.Browser());
}

TEST(LoginProxy, KindPortAndCredentialsFromTheRecords)
{
    struct Case {
        const char* name;
        int useProxy, type, needCerti;
        QNetworkProxy::ProxyType kind;
        quint16 port;
        const char* user;
    };
    // UseProxy 0 wins over everything else. Type 0 is SOCKS with ServerPort[0], type 1 is HTTP
    // with ServerPort[1], and another value such as 7 is HTTP too, but with ServerPort[0].
    for (const Case& c : {Case{"off", 0, 1, 1, QNetworkProxy::NoProxy, 0, ""},
                          Case{"SOCKS on the first port", 1, 0, 0, QNetworkProxy::Socks5Proxy, 1080, ""},
                          Case{"HTTP on the second port, with credentials", 1, 1, 1, QNetworkProxy::HttpProxy, 8080, "pu"},
                          Case{"another type on the first port", 1, 7, 0, QNetworkProxy::HttpProxy, 1080, ""}}) {
        MUL_KAVLO_INFO terminal{};
        terminal.UseProxy = c.useProxy;
        PROXY_INFO proxy{};
        std::strcpy(proxy.ProxyName, "proxy.example.com");
        proxy.ServerPort[0] = 1080;
        proxy.ServerPort[1] = 8080;
        // The credentials are in the record for all rows, so an expected empty user shows that
        // NeedCerti decides whether they are used.
        std::strcpy(proxy.UserName, "pu");
        std::strcpy(proxy.Password, "pp");
        proxy.Type = c.type;
        proxy.NeedCerti = c.needCerti;
        const QNetworkProxy result = LoginProxyFor(terminal, proxy);
        EXPECT_EQ(result.type(), c.kind) << c.name;
        // Host, port and user mean nothing without a proxy, so the "off" row ends here.
        if (c.kind == QNetworkProxy::NoProxy)
            continue;
        EXPECT_EQ(result.hostName(), "proxy.example.com") << c.name;
        EXPECT_EQ(result.port(), c.port) << c.name;
        EXPECT_EQ(result.user(), QString::fromUtf8(c.user)) << c.name;
        EXPECT_EQ(result.password(), QString::fromUtf8(*c.user ? "pp" : "")) << c.name;
    }
}

} // namespace
