// The real frame signing a service user in through the web-terminal service against the test
// HTTP server: the sign-in road's service branch, the effects of the reply on the frame, the
// order poll of timer 122, a wrong password, the lost-session box and the close.
#include "HostLinkFixture.h"
#include "ShellTestSupport.h"

#include "peers/HttpServer.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/colorscreen/core/WebLoginForm.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/shell/controls/MyBar.h"
#include "terminal/web/QxWebService.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace hostlinktest;
using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testpeers::HttpServer;

const std::string kSignedIn = R"({"code":"EC_NONE","msg":"Success","data":{"functions":["1029","1003"]}})";
std::string Api(const char* path) { return std::string("/zavivorizaza/api/") + path; }

bool TimerRuns(const CMainFrame& frame, int id, int period)
{
    const auto timers = frame.RunningTimers();
    return std::find(timers.begin(), timers.end(), std::make_pair(id, period)) != timers.end();
}

class WebServiceFrame : public HostLinkFrame {
protected:
    void SetUp() override
    {
        HostLinkFrame::SetUp();
        shelltest::ProgramFolder();
        // The account's server is the configured service host.
        testsupport::WriteFile(platform::ProgramFile("Kavlo3.ini"),
                               "[QXHttpServer]\r\nUrl=http://127.0.0.1\r\n[QueryOrderTime]\r\nInterval=45000\r\n");
        m_server.Route("POST", Api("user/login"), HttpResponse{200, "application/json", kSignedIn, {}});
        m_server.Route("POST", Api("order/queryOrderList"), HttpResponse{200, "application/json", R"({"msg":"Success","data":{}})", {}});
        m_server.Route("POST", Api("host/setStructCmd"), HttpResponse{200, "application/json", R"({"msg":"success"})", {}});
    }
    void TearDown() override
    {
        CQxWebService::GetInstance()->Shutdown();
        HostLinkFrame::TearDown();
    }
    CMainFrame& SignIn()
    {
        CMainFrame& frame = Create();
        CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "127.0.0.1", m_server.Port());
        frame.ConnectUser(&account);
        return frame;
    }

    HttpServer m_server;
    platform::MessageBoxScript m_boxes;
};

TEST_F(WebServiceFrame, AServiceUserSignsInThroughTheServiceAndTheFrameFollows)
{
    CMainFrame& frame = SignIn();
    CQxWebService& service = *CQxWebService::GetInstance();
    EXPECT_TRUE(service.IsLoggedIn());
    EXPECT_EQ(service.GetServerKind(), 0);
    ASSERT_TRUE(WaitUntil([&] { return TimerRuns(frame, 122, 45000); }));
    ASSERT_TRUE(WaitUntil([&] { return TimerRuns(frame, 123, 500); }));

    const auto logins = m_server.RequestsTo(Api("user/login"));
    ASSERT_EQ(logins.size(), 1u);
    std::string form;
    colorscreen::BuildWebLoginForm(form, "AGENT1", "secret", 1, "en_US");
    EXPECT_EQ(logins[0].body, form);
    EXPECT_TRUE(service.IsReady());
    EXPECT_TRUE(frame.IsLinkUp());
    EXPECT_EQ(frame.FunctionBar()->CurrentRules(), CMyBar::kRulesWebTerminal);
    // The account is marked signed in and its index kept.
    EXPECT_TRUE(frame.CurrentAccount()->IsSignedIn());
    EXPECT_EQ(static_cast<int>(platform::GetPrivateProfileInt("MUSERINFO", "CurIndex", -1, MainIniFilePath().c_str())),
              frame.CurrentUserIndex());
    EXPECT_EQ(platform::QStringToGbk(frame.windowTitle()), "Kavlo 3 -127.0.0.1 (Direct)");
    EXPECT_EQ(service.IsFunctionEnabled(1), 1);
    EXPECT_EQ(service.IsFunctionEnabled(2), 0);
    // The host transport never dialled.
    EXPECT_EQ(frame.ConnectionLog().find("Server(IP:"), std::string::npos);

    // Timer 122 polls while a service user is signed in, and only then.
    // The session window the sign-in opened asks for the structured screen first.
    ASSERT_TRUE(WaitUntil([&] { return !m_server.RequestsTo(Api("host/setStructCmd")).empty(); }));
    frame.OnTimer(122);
    ASSERT_TRUE(WaitUntil([&] { return m_server.RequestsTo(Api("order/queryOrderList")).size() == 1; }));
    EXPECT_EQ(m_server.RequestsTo(Api("order/queryOrderList"))[0].body.rfind("updateTime=", 0), 0u);
    service.SetLoggedIn(false);
    frame.OnTimer(122);
    service.SetLoggedIn(true);
    std::strcpy(frame.CurrentAccount()->Records().KavloInfo.ServerName[0], "host.example");
    frame.OnTimer(122);
    ASSERT_TRUE(WaitUntil([&] { return !service.IsWorkerRunning(2); }));
    EXPECT_EQ(m_server.RequestsTo(Api("order/queryOrderList")).size(), 1u);

    // Signing out ends the poll and leaves the service not ready.
    std::strcpy(frame.CurrentAccount()->Records().KavloInfo.ServerName[0], "127.0.0.1");
    frame.OnDisconnectCommand();
    EXPECT_FALSE(TimerRuns(frame, 122, 45000));
    EXPECT_FALSE(service.IsReady());
    EXPECT_TRUE(service.NeedsReLogin());
}

TEST_F(WebServiceFrame, AWrongPasswordIsShownInABox)
{
    m_server.Route("POST", Api("user/login"), HttpResponse{200, "application/json", R"({"code":"EC_USER_DATA_ERROR"})", {}});
    m_boxes.Answer({platform::IDOK});
    CMainFrame& frame = SignIn();
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.Shown().empty(); }));
    EXPECT_EQ(m_boxes.Shown()[0].text, "Logon failure, UserName or password is error");
    EXPECT_FALSE(CQxWebService::GetInstance()->IsReady());
    EXPECT_FALSE(frame.IsLinkUp());
}

TEST_F(WebServiceFrame, TheThirdLostSessionShowsTheBusyTextAndTheCloseTakesTheLinkDown)
{
    CMainFrame& frame = SignIn();
    CQxWebService& service = *CQxWebService::GetInstance();
    ASSERT_TRUE(WaitUntil([&] { return service.IsReady() && frame.IsLinkUp(); }));
    // The session window's structured-screen answer, which counts as a good answer, comes first.
    ASSERT_TRUE(WaitUntil([&] { return !m_server.RequestsTo(Api("host/setStructCmd")).empty() && !service.IsWorkerRunning(1); }));
    m_server.Route("POST", Api("order/queryOrderList"), HttpResponse{200, "application/json", R"({"code":"EC_NO_AUTH"})", {}});
    m_boxes.Answer({platform::IDOK});
    service.QueryOrderList("2015-01-01", "2015-01-31", 1, 32, false);
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.Shown().empty(); }));
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(415));
    EXPECT_EQ(m_server.RequestsTo(Api("order/queryOrderList")).size(), 3u);

    frame.show();
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(frame.IsLinkUp());
    EXPECT_TRUE(service.IsQueueEmpty(1) && service.IsQueueEmpty(2));
}

} // namespace
