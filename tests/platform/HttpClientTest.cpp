// HttpClient against the test HTTP server on loopback, plain and TLS under a test CA, directly
// and through real proxies (tinyproxy for HTTP, microsocks for SOCKS5).
#include "platform/HttpClient.h"

#include "peers/HttpServer.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using platform::FormBody;
using platform::FormEncode;
using platform::HttpClient;
using platform::HttpReply;
using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testpeers::HttpServer;
using testsupport::Child;

// Letters, digits and - . _ ~ pass unchanged, and the other bytes in the table become a percent
// sign with two upper-case hex digits. "+" is byte 0x2B and so turns into %2B; sent raw, a form
// decoder would read it as a space. A space itself becomes %20, not "+".
TEST(FormEncoding, EveryReservedByteOfAValueIsEscaped)
{
    struct Case {
        const char* value;
        const char* encoded;
    };
    for (const Case& c : {
             Case{"abcXYZ019-._~", "abcXYZ019-._~"},
             Case{"a+b=c", "a%2Bb%3Dc"},
             Case{"%2B", "%252B"},  // an escape already in the value is sent as its own text
             Case{"x/y?z#w&v", "x%2Fy%3Fz%23w%26v"},
             Case{"two words;\r\n", "two%20words%3B%0D%0A"},
             Case{"\xC4\xE3\xBA\xC3", "%C4%E3%BA%C3"},  // GBK bytes pass as they are
             Case{"", ""},
         }) {
        EXPECT_EQ(FormEncode(c.value), c.encoded) << c.value;
    }
    // Names are escaped just like values, and pairs keep the order given. Only the separators stay
    // raw, so the "&" and "=" inside "A&B=1" cannot split the pair.
    EXPECT_EQ(FormBody({{"username", "A&B=1"}, {"pass word", "p+q"}, {"locale", "zh"}}),
              "username=A%26B%3D1&pass%20word=p%2Bq&locale=zh");
}

TEST(HttpUrls, OnlyAbsoluteHttpAndHttpsAddressesParse)
{
    struct Case {
        const char* url;
        bool valid;
        const char* host;
        int port;
    };
    // The rows fix how an address is normalised: the scheme matches in any case, the host comes
    // back in lower case, IPv6 brackets are dropped, and a missing port becomes 443 for https or
    // 80 for http.
    for (const Case& c : {
             Case{"https://Krn.Example.com/kavlo", true, "krn.example.com", 443},
             Case{"http://127.0.0.1:8080/x?y", true, "127.0.0.1", 8080},
             Case{"http://[::1]:81/", true, "::1", 81},
             Case{"HTTP://host", true, "host", 80},
             Case{"ftp://host/file", false, "", 0},
             Case{"krn.example.com/kavlo", false, "", 0},
             Case{"javascript:alert(1)", false, "", 0},
             Case{"", false, "", 0},
         }) {
        const platform::HttpUrlParts parts = platform::ParseHttpUrl(c.url);
        EXPECT_EQ(parts.valid, c.valid) << c.url;
        // Host and port of a refused address are not compared; the values in those rows are
        // fillers.
        if (c.valid) {
            EXPECT_EQ(parts.host, c.host) << c.url;
            EXPECT_EQ(parts.port, c.port) << c.url;
        }
    }
    for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.9.8.7", "::1"})
        EXPECT_TRUE(platform::IsLoopbackHost(host)) << host;
    // Two of these begin like a loopback name, so a check by prefix alone would wrongly accept
    // "localhost.example.com" and "127.0.0.1.example".
    for (const char* host : {"128.0.0.1", "10.0.0.1", "localhost.example.com", "::2", "", "127.0.0.1.example"})
        EXPECT_FALSE(platform::IsLoopbackHost(host)) << host;
}

