// Deliveries against the test HTTP server on loopback: the worker's run with its messages,
// the synchronous form post, the proxy choice (through tinyproxy with Basic authentication)
// and the two text helpers.
#include "WebTestSupport.h"

#include "terminal/web/BaseDelivery.h"

#include "peers/HttpServer.h"
#include "support/TestSupport.h"

#include "platform/DataProtection.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testpeers::HttpServer;
using webtest::RecordingWindow;

// The test's own OnReply posts this number, so counting it tells how often a run reached OnReply.
// The failure number below is sent by the delivery itself.
constexpr uint32_t kDone = 1280;
constexpr uint32_t kFailed = 1227;

// The literals here are UTF-8 while the delivery takes and returns GBK text, so inputs and
// expected replies with Chinese characters go through this.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// Fills the two hooks of a run: PrepareRequest is called before the request and can refuse it,
// OnReply is called after a successful answer.
class TestDelivery : public CBaseDelivery {
public:
    bool PrepareRequest() override
    {
        // Counted before the answer is given, so a refused run counts too. The counter is atomic
        // because the worker increments it while the test reads it.
        ++prepared;
        return prepare;
    }
    bool OnReply() override
    {
        PostNotify(kDone, 0, 0);
        return true;
    }
    // A plain bool read by the worker, so a test must set it before StartThread.
    bool prepare = true;
    std::atomic<int> prepared{0};
};

// Members are destroyed in reverse order, so the delivery goes first, while the server, the host
// and both windows it uses still exist.
class Delivery : public testing::Test {
protected:
    void SetUp() override
    {
        webtest::LoadLanguage();
        m_host.mainWindow = m_frame.Target();
        SetWebHost(&m_host);
        m_delivery.SetNotifyWnd(m_notify.Target());
    }
    // The host is a member of the fixture and the web code holds a bare pointer to it, so the
    // pointer is cleared before the member goes.
    void TearDown() override { SetWebHost(nullptr); }
    // Runs the delivery on its worker and waits for the run to end.
    void RunToEnd()
    {
        m_delivery.StartThread();
        // The end of the run does not mean its messages have arrived: they are posted. The second
        // wait has a condition that stays false, so it lasts its full 50 ms and lets them be
        // handled.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_delivery.IsRunning(); }));
        // What the worker posted is handled.
        testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    }

    RecordingWindow m_frame{"WebTestFrame"};
    RecordingWindow m_notify{"WebTestNotify"};
    testsupport::TestWebHost m_host;
    HttpServer m_server;
    TestDelivery m_delivery;
};

struct PostCase {
    const char* name;
    int addHeaders;
    const char* agent;
};

class Posts : public Delivery, public testing::WithParamInterface<PostCase> {};

TEST_P(Posts, Utf8BodyAndReplyWithTheHeaderBlockOnlyByItsFlag)
{
    m_server.Route("POST", "/svc", HttpResponse{200, "text/plain; charset=utf-8", "答复=好", {}});
    // The blanks around the address must be trimmed, or the request would not reach the route.
    m_delivery.SetUrl("  " + m_server.Url("/svc") + " ");
    // The length 5 is needed because the literal starts with a zero byte; without it the added
    // string would be empty and the cut at the zero byte would go untested.
    m_delivery.SetFormData(Gbk("name=张三") + std::string("\0tail", 5));
    m_delivery.SetPostMode(true);
    m_delivery.SetUtf8Request(true);
    m_delivery.SetUtf8Reply(true);
    m_delivery.SetAddHeaders(GetParam().addHeaders);
    RunToEnd();
    ASSERT_EQ(m_server.Requests().size(), 1u);
    const HttpRequest request = m_server.Requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "name=张三");  // UTF-8, up to the first zero byte
    EXPECT_EQ(request.Header("content-type"), "application/x-www-form-urlencoded");
    // The flag shows in the user agent: 1 sends the browser-like name, 0 sends "BaseDelivery". The
    // content type is the same in both cases.
    EXPECT_EQ(request.Header("user-agent"), GetParam().agent);
    EXPECT_EQ(m_delivery.GetReply(), Gbk("答复=好"));
    EXPECT_EQ(m_notify.CountOf(kDone), 1u);
    EXPECT_EQ(m_notify.CountOf(kFailed), 0u);
    EXPECT_TRUE(m_frame.LogLines().empty());
}

