// The function-use statistics: counting, the form body, the upload to the test HTTP server
// and what stays after success or failure; the marks of features not used.
#include "WebTestSupport.h"

#include "terminal/web/BtnCountEx.h"
#include "terminal/web/FuncStatManager.h"

#include "peers/HttpServer.h"
#include "support/TestSupport.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testpeers::HttpServer;

// Names and bodies are held and sent as GBK bytes while the literals here are UTF-8, so every
// Chinese name given to or expected from the manager goes through this conversion.
std::string Gbk(const char* utf8) { return platform::Utf8ToGbk(utf8); }

// Runs the process-wide manager against a local HTTP server, with a recording window standing in
// as the main window that receives log lines.
class Statistics : public testing::Test {
protected:
    void SetUp() override
    {
        webtest::LoadLanguage();
        testsupport::UseTempProgramFolder();
        // The handler reads m_status at each request, so a test can change the answer after the
        // route is set. It is atomic because requests are not handled on the test's own thread.
        m_server.Route("POST", "/stats/api/", [this](const HttpRequest&) {
            return HttpResponse{m_status.load(), "text/plain", "ok\r\nmore\r\n", {}};
        });
        // Host ends in /stats and the manager appends /api/?action=funcStat, so its POST arrives
        // on the route above with the action as the query.
        testsupport::WriteFile(platform::ProgramFile("KavloUpdate.ini"),
                               "[Server]\r\nHost=" + m_server.Url("/stats") + "\r\n");
        m_host.userId = "U";
        m_host.officeId = "O";
        m_host.mainWindow = m_frame.Target();
        // The manager is given the address of m_host, not its values: tests change the user,
        // office or proxy afterwards and the next body or upload follows without another call.
        Manager()->SetSettings(&m_host);
    }
    static CFuncStatManager* Manager() { return CFuncStatManager::GetInstance(); }

    webtest::RecordingWindow m_frame{"StatsTestFrame"};
    testsupport::TestWebHost m_host;
    HttpServer m_server;
    std::atomic<int> m_status{200};
};

