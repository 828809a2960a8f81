/*
 * Exercises the caller-notice listener at two levels: its parsing of a request target, called
 * directly with no network, and then the running proxy singleton over loopback connections. The
 * fixture gives the proxy a free port, a link flag and a recording frame before starting it, and
 * deletes it after each test. Over a connection, a parsed request posts a notice of kind 0 or 1
 * and then a kind 2 that carries the connection itself. That connection stays counted as open
 * until its pointer is handed to RemoveSocket or the proxy is stopped.
 */
#include "terminal/web/listeners/PelvoraProxy.h"

#include "ListenerTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using listenertest::Client;
using Notice = CPelvoraSocket::Notice;

struct TargetCase {
    const char* name;
    std::string target;
    std::vector<Notice> notices;
};


TEST(CPelvoraSocketTest, TheTargetsQueryGivesTheNotice)
{
    // Kind 0 comes from callid or Fun, kind 1 from ID or f, and callid wins even when ID stands
    // first. Only the text after the last slash counts: "/a?ID=1/b?x=2" leaves "b?x=2", which has
    // none of these names. That segment may hold at most 511 bytes: "x?ID=" takes 5, so 506 digits
    // pass and 507 give nothing.
    const TargetCase cases[] = {
        {"callid", "/notify/caller?callid=13800000000&Fun=1", {{0, "13800000000"}}},
        {"member id", "/x?ID=12345", {{1, "12345"}}},
        {"callid before ID", "/x?ID=1&callid=2", {{0, "2"}}},
        {"Fun alone", "/x?Fun=3", {{0, ""}}},
        {"f alone", "/x?f=3", {{1, ""}}},
        {"a blank and a plus", "/x?ID=a%20b+c", {{1, "a b c"}}},
        {"UTF-8 Chinese to GBK", "/x?callid=%E4%BD%A0%E5%A5%BD", {{0, "\xC4\xE3\xBA\xC3"}}},
        {"the last segment only", "/a?ID=1/b?x=2", {}},
        {"an asterisk", "*", {}},
        {"no query", "/x/ID=4", {}},
        {"an empty last segment", "/x?ID=5/", {}},
        {"a control byte", "/x?ID=12%0D%0AXX", {}},
        {"a segment of 512 bytes", "/x?ID=" + std::string(507, '7'), {}},
        {"a segment of 511 bytes", "/x?ID=" + std::string(506, '7'), {{1, std::string(506, '7')}}},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CPelvoraSocket::HandleRequest("GET " + c.target + " HTTP/1.1\r\nHost: x\r\n\r\n"), c.notices);
    }
}

class CPelvoraProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = testsupport::FreeLoopbackPort();
        CPelvoraProxy* proxy = CPelvoraProxy::GetInstance();
        listeners::ListenerHost host;
        host.isLinkConnected = [this] { return m_linkUp.load(); };
        host.frame = m_frame.Target();
        proxy->SetHost(host);
        proxy->SetPort(m_port);
        proxy->Start();
    }
    // Runs before the members are destroyed, so the proxy is gone while its frame target and the
    // captured this are still valid.
    void TearDown() override { CPelvoraProxy::DeleteInstance(); }

    std::vector<listenertest::Posted> Notices() { return m_frame.Messages(listeners::kMsgCallerNotice); }

    // Hands each kind 2 to the listener, as the main frame does.
    void RemoveDone()
    {
        // The recorded list keeps earlier messages, so a second call in one test would hand the
        // same pointers in again.
        for (const auto& posted : Notices())
            if (posted.wParam == 2)
                CPelvoraProxy::GetInstance()->RemoveSocket(reinterpret_cast<CPelvoraSocket*>(posted.lParam));
    }

    listenertest::RecordingFrame m_frame;
    // Atomic, so that the host callback may read it on another thread while a test changes it.
    std::atomic<bool> m_linkUp{true};
    uint16_t m_port = 0;
};

TEST_F(CPelvoraProxyTest, ARequestPostsItsNoticeThenItsConnection)
{
    Client client(m_port);
    client.Write("GET /x?ID=12345 HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n\r\n");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Notices().size() == 2; }));
    auto notices = Notices();
    EXPECT_EQ(notices[0].wParam, 1u);
    EXPECT_EQ(notices[0].text, "12345");
    EXPECT_EQ(notices[1].wParam, 2u);
    EXPECT_EQ(CPelvoraProxy::GetInstance()->OpenSocketCount(), 1u);
    RemoveDone();
    EXPECT_EQ(CPelvoraProxy::GetInstance()->OpenSocketCount(), 0u);
    std::string rest;
    EXPECT_TRUE(client.ReadToEnd(rest)) << "removing closes the connection";
    EXPECT_TRUE(rest.empty());
}

TEST_F(CPelvoraProxyTest, ATwoChunkPostIsHandledOnceAndAnEarlyCloseLeavesNothing)
{
    Client post(m_port);
    post.Write("POST /n?callid=77 HTTP/1.1\r\nContent-Length: 8\r\n\r\nID=");
    // Gives the listener time to read the first chunk alone. It holds 3 of the 8 declared body
    // bytes, so nothing may be posted yet; the next 6 bytes complete the request.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(Notices().empty());
    post.Write("99&f=1");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Notices().size() == 2; }));
    EXPECT_EQ(Notices()[0].wParam, 0u);
    EXPECT_EQ(Notices()[0].text, "77") << "the body is not read for parameters";
    // Sent on the connection already handled; the final count of 3 shows that it posted nothing.
    post.Write("GET /x?ID=1 HTTP/1.1\r\n\r\n");

    Client early(m_port);
    early.Write("GET /x?ID=4 HTTP/1.1\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    early.Close();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Notices().size() == 3; }));
    // The header never reached its blank line, so closing yields only the kind 2 that lets the
    // frame release the connection.
    EXPECT_EQ(Notices()[2].wParam, 2u);
    RemoveDone();
    EXPECT_EQ(CPelvoraProxy::GetInstance()->OpenSocketCount(), 0u);
    EXPECT_EQ(Notices().size(), 3u) << "a handled connection reads no second request";
}

TEST_F(CPelvoraProxyTest, LinkDownAcceptsNothingAndStopClosesEverything)
{
    m_linkUp = false;
    {
        Client client(m_port);
        client.Write("GET /x?ID=1 HTTP/1.1\r\n\r\n");
        std::string reply;
        ASSERT_TRUE(client.ReadToEnd(reply));
    }
    m_linkUp = true;
    Client waiting(m_port);
    // Without the blank line the request stays unfinished, which keeps the connection open for
    // Stop to close.
    waiting.Write("GET /x?ID=2 HTTP/1.1\r\n");
    ASSERT_TRUE(testsupport::WaitUntil([] { return CPelvoraProxy::GetInstance()->OpenSocketCount() == 1; }));
    CPelvoraProxy::GetInstance()->Stop();
    EXPECT_EQ(CPelvoraProxy::GetInstance()->OpenSocketCount(), 0u);
    std::string rest;
    EXPECT_TRUE(waiting.ReadToEnd(rest));
    EXPECT_FALSE(CPelvoraProxy::GetInstance()->HasSocket()) << "the port may be another's by now";
    // Neither the client turned away nor the one cut off by Stop posts anything, not even a kind
    // 2.
    EXPECT_TRUE(Notices().empty());
}

} // namespace
