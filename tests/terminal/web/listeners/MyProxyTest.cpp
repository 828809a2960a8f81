/*
 * Drives a tunnel proxy over real loopback connections and checks what passes in each direction. A
 * client's request goes through the proxy's checks to the send function, which stores the
 * resulting frame; a reply given to DeliverReply under the id in that frame comes back to the
 * client. Stored frames are shared between threads and so sit behind a mutex. Message boxes and
 * log lines go to the recording frame instead and show up only while a test waits. Each test has
 * its own proxy, so ids start at 1.
 */
#include "terminal/web/listeners/MyProxy.h"
#include "terminal/web/listeners/TunnelFrame.h"

#include "ListenerTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using listenertest::Client;
using listenertest::TunnelGet;

// A tunnel on a free port, whose frames are recorded as the send function gets them.
class MyProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_port = testsupport::FreeLoopbackPort();
        listeners::ListenerHost host;
        // Asked through a callback, so a test can take the link down and up again while the proxy
        // runs.
        host.isLinkConnected = [this] { return m_linkUp.load(); };
        host.frame = m_frame.Target();
        m_proxy = std::make_unique<CMyProxy>(
            host,
            [this](const void* frame, int length) {
                std::lock_guard lock(m_mutex);
                // Copied by length, since the data in a frame can contain NUL bytes.
                m_frames.emplace_back(static_cast<const char*>(frame), static_cast<size_t>(length));
            },
            listeners::MakeRunToken(), m_port);
        ASSERT_EQ(m_proxy->Token().size(), 32u);
        ASSERT_EQ(m_proxy->Start(), 1);
    }

    std::vector<std::string> Frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

    // True once at least `count` frames are in; a test that needs an exact number must check the
    // size itself.
    bool WaitForFrames(size_t count)
    {
        return testsupport::WaitUntil([&] { return Frames().size() >= count; });
    }

    // The id the last frame names.
    static int FrameId(const std::string& frame) { return (static_cast<uint8_t>(frame[10]) << 8) | static_cast<uint8_t>(frame[11]); }

    std::string Get(std::string_view path) { return TunnelGet(m_port, path, m_proxy->Token()); }

    listenertest::RecordingFrame m_frame;
    std::atomic<bool> m_linkUp{true};
    uint16_t m_port = 0;
    std::mutex m_mutex;
    std::vector<std::string> m_frames;
    // Declared last so that it is destroyed first: the send function and the link callback use the
    // members above, which must outlive the proxy.
    std::unique_ptr<CMyProxy> m_proxy;
};

TEST_F(MyProxyTest, GetGoesAsOneFrameAndTheSplitReplyComesBackWhole)
{
    Client client(m_port);
    ASSERT_TRUE(client.Connected());
    client.Write(Get("/KavloServices/index?H1=XX"));
    ASSERT_TRUE(WaitForFrames(1));
    const std::string frame = Frames()[0];
    const std::string sent = TunnelGet(m_port, "/KavloServices/index?H1=XX", "");
    // A frame has 133 bytes ahead of the request and one after it, which makes the 134.
    ASSERT_EQ(frame.size(), sent.size() + 134);
    EXPECT_EQ(frame.substr(133, sent.size()), sent) << "the request without its token";
    EXPECT_EQ(FrameId(frame), 1);

    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n0123456789";
    // The 68 bytes go as 20, 30 and 18. Both cuts fall inside header lines, so the pieces must be
    // passed on in order, whatever they contain.
    m_proxy->DeliverReply(1, reply.data(), 20);
    m_proxy->DeliverReply(1, reply.data() + 20, 30);
    m_proxy->DeliverReply(1, reply.data() + 50, static_cast<int>(reply.size() - 50));
    std::string got;
    ASSERT_TRUE(client.ReadAtLeast(got, reply.size()));
    EXPECT_EQ(got, reply);
}

