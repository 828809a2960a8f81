// The web-terminal service against the test HTTP server on loopback, scripted per path: the
// host check, sign-in and its frame effects in order, the endpoints of each type and queue,
// the result codes, transport and status failures, the session cookie, the order poll and
// the shutdown during a slow reply; the rights and code checks.
#include "WebTestSupport.h"

#include "terminal/web/QxHttpClient.h"
#include "terminal/web/QxWebService.h"

#include "peers/HttpServer.h"
#include "support/TestSupport.h"

#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/WebClock.h"
#include "terminal/colorscreen/core/WebLoginForm.h"
#include "terminal/common/Deployment.h"

#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/qt/QtDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

using colorscreen::CommandNode;
using colorscreen::CreateCommandNode;
using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testpeers::HttpServer;

constexpr const char* kApi = "/zavivorizaza/api/";
const std::string kSignedIn = R"({"code":"EC_NONE","msg":"Success","data":{"functions":["1003","1029","emd/test"]}})";

std::string Api(const char* path) { return std::string(kApi) + path; }

// The main window: every message as an event text in arrival order; blocks freed, nodes taken.
class FrameWindow {
public:
    FrameWindow() : m_dispatcher(std::make_unique<platform::QtDispatcher>())
    {
        m_target = platform::RegisterTarget(
            "QxServiceTestFrame",
            [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) -> platform::LResult {
                Take(message, wParam, lParam);
                return 0;
            },
            *m_dispatcher);
    }
    // The handler holds this object's address, so the target has to go before the members it
    // writes to.
    ~FrameWindow() { platform::UnregisterTarget(m_target); }
    platform::TargetId Target() const { return m_target; }

    std::vector<std::string> Events() const
    {
        // A copy made under the lock, so that a test can compare it while further messages arrive.
        std::lock_guard lock(m_mutex);
        return m_events;
    }
    size_t Count(const std::string& event) const
    {
        size_t count = 0;
        for (const std::string& e : Events())
            count += e == event;
        return count;
    }
    bool Has(const std::string& event) const { return Count(event) > 0; }
    std::vector<std::shared_ptr<CommandNode>> Nodes() const
    {
        std::lock_guard lock(m_mutex);
        return m_nodes;
    }
    std::string Title() const
    {
        std::lock_guard lock(m_mutex);
        return m_title;
    }

private:
    void Take(uint32_t message, platform::WParam wParam, platform::LParam lParam)
    {
        std::string event;
        if (message == 1624 || message == 1626) {
            // The block belongs to the receiver: its text is copied into the event first, then the
            // block is freed.
            auto* block = reinterpret_cast<char*>(lParam);
            event = (message == 1624 ? "log:" : "1626:") + std::string(block);
            platform::FreeMessageBlock(block);
        } else if (message == CQxWebService::kMsgRequestDone) {
            std::shared_ptr<CommandNode> node = colorscreen::TakeCommandNode(lParam);
            event = "1246";
            // The node is stored before its event is recorded, so a test that has seen "1246" also
            // finds it in Nodes(). This lock ends with the branch; held any longer, the second
            // lock below would block on the same mutex.
            std::lock_guard lock(m_mutex);
            m_nodes.push_back(node);
        } else if (message == CQxWebService::kMsgServiceEffect) {
            event = "effect" + std::to_string(wParam);
            if (wParam == kEffectTitle) {
                auto* block = reinterpret_cast<char*>(lParam);
                std::lock_guard lock(m_mutex);
                m_title = block;
                platform::FreeMessageBlock(block);
                return;  // stored replies rebuild it often; the text is what counts
            }
            // The interval travels in lParam and becomes part of the text, as in "effect3(60000)",
            // so that comparing the events also checks the interval.
            if (wParam == kEffectStartOrderPoll)
                event += "(" + std::to_string(lParam) + ")";
        } else {
            // Other messages show both parameters, for example "1040(1,1)" or "1628(0,0)".
            event = std::to_string(message) + "(" + std::to_string(wParam) + "," + std::to_string(lParam) + ")";
        }
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
    }

    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    // Guards the events, the nodes and the title; mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
    std::vector<std::shared_ptr<CommandNode>> m_nodes;
    std::string m_title;
};

HttpResponse Json(const std::string& body, testpeers::HttpFields headers = {})
{
    return HttpResponse{200, "application/json;charset=UTF-8", body, std::move(headers)};
}

