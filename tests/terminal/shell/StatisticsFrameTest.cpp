// The frame's function-use statistics against the test HTTP server: the timer uploads on a
// worker, the close on the frame's own thread; the application's proxies for the web clients.
#include "ShellTestSupport.h"

#include "peers/HttpServer.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/UserAccount.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/QxWebService.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testpeers::HttpServer;

namespace {

std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// The route holds each upload open until m_release is set, so a test decides how long an upload
// lasts. m_arrived counts requests that have reached the server, whether or not they have been
// answered.
class StatisticsFrame : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        shelltest::ProgramFolder();
        m_server.Route("POST", "/stats/api/", [this](const HttpRequest&) {
            ++m_arrived;
            // If a test fails before it sets m_release, the handler still answers after 20 seconds
            // instead of holding the server's thread for good.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!m_release.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return HttpResponse{200, "text/plain", "ok", {}};
        });
        // Host ends in /stats while the route is /stats/api/: the upload adds the /api/ part
        // itself.
        testsupport::WriteFile(platform::ProgramFile("KavloUpdate.ini"),
                               "[Server]\r\nHost=" + m_server.Url("/stats") + "\r\n");
    }
    // The returned frame belongs to m_app and is valid only as long as m_app is.
    CMainFrame& Create()
    {
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        std::strcpy(m_app->Settings().mulKavlo.UserName, "AGENT1");
        auto frame = std::make_unique<CMainFrame>(*m_app);
        EXPECT_TRUE(frame->LoadFrame());
        // The move leaves the local pointer empty, so the frame has to be fetched back from the
        // application.
        m_app->SetMainFrame(std::move(frame));
        CMainFrame& made = *m_app->MainFrame();
        // These two ids come back as userid and officeid in the upload bodies.
        made.CurrentAccount()->SetIds("U1", "O1");
        // Signed in through the web-terminal service: statistics count.
        CQxWebService::GetInstance()->SetLoggedIn(true);
        return made;
    }

    HttpServer m_server;
    std::atomic<bool> m_release{false};
    std::atomic<int> m_arrived{0};
    // Declared last and therefore destroyed first, while the server and the two flags still exist.
    std::unique_ptr<CKavloApp> m_app;
};

TEST_F(StatisticsFrame, TheTimerUploadsOnceOnAWorkerAndTheCloseOnTheFramesThread)
{
    CMainFrame& frame = Create();
    CFuncStatManager* stats = CFuncStatManager::GetInstance();
    stats->AddCount(Gbk("低价搜索"));
    stats->AddCount(Gbk("低价搜索"));
    const auto start = std::chrono::steady_clock::now();
    // The timer's handler is called directly with its id, so the test doesn't wait for a real
    // interval.
    frame.OnTimer(113);
    // The server holds the answer back: only a worker lets the tick return.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The request has arrived but its answer is still held, so the upload is certain to be running
    // at the next check.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_arrived.load() == 1; }));
    EXPECT_TRUE(stats->IsUploading());
    frame.OnTimer(113);  // while it runs: nothing
    // The flag stays set for the rest of the test. The upload at the close needs that, because it
    // runs on this thread and would otherwise block here.
    m_release = true;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !stats->IsUploading(); }));
    // The two AddCount calls were merged into one record with counts=2, and the name goes out as
    // plain GBK bytes.
    EXPECT_EQ(m_server.Requests()[0].body, Gbk("officeid=O1&userid=U1&bnname=低价搜索&counts=2"));
    EXPECT_EQ(stats->GetCount(Gbk("低价搜索")), 0);
    frame.OnTimer(113);  // nothing left to send
    // Waiting first means that an upload started by mistake would have reached the server before
    // the requests are counted.
    stats->WaitForUpload();
    EXPECT_EQ(m_server.Requests().size(), 1u);

    // The close counts the marks still standing and uploads before it returns.
    stats->AddCount(Gbk("常旅客"));
    frame.show();
    platform::MessageBoxScript boxes;
    EXPECT_TRUE(frame.close());
    // There is no wait before this check: the second request must be there as soon as close() has
    // returned.
    ASSERT_EQ(m_server.Requests().size(), 2u);
    const std::string body = m_server.Requests()[1].body;
    // The body sent at the close has another layout than the timer's, with a comma after the
    // office id instead of an ampersand. rfind from position 0 tests only the prefix.
    EXPECT_EQ(body.rfind("officeid=O1,", 0), 0u) << body;
    EXPECT_NE(body.find(Gbk("常旅客")), std::string::npos) << body;
    // The test never counted this name; the close adds it itself.
    EXPECT_NE(body.find(Gbk("关闭白屏")), std::string::npos) << body;
    EXPECT_EQ(stats->GetCount(Gbk("常旅客")), 0);
    EXPECT_EQ(stats->PendingBody(), "");
}