TEST_F(MyProxyTest, PostsGoOnceWhenWhole)
{
    // The explicit length keeps the whole body; without it the string would end at the first NUL,
    // after one byte.
    const std::string body("a\0b\0c=1&d=2", 11);
    const std::string head = "POST /KavloServices/save HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
                             "\r\nX-Kavlo-Token: " + m_proxy->Token() + "\r\nContent-Length: 11\r\n\r\n";
    Client client(m_port);
    // The first cut falls inside the header and the second after 4 of the 11 body bytes. The
    // pauses let the proxy see each part by itself.
    client.Write(head.substr(0, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    client.Write(head.substr(30) + body.substr(0, 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The header is complete by now, but 7 body bytes are still due, so nothing may have been
    // sent.
    EXPECT_TRUE(Frames().empty());
    client.Write(body.substr(4));
    ASSERT_TRUE(WaitForFrames(1));
    // Then a POST without a length, on the same connection: sent at its header end.
    client.Write("POST /KavloServices/x HTTP/1.1\r\nHost: localhost:" + std::to_string(m_port) +
                 "\r\nX-Kavlo-Token: " + m_proxy->Token() + "\r\n\r\n");
    ASSERT_TRUE(WaitForFrames(2));
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    const std::string first = frames[0].substr(133, frames[0].size() - 134);
    EXPECT_EQ(first.substr(first.size() - 11), body) << "NUL bytes kept";
    EXPECT_EQ(first.find("X-Kavlo-Token"), std::string::npos);
    EXPECT_EQ(frames[1].substr(133, 4), "POST");
}

TEST_F(MyProxyTest, ForeignRequestsAreRefusedLocally)
{
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    // The body alone fills the limit, so any header at all pushes the request over it.
    const std::string big(listeners::kMaxTunnelData, 'x');
    const Case cases[] = {
        {"no token", TunnelGet(m_port, "/KavloServices/a", ""), "HTTP/1.1 403"},
        {"a wrong token", TunnelGet(m_port, "/KavloServices/a", std::string(32, 'f')), "HTTP/1.1 403"},
        {"another host",
         "GET /a HTTP/1.1\r\nHost: attacker.test:" + std::to_string(m_port) + "\r\nX-Kavlo-Token: " + m_proxy->Token() + "\r\n\r\n",
         "HTTP/1.1 403"},
        {"too large",
         "POST /a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) + "\r\nX-Kavlo-Token: " + m_proxy->Token() +
             "\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big,
         "HTTP/1.1 413"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(m_port);
        client.Write(c.request);
        std::string reply;
        // Needs the end of the stream, so a refusal must also close the connection.
        ASSERT_TRUE(client.ReadToEnd(reply));
        EXPECT_EQ(reply.substr(0, 12), c.status);
    }
    EXPECT_TRUE(Frames().empty());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_frame.Messages(listeners::kMsgWorkerBox).empty(); }));
    const auto boxes = m_frame.Messages(listeners::kMsgWorkerBox);
    // Only the oversized request posts a box; the three answered with 403 do not.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Http proxy error(Too small buffer)!");
    // The largest request that fits goes.
    Client fits(m_port);
    std::string request = "POST /a HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) + "\r\nContent-Length: ";
    // The request as it looks without its token line, with five zeros holding the place of a
    // five-digit length. Measuring this one shows that the limit applies after the token is
    // removed: the bytes the client writes exceed it by that line.
    const std::string stripped = request + "00000\r\n\r\n";
    request += std::to_string(listeners::kMaxTunnelData - stripped.size()) + "\r\nX-Kavlo-Token: " + m_proxy->Token() + "\r\n\r\n";
    request += std::string(listeners::kMaxTunnelData - stripped.size(), 'y');
    fits.Write(request);
    ASSERT_TRUE(WaitForFrames(1));
    // This is kMaxTunnelData plus the 134 bytes around the data, so the limit is 65394.
    EXPECT_EQ(Frames()[0].size(), 65528u);
}

TEST_F(MyProxyTest, RepliesReachOnlyOpenConnectionsWithinTheirCap)
{
    Client first(m_port);
    first.Write(Get("/1"));
    // Waiting for this frame before the second client connects settles which connection gets id 1.
    ASSERT_TRUE(WaitForFrames(1));
    Client second(m_port);
    second.Write(Get("/2"));
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(m_proxy->OpenSocketIds(), (std::vector<int>{1, 2}));

    // No connection holds id 9; the first one closes, so id 1 takes nothing more.
    m_proxy->DeliverReply(9, "lost", 4);
    first.Close();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_proxy->OpenSocketIds() == std::vector<int>{2}; }));
    m_proxy->DeliverReply(1, "lost", 4);
    // The closed connection is off the open list but is still kept, hence the count of 1.
    EXPECT_EQ(m_proxy->ClosedSocketCount(), 1u);

    // The second reads nothing: once more than the cap waits (past what the sockets hold),
    // the connection is closed and the frame hears why.
    const std::string chunk(CMyProxy::kReplyCap / 4, 'r');
    size_t delivered = 0;
    auto logged = [&] { return !m_frame.Messages(listeners::kMsgLogLine).empty(); };
    // Ends at the first log line, or after 200 chunks of a quarter cap each, 50 times the cap in
    // all.
    for (int i = 0; i < 200 && !testsupport::WaitUntil(logged, std::chrono::milliseconds(0)); ++i) {
        m_proxy->DeliverReply(2, chunk.data(), static_cast<int>(chunk.size()));
        delivered += chunk.size();
    }
    std::string got;
    ASSERT_TRUE(second.ReadToEnd(got)) << got.size();
    // The client still gets what the sockets had already taken; the rest is dropped with the
    // connection.
    EXPECT_LT(got.size(), delivered);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_proxy->OpenSocketIds().empty(); }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_frame.Messages(listeners::kMsgLogLine).empty(); }));
    EXPECT_NE(m_frame.Messages(listeners::kMsgLogLine)[0].text.find("connection 2 closed"), std::string::npos);
}