// Runs the one service instance against a scripted server and a recording frame. A queued node is
// served by the worker of its queue, which posts to the server and reports to the frame by
// messages. A worker can be done before its message has been taken in, so tests use WaitIdle for
// the queues and WaitFor for the frame. The instance outlives each test, so SetUp points it at
// this test's objects and TearDown stops it before they go.
class QxService : public testing::Test {
protected:
    void SetUp() override
    {
        webtest::LoadLanguage();
        m_ini = testsupport::UseTempProgramFolder() + "/Kavlo3.ini";
        // Both values come back in the tests: the host is the second one the host check accepts,
        // and the interval is the one in "effect3(60000)".
        testsupport::WriteFile(m_ini, "[QXHttpServer]\r\nUrl=http://Web.Example.Org\r\n[QueryOrderTime]\r\nInterval=60000\r\n");
        m_host.mainWindow = m_frame.Target();
        SetWebHost(&m_host);
        m_account.present = true;
        m_account.userName = "AGENT1";
        m_account.password = "secret";
        // The host check looks at this name, while the requests go to firstServer and the port,
        // here the loopback server.
        m_account.serverName = std::string(deployment::WebServiceHost());
        m_account.firstServer = "127.0.0.1";
        m_account.port = m_server.Port();
        Service().SetAccount(m_account);
        // Reads the field anew at each call, so a change that a test makes to m_account is seen
        // there.
        Service().SetAccountSource([this] { return m_account; });
        Service().SetReLogin(false);
    }
    void TearDown() override
    {
        // The workers stop first, because until then they may still use the host and post to the
        // frame.
        Service().Shutdown();
        SetWebHost(nullptr);
    }
    static CQxWebService& Service() { return *CQxWebService::GetInstance(); }

    // Queues a node and waits until the service has nothing left to do.
    std::shared_ptr<CommandNode> Queue(const std::string& command, int type)
    {
        // Returns right after queueing, while the worker may still be running; the shared node
        // lets the test look at the reply later.
        std::shared_ptr<CommandNode> node = CreateCommandNode(command, type);
        Service().QueueCommand(node);
        return node;
    }
    static bool Idle()
    {
        // Looks at the three queues one after the other, not at one instant. Where work passes
        // from queue to queue, as in a new sign-in, a test first waits for a request count, an
        // event or a reply.
        for (int n = 1; n <= 3; ++n)
            if (Service().IsWorkerRunning(n) || !Service().IsQueueEmpty(n))
                return false;
        return true;
    }
    // ASSERT_TRUE leaves only this helper, so after a timeout the test still goes on to its own
    // checks.
    void WaitIdle() { ASSERT_TRUE(testsupport::WaitUntil([] { return Idle(); })); }
    // Waits until the frame has `count` events of the kind.
    void WaitFor(const std::string& event, size_t count = 1)
    {
        // At least `count`, since more events of the same kind may arrive between two looks.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame.Count(event) >= count; }))
            << event << " never came " << count << " times";
    }
    std::string Login() const
    {
        std::string form;
        // The same input has to give the same form at each call, because tests compare a body
        // already sent with a form built afterwards.
        colorscreen::BuildWebLoginForm(form, "AGENT1", "secret", 1, "en_US");
        return form;
    }

    std::string m_ini;
    // Before the server: its handlers may still read them while it ends.
    std::atomic<bool> m_release{false};
    // Tells a test that a handler has been entered, so that it can act while the reply is still
    // held back.
    std::atomic<int> m_arrived{0};
    FrameWindow m_frame;
    testsupport::TestWebHost m_host;
    HttpServer m_server;
    QxAccount m_account;
};

TEST_F(QxService, TheHostCheckTakesTheBuiltInHostAndTheConfiguredOneInAnyCase)
{
    struct Case {
        const char* server;
        const char* user;
        bool accepted;
        int kind;
    };
    const std::string builtIn(deployment::WebServiceHost());
    const Case cases[] = {
        {builtIn.c_str(), "AGENT1", true, 1},
        {"web.EXAMPLE.org", "AGENT1", true, 0},
        {builtIn.c_str(), "AGENT2", false, -1},  // another user, whatever the server
        {builtIn.c_str(), "agent1", false, -1},  // the name compares exactly
        {"host.example", "AGENT1", false, -1},
    };
    for (const Case& c : cases) {
        m_account.serverName = c.server;
        // No case expects 7, so the kind compared below must have been written by the check
        // itself, also the -1 of a refusal.
        Service().SetServerKind(7);
        EXPECT_EQ(Service().CheckServerHost(c.user), c.accepted) << c.server << " " << c.user;
        EXPECT_EQ(Service().GetServerKind(), c.kind) << c.server << " " << c.user;
        // The colour screen reads the kind through its own function, which has to follow the
        // service.
        EXPECT_EQ(colorscreen::GetWebServerKind(), c.kind);
    }
    // Without an account even the right user name is refused.
    m_account.present = false;
    EXPECT_FALSE(Service().CheckServerHost("AGENT1"));
}