TEST(HttpClientPost, SendsTheFormAndReturnsTheAnswerWithItsStatus)
{
    HttpServer server;
    // Echoing the body lets the reply prove which bytes reached the server, still in escaped form.
    server.Route("POST", "/kavlo", [](const HttpRequest& request) {
        return HttpResponse{200, "text/plain", "got " + request.body, {}};
    });
    HttpClient client;
    const std::string form = FormBody({{"username", "AGENT1"}, {"password", "a+b"}});
    const HttpReply reply = client.Post(server.Url("/kavlo"), form);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "got username=AGENT1&password=a%2Bb");
    ASSERT_EQ(server.Requests().size(), 1u);
    const HttpRequest sent = server.Requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded");
    // With an Expect header a client holds back the body until an interim answer comes, so the
    // post must carry none.
    EXPECT_EQ(sent.Header("Expect"), "");
    const testpeers::HttpFields fields = sent.Form();
    ASSERT_EQ(fields.size(), 2u);
    // The server's decoding turns a%2Bb back into a+b, which closes the round trip begun by
    // FormBody.
    EXPECT_EQ(fields[1], (std::pair<std::string, std::string>{"password", "a+b"}));

    // Another status is an answer too; the caller decides what it means.
    const HttpReply missing = client.Get(server.Url("/nothing"));
    ASSERT_TRUE(missing.ok);
    EXPECT_EQ(missing.status, 404);
}

// Two URLs have a scheme other than http or https and one has no scheme at all. The wording of the
// error shows that the address itself was refused, not that a connection failed.
TEST(HttpClientPost, RefusesWhatIsNoHttpAddress)
{
    HttpClient client;
    for (const char* url : {"file:///etc/passwd", "krn.example.com/kavlo", "gopher://127.0.0.1/"}) {
        const HttpReply reply = client.Post(url, "a=1");
        EXPECT_FALSE(reply.ok) << url;
        EXPECT_NE(reply.error.find("not an http"), std::string::npos) << url;
    }
}

// The server's certificate names IP 127.0.0.1 only.
TEST(HttpClientTls, TrustsOnlyTheGivenAuthorityAndTheNameInTheCertificate)
{
    const testsupport::Certificates certificates = testsupport::MakeCertificates(testsupport::MakeTempFolder("ca"));
    HttpServer server(HttpServer::TlsFiles{certificates.certFile, certificates.keyFile});
    server.Route("GET", "/hello", HttpResponse{200, "text/plain", "secure hello", {}});
    struct Case {
        const char* name;
        bool trustTestCa;
        std::string url;
        bool ok;
    };
    // The same server and port, reached by a name the certificate does not hold. The authority is
    // trusted in this row, so only the name check can make it fail.
    const std::string byName = "https://localhost:" + std::to_string(server.Port()) + "/hello";
    size_t failures = 0;
    for (const Case& c : {Case{"test CA, address in the certificate", true, server.Url("/hello"), true},
                          Case{"system store only", false, server.Url("/hello"), false},
                          Case{"test CA, name not in the certificate", true, byName, false}}) {
        // A new client for each row keeps the test CA of one row from being trusted in the next.
        HttpClient client;
        if (c.trustTestCa)
            client.SetCaFile(certificates.caFile);
        const HttpReply reply = client.Get(c.url);
        EXPECT_EQ(reply.ok, c.ok) << c.name << ": " << reply.error;
        if (c.ok) {
            EXPECT_EQ(reply.body, "secure hello") << c.name;
        } else {
            ++failures;
            EXPECT_TRUE(reply.body.empty()) << c.name;
            EXPECT_FALSE(reply.error.empty()) << c.name;
        }
    }
    // Only the first row gets as far as a request; the two others must stop before sending
    // anything over the connection.
    EXPECT_EQ(server.Requests().size(), 1u);
    // The server may notice a dropped connection a little after the client has returned, so the
    // count is waited for. It has to reach 2, one for each failing row.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return server.ConnectionsWithoutRequest() == failures; }))
        << server.ConnectionsWithoutRequest();
}

