// The web-page bridge with real pages: a BrowserView (Qt WebEngine, offscreen) showing pages
// from local files, directly and through a real HTTP server on 127.0.0.1, the page's
// commands into the sessions and the terminal's answers into the page.
#include "support/Peers.h"
#include "support/TestSupport.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/browser/BrowserView.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/ScrollMsgBar.h"
#include "terminal/shell/controls/MyBar.h"
#include "terminal/web/HotelDlg.h"
#include "terminal/shell/WebPageBridge.h"

#include <QCoreApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using testsupport::WaitUntil;

// The page answers the terminal by showing what it got in its title.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>ready</title><script>
function ReceiveFromKavlo(text) { document.title = "got[" + text + "]"; }
function AskForSids() { kavloReady.then(function (o) { o.terminal.SendWebCommand(0, "GetSIDs"); }); }
function Type(session, text) { kavloReady.then(function (o) { o.terminal.SendWebCommand(session, text); }); }
</script></head><body><a id="away" href="blocked.html">away</a></body></html>
)";

// Fixture holding one app with its main frame, one browser view and the bridge joining them. The
// tests drive it from both ends: scripts run in the page send commands towards the sessions, and
// hand-built host packets go to the frame. Page results come back through the document title,
// which the tests poll because the page runs asynchronously.
class WebBridge : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs, so it has to
    // cope with members that were not yet created.
    void SetUp() override
    {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        // Trusted origins are process-wide state; clearing them before and after each test keeps
        // one test's registration from deciding another's result.
        platform::ResetTrustedOriginsForTests();
        m_folder = testsupport::MakeTempFolder("pages");
        testsupport::WriteFile(m_folder + "/page.html", kPage);
        testsupport::WriteFile(m_folder + "/blocked.html", "<title>blocked</title>");
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        // The frame is loaded while this function still owns it, so a failed load frees it and the
        // app receives only a loaded frame.
        auto frame = std::make_unique<CMainFrame>(*m_app);
        ASSERT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        m_view = std::make_unique<platform::BrowserView>();
        m_view->resize(400, 300);
        // Created last because it takes references to both the app and the view.
        m_bridge = new WebPageBridge(*m_app, *m_view);
    }
    void TearDown() override
    {
        // The view goes before the app, so the app still exists while the view is being destroyed.
        // Both resets do nothing on an empty pointer.
        m_view.reset();
        m_app.reset();
        platform::ResetTrustedOriginsForTests();
    }

    // Serves the page folder over HTTP on a free loopback port; the origin is registered.
    std::string Serve()
    {
        // The child process is kept in the fixture so that the server outlives this call. The
        // process needs time to start, so the port is polled before the address is handed out;
        // loading earlier could be refused.
        const uint16_t port = testsupport::FreeLoopbackPort();
        m_server = std::make_unique<testsupport::Child>(std::vector<std::string>{
            "/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory", m_folder});
        EXPECT_TRUE(testsupport::WaitListening(port));
        return "http://127.0.0.1:" + std::to_string(port);
    }

    // Blocks until the first loadFinished after the navigation and returns true only for a
    // successful load; a failed load and a 30 second timeout both give false.
    bool Load(const QUrl& url)
    {
        bool finished = false, ok = false;
        // Connected before Navigate so that an early finish is not missed. The lambda writes to
        // locals of this call, so it must be disconnected before returning: after a timeout, a
        // late signal would otherwise write to dead stack variables.
        auto connection = QObject::connect(m_view.get(), &platform::BrowserView::loadFinished, [&](bool good) {
            finished = true;
            ok = good;
        });
        m_view->Navigate(url);
        const bool done = WaitUntil([&] { return finished; }, std::chrono::seconds(30));
        QObject::disconnect(connection);
        return done && ok;
    }

    bool WaitTitle(const QString& title)
    {
        return WaitUntil([&] { return m_view->Title() == title; }, std::chrono::seconds(20));
    }

    // Returns before the script has run and drops its result, so callers must wait for an effect
    // such as a title, a log entry or a queued frame.
    void Run(const QString& script) { m_view->WebView()->page()->runJavaScript(script); }

    // Opens sessions for SIDs 1 and 2 through a connection report.
    void LinkUp()
    {
        // The first two bytes are the big-endian length of the whole packet, 0x000D = 13: three
        // header bytes plus two entries of five. The entries end in 21 01 and 22 02, pairing RID
        // 0x21 with SID 1 and RID 0x22 with SID 2. The explicit 13 is needed because the data
        // contains zero bytes, which would end a plain C string.
        const std::string report("\x00\x0D\x00" "\x00\x00\x00\x21\x01" "\x00\x00\x00\x22\x02", 13);
        // The answer is queued before the dispatch, so that a message box raised while the report
        // is handled finds its reply waiting.
        m_boxes.Answer({platform::IDOK});
        m_app->MainFrame()->DispatchHostPacket(reinterpret_cast<const uint8_t*>(report.data()), report.size());
        ASSERT_TRUE(m_app->MainFrame()->IsLinkUp());
    }

    std::string m_folder;
    std::unique_ptr<CKavloApp> m_app;
    std::unique_ptr<platform::BrowserView> m_view;
    WebPageBridge* m_bridge = nullptr;
    std::unique_ptr<testsupport::Child> m_server;
    platform::MessageBoxScript m_boxes;
};