TEST_F(QxService, ASignInWithItsFunctionsMakesTheServiceReadyAndTellsTheFrameInOrder)
{
    Service().SetReLogin(true);
    // All rights start as 1, so the zeros found below for 2 to 7 can only come from the reply.
    QxFunctionSwitches::Set({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    m_server.Route("POST", Api("user/login"), Json(kSignedIn, {{"Set-Cookie", "JSESSIONID=ab12; Path=/"}}));
    m_server.Route("POST", Api("order/queryOrderList"), Json(R"({"msg":"Success","data":{}})"));
    const auto node = Queue(Login(), 2);
    WaitIdle();
    // "effect5" is the last event expected; once it is there, the whole list can be compared.
    WaitFor("effect5");
    ASSERT_EQ(m_server.Requests().size(), 1u);
    const HttpRequest sent = m_server.Requests()[0];
    EXPECT_EQ(sent.path, Api("user/login"));
    EXPECT_EQ(sent.body, Login());
    EXPECT_EQ(sent.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.Header("User-Agent"), "QxHttpClient");

    const std::string where = "serv:" + m_server.Url(Api("user/login")) + ", port:" + std::to_string(m_server.Port());
    // A sign-in without functions gives just the first three events and "effect5". The functions
    // in this reply add the six between them: the success line, a second "effect1" and
    // "1040(1,1)", "effect2", the node handed back and the start of the order poll.
    const std::vector<std::string> expected = {
        "effect1", "1040(1,1)", "log:server responce: EC_NONE . user: AGENT1, " + where,
        "log:server responce: EC_NONE, success.", "effect1", "1040(1,1)", "effect2", "1246", "effect3(60000)",
        "effect5"};
    EXPECT_EQ(m_frame.Events(), expected);
    EXPECT_TRUE(Service().IsReady());
    ASSERT_EQ(m_frame.Nodes().size(), 1u);
    // The very node that was queued comes back, not a copy of it.
    EXPECT_EQ(m_frame.Nodes()[0], node);
    EXPECT_EQ(node->GetReply(), kSignedIn);
    EXPECT_EQ(Service().GetStatus(), CQxWebService::kStatusReplied);
    EXPECT_EQ(Service().PollInterval(), 60000);
    EXPECT_EQ(m_frame.Title(), "Kavlo 3 -127.0.0.1 (Direct)");
    // 1029 gives right 1, 1003 right 8 and emd/test right 9; 10 and 11 are on without a code of
    // their own in this reply.
    for (int right : {1, 8, 9, 10, 11})
        EXPECT_EQ(Service().IsFunctionEnabled(right), 1) << right;
    for (int right : {2, 3, 4, 5, 6, 7})
        EXPECT_EQ(Service().IsFunctionEnabled(right), 0) << right;

    // The session id keeps its letters and goes back with the next request.
    EXPECT_EQ(Service().GetSessionCookie(), "ab12");
    Service().QueryOrderList("2015-01-01", "2015-01-31", 1, 32, false);
    WaitIdle();
    ASSERT_EQ(m_server.Requests().size(), 2u);
    EXPECT_EQ(m_server.Requests()[1].Header("Cookie"), "JSESSIONID=ab12");
}

TEST_F(QxService, ASignInWithoutFunctionsLinksUpOnceAndLeavesTheServiceNotReady)
{
    Service().SetReLogin(true);
    // The alternating start shows that a reply without functions leaves the switches alone: right
    // 1 stays 0 and right 2 stays 1.
    QxFunctionSwitches::Set({0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0});
    m_server.Route("POST", Api("user/login"), Json(R"({"code":"EC_NONE","msg":"Success"})"));
    Queue(Login(), 2);
    WaitIdle();
    WaitFor("effect5");
    // No "1246" here: the node of such a sign-in is not handed back.
    const std::vector<std::string> expected = {
        "effect1", "1040(1,1)",
        "log:server responce: EC_NONE . user: AGENT1, serv:" + m_server.Url(Api("user/login")) +
            ", port:" + std::to_string(m_server.Port()),
        "effect5"};
    EXPECT_EQ(m_frame.Events(), expected);
    EXPECT_FALSE(Service().IsReady());
    EXPECT_EQ(Service().IsFunctionEnabled(1), 0);
    EXPECT_EQ(Service().IsFunctionEnabled(2), 1);
}

TEST_F(QxService, EachTypeGoesToItsEndpointWithItsBody)
{
    for (const char* path : {"host/send", "user/login", "order/queryOrderList", "host/setStructCmd", "config/routelet",
                             "routelet/editArchives", "routelet/queryArchives"})
        m_server.Route("POST", Api(path), Json(R"({"code":"EC_NONE","msg":"Success","data":{}})"));
    // The structure request of type 5 takes its userName from here and not from the node's
    // command.
    colorscreen::SetCurrentAccountUserName("AGENT1");
    struct Case {
        int type;
        std::string command;
        const char* path;
        std::string body;
    };
    // Types 2, 3, 4 and 7 send the command as it is. Type 1 wraps it in a form and codes it, so
    // "AV:PEKSHA" becomes "AV%3APEKSHA"; types 6 and 8 send an empty body whatever the command
    // says.
    const Case cases[] = {
        {1, "AV:PEKSHA", "host/send", "functionKey=false&fullScreen=false&cmd=AV%3APEKSHA"},
        {2, "userName=AGENT1", "user/login", "userName=AGENT1"},
        {3, "bookDate=a@b", "order/queryOrderList", "bookDate=a@b"},
        {4, "updateTime=a@b", "order/queryOrderList", "updateTime=a@b"},
        {5, "avStruct", "host/setStructCmd", "isStruct=false&userName=AGENT1"},
        {6, "avStruct", "config/routelet", ""},
        {7, "name=A&phoneNumber=1", "routelet/editArchives", "name=A&phoneNumber=1"},
        {8, "queryArchives", "routelet/queryArchives", ""},
    };
    for (const Case& c : cases) {
        // One case at a time with a wait in between, so the last request on the server is the one
        // of this case.
        const size_t before = m_server.Requests().size();
        Queue(c.command, c.type);
        WaitIdle();
        ASSERT_EQ(m_server.Requests().size(), before + 1) << c.type;
        EXPECT_EQ(m_server.Requests().back().path, Api(c.path)) << c.type;
        EXPECT_EQ(m_server.Requests().back().body, c.body) << c.type;
    }
    // Data replies go back to their nodes; the sign-in without functions does not.
    WaitFor("1246", 7);

    // A type that queue 1's worker has no endpoint for is dropped there; so is an empty command.
    const size_t before = m_server.Requests().size();
    Service().Requeue(1, CreateCommandNode("updateTime=a@b", 4), nullptr);
    Queue("", 3);
    WaitIdle();
    // The queues are idle by now, so an unchanged count means that neither node was sent.
    EXPECT_EQ(m_server.Requests().size(), before);
}

TEST_F(QxService, ANodeQueuedDuringARunIsServedAndADeadOneIsSkipped)
{
    // Holds the first reply back, so that the worker is in the middle of a request while more
    // nodes are queued. Once m_release is set it stays set, and the next request passes straight
    // through.
    m_server.Route("POST", Api("order/queryOrderList"), [&](const HttpRequest&) {
        ++m_arrived;
        webtest::WaitFlag(m_release);
        return Json(R"({"msg":"Success","data":{}})");
    });
    Queue("first", 3);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_arrived.load() == 1; }));
    EXPECT_TRUE(Service().IsWorkerRunning(2));
    EXPECT_FALSE(Service().IsWorkerRunning(1));
    const auto dead = Queue("dead", 3);
    Queue("second", 3);
    // The node being served still counts: "first", "dead" and "second".
    EXPECT_EQ(Service().QueueSize(2), 3u);
    // Taking the node out of the manager is what makes it dead. The test still holds the pointer,
    // so the object itself lives on and its empty reply can be checked.
    colorscreen::CommandNodeManager::Instance()->Remove(dead.get());
    m_release = true;
    WaitIdle();
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "first");
    EXPECT_EQ(requests[1].body, "second");
    EXPECT_TRUE(dead->GetReply().empty());
}