TEST_F(StatisticsFrame, AFailedUploadIsLoggedInTheConnectionLog)
{
    // Replaces the address from SetUp with a port on which nothing listens, so the connection
    // fails.
    testsupport::WriteFile(platform::ProgramFile("KavloUpdate.ini"),
                           "[Server]\r\nHost=http://127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "\r\n");
    CMainFrame& frame = Create();
    // Taken after the frame is built, so only blocks allocated for the failed upload can change
    // the count. It must be back at this value at the end.
    const size_t blocks = platform::LiveMessageBlocks();
    CFuncStatManager* stats = CFuncStatManager::GetInstance();
    stats->AddCount(Gbk("常旅客"));
    frame.OnTimer(113);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return frame.ConnectionLog().find("BtnCnt Post Error 32029 : ") != std::string::npos; }))
        << frame.ConnectionLog();
    stats->WaitForUpload();
    EXPECT_EQ(stats->GetCount(Gbk("常旅客")), 1);  // kept for the next upload
    EXPECT_EQ(platform::LiveMessageBlocks(), blocks);
}

TEST_F(StatisticsFrame, NotConnectedTheFrameCountsAndSendsNothing)
{
    CMainFrame& frame = Create();
    // Undoes the sign-in that Create() has set.
    CQxWebService::GetInstance()->SetLoggedIn(false);
    CFuncStatManager::GetInstance()->AddCount(Gbk("常旅客"));
    frame.OnTimer(113);
    frame.show();
    platform::MessageBoxScript boxes;
    // Both ways of uploading have now been tried, the timer and the close, and neither may have
    // sent a request.
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(StatisticsFrame, TheAccountsProxyTakesThePortOfItsType)
{
    CMainFrame& frame = Create();
    EXTERNAL_USER_INFO& records = frame.CurrentAccount()->Records();
    std::strcpy(records.ProxyInfo.ProxyName, "proxy.example");
    records.ProxyInfo.ServerPort[0] = 1080;
    records.ProxyInfo.ServerPort[1] = 8080;
    records.ProxyInfo.NeedCerti = 1;
    std::strcpy(records.ProxyInfo.UserName, "pu");
    // The record is filled in, but UseProxy alone decides whether the proxy is used.
    EXPECT_FALSE(m_app->AccountProxy().use);
    records.KavloInfo.UseProxy = 1;
    // Type is the index into ServerPort: 0 gives 1080 and 1 gives 8080. Type 2 gives port 0
    // although the proxy still counts as used.
    for (const auto& [type, port] : {std::pair{0, 1080}, std::pair{1, 8080}, std::pair{2, 0}}) {
        records.ProxyInfo.Type = type;
        const WebProxy proxy = m_app->AccountProxy();
        EXPECT_TRUE(proxy.use);
        EXPECT_EQ(proxy.host, "proxy.example");
        EXPECT_EQ(proxy.port, port) << type;
        EXPECT_TRUE(proxy.auth);
        EXPECT_EQ(proxy.user, "pu");
    }
    // The application's proxy follows the same rule from its own settings: Type 1 picks
    // ServerPort[1], here 3128, and mulKavlo.UseProxy switches it on.
    m_app->Settings().proxy.Type = 1;
    m_app->Settings().proxy.ServerPort[1] = 3128;
    EXPECT_FALSE(m_app->ApplicationProxy().use);
    m_app->Settings().mulKavlo.UseProxy = 1;
    EXPECT_TRUE(m_app->ApplicationProxy().use);
    EXPECT_EQ(m_app->ApplicationProxy().port, 3128);
    EXPECT_EQ(m_app->MainWindow(), frame.Target());
    EXPECT_EQ(m_app->CurrentUserId(), "U1");
    EXPECT_EQ(m_app->CurrentOfficeId(), "O1");
}

} // namespace