TEST_F(Statistics, CountsReachTheServerByteForByteUnencodedGbk)
{
    EXPECT_EQ(Manager()->Url(), m_server.Url("/stats") + "/api/?action=funcStat");
    // Three calls make two counters, 2 and 1. The body lists them in GBK byte order, not in order
    // of first use: 常 (B3 A3) comes before 低 (B5 CD). Office and user are repeated for each name,
    // so entries at the same position in the four fields belong together.
    Manager()->AddCount(Gbk("低价搜索"));
    Manager()->AddCount(Gbk("常旅客"));
    Manager()->AddCount(Gbk("低价搜索"));
    ASSERT_TRUE(Manager()->PrepareUpload());
    const std::string body = Gbk("officeid=O,O&userid=U,U&bnname=常旅客,低价搜索&counts=1,2");
    EXPECT_EQ(Manager()->PendingBody(), body);
    // Upload works on the calling thread and has dealt with the answer when it returns, so the
    // checks below need no waiting. Success takes the sent amounts off the counters: 2 - 2 and 1 -
    // 1.
    Manager()->Upload();
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].body, body);
    EXPECT_EQ(m_server.Requests()[0].query, "action=funcStat");
    EXPECT_EQ(m_server.Requests()[0].Header("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(Manager()->PendingBody(), "");
    EXPECT_EQ(Manager()->GetCount(Gbk("低价搜索")), 0);
    EXPECT_EQ(Manager()->GetCount(Gbk("常旅客")), 0);

    // Counters at 0 are not sent; with none left there is nothing to send.
    EXPECT_FALSE(Manager()->PrepareUpload());
    Manager()->AddCount(Gbk("常旅客"));
    ASSERT_TRUE(Manager()->PrepareUpload());
    EXPECT_EQ(Manager()->PendingBody(), Gbk("officeid=O&userid=U&bnname=常旅客&counts=1"));
}

TEST_F(Statistics, ALeavingUsersBodyMergesFieldByFieldWithTheNextUsers)
{
    Manager()->AddCounts("A", 3);
    ASSERT_TRUE(Manager()->PrepareUpload());
    // Takes the prepared 3 off the live counter without sending anything. The body stays pending
    // under the old user, so A is not counted again for the next one.
    Manager()->SubtractUploaded();
    EXPECT_EQ(Manager()->GetCount("A"), 0);
    m_host.userId = "U2";
    m_host.officeId = "O2";
    Manager()->AddCount("B");
    Manager()->AddCount("C");
    ASSERT_TRUE(Manager()->PrepareUpload());
    // The new entries are appended to each field separately, after the old ones. Position 0 is
    // still O, U, A, 3 and the two new names carry O2 and U2.
    EXPECT_EQ(Manager()->PendingBody(), "officeid=O,O2,O2&userid=U,U2,U2&bnname=A,B,C&counts=3,1,1");
    // Nothing new leaves the body as it is.
    Manager()->SubtractUploaded();
    // All counters are 0 here, yet the result is true because a body is still pending; false needs
    // both to be empty.
    ASSERT_TRUE(Manager()->PrepareUpload());
    EXPECT_EQ(Manager()->PendingBody(), "officeid=O,O2,O2&userid=U,U2,U2&bnname=A,B,C&counts=3,1,1");
}

TEST_F(Statistics, CountsAddedDuringTheUploadStay)
{
    Manager()->AddCounts("X", 5);
    ASSERT_TRUE(Manager()->PrepareUpload());
    // The live counter is now 7 while the prepared body still says 5. Success must subtract the 5
    // that was sent; clearing the counter would lose these 2.
    Manager()->AddCounts("X", 2);
    Manager()->Upload();
    EXPECT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(Manager()->GetCount("X"), 2);
}

TEST_F(Statistics, AFailedUploadKeepsTheLiveCountsAndEmptiesTheBody)
{
    m_status = 500;
    Manager()->AddCounts("X", 5);
    ASSERT_TRUE(Manager()->PrepareUpload());
    Manager()->Upload();
    EXPECT_EQ(m_server.Requests().size(), 1u);
    // Counters go down only on success, so the 5 is still there for the next preparation. The body
    // has to go: kept, it would be merged with the same live counts and report them twice.
    EXPECT_EQ(Manager()->GetCount("X"), 5);
    EXPECT_EQ(Manager()->PendingBody(), "");
    // A status is not logged.
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(50));
    // The condition waited for above can never be true, which makes that call a plain 50 ms pause:
    // a line that reaches the window late would still be caught here.
    EXPECT_TRUE(m_frame.LogLines().empty());
}