TEST_F(QxService, AnActiveSessionSignsInThroughTheRedirectThenAsksForTheStructure)
{
    m_server.Route("POST", Api("user/login"), Json(R"({"code":"EC_USER_IS_LOGINED"})"));
    m_server.Route("POST", Api("user/redirectLogin"), Json(kSignedIn));
    m_server.Route("POST", Api("host/setStructCmd"), Json(R"({"code":"EC_NONE","msg":"success"})"));
    colorscreen::SetCurrentAccountUserName("AGENT1");
    Queue(Login(), 2);
    // The three requests follow from each other: the refusal leads to the redirect, whose success
    // leads to the structure request. Counting them first makes the wait independent of an idle
    // moment between two steps.
    ASSERT_TRUE(m_server.WaitRequests(3));
    WaitIdle();
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, Api("user/login"));
    EXPECT_EQ(requests[1].path, Api("user/redirectLogin"));
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[2].path, Api("host/setStructCmd"));
    EXPECT_EQ(requests[2].body, "isStruct=false&userName=AGENT1");
    // The redirect flag is down again after the sign-in, so that a later one starts at user/login.
    EXPECT_FALSE(Service().IsRedirect());
    EXPECT_TRUE(Service().IsReady());
    // The log is compared to the character: this line has no space before the dot, the one for
    // EC_NONE has.
    WaitFor("log:server responce: EC_USER_IS_LOGINED. user: AGENT1, serv:" + m_server.Url(Api("user/login")) +
            ", port:" + std::to_string(m_server.Port()));
}

