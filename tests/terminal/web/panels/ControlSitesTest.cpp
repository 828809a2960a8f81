// The four browser site kinds on real pages: which keys reach the page, the context menu,
// window.external and what its calls do in the terminal, only for trusted origins; and the
// web debug log.
#include "support/TestSupport.h"
#include "terminal/shell/HostLinkFixture.h"

#include "peers/HttpServer.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/browser/BrowserView.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/web/panels/ControlSites.h"
#include "terminal/web/panels/LccLog.h"
#include "terminal/web/panels/ScriptObjects.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

using testsupport::WaitUntil;

// Keys the page hears go into window.keys; window.external's answers into the title.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><title>ready</title><script>
window.keys = []; window.menus = 0;
document.addEventListener('contextmenu', function () { menus++; });
document.addEventListener('keydown', function (e) {
  if (e.key !== 'Control') keys.push((e.ctrlKey ? 'C-' : '') + e.key);
});
function ReceiveFromKavlo(text) { document.title = 'sids[' + text + ']'; }
</script></head><body><p>page</p></body></html>
)";

// A host window that records what window.external hands it.
class HostWidget : public QWidget, public ILoginSuccHost {
public:
    int closes = 0;
    QString login;
    // Kept for the test to compare; the call arrives some time after the script ran, so tests wait
    // for this value.
    void OnLoginSucc(const QString& text) override { login = text; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kExternalCloseEvent)
            ++closes;
        // The close event is only counted and still goes on to QWidget, so the window handles its
        // other events as usual.
        return QWidget::event(e);
    }
};

// Both servers serve the same page and only the first one's origin is registered as trusted, so
// any difference in what a page may do comes from its origin alone. A test calls Make to choose
// the site kind, then Load, then Eval to act as the page; LinkUp is needed only where calls should
// reach a session.
class ControlSites : public hostlinktest::HostLinkFrame {
protected:
    void SetUp() override
    {
        HostLinkFrame::SetUp();
        // The trusted origins outlive a single test, so they are cleared before and after each
        // one.
        platform::ResetTrustedOriginsForTests();
        for (testpeers::HttpServer* server : {&m_trusted, &m_other})
            server->Route("GET", "/page.html", testpeers::HttpResponse{200, "text/html; charset=utf-8", kPage, {}});
        platform::RegisterTrustedOrigin(QUrl(QString::fromStdString(m_trusted.Origin())));
        Create(m_args);
    }
    void TearDown() override
    {
        // The view is created with the host window as its parent, and Qt deletes children along
        // with their parent. Were the window released first, m_view would be left owning a deleted
        // object.
        m_view.reset();
        m_hostWindow.reset();
        HostLinkFrame::TearDown();
        platform::ResetTrustedOriginsForTests();
    }

    void Make(ControlSiteKind kind)
    {
        m_view.reset();
        m_hostWindow = std::make_unique<HostWidget>();
        m_view = std::make_unique<platform::BrowserView>(m_hostWindow.get());
        m_view->resize(400, 300);
        m_hostWindow->resize(400, 300);
        // Installed before anything is loaded, so the first page already gets the object of this
        // kind. The callback counts the Ctrl+N presses taken from the page.
        InstallControlSite(*m_view, kind, m_hostWindow.get(), [this] { ++m_ctrlN; });
        m_hostWindow->show();
    }

    bool Load(const testpeers::HttpServer& server)
    {
        bool finished = false, ok = false;
        // Connected before Navigate so that the signal cannot be missed. The lambda writes to
        // locals of this call, so it must be disconnected before returning, or a later load in the
        // same view would write to variables that no longer exist.
        auto connection = QObject::connect(m_view.get(), &platform::BrowserView::loadFinished, [&](bool good) {
            finished = true;
            ok = good;
        });
        m_view->Navigate(QUrl(QString::fromStdString(server.Url("/page.html"))));
        const bool done = WaitUntil([&] { return finished; }, std::chrono::seconds(30));
        QObject::disconnect(connection);
        // A timeout and a failed load both give false.
        return done && ok;
    }