INSTANTIATE_TEST_SUITE_P(Delivery, Posts, testing::Values(
    PostCase{"WithHeaders", 1, "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"},
    PostCase{"WithoutHeaders", 0, "BaseDelivery"}),
    [](const auto& info) { return std::string(info.param.name); });

// Post mode is not set here, so the request is a GET and the form data stays out of it, as does
// the content type. The query part of the address is kept.
TEST_F(Delivery, GetSendsNoBodyAndALongReplyIsJoinedInOrder)
{
    std::string body;
    // The digits 0 to 9 repeat up to 5000 characters, so a piece of the reply that was lost or
    // added twice would change the text.
    for (int i = 0; body.size() < 5000; ++i)
        body += std::to_string(i % 10);
    m_server.Route("GET", "/page", HttpResponse{200, "text/plain", body, {}});
    m_delivery.SetUrl(m_server.Url("/page?q=1"));
    m_delivery.SetFormData("ignored=1");
    RunToEnd();
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].method, "GET");
    EXPECT_EQ(m_server.Requests()[0].query, "q=1");
    EXPECT_TRUE(m_server.Requests()[0].body.empty());
    EXPECT_EQ(m_server.Requests()[0].Header("content-type"), "");
    EXPECT_EQ(m_delivery.GetReply(), body);
    EXPECT_EQ(m_notify.CountOf(kDone), 1u);
}

// The last three fields are expectations: requests that reach the server, failure messages to the
// notify window, and whether the main window gets a log line.
struct FailureCase {
    const char* name;
    int status;       // answer of the server; 0: the address is a closed port
    bool emptyUrl;
    bool prepare;
    size_t requests;
    size_t failedMessages;
    bool logged;
};

class Failures : public Delivery, public testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, SendTheFailureAndLogOnlyNetworkErrors)
{
    const FailureCase& c = GetParam();
    m_server.Route("POST", "/svc", HttpResponse{c.status, "text/plain", "error page", {}});
    m_delivery.SetPostMode(true);
    // A reply from earlier must survive a failed run; neither the error page nor an empty text may
    // replace it.
    m_delivery.SetReply("before");
    m_delivery.prepare = c.prepare;
    if (c.emptyUrl)
        m_delivery.SetUrl("   ");
    else if (c.status == 0)
        m_delivery.SetUrl("http://127.0.0.1:" + std::to_string(webtest::ClosedPort()) + "/svc");
    else
        m_delivery.SetUrl(m_server.Url("/svc"));
    RunToEnd();
    // Holds for the blank address too: PrepareRequest is asked before the address is found to be
    // empty, so it still has the chance to set one.
    EXPECT_EQ(m_delivery.prepared.load(), 1);
    EXPECT_EQ(m_server.Requests().size(), c.requests);
    EXPECT_EQ(m_notify.CountOf(kFailed), c.failedMessages);
    EXPECT_EQ(m_notify.CountOf(kDone), 0u);
    EXPECT_EQ(m_delivery.GetReply(), "before");
    const std::vector<std::string> lines = m_frame.LogLines();
    // An HTTP error status or a blank address gives a failure message without a log line. A
    // refusal by PrepareRequest gives neither.
    if (!c.logged) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "BaseDelivery Post Error 32029 : ";
    EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
    // The text after the prefix depends on the system, so the test requires just that there is
    // some.
    EXPECT_GT(lines[0].size(), prefix.size());
}