TEST_F(QxService, ALostSessionSignsInTwiceThenGivesUpAndADataReplyResetsTheCount)
{
    Service().SetReady(true);
    m_server.Route("POST", Api("user/login"), Json(kSignedIn));
    // Each query finds the session lost: query, sign-in, query, sign-in, query, then "effect7".
    // That makes three queries and two sign-ins, after which the count is back at 0 and the node
    // stays without a reply.
    m_server.Route("POST", Api("order/queryOrderList"), Json(R"({"code":"EC_NO_AUTH"})"));
    const auto query = Queue("bookDate=a@b", 3);
    WaitFor("effect7");
    WaitIdle();
    EXPECT_EQ(m_server.RequestsTo(Api("order/queryOrderList")).size(), 3u);
    const auto logins = m_server.RequestsTo(Api("user/login"));
    ASSERT_EQ(logins.size(), 2u);
    // No sign-in was queued by the test; the service builds the form itself from the account.
    EXPECT_EQ(logins[0].body, Login());
    EXPECT_EQ(m_frame.Count("effect7"), 1u);
    EXPECT_EQ(m_frame.Count("effect9"), 2u);  // the browser's session ends with each
    EXPECT_EQ(Service().NoAuthCount(), 0);
    EXPECT_TRUE(query->GetReply().empty());

    // One lost session, then the data: the count starts again.
    std::atomic<int> asked{0};
    // Takes the place of the earlier script for this path: the first query is refused, the second
    // answered.
    m_server.Route("POST", Api("order/queryOrderList"), [&](const HttpRequest&) {
        return ++asked == 1 ? Json(R"({"code":"EC_NO_AUTH"})") : Json(R"({"msg":"Success","data":{}})");
    });
    const auto again = Queue("bookDate=c@d", 3);
    // Waits for the reply and not just for idle queues, because a sign-in lies between the two
    // queries.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !again->GetReply().empty(); }));
    WaitIdle();
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(Service().NoAuthCount(), 0);
}

TEST_F(QxService, AWrongPasswordIsShownOnlyWhileNotReadyFromQueueOne)
{
    m_server.Route("POST", Api("user/login"), Json(R"({"code":"EC_USER_USERNAME_PWD_ERROR"})"));
    // Written out by hand, so that the masked log line below can be compared in full.
    const std::string form = "userName=AGENT1&passWd=Zm9v%2Bbar&cltType=1&locale=en_US&sign=abc123";
    Queue(form, 2);
    WaitFor("1626:Logon failure, UserName or password is error");
    WaitIdle();
    // The log names EC_USER_DATA_ERROR although the reply carried EC_USER_USERNAME_PWD_ERROR.
    // Password and sign are both starred, the other fields stay readable.
    WaitFor("log:server responce: EC_USER_DATA_ERROR. cmd: userName=AGENT1&passWd=******&cltType=1&locale=en_US&sign=******");

    // The same refusal while ready must add no second message, so the count below stays at 1.
    Service().SetReady(true);
    Queue(form, 2);
    ASSERT_TRUE(m_server.WaitRequests(2));
    WaitIdle();
    EXPECT_EQ(m_frame.Count("1626:Logon failure, UserName or password is error"), 1u);
}