    // The value of a script expression, as text.
    QString Eval(const QString& script)
    {
        // runJavaScript returns at once and delivers the value through a callback, hence the wait.
        // If no answer comes in 20 seconds the test is marked as failed and the result is empty.
        // An undefined value also becomes empty text, which is why callers ask for typeof or wrap
        // the expression in String().
        bool done = false;
        QString value;
        m_view->WebView()->page()->runJavaScript(script, [&](const QVariant& v) {
            value = v.toString();
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done; }, std::chrono::seconds(20))) << script.toStdString();
        return value;
    }

    // Signs in at the host simulator, which grants the sessions of SIDs 3 and 4.
    void LinkUp()
    {
        StartHost("sessions 00 00 00 21 03 00 00 00 22 04\n");
        ConnectFrame(*m_app->MainFrame());
        // A failed ASSERT in a helper leaves the helper only; the calling test goes on.
        ASSERT_TRUE(WaitUntil([&] { return m_app->MainFrame()->CanSendToHost(); }));
    }
    bool HostSaw(const std::string& event)
    {
        // Suits only events that must come. That an event did not come is checked on the list
        // itself, after a later event has arrived or some time has passed.
        return WaitUntil([&] { return hostlinktest::Contains(m_host->Events(), event); });
    }

    // The web view takes its input through an inner widget set as its focus proxy, so simulated
    // keys and clicks must go there. It can be null until the page is up, so tests wait for it
    // first.
    QWidget* KeyTarget() const { return m_view->WebView()->focusProxy(); }

    testpeers::HttpServer m_trusted, m_other;
    std::unique_ptr<HostWidget> m_hostWindow;
    std::unique_ptr<platform::BrowserView> m_view;
    platform::MessageBoxScript m_boxes;
    int m_ctrlN = 0;
    std::vector<std::string> m_args{"-KavloStartOuter"};
};

class DashT : public ControlSites {
protected:
    void SetUp() override
    {
        // Must come before the base SetUp, which passes m_args to Create.
        m_args.push_back("-t");
        ControlSites::SetUp();
    }
};