TEST_F(WebBridge, ATrustedPageAsksForTheSessionIdsAndItsFunctionReceivesThem)
{
    const std::string origin = Serve();
    // Done before the page loads and sends commands; the other tests that call Serve or load local
    // files leave their page's origin unregistered.
    platform::RegisterTrustedOrigin(QUrl(QString::fromStdString(origin)));
    ASSERT_TRUE(Load(QUrl(QString::fromStdString(origin + "/page.html"))));
    // Link down: the page hears an empty list.
    Run("AskForSids()");
    ASSERT_TRUE(WaitTitle("got[]"));
    // This test never calls SetRegisteredHtmlView itself, so the match shows that the view became
    // registered along the way.
    EXPECT_EQ(m_app->RegisteredHtmlView(), m_view.get());

    LinkUp();
    Run("AskForSids()");
    EXPECT_TRUE(WaitTitle("got[1,2]"));

    // A command for session 2 is typed there and transmitted (the frame queues it).
    Run("Type(2, 'AV PEKSHA')");
    ASSERT_TRUE(WaitUntil([&] { return m_app->MainFrame()->SendQueueLength() == 1; }));
    const ExtendTranslate& frame = m_app->MainFrame()->QueuedFrame(0);
    const std::string sent(reinterpret_cast<const char*>(frame.frame), frame.length);
    // Bytes 0x22 and 0x02 are the RID and SID of the second entry in LinkUp's report, so the text
    // went out on session 2 and not on the first one.
    EXPECT_EQ(sent.substr(0, 3), "\x01\x22\x02");
    EXPECT_NE(sent.find("AV PEKSHA"), std::string::npos);
    EXPECT_TRUE(m_app->MainFrame()->SessionTemplate().Documents()[1]->PageRequest());
}

TEST_F(WebBridge, APageOfNoTrustedServerCannotDriveTheSessions)
{
    // With the link up and session 1 open, an empty send queue later on can only be put down to
    // the refusal, not to a missing session.
    LinkUp();
    ASSERT_TRUE(Load(QUrl::fromLocalFile(QString::fromStdString(m_folder + "/page.html"))));
    Run("Type(1, 'XS FXPD'); AskForSids()");
    // Both commands must be refused, so the log is searched for a second entry starting one
    // character past the first. The first condition guarantees that there is a match to start
    // from.
    ASSERT_TRUE(WaitUntil([&] {
        return m_app->MainFrame()->ConnectionLog().find("Page command refused: file://") != std::string::npos &&
               m_app->MainFrame()->ConnectionLog().find("Page command refused", m_app->MainFrame()->ConnectionLog().find("Page command refused") + 1) != std::string::npos;
    }));
    EXPECT_EQ(m_app->MainFrame()->SendQueueLength(), 0u);
    EXPECT_EQ(m_view->Title(), "ready");

    struct Case {
        const char* url;
        bool trusted;
    };
    platform::RegisterTrustedOrigin(QUrl("https://ws.example.com:8443/api"));
    for (const Case& c : {Case{"http://127.0.0.1:4000/x", true}, Case{"http://127.0.0.1:8000/", true},
                          Case{"http://127.0.0.1:4001/x", false}, Case{"http://localhost:4000/", false},
                          Case{"https://127.0.0.1:4000/", false}, Case{"https://ws.example.com:8443/other", true},
                          Case{"http://ws.example.com:8443/", false}, Case{"https://ws.example.com/", false},
                          Case{"file:///tmp/page.html", false}, Case{"", false}})
        EXPECT_EQ(platform::IsTrustedPageUrl(QUrl(c.url)), c.trusted) << c.url;
}