TEST_F(QxService, AServiceFailureDropsTheRequestAndHidesTheConnectingDialog)
{
    m_server.Route("POST", Api("order/queryOrderList"), Json(R"({"code":"EC_UNKNOWN"})"));
    Service().SetReady(true);
    const auto node = Queue("bookDate=a@b", 3);
    WaitFor("log:server responce: EC_UNKNOWN. cmd: bookDate=a@b");
    WaitIdle();
    EXPECT_TRUE(m_frame.Has("effect8"));
    // A failure reported by the service drops the node without a reply, unlike a transport failure
    // or an error status, which give the node an error text.
    EXPECT_FALSE(m_frame.Has("1246"));
    EXPECT_TRUE(node->GetReply().empty());
}

TEST_F(QxService, AnUnreachablePortAndAnErrorStatusBothAnswerTheWaitingNode)
{
    // Nothing listens on this port, so the connection itself fails and no HTTP status arrives.
    m_account.port = testsupport::FreeLoopbackPort();
    Service().SetAccount(m_account);
    const auto lost = Queue("bookDate=a@b", 3);
    WaitFor("1628(0,0)");
    WaitIdle();
    const std::vector<std::string> events = m_frame.Events();
    ASSERT_EQ(events.size(), 3u);
    // The middle of the text comes from the network layer and can differ, so only its beginning
    // and its last seven characters, " type:3", are compared.
    EXPECT_EQ(events[0].rfind("log:QxCmd Post Error 32029 : ", 0), 0u) << events[0];
    EXPECT_EQ(events[0].substr(events[0].size() - 7), " type:3") << events[0];
    EXPECT_EQ(events[1], "1246");
    std::string expected;
    // Skipping the four characters of "log:" gives the message itself: the node's reply must wrap
    // the same text that was logged.
    CommandNode::FormatErrorResult(expected, events[0].substr(4).c_str());
    EXPECT_EQ(lost->GetReply(), expected);
    EXPECT_EQ(Service().GetStatus(), CQxWebService::kStatusTransportFailure);

    m_account.port = m_server.Port();
    Service().SetAccount(m_account);
    m_server.Route("POST", Api("order/queryOrderList"), HttpResponse{500, "text/plain", "down", {}});
    const auto refused = Queue("bookDate=a@b", 3);
    // The first half already left one "1246", so the second is the one to wait for.
    WaitFor("1246", 2);
    WaitIdle();
    // The reply carries the status number; the server's own body "down" does not appear in it.
    CommandNode::FormatErrorResult(expected, "CMD POST error! The error code is:500");
    EXPECT_EQ(refused->GetReply(), expected);
    EXPECT_EQ(Service().GetStatus(), CQxWebService::kStatusHttpError);
}

TEST_F(QxService, TheSessionCookieIsTheJsessionIdBeforeTheFirstSemicolon)
{
    struct Case {
        const char* header;
        const char* value;
    };
    // The part before the first ";" is looked at, with blanks in front skipped and the name in any
    // case: "  jsessionid=Xy9; HttpOnly " gives "Xy9", its letters unchanged. In "Path=/;
    // JSESSIONID=ab12" that part is "Path=/", so nothing is stored.
    const Case cases[] = {
        {"JSESSIONID=ab12; Path=/", "ab12"},
        {"  jsessionid=Xy9; HttpOnly ", "Xy9"},
        {"Path=/; JSESSIONID=ab12", ""},
        {"JSESSIONID=ab12", ""},  // no ";": left as it was
        {"OTHER=1; Path=/", ""},
    };
    for (const Case& c : cases) {
        // Clears the cookie of the case before, which would otherwise pass for a result where none
        // is expected.
        Service().ResetForTests();
        Service().StoreSessionCookie("127.0.0.1", 8080, c.header);
        EXPECT_EQ(Service().GetSessionCookie(), c.value) << c.header;
        // The address is stored together with the cookie, so it stays empty when no cookie is
        // taken.
        EXPECT_EQ(Service().GetCookieAddress(), *c.value ? "127.0.0.1:8080" : "") << c.header;
    }
}

