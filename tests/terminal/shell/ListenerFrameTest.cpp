// The frame's local listeners against the host simulator: curl and raw clients through the
// tunnel to the simulator's web service and back, the link starting and stopping it, the
// host's texts, and a caller notice handled and removed by the frame.
#include "HostLinkFixture.h"
#include "ListenerFrameFixture.h"

#include "terminal/session/ChildFrame.h"
#include "terminal/shell/controls/MDITabs.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/listeners/MyProxy.h"
#include "terminal/web/listeners/PelvoraProxy.h"

#include <gtest/gtest.h>

#include <QMdiSubWindow>

#include <thread>

namespace {

using namespace hostlinktest;
using listenertest::Client;
using listenertest::TunnelGet;
using listenerframe::ListenerFrame;

const std::string kReplyBody = std::string(200, 'r') + "\x01\x00\xFF" "end";
const std::string kReply = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                           std::to_string(kReplyBody.size()) + "\r\n\r\n" + kReplyBody;

TEST_F(ListenerFrame, CurlReachesTheHostAsOneFrameAndGetsTheSplitReplyWhole)
{
    ASSERT_GT(kReply.size(), 200u);
    ASSERT_LE(kReply.size(), 300u);  // three frames of 100 bytes
    StartWithWeb("web web 100\n", {{"web/index", kReply}});
    const auto run = Curl({"-H", "X-Kavlo-Token: " + Frame().Tunnel()->Token(), Url("/KavloServices/index?H1=XX")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kReply);
    EXPECT_TRUE(Contains(m_host->Events(), "web GET index?H1=XX"));

    const auto frames = TunnelFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].flag, 0);
    const std::string& f = frames[0].frame;
    ASSERT_GT(f.size(), 134u);
    EXPECT_EQ(f.substr(0, 6), Hex("01 AA 2A 00 02 00"));
    EXPECT_EQ(f.substr(6, 4), std::string(4, '\0'));
    EXPECT_EQ(f.substr(10, 2), Hex("00 01")) << "the first connection's id";
    EXPECT_EQ(f.substr(12, 121), std::string(121, '\0'));
    EXPECT_EQ(f.back(), '\x03');
    const std::string request = f.substr(133, f.size() - 134);
    EXPECT_EQ(request.rfind("GET /KavloServices/index?H1=XX HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_EQ(request.find("X-Kavlo-Token"), std::string::npos) << "the token stays here";
    EXPECT_EQ(request.substr(request.size() - 4), "\r\n\r\n");
}

TEST_F(ListenerFrame, RequestsWithoutTheTokenOrForAnotherHostAreRefusedHere)
{
    StartWithWeb("web web 100\n", {{"web/index", kReply}});
    const std::string url = Url("/KavloServices/index");
    const std::string token = "X-Kavlo-Token: " + Frame().Tunnel()->Token();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"no token", {url}},
        {"a wrong token", {"-H", "X-Kavlo-Token: " + std::string(32, '0'), url}},
        {"another host", {"-H", token, "-H", "Host: evil.example:4000", url}},
    };
    for (const Case& c : cases) {
        auto args = c.args;
        args.insert(args.begin(), {"-o", "/dev/null", "-w", "%{http_code}"});
        const auto run = Curl(args);
        EXPECT_EQ(run.out, "403") << c.name << ": " << run.err;
    }
    EXPECT_TRUE(TunnelFrames().empty());
}

TEST_F(ListenerFrame, BinaryPostsFromSeveralClientsArriveWholeInOneFrameEach)
{
    StartWithWeb("web web 4000\n", {{"web/post", kReply}});
    constexpr int kClients = 4;
    std::vector<std::thread> clients;
    std::vector<std::string> answers(kClients);
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            const std::string body = std::string("\0\x01\x02", 3) + std::string(3000 + i, static_cast<char>(i)) +
                                     std::string("\0", 1);
            const std::string head = "POST /KavloServices/post HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_port) +
                                     "\r\nX-Kavlo-Token: " + Frame().Tunnel()->Token() +
                                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
            Client client(m_port);
            // The header split too, then the body in two.
            client.Write(head.substr(0, 20));
            client.Write(head.substr(20) + body.substr(0, 1000));
            client.Write(body.substr(1000));
            client.ReadAtLeast(answers[i], kReply.size(), 30000);
        });
    }
    ASSERT_TRUE(WaitUntil([&] { return CountWeb("web POST post") == kClients; }, std::chrono::seconds(30)));
    for (auto& t : clients)
        t.join();
    for (int i = 0; i < kClients; ++i)
        EXPECT_EQ(answers[i], kReply) << "client " << i;
    const auto frames = TunnelFrames();
    ASSERT_EQ(frames.size(), static_cast<size_t>(kClients));
    std::vector<size_t> sizes;
    for (const auto& frame : frames) {
        const std::string& f = frame.frame;
        const size_t bodyAt = f.find("\r\n\r\n") + 4;
        const std::string body = f.substr(bodyAt, f.size() - 1 - bodyAt);
        EXPECT_EQ(body.substr(0, 3), std::string("\0\x01\x02", 3));
        EXPECT_EQ(body.back(), '\0');
        sizes.push_back(body.size());
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<size_t>{3004, 3005, 3006, 3007}));
}