TEST_F(WebBridge, CallPageScriptPassesItsArgumentAsDataAndTellsAMissingFunction)
{
    ASSERT_TRUE(Load(QUrl::fromLocalFile(QString::fromStdString(m_folder + "/page.html"))));
    m_app->SetRegisteredHtmlView(m_view.get());
    // Pasted unescaped into a quoted script argument, this text would close the string and run its
    // own assignment. The title must instead show it whole between the brackets.
    const std::string hostile = "\"); document.title = 'pwned'; (\"";
    m_app->CallPageScript("ReceiveFromKavlo", hostile);
    EXPECT_TRUE(WaitTitle(QString::fromStdString("got[" + hostile + "]")));

    // The reply is queued first because the missing function is reported later, once the page has
    // answered; hence the wait before reading the box text.
    m_boxes.Answer({platform::IDOK});
    m_app->CallPageScript("NoSuchFunction", "x");
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.Shown().empty(); }));
    EXPECT_EQ(m_boxes.Shown().back().text, "Failed to GetIDsOfNames");

    // A destroyed view leaves nothing registered.
    m_view.reset();
    EXPECT_EQ(m_app->RegisteredHtmlView(), nullptr);
    // With no view registered, the call has to return without harm.
    m_app->CallPageScript("ReceiveFromKavlo", "");
}

TEST_F(WebBridge, TheNavigationFilterRefusesWhatItIsAskedTo)
{
    std::vector<std::string> asked;
    // Installed before the first load, so page.html is asked[0] and the clicked link is asked[1].
    m_view->SetNavigationFilter([&](const QUrl& url, bool) {
        asked.push_back(url.fileName().toStdString());
        return !url.path().endsWith("blocked.html");
    });
    ASSERT_TRUE(Load(QUrl::fromLocalFile(QString::fromStdString(m_folder + "/page.html"))));
    Run("document.getElementById('away').click()");
    ASSERT_TRUE(WaitUntil([&] { return asked.size() == 2; }));
    // Handles pending events, giving a wrongly allowed navigation a chance to show before the
    // title and address are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked[1], "blocked.html");
    EXPECT_EQ(m_view->Title(), "ready");
    EXPECT_TRUE(m_view->Url().path().endsWith("page.html"));
}

TEST_F(WebBridge, EndingTheBrowserSessionDropsTheSessionCookies)
{
    const std::string origin = Serve();
    testsupport::WriteFile(m_folder + "/cookie.html",
                           "<script>document.title = 'cookie[' + document.cookie + ']';</script>");
    ASSERT_TRUE(Load(QUrl(QString::fromStdString(origin + "/page.html"))));
    // Only the first cookie has a lifetime; the second has none and therefore belongs to the
    // browser session. The page is served over HTTP so that its cookies have a host to belong to.
    Run("document.cookie = 'kept=1; max-age=3600'; document.cookie = 'session=1';");
    ASSERT_TRUE(Load(QUrl(QString::fromStdString(origin + "/cookie.html"))));
    EXPECT_TRUE(m_view->Title().contains("session=1"));
    platform::EndBrowserSession();
    // The title is computed when the page loads, so each poll reloads it. This also tolerates
    // cookies that are removed only some time after the call returns.
    ASSERT_TRUE(WaitUntil([&] {
        Load(QUrl(QString::fromStdString(origin + "/cookie.html")));
        return m_view->Title() == "cookie[kept=1]";
    }));
}

TEST(WebSystemKind, TheLastTitleFoundNamesTheKind)
{
    const auto& titles = deployment::WebSystemTitles();
    const std::string first(titles[0]), second(titles[1]), third(titles[2]);
    struct Case {
        std::string title;
        int kind;
    };
    // The kind is the title's index plus one, and the later table entry wins wherever it stands in
    // the text: third followed by first still gives 3. Four characters of a title are not enough
    // and give 0.
    for (const Case& c : {Case{"", 0}, Case{"Kavlo 3", 0}, Case{first, 1}, Case{"- " + second + " -", 2},
                          Case{second + " / " + third, 3}, Case{third + first, 3}, Case{first.substr(0, 4), 0}})
        EXPECT_EQ(CKavloApp::GetWebSystemKind(c.title), c.kind) << c.title;
}