TEST_F(Statistics, ANetworkErrorIsLoggedThroughTheMainWindowWithoutABox)
{
    MyHttpClient client;
    client.SetHost(&m_host);
    platform::MessageBoxScript boxes;
    EXPECT_FALSE(client.PostStats("a=1", "http://127.0.0.1:" + std::to_string(webtest::ClosedPort()) + "/s"));
    // The line may reach the window after PostStats has returned, so it is waited for. Only its
    // start is compared, as the text after the colon is not fixed.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame.LogLines().size() == 1; }));
    const std::string prefix = "BtnCnt Post Error 32029 : ";
    EXPECT_EQ(m_frame.LogLines()[0].substr(0, prefix.size()), prefix);
    EXPECT_TRUE(boxes.Shown().empty());
    // An empty body sends nothing and succeeds; an empty address fails.
    EXPECT_TRUE(client.PostStats("", m_server.Url("/stats/api/")));
    EXPECT_FALSE(client.PostStats("a=1", ""));
    // Covers all three calls: the first went to another port, the other two sent nothing.
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(Statistics, NothingIsCountedWithoutAConnectionOrAUserName)
{
    struct Case {
        const char* name;
        bool connected;
        const char* user;
        int count;
    };
    // The last case is the control: it shows that the zeros of the other two come from the missing
    // connection or name. The user id from SetUp stays set throughout and is not enough to count.
    for (const Case& c : {Case{"not connected", false, "AGENT1", 0}, Case{"no user name", true, "", 0},
                          Case{"signed in", true, "AGENT1", 1}}) {
        // Each case starts with a fresh manager, which therefore needs its settings again; no
        // count carries over from the case before.
        ResetFuncStatManagerForTests();
        m_host.connected = c.connected;
        m_host.userName = c.user;
        Manager()->SetSettings(&m_host);
        Manager()->AddCount("F");
        EXPECT_EQ(Manager()->GetCount("F"), c.count) << c.name;
        EXPECT_EQ(Manager()->PrepareUpload(), c.count != 0) << c.name;
    }
}

TEST_F(Statistics, AnUploadOnItsWorkerKeepsItsBodyFromAPreparation)
{
    std::atomic<bool> release{false}, arrived{false};
    // Replaces the route from SetUp and holds the answer back until released. It captures locals
    // by reference, so the upload must be over before the test returns.
    m_server.Route("POST", "/stats/api/", [&](const HttpRequest&) {
        arrived = true;
        webtest::WaitFlag(release);
        return HttpResponse{200, "text/plain", "ok", {}};
    });
    Manager()->AddCount("A");
    ASSERT_TRUE(Manager()->PrepareUpload());
    ASSERT_TRUE(Manager()->StartUploadThread());
    // Only once the request has arrived is the upload certain to be under way for the checks that
    // follow.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return arrived.load(); }));
    EXPECT_TRUE(Manager()->IsUploading());
    EXPECT_FALSE(Manager()->StartUploadThread());
    Manager()->AddCount("B");
    // Preparing is refused while the worker runs, so B cannot slip into the body being sent and
    // then be subtracted or dropped with it. It stays in the live counters.
    EXPECT_FALSE(Manager()->PrepareUpload());
    EXPECT_EQ(Manager()->PendingBody(), "officeid=O&userid=U&bnname=A&counts=1");
    release = true;
    // Has to come after the release, since the worker is waiting for the held answer.
    Manager()->WaitForUpload();
    EXPECT_FALSE(Manager()->IsUploading());
    EXPECT_EQ(Manager()->GetCount("A"), 0);
    EXPECT_EQ(Manager()->GetCount("B"), 1);
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(Statistics, TheUploadGoesThroughTheApplicationsProxy)
{
    webtest::BasicAuthProxy proxy("pxuser", "pxsecret");
    m_host.applicationProxy = WebProxy{true, 1, "127.0.0.1", proxy.Port(), true, "pxuser", "pxsecret"};
    Manager()->AddCount("A");
    ASSERT_TRUE(Manager()->PrepareUpload());
    Manager()->Upload();
    ASSERT_EQ(m_server.Requests().size(), 1u);
    // The upload would also succeed over a direct connection; only the Via header shows that it
    // passed through the proxy.
    EXPECT_NE(m_server.Requests()[0].Header("via").find("tinyproxy"), std::string::npos);
    EXPECT_EQ(Manager()->GetCount("A"), 0);
}

TEST_F(Statistics, MarksStandingBecomeCountsInNameOrder)
{
    CBtnCountEx* marks = CBtnCountEx::GetInstance();
    EXPECT_FALSE(marks->IsStanding(5));
    marks->ResetUnused();
    for (int i = 0; i < CBtnCountEx::kMarkCount; ++i)
        EXPECT_TRUE(marks->IsStanding(i)) << i;
    marks->MarkUsed(5);
    EXPECT_FALSE(marks->IsStanding(5));
    EXPECT_EQ(CBtnCountEx::MarkName(5), Gbk("未使用指令解析"));
    // With 5 already used, 6 and 0 leave four marks standing. The index -1 lies outside the marks
    // and must change none.
    marks->MarkUsed(6);
    marks->MarkUsed(-1);
    marks->MarkUsed(0);
    // Adds one to the manager's counter for the name of each mark still standing, so the marks
    // travel in the ordinary upload.
    marks->CountUnused();
    const std::map<std::string, int> expected = {
        {Gbk("关闭右边栏"), 1}, {Gbk("关闭彩屏显示"), 1}, {Gbk("关闭指令提示"), 1}, {Gbk("未使用白屏功能项"), 1}};
    EXPECT_EQ(Manager()->Counts(), expected);
    ASSERT_TRUE(Manager()->PrepareUpload());
    EXPECT_EQ(Manager()->PendingBody(),
              Gbk("officeid=O,O,O,O&userid=U,U,U,U&bnname=关闭彩屏显示,关闭右边栏,关闭指令提示,未使用白屏功能项&counts=1,1,1,1"));
}

} // namespace
