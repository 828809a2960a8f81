// CHttpClient and the update session against the test HTTP server (plain and TLS under a
// test CA) and a raw server that sends its body in pieces.
#include "WebTestSupport.h"

#include "terminal/web/HttpClient.h"

#include "peers/HttpServer.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

#include "platform/MessageBox.h"

#include <gtest/gtest.h>

namespace {

using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testpeers::HttpServer;

// Collects the client's log lines and scripts its message boxes, so a test can check exactly what
// was reported. An answer is queued before each call that is expected to raise a box.
class Client : public testing::Test {
protected:
    void SetUp() override
    {
        webtest::LoadLanguage();
        m_client.SetLog([this](const std::string& line) { m_log.push_back(line); });
    }
    CHttpClient m_client;
    std::vector<std::string> m_log;
    platform::MessageBoxScript m_boxes;
};

TEST_F(Client, StatusFromFourHundredGivesTheBodyAndIsLoggedAndShown)
{
    HttpServer server;
    server.Route("POST", "/krn", HttpResponse{500, "text/plain", "server trouble", {}});
    server.Route("POST", "/ok", HttpResponse{200, "text/plain", "fine", {}});
    m_boxes.Answer({platform::IDOK});
    // The body of an error answer is returned just like that of a good one, so the return value
    // alone does not tell a caller that the request failed.
    EXPECT_EQ(m_client.Post(server.Url("/krn"), "u=a&p=b"), "server trouble");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, "u=a&p=b");
    EXPECT_EQ(server.Requests()[0].Header("content-type"), "application/x-www-form-urlencoded");
    // Status 500 appears as 30500 with nothing after it, whereas a connection failure puts its
    // number before the colon and a text behind it.
    EXPECT_EQ(m_log, (std::vector<std::string>{"KRN Post Error : 30500"}));
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "KRN Post Error : 30500");
    EXPECT_EQ(m_boxes.Shown()[0].caption, "Kavlo 3");

    EXPECT_EQ(m_client.Post(server.Url("/ok"), "x=1"), "fine");
    // Both sizes are still 1 from the failed call: a good answer adds neither a line nor a box.
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
}

TEST_F(Client, AnUnreachableServerGivesNothingALogLineAndABox)
{
    m_boxes.Answer({platform::IDOK});
    // With no answer at all the result is empty, unlike an error status, which still hands over
    // its body.
    EXPECT_EQ(m_client.Post("http://127.0.0.1:" + std::to_string(webtest::ClosedPort()) + "/krn", "a=1"), "");
    ASSERT_EQ(m_log.size(), 1u);
    const std::string prefix = "KRN Post Error 32029 : ";
    EXPECT_EQ(m_log[0].substr(0, prefix.size()), prefix);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, m_log[0]);
}

TEST_F(Client, TheSchemeDecidesTls)
{
    HttpServer plain;
    plain.Route("POST", "/krn", HttpResponse{200, "text/plain", "plain answer", {}});
    // "https" in the query of a plain address: still plain.
    EXPECT_EQ(m_client.Post(plain.Url("/krn?back=https://x.example/"), "a=1"), "plain answer");
    // The request was read by a server without TLS, so the client cannot have begun a handshake
    // because of the query.
    EXPECT_EQ(plain.Requests().size(), 1u);

    const testsupport::Certificates certificates = testsupport::MakeCertificates(testsupport::MakeTempFolder("ca"));
    HttpServer secure(HttpServer::TlsFiles{certificates.certFile, certificates.keyFile});
    secure.Route("POST", "/krn", HttpResponse{200, "text/plain", "secure answer", {}});
    // The server's certificate is signed by the test CA, so this must be set before the request or
    // the check fails, as the second client shows below.
    m_client.SetCaFile(certificates.caFile);
    // Schemes are case-insensitive, so an upper-case one must choose TLS as well.
    const std::string upper = "HTTPS://127.0.0.1:" + std::to_string(secure.Port()) + "/krn";
    EXPECT_EQ(m_client.Post(upper, "a=1"), "secure answer");
    EXPECT_TRUE(m_log.empty());

    // The certificate is checked: without the test CA the request fails.
    CHttpClient unknown;
    // Writes to the same log, which was still empty just above, so the single line found below
    // comes from this client.
    unknown.SetLog([this](const std::string& line) { m_log.push_back(line); });
    m_boxes.Answer({platform::IDOK});
    EXPECT_EQ(unknown.Post(secure.Url("/krn"), "a=1"), "");
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].substr(0, 20), "KRN Post Error 32175");
    // Still only the first client's request: the failed check stopped the second before its POST
    // was delivered.
    EXPECT_EQ(secure.Requests().size(), 1u);
}