TEST_F(ListenerFrame, AHostTextOfTheTunnelIsShownAndRepliesGoOnlyToTheConnectionNamed)
{
    StartWithWeb("web web 100\non web:notice hosttext HOST SAYS HELLO\n", {});
    Client client(m_port);
    client.Write(TunnelGet(m_port, "/KavloServices/notice", Frame().Tunnel()->Token()));
    auto hostBoxes = [&] {
        std::vector<platform::ShownMessageBox> found;
        for (const auto& box : m_boxes.Shown())
            if (box.text.rfind("HOST SAYS HELLO", 0) == 0)
                found.push_back(box);
        return found;
    };
    ASSERT_TRUE(WaitUntil([&] { return hostBoxes().size() == 1; }));
    const auto box = hostBoxes()[0];
    EXPECT_EQ(box.text, "HOST SAYS HELLO" + std::string(133 - 15, ' '));
    EXPECT_EQ(box.caption, "Kavlo 3");
    EXPECT_EQ(box.flags, platform::MB_ICONINFORMATION);

    // The receive road's own blocks: too short ones deliver nothing, a whole one its data.
    ASSERT_EQ(Frame().Tunnel()->OpenSocketIds(), std::vector<int>{1});
    Receive(TunnelBlock(128, 1));
    Receive(TunnelBlock(135, 1));
    Receive(TunnelBlock(200, 2));  // no such connection
    const std::string full = TunnelBlock(200, 1);
    Receive(full);
    std::string got;
    ASSERT_TRUE(client.ReadAtLeast(got, 60));
    EXPECT_EQ(got, full.substr(139, 60));
    EXPECT_EQ(hostBoxes().size(), 1u);
}

TEST_F(ListenerFrame, TheLinkStartsAndStopsTheTunnelAndTheExitStopsBothListeners)
{
    StartWithWeb("web web 100\n", {{"web/index", kReply}});
    CMainFrame& frame = Frame();
    // A port once freed may be another test's by now: what is checked is that the listener's
    // socket is gone and the connections it held are closed.
    Client held(m_port);
    ASSERT_TRUE(held.Connected());
    ASSERT_TRUE(WaitUntil([&] { return frame.Tunnel()->OpenSocketIds().size() == 1; }));
    platform::SendMessage(frame.Target(), CMainFrame::kMsgCancelConnect, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !frame.IsLinkUp() && !frame.Tunnel()->HasSocket(); }));
    std::string rest;
    EXPECT_TRUE(held.ReadToEnd(rest)) << "closed by the tunnel's stop";
    EXPECT_TRUE(frame.Tunnel()->OpenSocketIds().empty());
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost() && frame.Tunnel()->HasSocket(); }));
    const auto run = Curl({"-H", "X-Kavlo-Token: " + frame.Tunnel()->Token(), Url("/KavloServices/index")});
    EXPECT_EQ(run.out, kReply) << run.err;

    Client browser(m_port);
    Client caller(StartCallerListener());
    browser.Write("GET /KavloServices/index HTTP/1.1\r\n");
    caller.Write("GET /x?ID=1 HTTP/1.1\r\n");
    ASSERT_TRUE(WaitUntil([&] {
        return frame.Tunnel()->OpenSocketIds().size() == 1 && CPelvoraProxy::GetInstance()->OpenSocketCount() == 1;
    }));
    m_app->ExitInstance();
    EXPECT_FALSE(frame.Tunnel()->HasSocket());
    EXPECT_TRUE(browser.ReadToEnd(rest));
    EXPECT_TRUE(caller.ReadToEnd(rest));
    // The caller listener went with the exit; the frame going after it makes no new one.
    EXPECT_EQ(CPelvoraProxy::Existing(), nullptr);
    m_app.reset();
    EXPECT_EQ(CPelvoraProxy::Existing(), nullptr);
}

TEST_F(ListenerFrame, ACallerNoticeTypesTheMemberCommandAndItsConnectionGoes)
{
    StartHost("sessions 00 00 00 21 05\n");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost() && Documents().size() == 1; }));
    frame.MdiClient()->setActiveSubWindow(frame.SessionTemplate().Frame(Documents()[0]));
    CLoginMidBack::GetInstance()->SetBaseUrl("http://bo.example:8080");
    CLoginMidBack::SetLoginForTests("U1", "S1");
    const uint16_t port = StartCallerListener();
    CPelvoraProxy& listener = *CPelvoraProxy::GetInstance();
    {
        Client caller(port);
        caller.Write("GET /notify/member?ID=12345&f=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_TRUE(WaitHost("entry ID12345")) << testing::PrintToString(m_host->Events());
        ASSERT_TRUE(WaitUntil([&] { return listener.OpenSocketCount() == 0; }));
    }
    // A peer that goes before its request is whole leaves nothing behind either.
    {
        Client early(port);
        early.Write("GET /x?ID=9");
        ASSERT_TRUE(WaitUntil([&] { return listener.OpenSocketCount() == 1; }));
    }
    ASSERT_TRUE(WaitUntil([&] { return listener.OpenSocketCount() == 0; }));
    EXPECT_FALSE(Contains(m_host->Events(), "entry ID9"));
    // A user's windows closing stop it, and close what it holds.
    Client waiting(port);
    waiting.Write("GET /x?ID=");
    ASSERT_TRUE(WaitUntil([&] { return listener.OpenSocketCount() == 1; }));
    frame.CloseAllUserWindows();
    EXPECT_FALSE(listener.IsStarted());
    EXPECT_FALSE(listener.HasSocket());
    std::string rest;
    EXPECT_TRUE(waiting.ReadToEnd(rest));
    EXPECT_EQ(listener.OpenSocketCount(), 0u);
}

} // namespace