INSTANTIATE_TEST_SUITE_P(Delivery, Failures, testing::Values(
    FailureCase{"Status404", 404, false, true, 1, 1, false},
    FailureCase{"Status500", 500, false, true, 1, 1, false},
    FailureCase{"Unreachable", 0, false, true, 0, 1, true},
    FailureCase{"EmptyUrl", 200, true, true, 0, 1, false},
    FailureCase{"PrepareRefuses", 200, false, false, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Delivery, ErrorCodeTextTakesTheLastFourDigitsAndString14WithoutText)
{
    // The last four digits are put behind a 3: 12029 gives 2029 and then 32029. A shorter code is
    // not padded, so 987 gives 3987; a longer one loses its front, so 1212345 gives 32345.
    EXPECT_EQ(NetworkErrorCode(12029), "32029");
    EXPECT_EQ(NetworkErrorCode(987), "3987");
    EXPECT_EQ(NetworkErrorCode(1212345), "32345");
    // The fallback comes from the language tables, which the fixture loads; that is why this test
    // uses the fixture.
    EXPECT_EQ(NetworkErrorText(""), "Can't connect to the server, please check the network Settings.");
    EXPECT_EQ(NetworkErrorText("refused"), "refused");
}

TEST_F(Delivery, ASecondStartDuringARunStartsNoSecondRequest)
{
    std::atomic<bool> release{false}, arrived{false};
    m_server.Route("GET", "/slow", [&](const HttpRequest&) {
        arrived = true;
        // Holding the answer back keeps the first run in progress for as long as the second start
        // needs to be tried.
        webtest::WaitFlag(release);
        return HttpResponse{200, "text/plain", "late", {}};
    });
    m_delivery.SetUrl(m_server.Url("/slow"));
    m_delivery.StartThread();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return arrived.load(); }));
    m_delivery.StartThread();
    EXPECT_TRUE(m_delivery.IsRunning());
    release = true;
    // Both conditions are needed: the message is posted, so it can still be on its way when the
    // worker has ended.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_delivery.IsRunning() && m_notify.CountOf(kDone) == 1; }));
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_delivery.prepared.load(), 1);
    // Once ended, a start runs again.
    RunToEnd();
    // The flag stays set, so the handler answers this second request without waiting.
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(Delivery, PostFormAnswersOnTheCallersThreadAndLeavesTheReply)
{
    m_server.Route("POST", "/form", [](const HttpRequest& request) {
        return HttpResponse{200, "text/plain", "got " + request.body, {}};
    });
    m_delivery.SetPostMode(true);
    m_delivery.SetReply("mine");
    // The answer is the return value. The stored reply stays "mine" and no notify message is sent,
    // so a form post does not disturb what a worker run has left.
    EXPECT_EQ(m_delivery.PostForm(" " + m_server.Url("/form") + "\t", "a=1"), "got a=1");
    // A blank address gives an empty text without a request, so the server's count stays at 1.
    EXPECT_EQ(m_delivery.PostForm("  ", "a=1"), "");
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_delivery.GetReply(), "mine");
    EXPECT_TRUE(m_notify.Messages().empty());
}

TEST_F(Delivery, ANotifyTargetThatIsGoneGetsNothing)
{
    m_server.Route("GET", "/x", HttpResponse{500, "text/plain", "", {}});
    m_delivery.SetUrl(m_server.Url("/x"));
    // The status 500 would normally send the failure message. With its target gone the message is
    // dropped, and the run must still reach its end.
    m_notify.Unregister();
    RunToEnd();
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_TRUE(m_notify.Messages().empty());
    EXPECT_FALSE(m_delivery.IsRunning());
}

TEST_F(Delivery, StopAndJoinEndsARunningRequestAtOnce)
{
    std::atomic<bool> arrived{false};
    m_server.Route("GET", "/never", [&](const HttpRequest&) {
        arrived = true;
        // The handler sleeps longer than the 2 seconds allowed below, so StopAll can pass only by
        // breaking off the request, not by waiting for the answer.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return HttpResponse{200, "text/plain", "late", {}};
    });
    m_delivery.SetUrl(m_server.Url("/never"));
    m_delivery.StartThread();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return arrived.load(); }));
    const auto start = std::chrono::steady_clock::now();
    CBaseDelivery::StopAll();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // Checked without a wait: when StopAll returns, the worker has already ended.
    EXPECT_FALSE(m_delivery.IsRunning());
    // Neither a failure message nor a log line: the program is ending.
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(m_notify.Messages().empty());
    EXPECT_TRUE(m_frame.LogLines().empty());
}