TEST_F(Client, GetReportsNothing)
{
    HttpServer server;
    server.Route("GET", "/g", HttpResponse{404, "text/plain", "missing", {}});
    // The 404 body is returned as with Post, but no line and no box follow, so no answer is queued
    // here.
    EXPECT_EQ(m_client.Get(server.Url("/g")), "missing");
    EXPECT_EQ(server.Requests()[0].method, "GET");
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(Client, ProxyCredentialsGoToTheProxyOnly)
{
    webtest::BasicAuthProxy proxy("pxuser", "pxsecret");
    HttpServer server;
    server.Route("POST", "/krn", HttpResponse{200, "text/plain", "via proxy", {}});
    m_client.SetProxy(true, 0, "127.0.0.1", proxy.Port(), true, "pxuser", "pxsecret");
    EXPECT_EQ(m_client.Post(server.Url("/krn"), "a=1"), "via proxy");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The answer would be the same without a proxy; the Via header proves the route taken.
    EXPECT_NE(server.Requests()[0].Header("via").find("tinyproxy"), std::string::npos);
    // Without the authentication flag nothing is sent to the proxy, which refuses (407, or it
    // drops the connection): told, and nothing reaches the server.
    m_client.SetProxy(true, 1, "127.0.0.1", proxy.Port(), false, "pxuser", "pxsecret");
    m_boxes.Answer({platform::IDOK});
    // What comes back depends on how the proxy refuses, so the test only rules out the server's
    // own answer.
    EXPECT_EQ(m_client.Post(server.Url("/krn"), "a=1").find("via proxy"), std::string::npos);
    EXPECT_EQ(server.Requests().size(), 1u);
    ASSERT_EQ(m_log.size(), 1u);
    // Only the common start is compared, because a 407 and a dropped connection give different
    // numbers. The password must not turn up in the line.
    EXPECT_EQ(m_log[0].rfind("KRN Post Error ", 0), 0u) << m_log[0];
    EXPECT_EQ(m_log[0].find("pxsecret"), std::string::npos);
}

TEST(UpdateSession, HttpGetTextReadsTheWholeBodyOrLeavesTheTextAsItWas)
{
    HttpServer server;
    // The zero bytes at 10 and at the very end catch code that treats the body as a C string: it
    // would stop after 10 bytes or lose the last one.
    std::string file(10000, 'f');
    file[10] = '\0';
    file[9999] = '\0';
    server.Route("GET", "/file", HttpResponse{200, "application/octet-stream", file, {}});
    server.Route("GET", "/gone", HttpResponse{404, "text/plain", "no", {}});
    UpdateSession session;
    InitUpdateSession(session);
    std::string text = "kept";
    EXPECT_FALSE(HttpGetText(session, server.Url("/gone"), text));
    // An error status is noticed before anything is appended, so the 404 body "no" does not end up
    // in the text.
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(HttpGetText(session, server.Url("/file"), text));
    // The body is appended to what the text already holds; a caller who wants only the body must
    // pass an empty string.
    EXPECT_EQ(text, "kept" + file);
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[1].Header("user-agent"), "brimquell-kavlo-update");
    EXPECT_EQ(server.Requests()[1].Header("cache-control"), "no-cache");
    CloseUpdateSession(session);
    EXPECT_FALSE(session);
    EXPECT_FALSE(HttpGetText(session, server.Url("/file"), text));
}

TEST(UpdateSession, AShortReadIsNoEnd)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\nConnection: close\r\n\r\n";
    // The three pieces add up to the announced 9000 bytes (100 + 4000 + 4900). A reader that took
    // the first small piece for the end would return just 100.
    webtest::RawServer server(head, {std::string(100, 'a'), std::string(4000, 'b'), std::string(4900, 'c')}, 150);
    UpdateSession session;
    InitUpdateSession(session);
    std::string text;
    EXPECT_TRUE(HttpGetText(session, "http://127.0.0.1:" + std::to_string(server.Port()) + "/u", text));
    EXPECT_EQ(text, std::string(100, 'a') + std::string(4000, 'b') + std::string(4900, 'c'));
}

TEST(UpdateSession, ABodyCutOffGivesFalseWithWhatArrived)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\nConnection: close\r\n\r\n";
    webtest::RawServer server(head, {std::string(300, 'a')}, 10);
    UpdateSession session;
    InitUpdateSession(session);
    std::string text = ">";
    // Only 300 of the 9000 announced bytes come before the connection ends. They are appended all
    // the same, so after false the text may have grown and only the return value shows that it is
    // incomplete.
    EXPECT_FALSE(HttpGetText(session, "http://127.0.0.1:" + std::to_string(server.Port()) + "/u", text));
    EXPECT_EQ(text, ">" + std::string(300, 'a'));
}

} // namespace