TEST(QxCommandMask, PasswordAndSignAreMaskedPlainOrCoded)
{
    struct Case {
        const char* command;
        const char* masked;
    };
    // A value ends at "&", at its coded form "%26" or at the closing quote, and six stars replace
    // it whatever its length. The name has to match as a whole: "design" and "signIn" contain
    // "sign" but keep their values.
    const Case cases[] = {
        {"userName=A&passWd=p%2Bw&sign=s1", "userName=A&passWd=******&sign=******"},
        {"passWd=x", "passWd=******"},
        {"userName%3DA%26passWd%3Dx%26sign%3Dy", "userName%3DA%26passWd%3D******%26sign%3D******"},
        {R"({"passWd":"x","sign":"y"})", R"({"passWd":"******","sign":"******"})"},
        {"design=1&signIn=2&cmd=AV", "design=1&signIn=2&cmd=AV"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQXHttpClient::MaskSecrets(c.command), c.masked) << c.command;
}

TEST_F(QxService, ThePollAsksForTheLastFiveMinutesOnlyWhileReady)
{
    // The poll writes local times, so the zone is fixed along with the clock.
    setenv("TZ", "UTC", 1);
    tzset();
    colorscreen::SetWebClock([] { return int64_t{1420106700}; });  // 2015-01-01 10:05:00 UTC
    m_server.Route("POST", Api("order/queryOrderList"), Json(R"({"msg":"Success","data":{}})"));
    // Neither call may queue anything before the service is ready; the same two calls are repeated
    // below once it is.
    Service().OnOrderQueryTimer();
    Service().QueryOrderList("2015-01-01", "2015-01-31", 2, 32, true);
    EXPECT_TRUE(Service().IsQueueEmpty(2));
    EXPECT_FALSE(Service().IsWorkerRunning(2));

    Service().SetReady(true);
    Service().OnOrderQueryTimer();
    Service().QueryOrderList("2015-01-01", "2015-01-31", 2, 32, true);
    Service().QueryOrderList("2015-01-01", "2015-01-31", 1, 16, false);
    WaitIdle();
    const auto requests = m_server.Requests();
    // Given back before the first ASSERT, which would leave the test on failure with the zone
    // still set.
    unsetenv("TZ");
    tzset();
    ASSERT_EQ(requests.size(), 3u);
    // The clock stands at 10:05:00, and 300 seconds earlier is 10:00:00.
    EXPECT_EQ(requests[0].body, "updateTime=2015-01-01 10:00:00@2015-01-01 10:05:00");
    // The last argument adds "&bookType=out"; the request after it was made with false and ends at
    // numPerPage.
    EXPECT_EQ(requests[1].body, "bookDate=2015-01-01@2015-01-31&currentPage=2&numPerPage=32&bookType=out");
    EXPECT_EQ(requests[2].body, "bookDate=2015-01-01@2015-01-31&currentPage=1&numPerPage=16");
}

TEST_F(QxService, ArchivesAndCommandsTravelAsUtf8)
{
    m_server.Route("POST", Api("routelet/editArchives"), Json(R"({"msg":"Success","data":{}})"));
    m_server.Route("POST", Api("order/queryOrderList"), Json(R"({"msg":"Success","data":{}})"));
    // The "&" inside the name has to be coded on its way into the form. Sent plainly it would
    // split the name, and the server would not find exactly two fields.
    Service().QueryArchives(platform::Utf8ToGbk("张三&李"), "139");
    Queue(platform::Utf8ToGbk("bookDate=张"), 3);
    WaitIdle();
    // Picked by path, so it does not matter which of the two requests arrives first.
    const auto archive = m_server.RequestsTo(Api("routelet/editArchives"));
    ASSERT_EQ(archive.size(), 1u);
    const testpeers::HttpFields form = archive[0].Form();
    ASSERT_EQ(form.size(), 2u);
    EXPECT_EQ(form[0].second, "张三&李");
    EXPECT_EQ(form[1].second, "139");
    ASSERT_EQ(m_server.RequestsTo(Api("order/queryOrderList")).size(), 1u);
    // The order command is turned into UTF-8 but not percent-coded: the raw body is compared here,
    // not a parsed form.
    EXPECT_EQ(m_server.RequestsTo(Api("order/queryOrderList"))[0].body, "bookDate=张");
}

TEST_F(QxService, ShutdownDuringASlowReplyEndsWithinTheBound)
{
    m_server.Route("POST", Api("order/queryOrderList"), [&](const HttpRequest&) {
        ++m_arrived;
        webtest::WaitFlag(m_release);
        return Json(R"({"msg":"Success","data":{}})");
    });
    Queue("slow", 3);
    Queue("waiting", 3);
    // Only when the handler has been entered does Shutdown really cut into a running exchange.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_arrived.load() == 1; }));
    const auto start = std::chrono::steady_clock::now();
    Service().Shutdown();
    // The handler is still holding its reply, so Shutdown has to cancel the exchange to stay
    // within the bound; waiting for the answer would never end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(CQxWebService::kJoinBoundMs));
    EXPECT_FALSE(Service().IsWorkerRunning(2));
    EXPECT_TRUE(Service().IsQueueEmpty(2));
    WaitFor("1628(0,0)");
    EXPECT_FALSE(m_frame.Has("1246"));  // a cancelled exchange reports nothing
    // Frees the handler that is still waiting, so that the server can end.
    m_release = true;

    // The service serves again after it.
    m_server.Route("POST", Api("order/queryOrderList"), Json(R"({"msg":"Success","data":{}})"));
    // Shutdown must not be final: TearDown calls it after each test, and the next test uses the
    // same instance.
    const auto later = Queue("later", 3);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !later->GetReply().empty(); }));
}