TEST(HttpClientTimeouts, AServerThatNeverAnswersEndsTheRequestInTime)
{
    // Connections are taken by the kernel's backlog and never answered.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, so the kernel picks a free one; getsockname reads it back below
    // for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    HttpClient client;
    client.SetTimeouts(2000, 600);
    const auto start = std::chrono::steady_clock::now();
    const HttpReply reply = client.Post("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/kavlo", "a=1");
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(listener);
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(reply.error.empty());
    EXPECT_LT(took, std::chrono::seconds(5));
}

// Real proxies on loopback. tinyproxy names itself in a Via header of what it forwards.
struct ProxyCase {
    const char* name;
    int type;            // HttpClient::kSocksProxy or kHttpProxy
    bool tls;            // the target speaks https (CONNECT through the HTTP proxy)
    const char* wanted;  // credentials the proxy asks for (SOCKS only; empty: none)
    // The proxy is started with password "pw", so "nope" must be refused.
    const char* sent;    // password the client gives
    bool ok;
};

class ThroughProxy : public testing::TestWithParam<ProxyCase> {};

// Starts a target server and a real proxy, posts through the proxy, then stops it and posts again
// with the same client. The first post shows that the route works, the second that the client does
// not fall back to a direct connection although the target is still up.
TEST_P(ThroughProxy, ReachesTheServerOnlyThroughTheProxy)
{
    const ProxyCase& c = GetParam();
    testsupport::Certificates certificates;
    std::unique_ptr<HttpServer> server;
    // The client checks the target's certificate itself through the tunnel, so a TLS row needs the
    // test CA on both sides.
    if (c.tls) {
        certificates = testsupport::MakeCertificates(testsupport::MakeTempFolder("ca"));
        server = std::make_unique<HttpServer>(HttpServer::TlsFiles{certificates.certFile, certificates.keyFile});
    } else {
        server = std::make_unique<HttpServer>();
    }
    server->Route("POST", "/kavlo", HttpResponse{200, "text/plain", "token:abc", {}});
    // The number is chosen before the proxy starts, because it goes into the proxy's configuration
    // or command line.
    const uint16_t proxyPort = testsupport::FreeLoopbackPort();
    const std::string port = std::to_string(proxyPort);
    std::unique_ptr<Child> proxy;
    if (c.type == HttpClient::kHttpProxy) {
        const std::string folder = testsupport::MakeTempFolder("tinyproxy");
        std::string conf = "Port " + port + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nLogLevel Warning\nAllow 127.0.0.1\n";
        // Started as root, tinyproxy switches to this user and group. Without root it could not
        // switch, so the lines are left out.
        if (getuid() == 0)
            conf += "User nobody\nGroup nogroup\n";
        testsupport::WriteFile(folder + "/tinyproxy.conf", conf);
        // The -d flag keeps tinyproxy in the foreground. If it went to the background, the Child
        // would hold a process that had already ended, and Stop would not reach the real proxy.
        proxy = std::make_unique<Child>(std::vector<std::string>{"tinyproxy", "-d", "-c", folder + "/tinyproxy.conf"});
    } else if (*c.wanted) {
        proxy = std::make_unique<Child>(std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", port, "-u", c.wanted, "-P", "pw"});
    } else {
        proxy = std::make_unique<Child>(std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", port});
    }
    // The proxy starts in a process of its own; a post sent before it listens would be refused and
    // look like a client fault.
    ASSERT_TRUE(testsupport::WaitListening(proxyPort));

    HttpClient client;
    if (c.tls)
        client.SetCaFile(certificates.caFile);
    // The user name comes from the row's wanted field and the password from sent, so
    // SocksWrongPassword goes wrong by its password alone.
    client.SetProxy(true, c.type, "127.0.0.1", proxyPort, *c.wanted ? c.wanted : "", c.sent);
    const HttpReply reply = client.Post(server->Url("/kavlo"), "a=1");
    EXPECT_EQ(reply.ok, c.ok) << reply.error;
    // After a refused login the target must have seen nothing, since a direct retry would show up
    // as a request there.
    if (!c.ok) {
        EXPECT_TRUE(server->Requests().empty());
        return;
    }
    EXPECT_EQ(reply.body, "token:abc");
    ASSERT_EQ(server->Requests().size(), 1u);
    // Only plain HTTP can show the Via header. Under CONNECT the proxy passes on encrypted bytes
    // it cannot add to, and SOCKS works below HTTP.
    if (c.type == HttpClient::kHttpProxy && !c.tls) {
        EXPECT_NE(server->Requests()[0].Header("via").find("tinyproxy"), std::string::npos);
    }

    // The same client with the proxy gone fails: nothing goes around it.
    proxy->Stop();
    EXPECT_FALSE(client.Post(server->Url("/kavlo"), "a=1").ok);
    // Still the one request from before the proxy was stopped.
    EXPECT_EQ(server->Requests().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Proxies, ThroughProxy, testing::Values(
    ProxyCase{"HttpProxy", HttpClient::kHttpProxy, false, "", "", true},
    ProxyCase{"HttpProxyConnectForHttps", HttpClient::kHttpProxy, true, "", "", true},
    ProxyCase{"SocksWithoutUser", HttpClient::kSocksProxy, false, "", "", true},
    ProxyCase{"SocksWithUser", HttpClient::kSocksProxy, true, "pu", "pw", true},
    ProxyCase{"SocksWrongPassword", HttpClient::kSocksProxy, false, "pu", "nope", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClientDirect, NoProxyMeansDirectEvenWithProxySettingsAround)
{
    HttpServer server;
    server.Route("GET", "/direct", HttpResponse{200, "text/plain", "direct", {}});
    // Nothing listens on this port, so a client that picked up one of the variables below would
    // fail instead of reaching the server.
    const std::string dead = "http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort());
    setenv("http_proxy", dead.c_str(), 1);
    setenv("HTTP_PROXY", dead.c_str(), 1);
    setenv("ALL_PROXY", dead.c_str(), 1);
    HttpClient client;
    // Full proxy settings, but switched off by the first argument. The port has no listener
    // either, so using them by mistake would fail the request.
    client.SetProxy(false, HttpClient::kHttpProxy, "127.0.0.1", testsupport::FreeLoopbackPort(), "", "");
    const HttpReply reply = client.Get(server.Url("/direct"));
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.body, "direct");
    EXPECT_EQ(server.Requests()[0].Header("via"), "");
}

} // namespace

namespace {

TEST(HttpClientRequests, StatusHeaderBlockAndErrorNumbers)
{
    HttpServer server;
    server.Route("GET", "/h", HttpResponse{404, "text/plain", "nope", {{"X-Kind", "test"}}});
    HttpClient client;
    const HttpReply reply = client.Get(server.Url("/h"));
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.status, 404);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the block begins with the status line.
    EXPECT_EQ(reply.headers.rfind("HTTP/1.1 404", 0), 0u) << reply.headers;
    EXPECT_NE(reply.headers.find("X-Kind: test\r\n"), std::string::npos) << reply.headers;
    EXPECT_EQ(reply.errorNumber, 0);

    // No one listens on a port that was just drawn, so the connection is refused.
    const HttpReply closed = client.Get("http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "/");
    EXPECT_EQ(closed.errorNumber, platform::kHttpErrorCannotConnect);
    // The top-level domain .invalid is reserved and never resolves, which makes this failure
    // independent of the network.
    const HttpReply unresolved = client.Get("http://no-such-host.invalid/");
    EXPECT_EQ(unresolved.errorNumber, platform::kHttpErrorNameNotResolved);
}

TEST(HttpClientRequests, AStalledAnswerTimesOutAndACancelEndsARequestAtOnce)
{
    HttpServer server;
    // Atomic because the handler counts up while the canceller thread reads.
    std::atomic<int> arrived{0};
    server.Route("GET", "/slow", [&](const HttpRequest&) {
        ++arrived;
        // Three seconds is longer than the 2800 ms bounds below, so a request that simply waited
        // for the late answer would fail them.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return HttpResponse{200, "text/plain", "late", {}};
    });
    HttpClient stalled;
    // The limit runs out well before the handler answers, so the request must end with the timeout
    // number.
    stalled.SetStallLimit(1000);
    auto start = std::chrono::steady_clock::now();
    const HttpReply timedOut = stalled.Get(server.Url("/slow"));
    EXPECT_FALSE(timedOut.ok);
    EXPECT_EQ(timedOut.errorNumber, platform::kHttpErrorTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2800));

    HttpClient client;
    const HttpClient copy = client;  // a copy is cancelled with it
    start = std::chrono::steady_clock::now();
    std::thread canceller([&] {
        // The stalled request above already brought the count to 1. Reaching 2 means that the
        // copy's request is in the handler, so Cancel hits a request under way and not one yet to
        // start.
        while (arrived.load() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        client.Cancel();
    });
    const HttpReply cancelled = copy.Get(server.Url("/slow"));
    canceller.join();
    EXPECT_FALSE(cancelled.ok);
    EXPECT_EQ(cancelled.error, "cancelled");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2800));
    EXPECT_FALSE(client.Get(server.Url("/slow")).ok);  // still cancelled
}

// Redirects are switched on for one client, which then meets three cases: https to https is
// followed, a redirect from plain http is handed back as it came, and https to plain http makes
// the request fail.
TEST(HttpClientRequests, OnlyHttpsFollowsRedirectsAndOnlyToHttps)
{
    const testsupport::Certificates certificates = testsupport::MakeCertificates(testsupport::MakeTempFolder("ca"));
    HttpServer secure(HttpServer::TlsFiles{certificates.certFile, certificates.keyFile});
    HttpServer plain;
    plain.Route("GET", "/target", HttpResponse{200, "text/plain", "plain target", {}});
    plain.Route("GET", "/moved", HttpResponse{302, "text/plain", "", {{"Location", plain.Url("/target")}}});
    secure.Route("GET", "/target", HttpResponse{200, "text/plain", "secure target", {}});
    secure.Route("GET", "/moved", HttpResponse{302, "text/plain", "", {{"Location", secure.Url("/target")}}});
    secure.Route("GET", "/down", HttpResponse{302, "text/plain", "", {{"Location", plain.Url("/target")}}});
    HttpClient client;
    client.SetCaFile(certificates.caFile);
    client.SetSecureRedirects(true);
    EXPECT_EQ(client.Get(secure.Url("/moved")).body, "secure target");
    // The caller gets the 302 itself, although the setting is on.
    EXPECT_EQ(client.Get(plain.Url("/moved")).status, 302);
    EXPECT_FALSE(client.Get(secure.Url("/down")).ok);
    // Covers both servers' redirects: neither the unfollowed one nor the refused downgrade may
    // have fetched the plain target.
    EXPECT_TRUE(plain.RequestsTo("/target").empty());
}

TEST(HttpClientRequests, ASessionKeepsItsSettingsForEveryRequest)
{
    HttpServer server;
    server.Route("GET", "/a", HttpResponse{200, "text/plain", "A", {}});
    platform::HttpSession session;
    // Set once, before the first send; both requests below must carry it.
    session.Settings().SetUserAgent("session-agent");
    for (int i = 0; i < 2; ++i) {
        platform::HttpSend request;
        request.url = server.Url("/a");
        // This header belongs to a single request. The second send carries "X-Try: 1", and the
        // loop below checks that the value from the first has not stuck to the session.
        request.headers = {"X-Try: " + std::to_string(i)};
        EXPECT_EQ(session.Send(request).body, "A");
    }
    ASSERT_EQ(server.Requests().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(server.Requests()[i].Header("user-agent"), "session-agent");
        EXPECT_EQ(server.Requests()[i].Header("x-try"), std::to_string(i));
    }
}

} // namespace