// --- the proxy ---

class ProxyDelivery : public TestDelivery {
public:
    // Lets a run on the worker take its proxy from the settings, through the same function the
    // proxy test calls directly.
    void LoadProxySetting() override { LoadProxyFromSettings(); }
};

void WriteHttpProxy(const std::string& proxy, const std::string& address, int port, const std::string& user,
                    const std::string& password, int authUser)
{
    // The password is written as given, so a caller can store either a sealed text or a plain one.
    testsupport::WriteFile(platform::ProgramFile("Kavlo3.ini"),
                           "[HttpProxy]\r\nProxy=" + proxy + "\r\nIpAddr=" + address + "\r\nPort=" +
                               std::to_string(port) + "\r\nUser=" + user + "\r\nPwd=" + password +
                               "\r\nAuthUser=" + std::to_string(authUser) + "\r\n");
}

TEST_F(Delivery, OwnProxyFromTheAccountElseFromHttpProxyWhenExactlyYes)
{
    // Must come before the settings are written, because ProgramFile names a place in the program
    // folder.
    testsupport::UseTempProgramFolder();
    ProxyDelivery delivery;
    WriteHttpProxy("YES", "10.1.2.3", 3128, "pu", platform::ProtectText("secret"), 1);
    // Without a main window nothing changes.
    m_host.mainWindow = platform::kNoTarget;
    delivery.LoadProxyFromSettings();
    EXPECT_FALSE(delivery.UsesOwnProxy());
    m_host.mainWindow = m_frame.Target();

    delivery.LoadProxyFromSettings();
    ASSERT_TRUE(delivery.UsesOwnProxy());
    EXPECT_EQ(delivery.OwnProxy().host, "10.1.2.3");
    EXPECT_EQ(delivery.OwnProxy().port, 3128);
    EXPECT_EQ(delivery.OwnProxy().auth, 1);
    EXPECT_EQ(delivery.OwnProxy().user, "pu");
    EXPECT_EQ(delivery.OwnProxy().password, "secret");  // sealed at rest, opened here

    WriteHttpProxy("YES", "10.1.2.3", 3128, "pu", "plain", 0);
    delivery.LoadProxyFromSettings();
    // A password that was not sealed is taken as it stands.
    EXPECT_EQ(delivery.OwnProxy().password, "plain");
    EXPECT_EQ(delivery.OwnProxy().auth, 0);

    WriteHttpProxy("yes", "10.1.2.3", 3128, "pu", "plain", 1);
    delivery.LoadProxyFromSettings();
    // The comparison is case-sensitive, and loading "yes" also drops the proxy taken over by the
    // load before.
    EXPECT_FALSE(delivery.UsesOwnProxy());

    // The account's proxy wins, with the application's credentials.
    m_host.accountProxy = WebProxy{true, 1, "proxy.example", 8080, false, "acct", "acctpw"};
    // This entry has no address, so the results show the mix: host, port and authentication come
    // from the account, user and password from here.
    m_host.applicationProxy = WebProxy{false, 0, "", 0, true, "app", "apppw"};
    delivery.LoadProxyFromSettings();
    ASSERT_TRUE(delivery.UsesOwnProxy());
    EXPECT_EQ(delivery.OwnProxy().host, "proxy.example");
    EXPECT_EQ(delivery.OwnProxy().port, 8080);
    EXPECT_EQ(delivery.OwnProxy().auth, 1);
    EXPECT_EQ(delivery.OwnProxy().user, "app");
    EXPECT_EQ(delivery.OwnProxy().password, "apppw");
}

struct ProxyAuthCase {
    const char* name;
    const char* password;
    bool arrives;
};

class ThroughProxy : public Delivery, public testing::WithParamInterface<ProxyAuthCase> {};