TEST_F(MyProxyTest, IdsComeBackAfterTheirRoundAndHeldOnesAreSkipped)
{
    Client holder(m_port);
    holder.Write(Get("/hold"));
    ASSERT_TRUE(WaitForFrames(1));
    // Each client waits for its frame before it closes, so the ids follow `i`. The holder stays
    // connected throughout and keeps id 1.
    for (int i = 2; i <= 498; ++i) {
        Client client(m_port);
        client.Write(Get("/n"));
        ASSERT_TRUE(WaitForFrames(static_cast<size_t>(i))) << i;
    }
    // The id is stored high byte first: bytes 1 and 242 give 256 + 242 = 498.
    EXPECT_EQ(FrameId(Frames().back()), 498);
    // The short connections must all be seen as closed first, or id 2 could still count as held
    // and be skipped too.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_proxy->OpenSocketIds() == std::vector<int>{1}; }));
    // Id 1 is still held, so the round goes on with 2, with its flag clear.
    SocketStopFlags::Raise(2);
    Client next(m_port);
    next.Write(Get("/next"));
    ASSERT_TRUE(WaitForFrames(499));
    // The round ends at 498: this connection gets 2, not 499.
    EXPECT_EQ(FrameId(Frames().back()), 2);
    EXPECT_FALSE(SocketStopFlags::IsRaised(2));
    EXPECT_EQ(m_proxy->ClosedSocketCount(), 0u) << "closed connections go when ids start again";

    holder.Close();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_proxy->OpenSocketIds() == std::vector<int>{2}; }));
    // A counter of 499 starts a new round. The holder has gone, so id 1 is free again and is taken
    // before 2, which `next` still holds.
    m_proxy->SetIdCounterForTests(499);
    Client again(m_port);
    again.Write(Get("/again"));
    ASSERT_TRUE(WaitForFrames(500));
    EXPECT_EQ(FrameId(Frames().back()), 1);
}

TEST_F(MyProxyTest, NothingIsAcceptedWhileTheLinkIsDownAndStopClosesAll)
{
    m_linkUp = false;
    {
        Client client(m_port);
        client.Write(Get("/down"));
        std::string reply;
        // The system may complete the connect even though the proxy takes no request, so the
        // refusal shows as an end of stream without a byte. A reset counts as the end too.
        ASSERT_TRUE(client.ReadToEnd(reply));
        EXPECT_TRUE(reply.empty());
    }
    EXPECT_TRUE(Frames().empty());
    m_linkUp = true;
    Client open(m_port);
    open.Write(Get("/up"));
    ASSERT_TRUE(WaitForFrames(1));
    // A second reference to the listening socket, as the process's socket poller holds while
    // it waits: the stop must still free the port at once, or the restart cannot bind it.
    const int held = ::dup(m_proxy->Handle());
    m_proxy->Stop();
    EXPECT_FALSE(m_proxy->IsStarted());
    std::string rest;
    EXPECT_TRUE(open.ReadToEnd(rest));
    EXPECT_FALSE(m_proxy->HasSocket()) << "the listener's socket is closed (its port may be another's by now)";
    // Binds the same port again while the duplicate is still open.
    EXPECT_EQ(m_proxy->Start(), 1);
    ::close(held);
    Client back(m_port);
    back.Write(Get("/back"));
    // The frame sent before the stop is still stored, so the one after the restart is the second,
    // at index 1.
    ASSERT_TRUE(WaitForFrames(2));
    EXPECT_EQ(FrameId(Frames()[1]), 1) << "a restart hands ids out from 1";
}

TEST_F(MyProxyTest, ConnectionsOnSeveralThreadsWhileRepliesArrive)
{
    constexpr int kClients = 8, kRequests = 20;
    std::atomic<bool> done{false};
    std::thread pump([&] {
        // Replies for every id, as the transport's thread would hand them on.
        while (!done) {
            // A fresh proxy gives the eight clients ids 1 to 8. A reply for an id that is not open
            // yet is lost, so they are sent again every millisecond.
            for (int id = 1; id <= kClients; ++id)
                m_proxy->DeliverReply(id, "HTTP/1.1 200 OK\r\n\r\n", 19);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<std::thread> clients;
    std::atomic<int> replied{0};
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&] {
            Client client(m_port);
            // All 20 requests are written without waiting for replies, so the proxy may find
            // several in one read and must split them at their header ends.
            for (int r = 0; r < kRequests; ++r)
                client.Write(Get("/many"));
            std::string got;
            if (client.ReadAtLeast(got, 19))
                ++replied;
        });
    }
    for (auto& t : clients)
        t.join();
    // Set only after the clients are joined; stopping the replies earlier could leave a client
    // waiting until its time-out.
    done = true;
    pump.join();
    EXPECT_EQ(replied, kClients);
    // A client needs only one reply to finish, so some of the 160 frames may still be on their way
    // here.
    ASSERT_TRUE(WaitForFrames(kClients * kRequests));
    // Each frame must hold a whole request from its first byte, which shows that requests from
    // different connections were not mixed.
    for (const std::string& frame : Frames())
        EXPECT_EQ(frame.substr(133, 9), "GET /many");
}

} // namespace