TEST_F(QxService, TheTitleNamesTheApplicationsProxy)
{
    struct Case {
        int kind;
        int port;
        const char* title;
    };
    const Case cases[] = {
        {0, 1080, "Kavlo 3 -127.0.0.1(SOCKET5 PROXY : px.example:1080)"},
        {1, 8080, "Kavlo 3 -127.0.0.1(HTTP PROXY : px.example:8080)"},
        {2, 0, "Kavlo 3 -127.0.0.1(additive PROXY : px.example:<PORT>)"},
    };
    for (const Case& c : cases) {
        // The title is built from the host's proxy at each call, so changing the field is enough
        // and the host need not be set again.
        m_host.applicationProxy = WebProxy{true, c.kind, "px.example", c.port, false, "", ""};
        EXPECT_EQ(Service().TitleText(), c.title);
    }
}

TEST(QxRights, EachRightFollowsItsCodeAnywhereInTheReply)
{
    struct Case {
        const char* reply;
        std::array<int, QxFunctionSwitches::kCount> rights;
    };
    // Rights 10 and 11 are 1 in all three cases, though no code stands in all three replies. Each
    // parse sets every right anew: right 8 is 1 after the first case and 0 again after the second.
    const Case cases[] = {
        {R"({"functions":["1003"]})", {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1}},
        {"functions:10290", {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},  // no number boundaries
        {"1029 1030 1031 1032 1033 1034 1035 1003 emd/test", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        QxFunctionSwitches::Parse(c.reply);
        // Rights count from 1 and the array from 0, hence the index one lower.
        for (int right = 1; right <= QxFunctionSwitches::kCount; ++right)
            EXPECT_EQ(QxFunctionSwitches::Get(right), c.rights[right - 1]) << c.reply << " right " << right;
    }
    // Numbers outside 1 to 11 read as a right that is off, not as an error.
    EXPECT_EQ(QxFunctionSwitches::Get(0), 0);
    EXPECT_EQ(QxFunctionSwitches::Get(12), 0);
}

TEST(QxCodeChecks, ClassesRunsAndPatterns)
{
    // Digits are class 2, letters class 1, and another sign such as "/" class 3.
    EXPECT_EQ(CQxWebService::CharClass('7'), 2);
    EXPECT_EQ(CQxWebService::CharClass('q'), 1);
    EXPECT_EQ(CQxWebService::CharClass('/'), 3);
    EXPECT_TRUE(CQxWebService::IsCharClassRun("AB12", 2, 4, 2));
    EXPECT_FALSE(CQxWebService::IsCharClassRun("AB12", 1, 3, 1));
    // A run that reaches past the end of the text does not match.
    EXPECT_FALSE(CQxWebService::IsCharClassRun("AB", 2, 3, 1));
    // Three letters, three digits, a separator from the allowed set, two letters.
    EXPECT_TRUE(CQxWebService::MatchesCodePattern("PEK123/CA", 3, 3, 1, 2, "/-"));
    // Only the beginning has to fit, so the extra "X" after the two letters does no harm.
    EXPECT_TRUE(CQxWebService::MatchesCodePattern("PEK123-CAX", 3, 3, 1, 2, "/-"));
    EXPECT_FALSE(CQxWebService::MatchesCodePattern("PEK123+CA", 3, 3, 1, 2, "/-"));
    // The third character is a digit where a letter is due; in the next line the text ends one
    // letter short.
    EXPECT_FALSE(CQxWebService::MatchesCodePattern("PE1123/CA", 3, 3, 1, 2, "/-"));
    EXPECT_FALSE(CQxWebService::MatchesCodePattern("PEK123/C", 3, 3, 1, 2, "/-"));
}

} // namespace