// A news notice the host pushes into session 1: the tip bar shows the message page with the
// notice's fields as text, never as markup; a click on its link opens the notice's pane and
// leaves the page where it is; the next news notice replaces the page.
TEST_F(WebBridge, APushedNewsNoticeShowsItsEscapedPageAndItsLinkOpensItsPane)
{
    LinkUp();
    CMainFrame& frame = *m_app->MainFrame();
    frame.show();
    // Builds a complete host packet for session 1, with the RID and SID that LinkUp opened. Body
    // and url go into the XML unescaped, so callers must escape markup themselves.
    const auto push = [&](const std::string& body, const std::string& url) {
        const std::string xml = "<Response><Data><Message><Type>News</Type><From>Hotel</From><Url>" + url +
                                "</Url><Body>" + body + "</Body><Option>1</Option></Message></Data></Response>";
        // Type 1: header bytes A and B, two bytes not read, RID, SID, DID, then the frame.
        const std::string payload = std::string("\x00\x01\x00\x01\x21\x01\x00", 7) + "\x02" + xml + "\x03";
        // The big-endian length counts itself and the type byte, hence the 3: a payload of 300
        // bytes gives 303, sent as 01 2F.
        std::string packet{static_cast<char>((payload.size() + 3) >> 8), static_cast<char>((payload.size() + 3) & 0xFF), 1};
        packet += payload;
        frame.DispatchHostPacket(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
    };
    // Turns the asynchronous script call into a blocking one that returns the value as text. The
    // callback writes to locals, so the wait must end before they go; a timeout is recorded as a
    // failure and yields an empty string.
    const auto evaluate = [&](const QString& script) {
        QVariant result;
        bool done = false;
        frame.NoticeBar()->Page()->Browser()->WebView()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done; }, std::chrono::seconds(20))) << script.toStdString();
        return result.toString().toStdString();
    };
    const auto pageText = [&] { return evaluate("document.getElementById('notice').textContent"); };

    // The XML parser turns these entities back into a real img tag, so the page has to escape the
    // body again. If it did not, an image element would exist and its error handler could change
    // the title.
    push("&lt;img src=x onerror=&quot;document.title='owned'&quot;&gt;Deal", "https://h.example/deal");
    ASSERT_TRUE(WaitUntil([&] {
        // The pointer can be null until the tip bar has made its browser, so it is tested first;
        // the helpers above are used only after this wait.
        platform::BrowserView* browser = frame.NoticeBar()->Page()->BrowserIfMade();
        return browser && browser->Title() == "News" && browser->Url().toLocalFile().endsWith("KavloMessage.html");
    }, std::chrono::seconds(30)));
    EXPECT_TRUE(frame.NoticeBar()->isVisible());
    EXPECT_TRUE(frame.IsTipBarShown());
    ASSERT_EQ(frame.ScrollMsgBar()->ScrollMsgs().size(), 1u);
    EXPECT_EQ(pageText(), "<img src=x onerror=\"document.title='owned'\">Deal");
    EXPECT_EQ(evaluate("String(document.images.length)"), "0");
    EXPECT_EQ(evaluate("document.querySelector('a').href"), "https://h.example/deal");

    // The trailing string gives evaluate a value to return once the click has been issued.
    evaluate("document.querySelector('a').click(); 'clicked'");
    ASSERT_TRUE(WaitUntil([&] { return frame.FunctionBar()->HotelDlg()->Address() == "https://h.example/deal"; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.FunctionBar()->isVisible());
    EXPECT_TRUE(frame.NoticeBar()->Page()->Browser()->Url().toLocalFile().endsWith("KavloMessage.html"));
    EXPECT_EQ(frame.NoticeBar()->Page()->Browser()->Title(), "News");

    // An address with the javascript scheme must not become a link, so the replaced page has none,
    // while the message list still grows to two.
    push("Second", "javascript:alert(1)");
    ASSERT_TRUE(WaitUntil([&] { return pageText() == "Second"; }, std::chrono::seconds(30)));
    EXPECT_EQ(evaluate("String(document.links.length)"), "0");
    EXPECT_EQ(frame.ScrollMsgBar()->ScrollMsgs().size(), 2u);
}

} // namespace