TEST_F(ControlSites, APlainPanelPageReadsTheFolderAndDrivesTheSessions)
{
    // Without "-t" the frame leaves the log off; on here to read what the calls write.
    EXPECT_FALSE(LccLogSwitch());
    SetLccLogSwitch(true);
    Make(ControlSiteKind::Custom);
    LinkUp();
    ASSERT_TRUE(Load(m_trusted));
    const QString folder = QString::fromStdString(m_app->ProgramFolder());
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(Eval("window.external.GetExePath()"), folder);
    // Read without a call and joined to text, the member gives the folder as well. An ordinary
    // JavaScript function would give its source text here.
    EXPECT_EQ(Eval("'' + window.external.GetExePath"), folder);
    // Member names are case-sensitive.
    EXPECT_EQ(Eval("typeof window.external.getexepath"), "undefined");
    // Touching window.external made this view the one page-script calls go to.
    ASSERT_TRUE(WaitUntil([&] { return m_app->RegisteredHtmlView() == m_view.get(); }));
    EXPECT_EQ(CustDisp().Host(), m_hostWindow.get());

    EXPECT_EQ(Eval("String(window.external.Send2Kavlo(3, ' da 1'))"), "true");
    // Two blanks: one follows "entry", the other is the command's own leading blank, which is
    // kept.
    EXPECT_TRUE(HostSaw("entry  da 1")) << testing::PrintToString(m_host->Events());
    // The next entry goes once the host has answered this one.
    CKavloDoc* session3 = m_app->MainFrame()->SessionTemplate().Documents()[0];
    ASSERT_TRUE(WaitUntil([&] { return !session3->IsWaitingReply() && !session3->IsHostWait(); }));
    Eval("window.external.Send2Kavlo(3, 'RT')");
    // RT is not a command a page may send to a session, so DA goes out in its place.
    EXPECT_TRUE(HostSaw("entry DA")) << testing::PrintToString(m_host->Events()) << testsupport::ReadFile(LccLogPath());
    // No wait is needed: the entry that came from this call has already been seen as DA.
    EXPECT_FALSE(hostlinktest::Contains(m_host->Events(), "entry RT"));

    // Session 0 addresses no session. The answer comes back through the page's ReceiveFromKavlo,
    // which puts "3,4" into the title.
    Eval("window.external.Send2Kavlo(0, 'GetSIDs')");
    EXPECT_TRUE(WaitUntil([&] { return m_view->Title() == "sids[3,4]"; }));

    const std::string log = testsupport::ReadFile(LccLogPath());
    // The log holds the text as the page gave it, RT, although the host was sent DA.
    for (const char* line : {"pSite->m_pwndHost = m_pwndHost; ", "g_CustDisp.m_pwndHost = (CMyHtmlView *)pThis->m_pwndHost; ",
                             "CImpIDispatch::Invoke()\r\n", "DISPID_CB_Send2Kavlo\r\n", ": RT\r\n",
                             ": ReceiveFromKavlo, 3,4\r\n", "CallPageScript(ReceiveFromKavlo, 3,4)"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(ControlSites, PagesOfOtherOriginsGetNoObjectAndTheirCallsAreRefused)
{
    Make(ControlSiteKind::Custom);
    // With the link up, a missing entry at the host means that the call was refused, not that
    // there was nowhere to send it.
    LinkUp();
    ASSERT_TRUE(Load(m_other));
    EXPECT_EQ(Eval("typeof window.external.GetExePath"), "undefined");
    // A page that reaches the channel object itself is still not heard.
    Eval("kavloReady.then(function (o) { o.external.Attach(); o.external.Send2Kavlo(2, 3, 'DA'); })");
    // Callbacks on one promise run in the order they were added, so once the title reads "sent"
    // the calls above have been made.
    Eval("kavloReady.then(function (o) { document.title = 'sent'; })");
    ASSERT_TRUE(WaitUntil([&] { return m_view->Title() == "sent"; }));
    // The absence of an effect cannot be waited for, so the calls get a fixed time to show one.
    QTest::qWait(200);
    EXPECT_EQ(m_app->RegisteredHtmlView(), nullptr);
    // rfind with position 0 looks only at the start, so a result of 0 would mean the event begins
    // with "entry".
    for (const std::string& event : m_host->Events())
        EXPECT_NE(event.rfind("entry", 0), 0u) << event;
    EXPECT_EQ(CustDisp().Host(), nullptr);
}

TEST_F(ControlSites, TheOtherKindsObjects)
{
    // Common panels: externalClose reaches the host as message 1282, from a trusted page only.
    Make(ControlSiteKind::NoErrMsg);
    ASSERT_TRUE(Load(m_trusted));
    Eval("window.external.externalClose()");
    ASSERT_TRUE(WaitUntil([&] { return m_hostWindow->closes == 1; }));
    EXPECT_EQ(Eval("typeof window.external.GetExePath"), "undefined");
    // The same view and site kind now show a page of the other origin, so the decision has to
    // follow the page and not the view.
    ASSERT_TRUE(Load(m_other));
    Eval("kavloReady.then(function (o) { o.external.externalClose(); document.title = 'sent'; })");
    ASSERT_TRUE(WaitUntil([&] { return m_view->Title() == "sent"; }));
    QTest::qWait(200);
    // Still the one close from the trusted page.
    EXPECT_EQ(m_hostWindow->closes, 1);

    // The login dialog's kind: LoginSucc read is true, called hands the text to the host.
    Make(ControlSiteKind::Custom2);
    ASSERT_TRUE(Load(m_trusted));
    // The loose comparison converts the member to a plain value, so it can be true although the
    // same member is called as a function on the next line; a strict one would be false.
    EXPECT_EQ(Eval("String(window.external.LoginSucc == true)"), "true");
    Eval("window.external.LoginSucc('host=1.2.3.4')");
    EXPECT_TRUE(WaitUntil([&] { return m_hostWindow->login == "host=1.2.3.4"; }));

    // Web dialogs: one fixed property.
    Make(ControlSiteKind::Style);
    ASSERT_TRUE(Load(m_trusted));
    EXPECT_EQ(Eval("window.external.xxyyzz"), "Wibble");
    EXPECT_EQ(Eval("typeof window.external.externalClose"), "undefined");
}

TEST_F(ControlSites, PanelsKeepReloadOpenPrintAndNewWindowKeysFromThePage)
{
    struct Case {
        ControlSiteKind kind;
        const char* heard;
        int ctrlN;
    };
    // In the first two kinds F5, Ctrl+O, Ctrl+P and Ctrl+N never reach the page, and Ctrl+N runs
    // the callback once instead. Ctrl+C and plain letters pass. The Style kind withholds none of
    // these and leaves the callback alone.
    for (const Case& c : {Case{ControlSiteKind::Custom, "C-c,a", 1}, Case{ControlSiteKind::NoErrMsg, "C-c,a", 1},
                          Case{ControlSiteKind::Style, "F5,C-o,C-p,C-n,C-c,a", 0}}) {
        // Make does not reset the counter, so without this the second kind would start at 1.
        m_ctrlN = 0;
        Make(c.kind);
        ASSERT_TRUE(Load(m_trusted));
        m_view->WebView()->setFocus();
        ASSERT_TRUE(WaitUntil([&] { return KeyTarget() != nullptr; }));
        // Keys reach the page once it has the focus: one that gets through first.
        ASSERT_TRUE(WaitUntil([&] {
            QTest::keyClick(KeyTarget(), Qt::Key_B);
            return Eval("keys.indexOf('b') >= 0").toStdString() == "true";
        }));
        Eval("keys = []");
        QTest::keyClick(KeyTarget(), Qt::Key_F5);
        for (Qt::Key key : {Qt::Key_O, Qt::Key_P, Qt::Key_N, Qt::Key_C})
            QTest::keyClick(KeyTarget(), key, Qt::ControlModifier);
        // The plain A goes last as a marker: when the page has heard it, the keys sent before it
        // have had their chance to arrive.
        QTest::keyClick(KeyTarget(), Qt::Key_A);
        EXPECT_TRUE(WaitUntil([&] { return Eval("keys.join()").endsWith("a"); }));
        // A probe key may still be on its way after the reset: it is not one of these.
        EXPECT_EQ(Eval("keys.filter(function (k) { return k !== 'b'; }).join()").toStdString(), c.heard);
        EXPECT_EQ(m_ctrlN, c.ctrlN);
    }
}

TEST_F(ControlSites, PanelsGiveTheEnginesMenuAndTheStyleKindNone)
{
    for (ControlSiteKind kind : {ControlSiteKind::Custom, ControlSiteKind::Style}) {
        Make(kind);
        ASSERT_TRUE(Load(m_trusted));
        ASSERT_TRUE(WaitUntil([&] { return KeyTarget() != nullptr; }));
        // The right click has reached the page (which hears it in every kind).
        ASSERT_TRUE(WaitUntil([&] {
            // Repeated until the page has counted a context menu event, since an early click may
            // come before the page takes input.
            QTest::mouseClick(KeyTarget(), Qt::RightButton, {}, QPoint(50, 50));
            return Eval("menus > 0").toStdString() == "true";
        }));
        // For the Style kind the wait has to run out in full to show that no menu opens, so it
        // gets 1 second; the other kind may use up to 20 but stops as soon as the menu is there.
        const bool menu = WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; },
                                    std::chrono::seconds(kind == ControlSiteKind::Style ? 1 : 20));
        EXPECT_EQ(menu, kind != ControlSiteKind::Style);
        // An open menu would otherwise still be the active popup when the next kind is checked.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
}

TEST_F(ControlSites, AScriptErrorOpensNoDialogAndAlertStillShows)
{
    Make(ControlSiteKind::NoErrMsg);
    ASSERT_TRUE(Load(m_trusted));
    // The second timer fires after the failing one, so the new title shows that scripts went on
    // and that an error dialog would have had time to appear.
    Eval("setTimeout(function () { null.boom(); }, 0); setTimeout(function () { document.title = 'went on'; }, 50);");
    ASSERT_TRUE(WaitUntil([&] { return m_view->Title() == "went on"; }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QString shown;
    QTimer closer;
    // The alert box is modal and nobody is there to answer it, so the timer looks every 50 ms for
    // a modal widget, notes its title and closes it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shown = box->findChildren<QWidget*>().isEmpty() ? QString() : box->windowTitle();
            box->close();
        }
    });
    closer.start(50);
    m_view->WebView()->page()->runJavaScript("alert('hello')");
    // Tests for null rather than empty: a null string means that no box with child widgets has
    // been seen.
    EXPECT_TRUE(WaitUntil([&] { return !shown.isNull(); }));
}

TEST(LccLog, LinesGoToTheAppDataFolderOnlyWithTheSwitch)
{
    const std::string path = LccLogPath();
    EXPECT_EQ(path, platform::JoinPath(platform::AppDataFolder(), "Lcc.txt"));
    WriteLccLog("nothing");
    struct stat st {};
    // With the switch off nothing is written, and the file is not even created. This needs a data
    // folder without an earlier log.
    EXPECT_NE(::stat(path.c_str(), &st), 0);

    SetLccLogSwitch(true);
    WriteLccLog("first");
    // These bytes are not valid UTF-8; the log must hold them unchanged.
    WriteLccLog("\xB2\xE2\xCA\xD4");
    const std::string log = testsupport::ReadFile(path);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Only the owner may read or write the log.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // "%Y_%m_%d, %H:%M:%S: " then the text and CR LF, appended.
    ASSERT_EQ(log.size(), 2 * 22 + 5 + 4 + 4);
    EXPECT_EQ(log.substr(4, 1) + log.substr(7, 1) + log.substr(10, 2) + log.substr(20, 2), "__, : ");
    EXPECT_EQ(log.substr(22, 7), "first\r\n");
    // The first line ends at 22 + 7 = 29, and the second line's stamp takes another 22.
    EXPECT_EQ(log.substr(29 + 22), "\xB2\xE2\xCA\xD4\r\n");
}

TEST_F(ControlSites, APageNewWindowOpensInTheViewTheHandlerGivesOrNowhere)
{
    Make(ControlSiteKind::NoErrMsg);
    platform::BrowserView popup;
    int asked = 0;
    // The first request gets the popup view, later ones null, so a single handler covers both the
    // granted and the refused case.
    m_view->SetNewWindowHandler([&]() -> platform::BrowserView* { return ++asked == 1 ? &popup : nullptr; });
    ASSERT_TRUE(Load(m_trusted));
    EXPECT_EQ(Eval("String(window.open('/page.html?first') !== null)"), "true");
    EXPECT_TRUE(WaitUntil([&] { return popup.Url().query() == "first"; }));
    // Refused: no view shows it, the page stays where it is.
    Eval("window.open('/page.html?second')");
    // The handler was asked this time too, so the refusal comes from its null and not from the
    // request being dropped earlier.
    ASSERT_TRUE(WaitUntil([&] { return asked == 2; }));
    QTest::qWait(300);
    EXPECT_EQ(popup.Url().query(), "first");
    EXPECT_TRUE(m_view->Url().query().isEmpty());
}

// The counterpart of the check in the plain fixture, where the switch is off after the same start
// without "-t".
TEST_F(DashT, TheMainFrameTurnsTheDebugLogOn) { EXPECT_TRUE(LccLogSwitch()); }

TEST(Send2Kavlo, TheCommandForASession)
{
    struct Case {
        int session;
        const char* text;
        const char* command;
    };
    // For a session, text that begins with DA in either case, after any blanks, goes out exactly
    // as given: "\tdAx " keeps its tab and trailing blank. The others, such as RT, empty text or "
    // d a" with its letters apart, become DA. For session 0 the text stays as it is.
    for (const Case& c : {Case{3, " da 1", " da 1"}, Case{3, "DA", "DA"}, Case{3, "RT", "DA"}, Case{3, "", "DA"},
                          Case{3, " d a", "DA"}, Case{3, "\tdAx ", "\tdAx "}, Case{0, "GetSIDs", "GetSIDs"},
                          Case{0, " rt", " rt"}})
        EXPECT_EQ(Send2KavloCommand(c.session, c.text), c.command) << c.session << " '" << c.text << "'";
}

} // namespace