TEST_P(ThroughProxy, BasicAuthenticationWithNoCredentialInUrlOrLog)
{
    testsupport::UseTempProgramFolder();
    webtest::BasicAuthProxy proxy("pxuser", "pxsecret");
    WriteHttpProxy("YES", "127.0.0.1", proxy.Port(), "pxuser", GetParam().password, 1);
    m_server.Route("GET", "/via", HttpResponse{200, "text/plain", "through", {}});
    // RunToEnd drives the fixture's delivery, which is another object, so this test starts and
    // waits by itself. The proxy is declared earlier and therefore outlives the delivery.
    ProxyDelivery delivery;
    delivery.SetNotifyWnd(m_notify.Target());
    delivery.SetUrl(m_server.Url("/via"));
    delivery.StartThread();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !delivery.IsRunning(); }));
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    if (GetParam().arrives) {
        ASSERT_EQ(m_server.Requests().size(), 1u);
        // The proxy adds this header, which proves that the request did not go directly to the
        // server.
        EXPECT_NE(m_server.Requests()[0].Header("via").find("tinyproxy"), std::string::npos);
        EXPECT_EQ(m_server.Requests()[0].target.find("pxsecret"), std::string::npos);
        EXPECT_EQ(delivery.GetReply(), "through");
        EXPECT_EQ(m_notify.CountOf(kDone), 1u);
    } else {
        // The proxy refuses (407): a failed request, not a network error.
        EXPECT_TRUE(m_server.Requests().empty());
        EXPECT_EQ(m_notify.CountOf(kFailed), 1u);
    }
    // Checked in both cases, since a refused login could put the credentials in a message just as
    // well.
    for (const std::string& line : m_frame.LogLines())
        EXPECT_EQ(line.find("pxsecret"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Delivery, ThroughProxy, testing::Values(
    ProxyAuthCase{"RightPassword", "pxsecret", true},
    ProxyAuthCase{"WrongPassword", "nope", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the text helpers ---

TEST(DeliveryText, NormalizeReplyText)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    for (const Case& c : {
             // A lone carriage return gains a line feed; a pair that is already complete must not
             // be doubled.
             Case{"line ends", "a\rb\r\nc", "a\r\nb\r\nc"},
             Case{"entry mark", "x\x1Ey", "x\x10y"},
             Case{"brackets", Gbk("【会员】"), "[" + Gbk("会员") + "]"},
             Case{"parentheses", Gbk("（卡）"), "( " + Gbk("卡") + " )"},
             // 0xA3 0xA8 inside two other characters is no parenthesis.
             Case{"pair boundaries", "\xB0\xA3\xA8\xB0", "\xB0\xA3\xA8\xB0"},
         }) {
        // The function changes its argument in place, so it works on a copy and the table entry
        // stays as it was.
        std::string text = c.in;
        CBaseDelivery::NormalizeReplyText(text);
        EXPECT_EQ(text, c.out) << c.name;
    }
}

TEST(DeliveryText, CutToScreen)
{
    const auto lines = [](int count, const std::string& line) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += line + "\r\n";
        return text;
    };
    const std::string wide(100, 'W');
    std::string out = "old";
    // The limit is 22 lines. At or below it the text is handed over whole, even with lines of 100
    // characters, and the old content of out is replaced.
    EXPECT_FALSE(CBaseDelivery::CutToScreen(lines(22, wide).c_str(), &out));
    EXPECT_EQ(out, lines(22, wide));
    EXPECT_TRUE(CBaseDelivery::CutToScreen(lines(23, wide).c_str(), &out));
    // One line more makes the text too long: now it is cut to 22 lines and each of them to 80
    // columns.
    EXPECT_EQ(out, lines(22, std::string(80, 'W')));
    // A double-byte character across column 80 is not split.
    const std::string chinese = std::string(79, 'a') + Gbk("中") + "z";
    // The character needs columns 80 and 81, so it is left out whole and the line ends after 79.
    // The "z" behind it does not move up.
    EXPECT_TRUE(CBaseDelivery::CutToScreen(lines(30, chinese).c_str(), &out));
    EXPECT_EQ(out, lines(22, std::string(79, 'a')));
    // The last line needs no line end to count.
    EXPECT_TRUE(CBaseDelivery::CutToScreen((lines(22, "x") + "y").c_str(), &out));
    EXPECT_EQ(out, lines(22, "x"));
}

} // namespace
