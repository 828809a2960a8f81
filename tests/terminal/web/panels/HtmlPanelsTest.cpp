// The three web-panel kinds in the real main frame's MDI area, on real pages from the test
// HTTP server: where they open and what they show, their titles, new windows and popups, the
// "_newwin" hand-over to the desktop, the window limit and cascade rules on close, and the
// holders told when a document goes.
#include "support/TestSupport.h"
#include "support/UrlOpenerRecorder.h"
#include "terminal/shell/HostLinkFixture.h"

#include "peers/HttpServer.h"
#include "terminal/colorscreen/TdeDocTemplate.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/browser/BrowserView.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/core/CascadeTable.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/controls/HideBar.h"
#include "terminal/shell/controls/MDITabs.h"
#include "terminal/shell/controls/MyBar.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/FuncStatManager.h"
#include "platform/Text.h"
#include <QLabel>
#include <QMdiSubWindow>
#include "terminal/web/DlgReminder.h"
#include "terminal/web/OrderPage.h"
#include "terminal/web/OrderQueryData.h"
#include "terminal/web/EmdDelivery.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/MultiLegsQueryDelivery.h"
#include "terminal/web/PelvoraDelivery.h"
#include "terminal/web/QxWebService.h"
#include "terminal/web/WebHost.h"
#include "terminal/web/panels/HtmlPanels.h"

#include <QElapsedTimer>
#include <cstring>
#include <QIcon>
#include <QMdiArea>
#include <QNetworkProxy>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::WaitUntil;

// The page source shared by the server's routes. Its `keys` array has two uses: Shows() takes its
// presence as the sign that this page's script has run, and the Ctrl+N test reads from it which
// key presses reached the page. The `_newwin` link with id `out` is the one the desktop hand-over
// test clicks.
const char* const kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>%TITLE%</title></head>
<script>window.keys = []; document.addEventListener('keydown', function (e) { keys.push(e.key); });</script>
<body><a id="out" href="http://198.51.100.7/elsewhere" target="_newwin">out</a><p>page</p></body></html>
)";

// Fills the placeholder in a fresh copy of kPage, so one route's title never reaches another's.
// The 7 is the length of "%TITLE%", and the title goes in as it is, without HTML escaping.
std::string PageWithTitle(const std::string& title)
{
    std::string page = kPage;
    page.replace(page.find("%TITLE%"), 7, title);
    return page;
}

// Fixture that gives each test a running main frame, its own HTTP server and a recorder for
// message boxes. Tests put an address into PanelState(), open a panel by document name through
// Open(), then look at it with View(), Shows() and Eval().
class HtmlPanels : public hostlinktest::HostLinkFrame {
protected:
    // The order matters: the trusted origins are emptied before this server's origin is added, and
    // both the routes and the origin are in place before Create() builds the application, so a
    // panel can load its page from the first moment.
    void SetUp() override
    {
        HostLinkFrame::SetUp();
        platform::ResetTrustedOriginsForTests();
        m_server.Route("GET", "/page.html", testpeers::HttpResponse{200, "text/html; charset=utf-8", PageWithTitle("page"), {}});
        // "无标题文档" (string 49) as the page's own title.
        m_server.Route("GET", "/untitled.html",
                       testpeers::HttpResponse{200, "text/html; charset=utf-8", PageWithTitle("无标题文档"), {}});
        platform::RegisterTrustedOrigin(QUrl(QString::fromStdString(m_server.Origin())));
        Create();
        // Cascade points off the diagonal, as when the first session frame stands elsewhere.
        SessionCascade().Fill({10, 40}, 20);
        m_app->MainFrame()->resize(1280, 900);
        m_app->MainFrame()->show();
    }
    // The list of trusted origins outlives the fixture, so it is emptied here as well, after the
    // base class has taken its part down. Otherwise this test's server would stay trusted in the
    // next one.
    void TearDown() override
    {
        HostLinkFrame::TearDown();
        platform::ResetTrustedOriginsForTests();
    }
    // The same name is given to SetServiceUserForTests() by the tests that need the user to count
    // as a service user.
    void Configure(AppSettings& settings) override
    {
        std::strcpy(settings.mulKavlo.UserName, "agent7");
    }

    CHtmlDocTemplate& Template(HtmlPanelKind kind) { return m_app->HtmlTemplates().Of(kind); }
    std::string Url(const char* path) const { return m_server.Url(path); }

    // Opens `name` for session slot `slot` of `kind`.
    CHtmlPanelDoc* Open(const char* name, HtmlPanelKind kind, int slot = 2, uint16_t slotKind = 41)
    {
        // The slot has to be marked as being opened before the window is, because the new document
        // takes its session index and its Address1 from it: slot 5 with kind 41 gives SessionIndex
        // 5 and Address1 41.
        SessionSlot s;
        s.kind = slotKind;
        m_app->SessionSlots().SetSlotBeingOpened(slot, s);
        // Comparing the number of documents before and after tells a new document from a request
        // that was refused or served by an open one. With one document before and two after, the
        // last is returned; with two before and two after, the result is null, which several tests
        // expect.
        const size_t before = Template(kind).Documents().size();
        m_app->OpenWindowByDocName(name);
        const auto docs = Template(kind).Documents();
        return docs.size() > before ? docs.back() : nullptr;
    }
    // Gives null for a null document and for an index past the last view, so a caller can check
    // the result instead of the document.
    static CHtmlPanelView* View(CHtmlPanelDoc* doc, size_t i = 0)
    {
        return doc && doc->Views().size() > i ? doc->Views()[i] : nullptr;
    }
    // The view shows the page at `path`, loaded whole (scripts then run in it, not in the one before).
    bool Shows(CHtmlPanelView* view, const QString& path)
    {
        // The address is waited for first because the page being left could also report a complete
        // state and a `keys` array. The script yields "false" until loading is complete, then
        // "object", the type JavaScript gives an array. Just the path is compared, so a query such
        // as "?pop" needs a check of its own.
        return WaitUntil([&] { return view->Browser().Url().path() == path; }, std::chrono::seconds(30)) &&
               WaitUntil([&] { return Eval(view, "document.readyState === 'complete' && typeof keys") == "object"; },
                         std::chrono::seconds(30));
    }
    // Turns the asynchronous runJavaScript() into a call that returns its result, by waiting until
    // the callback has run. The result comes back as text: a boolean as "true" or "false", while
    // null and objects become an empty string. A timeout fails the test but still returns, with an
    // empty string, since a fatal assertion cannot be used in a function that returns a value.
    QString Eval(CHtmlPanelView* view, const QString& script)
    {
        bool done = false;
        QString value;
        view->Browser().WebView()->page()->runJavaScript(script, [&](const QVariant& v) {
            value = v.toString();
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done; }, std::chrono::seconds(20))) << script.toStdString();
        return value;
    }
    // Both helpers render at 32 by 32, so a frame's icon can be compared pixel by pixel with a
    // picture from the resources.
    static QImage IconImage(QWidget* frame) { return frame->windowIcon().pixmap(32, 32).toImage(); }
    static QImage Picture(uint32_t id) { return QIcon(platform::LoadPixmap(id)).pixmap(32, 32).toImage(); }

    testpeers::HttpServer m_server;
    platform::MessageBoxScript m_boxes;
};

TEST_F(HtmlPanels, APlainPanelOpensAtItsSlotOnThePendingAddress)
{
    // The pending address is read when a panel opens, so it has to be set before Open().
    PanelState().pendingPlainUrl = Url("/untitled.html");
    CHtmlPanelDoc* doc = Open("HTMLDoc", HtmlPanelKind::Plain, 2);
    ASSERT_NE(doc, nullptr);
    CHtmlPanelView* view = View(doc);
    CHtmlPanelFrame* frame = view->ParentFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(doc->SessionIndex(), 2);
    EXPECT_EQ(frame->size(), QSize(870, 490));
    // The first argument is the session slot and the second the window's index within its
    // document, so this is the corner for the first window of slot 2.
    const CascadePoint corner = SessionCascade().At(2, 0);
    EXPECT_EQ(frame->pos(), QPoint(corner.x, corner.y));
    EXPECT_EQ(IconImage(frame), Picture(131));
    // Guards the check above: if both pictures looked alike, a matching icon would prove nothing
    // about which one the frame has.
    EXPECT_NE(Picture(131), Picture(128));
    ASSERT_TRUE(Shows(view, "/untitled.html"));
    // The untitled page is shown as string 120 ("电子运价手册").
    EXPECT_TRUE(WaitUntil([&] { return doc->Title() == platform::LoadString(120); }));
    // The document title is compared with the resource string as loaded, the frame's title with
    // the same words as Unicode text, so both ends of the conversion are covered.
    EXPECT_EQ(frame->windowTitle(), QString::fromUtf8("电子运价手册"));
    EXPECT_TRUE(m_app->WebFrameWindow() == frame);
    EXPECT_TRUE(PanelState().firstPlainView == view);

    // Without the service, a second "HTMLDoc" is another document; a service user reuses the first.
    CHtmlPanelDoc* second = Open("HTMLDoc", HtmlPanelKind::Plain, 3);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, doc);
    // From here the signed-in name counts as a service user. The next "HTMLDoc" adds no document,
    // so Open() gives null and the count stays at the two opened before.
    CQxWebService::SetServiceUserForTests("agent7");
    EXPECT_EQ(Open("HTMLDoc", HtmlPanelKind::Plain, 4), nullptr);
    EXPECT_EQ(Template(HtmlPanelKind::Plain).Documents().size(), 2u);

    // A look at the panel as a user sees it.
    ASSERT_TRUE(WaitUntil([&] { return Eval(view, "document.readyState") == "complete"; }));
    const QImage shot = m_app->MainFrame()->grab().toImage();
    EXPECT_TRUE(shot.save(QString::fromStdString(testsupport::MakeTempFolder("shot") + "/panel.png")));
    EXPECT_FALSE(shot.isNull());
}

TEST_F(HtmlPanels, TheLogoWaitsForTheLink)
{
    // Set before the panel opens, because opening is what reads the flag and clears it, as the
    // check after the cast shows. A panel opened in this state goes for the logo instead of the
    // pending address.
    m_app->SetBrowserSessionEnded(true);
    PanelState().pendingPlainUrl = Url("/page.html");
    CHtmlPanelDoc* doc = Open("HTMLDoc", HtmlPanelKind::Plain, 1);
    ASSERT_NE(doc, nullptr);
    auto* view = qobject_cast<CMyHtmlView*>(View(doc));
    EXPECT_FALSE(m_app->IsBrowserSessionEnded());
    // Not connected: the logo waits past its first ticks and the pending page is not loaded.
    QTest::qWait(1300);
    EXPECT_FALSE(view->IsLogoShown());
    EXPECT_TRUE(view->Browser().Url().isEmpty());
}

TEST_F(HtmlPanels, AfterANewSessionTableThePlainPanelShowsTheLogoOnceConnected)
{
    // The program folder holds the page the build ships.
    testsupport::WriteFile(platform::JoinPath(m_app->ProgramFolder(), "logo.html"),
                           testsupport::ReadFile(testsupport::BinDir() + "/logo.html"));
    // A panel of the last session table goes with the next one.
    PanelState().pendingPlainUrl = Url("/page.html");
    // A QPointer turns null when its object is destroyed, so the test can watch the old document
    // go without touching freed memory.
    QPointer<CHtmlPanelDoc> old = Open("HTMLDoc", HtmlPanelKind::Plain, 1);
    ASSERT_FALSE(old.isNull());

    // The host grants a terminal session and a web session (kind 41) in slot 1.
    StartHost("sessions 00 00 00 21 03 29 00 00 22 04\n");
    ConnectFrame(*m_app->MainFrame());
    // Both conditions are needed. One plain document is open before the connection as well, so the
    // count alone would pass at once, with the old panel still there.
    ASSERT_TRUE(WaitUntil([&] { return Template(HtmlPanelKind::Plain).Documents().size() == 1 && old.isNull(); }));
    CHtmlPanelDoc* doc = Template(HtmlPanelKind::Plain).Documents().front();
    EXPECT_EQ(doc->SessionIndex(), 1);
    EXPECT_EQ(doc->Address1(), 41);
    auto* view = qobject_cast<CMyHtmlView*>(View(doc));
    ASSERT_NE(view, nullptr);
    // The remembered first view has moved on to the new panel and does not point at the destroyed
    // one.
    EXPECT_TRUE(PanelState().firstPlainView == view);
    // The session table ended the browser session: the logo, not the pending page.
    EXPECT_EQ(IconImage(view->ParentFrame()), Picture(128));
    EXPECT_FALSE(m_app->IsBrowserSessionEnded());
    // Waited for in steps: the view decides to show the logo, the browser takes the file's
    // address, and the title proves that the file was really loaded.
    ASSERT_TRUE(WaitUntil([&] { return view->IsLogoShown(); }));
    const QUrl logo = QUrl::fromLocalFile(QString::fromStdString(platform::JoinPath(m_app->ProgramFolder(), "logo.html")));
    EXPECT_TRUE(WaitUntil([&] { return view->Browser().Url() == logo; }));
    EXPECT_TRUE(WaitUntil([&] { return view->Browser().Title() == "Kavlo 3"; }));
}

TEST_F(HtmlPanels, TheLocalStartAddressTakesTheSessionsAddressAndTheVersion)
{
    // Both placeholders are filled: "H1=XX" takes the session's address 41 and "Version=XXXX" the
    // version "3.9.4".
    EXPECT_EQ(CMyHtmlView::RewriteStartAddress("http://127.0.0.1:4000/KavloServices/index?H1=XX&Version=XXXX", 41, "3.9.4"),
              "http://127.0.0.1:4000/KavloServices/index?H1=41&Version=3.9.4");
    // An address that already carries its session number has nothing to fill in, and the empty
    // result says that no second navigation is needed.
    EXPECT_EQ(CMyHtmlView::RewriteStartAddress("http://127.0.0.1:4000/KavloServices/index?H1=41", 41, "3.9.4"), "");

    // In a panel: the first navigation is cancelled and the rewritten one made.
    PanelState().pendingPlainUrl = "http://127.0.0.1:4000/KavloServices/index?H1=XX&Version=XXXX";
    // Slot 5 is given kind 41, which becomes the document's Address1 and so the number expected
    // after "H1=".
    CHtmlPanelDoc* doc = Open("HTMLDoc", HtmlPanelKind::Plain, 5, 41);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Address1(), 41);
    const QString expected = QString::fromStdString("H1=41&Version=" + m_app->GetVersionNumber());
    // The check is on the address the browser ends up with, so it does not depend on a page being
    // served there.
    EXPECT_TRUE(WaitUntil([&] { return View(doc)->Browser().Url().query() == expected; }))
        << View(doc)->Browser().Url().toString().toStdString();
}

TEST_F(HtmlPanels, ACommonPanelShowsThePendingTitleOnceThenThePagesAndIsHandedToItsHolder)
{
    // The holder has to exist before the panel opens, because the new document is handed to it
    // during opening. The popup and closing tests rely on the same order.
    CPelvoraDelivery::CreateForTests();
    PanelState().pendingCommonUrl = Url("/page.html");
    PanelState().pendingCommonTitle = "Order service";
    CHtmlPanelDoc* doc = Open("PelvoraHtmlDoc", HtmlPanelKind::Common, 6);
    ASSERT_NE(doc, nullptr);
    CHtmlPanelView* view = View(doc);
    EXPECT_EQ(CPelvoraDelivery::Existing()->GetHtmlDoc(), doc);
    EXPECT_TRUE(view->ParentFrame()->isMaximized());
    EXPECT_EQ(IconImage(view->ParentFrame()), Picture(128));
    ASSERT_TRUE(Shows(view, "/page.html"));
    // The page's own title is "page", so this shows that the pending title wins over it. It is
    // used up in doing so, which is why the next title set by the page comes through unchanged.
    EXPECT_TRUE(WaitUntil([&] { return doc->Title() == "Order service"; }));
    EXPECT_TRUE(PanelState().pendingCommonTitle.empty());
    Eval(view, "document.title = 'second'");
    EXPECT_TRUE(WaitUntil([&] { return doc->Title() == "second"; }));
    // The outside platform's title shows as string 720.
    Eval(view, "document.title = '国际白屏'");
    EXPECT_TRUE(WaitUntil([&] { return doc->Title() == platform::LoadString(720); }));

    // The EMD pages are kept by name until they close.
    CHtmlPanelDoc* emd = Open("HtmlWhiteScrEmd", HtmlPanelKind::Common, 6);
    ASSERT_NE(emd, nullptr);
    EXPECT_EQ(static_cast<CHtmlPanelDoc*>(CEmdDelivery::GetInstance()->FindHtmlDoc("HtmlWhiteScrEmd")), emd);
    CHtmlPanelDoc* multi = Open("MultiLegHtmlDoc", HtmlPanelKind::Common, 6);
    EXPECT_EQ(static_cast<CHtmlPanelDoc*>(CMultiLegsQueryDelivery::GetInstance()->GetHtmlDoc()), multi);
    // Closing goes through the documents, and each holder has to drop its pointer at that moment.
    // If it did not, the next lookup would return a document that is gone.
    emd->OnCloseDocument();
    multi->OnCloseDocument();
    doc->OnCloseDocument();
    EXPECT_EQ(CEmdDelivery::GetInstance()->FindHtmlDoc("HtmlWhiteScrEmd"), nullptr);
    EXPECT_EQ(CMultiLegsQueryDelivery::GetInstance()->GetHtmlDoc(), nullptr);
    EXPECT_EQ(CPelvoraDelivery::Existing()->GetHtmlDoc(), nullptr);
    EXPECT_TRUE(Template(HtmlPanelKind::Common).Documents().empty());
}

TEST_F(HtmlPanels, ACommonPagesPopupOpensAListedPanelThatCloseAllHtmlDocsCloses)
{
    PanelState().pendingCommonUrl = Url("/page.html");
    CHtmlPanelDoc* doc = Open("OrderSchedulerHtmlDoc", HtmlPanelKind::Common, 7);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Shows(View(doc), "/page.html"));
    // The relative address resolves against the opener's origin, which is the trusted test server.
    // The query marks this load, so the popup can be told from a panel that merely opened the same
    // page.
    Eval(View(doc), "window.open('/untitled.html?pop')");
    ASSERT_TRUE(WaitUntil([&] { return PanelState().popupDocs.size() == 1; }));
    CHtmlPanelDoc* popup = PanelState().popupDocs.front();
    ASSERT_TRUE(Shows(View(popup), "/untitled.html"));
    EXPECT_EQ(View(popup)->Browser().Url().query(), "pop");
    // Opened for the popup only: not the pending address first.
    EXPECT_EQ(Template(HtmlPanelKind::Common).Documents().size(), 2u);
    // The flag is up just while a popup is being opened. Left standing, it would make the next
    // ordinary panel look like a popup.
    EXPECT_TRUE(WaitUntil([] { return !PanelState().popupOpened; }));

    CloseAllHtmlDocs();
    EXPECT_TRUE(PanelState().popupDocs.empty());
    const auto left = Template(HtmlPanelKind::Common).Documents();
    // The opener is a common panel too but is not in the popup list, so it stays while the popup
    // goes.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front(), doc);
}

TEST_F(HtmlPanels, APlainPagesPopupOpensAPlainPanelOfTheNextSession)
{
    PanelState().pendingPlainUrl = Url("/page.html");
    CHtmlPanelDoc* doc = Open("HTMLDoc", HtmlPanelKind::Plain, 4);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Shows(View(doc), "/page.html"));
    Eval(View(doc), "window.open('/untitled.html?pop')");
    ASSERT_TRUE(WaitUntil([&] { return Template(HtmlPanelKind::Plain).Documents().size() == 2; }));
    CHtmlPanelDoc* popup = Template(HtmlPanelKind::Plain).Documents().back();
    // The opener sits in session 4, and its popup takes the following number, 5.
    EXPECT_EQ(popup->SessionIndex(), 5);
    ASSERT_TRUE(Shows(View(popup), "/untitled.html"));
    EXPECT_EQ(View(popup)->Browser().Url().query(), "pop");
    // The popup's address went to the new panel and did not navigate the opener away.
    EXPECT_EQ(View(doc)->Browser().Url().path(), "/page.html");
    // Plain popups are no listed popups.
    EXPECT_TRUE(PanelState().popupDocs.empty());
}

TEST_F(HtmlPanels, NewWinAddressesGoToTheDesktopASecondLaterAndOthersAreRefused)
{
    // Records what would go to the desktop. "file" and "ftp" are among the schemes so that a
    // refused address would show up in the record if it were handed over after all.
    testsupport::UrlOpenerRecorder opener({"http", "https", "file", "ftp"});
    PanelState().pendingPlainUrl = Url("/page.html");
    CHtmlPanelDoc* doc = Open("HTMLDoc", HtmlPanelKind::Plain, 1);
    ASSERT_NE(doc, nullptr);
    CHtmlPanelView* view = View(doc);
    ASSERT_TRUE(Shows(view, "/page.html"));
    // The page's `window.kavlo` object has to be there before the click.
    ASSERT_TRUE(WaitUntil([&] { return Eval(view, "typeof window.kavlo") == "object"; }));

    QElapsedTimer clock;
    clock.start();
    Eval(view, "document.getElementById('out').click()");
    ASSERT_TRUE(WaitUntil([&] { return !opener.Opened().empty(); }));
    // The clock starts before the click, so the measured time includes the delay in full. The
    // limit of 900 ms leaves some room below the one second for timer inaccuracy.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(opener.Opened().front(), "http://198.51.100.7/elsewhere");
    EXPECT_EQ(view->Browser().Url().path(), "/page.html");
    EXPECT_TRUE(view->PendingExternalUrl().isEmpty());

    // The script gets null instead of a window. String() is needed because Eval() would turn a
    // bare null into an empty string, which could not be told from other results.
    EXPECT_EQ(Eval(view, "String(window.open('https://198.51.100.8/x', '_newwin'))"), "null");
    ASSERT_TRUE(WaitUntil([&] { return opener.Opened().size() == 2; }));
    EXPECT_EQ(opener.Opened().back(), "https://198.51.100.8/x");

    for (const char* refused : {"file:///etc/passwd", "ftp://198.51.100.9/f"}) {
        Eval(view, QString("window.open('%1', '_newwin')").arg(refused));
        // The log entry is the sign that the refusal has happened. Checking the record of opened
        // addresses without it could come too early and pass for the wrong reason.
        ASSERT_TRUE(WaitUntil([&] { return hostlinktest::LogHas(*m_app->MainFrame(), refused); })) << refused;
    }
    EXPECT_EQ(opener.Opened().size(), 2u);
    EXPECT_EQ(Template(HtmlPanelKind::Plain).Documents().size(), 1u);
    EXPECT_EQ(view->Browser().Url().path(), "/page.html");
}

TEST_F(HtmlPanels, NewWindowsOfAPlainDocumentUpToFourAndTheirSlotsOnClose)
{
    PanelState().pendingPlainUrl = Url("/page.html");
    CHtmlPanelDoc* first = Open("HTMLDoc", HtmlPanelKind::Plain, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(Shows(View(first), "/page.html"));
    // Another document of the same template (the first plain view only minimises).
    PanelState().pendingPlainUrl = Url("/untitled.html");
    CHtmlPanelDoc* doc = Open("HTMLDoc", HtmlPanelKind::Plain, 3);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Shows(View(doc), "/untitled.html"));
    // With nothing pending, the page of the windows opened below can come only from the document's
    // current page.
    PanelState().pendingPlainUrl.clear();

    // Ctrl+N as the page's key: the second window opens on the same page.
    CHtmlPanelView* view = View(doc);
    view->Browser().WebView()->setFocus();
    // The web view passes key input to an inner widget, its focus proxy, which is not there right
    // after the view is created. Keys have to be sent to that widget.
    ASSERT_TRUE(WaitUntil([&] { return view->Browser().WebView()->focusProxy() != nullptr; }));
    QWidget* keys = view->Browser().WebView()->focusProxy();
    // A harmless key is repeated until the page has recorded it, which proves that input arrives.
    // Ctrl+N can then be sent exactly once; repeating that key in the same way could open several
    // windows.
    ASSERT_TRUE(WaitUntil([&] {
        QTest::keyClick(keys, Qt::Key_B);
        return Eval(view, "keys.indexOf('b') >= 0") == "true";
    }));
    QTest::keyClick(keys, Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return doc->Views().size() == 2; }));
    ASSERT_TRUE(Shows(View(doc, 1), "/untitled.html"));
    EXPECT_EQ(View(doc, 1)->WindowIndex(), 1);
    // The frame's command goes to the active panel.
    m_app->MainFrame()->MdiClient()->setActiveSubWindow(View(doc, 1)->ParentFrame());
    m_app->MainFrame()->OnCommand(CHtmlPanelView::kIdWindowNew);
    ASSERT_EQ(doc->Views().size(), 3u);
    view->OnWindowNew();
    ASSERT_EQ(doc->Views().size(), 4u);
    EXPECT_EQ(doc->WindowCount(), 4);
    EXPECT_TRUE(m_boxes.Shown().empty());
    // The fifth window is refused with a message and the four others are left as they are.
    view->OnWindowNew();
    EXPECT_EQ(doc->Views().size(), 4u);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(41466));
    EXPECT_EQ(m_boxes.Shown()[0].caption, "Kavlo 3");

    // Closing the last leaves three; closing the second of three moves the third to slot 1.
    View(doc, 3)->ParentFrame()->close();
    ASSERT_TRUE(WaitUntil([&] { return doc->Views().size() == 3; }));
    EXPECT_EQ(doc->WindowCount(), 3);
    // Taken before the close, since positions in Views() shift when an entry leaves.
    CHtmlPanelView* third = View(doc, 2);
    View(doc, 1)->ParentFrame()->close();
    ASSERT_TRUE(WaitUntil([&] { return doc->Views().size() == 2; }));
    EXPECT_EQ(doc->WindowCount(), 2);
    // Of the indexes 0, 1 and 2, index 1 was closed, so the window with index 2 takes its place,
    // both as a number and on screen: it moves to the corner of session 3, window 1.
    EXPECT_EQ(third->WindowIndex(), 1);
    const CascadePoint slot1 = SessionCascade().At(3, 1);
    EXPECT_EQ(third->ParentFrame()->pos(), QPoint(slot1.x, slot1.y));
    // Closing the window of index 0 changes no index and no count.
    View(doc, 0)->ParentFrame()->close();
    ASSERT_TRUE(WaitUntil([&] { return doc->Views().size() == 1; }));
    // WindowCount() is therefore not the number of open views: one view is left and the count is
    // still 2. Code that wants the open windows has to use Views().
    EXPECT_EQ(doc->WindowCount(), 2);
    EXPECT_EQ(third->WindowIndex(), 1);

    // The first plain panel only minimises.
    QWidget* firstFrame = View(first)->ParentFrame();
    firstFrame->close();
    // Closing could take effect later, so some time passes before the test concludes that the view
    // is still there.
    QTest::qWait(100);
    EXPECT_EQ(first->Views().size(), 1u);
    EXPECT_TRUE(firstFrame->isMinimized());

    // Titles 50 and 51 turn the command off.
    for (uint32_t id : {50u, 51u}) {
        first->SetTitle(platform::LoadString(id));
        EXPECT_FALSE(View(first)->IsWindowNewEnabled());
        // The method is called although the command is disabled, to show that it refuses by itself
        // and does not rely on the menu state.
        View(first)->OnWindowNew();
        EXPECT_EQ(first->Views().size(), 1u);
    }
}

TEST_F(HtmlPanels, ACommonPanelsNewWindowIsOneMoreOfItsKindOnTheCurrentPage)
{
    PanelState().pendingCommonUrl = Url("/page.html");
    CHtmlPanelDoc* doc = Open("PelvoraOrderHtmlDoc", HtmlPanelKind::Common, 4);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Shows(View(doc), "/page.html"));
    // pushState changes the address without loading anything, so the current address and the one
    // the panel was opened with now differ. The new window has to follow the current one.
    Eval(View(doc), "history.pushState({}, '', '/untitled.html')");
    ASSERT_TRUE(Shows(View(doc), "/untitled.html"));
    View(doc)->OnWindowNew();
    ASSERT_EQ(doc->Views().size(), 2u);
    EXPECT_NE(qobject_cast<CCommonHtmlView*>(View(doc, 1)), nullptr);
    EXPECT_TRUE(Shows(View(doc, 1), "/untitled.html"));
}

TEST_F(HtmlPanels, OneBackOfficePanelAndTheHoldersForgetClosedDocuments)
{
    CHtmlPanelDoc* pnr = Open("PnrHTMLDoc", HtmlPanelKind::Pnr, 8);
    ASSERT_NE(pnr, nullptr);
    EXPECT_EQ(CLoginMidBack::GetInstance()->GetHtmlDoc(), pnr);
    // A second back-office panel is refused while one is open, so Open() finds no added document
    // and gives null.
    EXPECT_EQ(Open("PnrHTMLDoc", HtmlPanelKind::Pnr, 8), nullptr);
    EXPECT_EQ(Template(HtmlPanelKind::Pnr).Documents().size(), 1u);
    pnr->OnCloseDocument();
    EXPECT_EQ(CLoginMidBack::GetInstance()->GetHtmlDoc(), nullptr);

    // A notice's order link opens its page in a plain panel, which replaces the one the last
    // click opened; the reminder list forgets the page when its document goes.
    CDlgReminder* popup = m_app->MainFrame()->ReminderPopup();
    ASSERT_NE(popup, nullptr);
    popup->SetReminders({NoticeMessage{"NOTICE", Url("/page.html"), "HX1234", "A1"}});
    popup->ShowPopup();
    popup->List().grab();  // the paint places the links
    // The rectangles are filled in by painting, so they are read after grab(). The click then goes
    // to the middle of the link, in the list's own coordinates.
    const QRect link = popup->List().ItemRects().at(0).orderLink;
    ASSERT_FALSE(link.isEmpty());
    CReminderCtrl& list = popup->List();
    list.OnLButtonUp(link.center().x(), link.center().y());
    CHtmlDoc* plain = list.PageDocument();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(Shows(View(plain), "/page.html"));
    list.OnLButtonUp(link.center().x(), link.center().y());
    ASSERT_TRUE(WaitUntil([&] { return Template(HtmlPanelKind::Plain).Documents().size() == 1u; }));
    // After the second click the list must point at the one remaining document and not at the one
    // it replaced.
    EXPECT_EQ(list.PageDocument(), static_cast<CHtmlDoc*>(Template(HtmlPanelKind::Plain).Documents().front()));
    list.PageDocument()->OnCloseDocument();
    EXPECT_EQ(list.PageDocument(), nullptr);
}

TEST_F(HtmlPanels, AServiceUsersClickOnAnOrderReminderOpensItsOrderPageInAPlainPanel)
{
    // The account name has blanks around it while the service user's name has none, so the click
    // works only if the two still match.
    GiveAccount(*m_app->MainFrame(), " agent7 ", "secret", "127.0.0.1", 3350);
    CQxWebService::SetServiceUserForTests("agent7");
    COrderQueryData polled;
    // The reply holds two orders, one with a flight segment and the other with a passenger, so the
    // pages built from them differ.
    polled.ParseReply(R"({"msg":"Success","data":{"totalResultsNum":2,"resultVOList":[)"
                      R"({"orderNo":"N1","pnr":"P1","segmentVOList":[{"takeoffStn":"PEK","arriveStn":"SHA"}]},)"
                      R"({"orderNo":"N2","pnr":"P2","passengerVOList":[{"psgName":"LI/SI"}]}]}})");
    CDlgReminder* popup = m_app->MainFrame()->ReminderPopup();
    ASSERT_NE(popup, nullptr);
    popup->AddOrders(&polled);
    popup->SetReminders({NoticeMessage{"NOTICE", Url("/page.html"), "HX1234", "A1"}});
    popup->ShowPopup();
    CReminderCtrl& list = popup->List();
    list.grab();
    // Two orders and one notice. The orders come first, so items 0 and 1 are orders and item 2 is
    // the notice.
    ASSERT_EQ(list.ItemRects().size(), 3u);
    // Clicks on an item's text, unlike the test above, which clicks the order link.
    const auto click = [&](int item) {
        const QPoint at = list.ItemRects()[static_cast<size_t>(item)].text.center();
        list.OnLButtonUp(at.x(), at.y());
    };
    click(1);
    CHtmlDoc* page = list.PageDocument();
    ASSERT_NE(page, nullptr);
    // The page is a local file written by the click, so the browser's address is compared with
    // that file's path.
    EXPECT_TRUE(WaitUntil([&] { return View(page)->Browser().Url() == QUrl::fromLocalFile(QString::fromStdString(OrderPagePath())); }))
        << View(page)->Browser().Url().toString().toStdString();
    std::string written;
    ASSERT_TRUE(platform::ReadWholeFile(OrderPagePath(), written));
    // The file must hold the page of the clicked item, index 1, and not simply that of the first
    // order.
    EXPECT_EQ(written, BuildOrderPage(*list.OrderOf(1)));

    // The next order's page replaces the file and the panel; a notice opens nothing.
    click(0);
    ASSERT_TRUE(WaitUntil([&] { return Template(HtmlPanelKind::Plain).Documents().size() == 1u; }));
    ASSERT_TRUE(platform::ReadWholeFile(OrderPagePath(), written));
    EXPECT_EQ(written, BuildOrderPage(*list.OrderOf(0)));
    // A click on the text of a notice leaves the order page alone: there is still one plain
    // document, and the list still points to it.
    click(2);
    EXPECT_EQ(Template(HtmlPanelKind::Plain).Documents().size(), 1u);
    EXPECT_EQ(list.PageDocument(), static_cast<CHtmlDoc*>(Template(HtmlPanelKind::Plain).Documents().front()));
}

TEST_F(HtmlPanels, TheUsersWindowsClosingMinimisesPlainPanelsAndClosesTheBackOfficeServiceAndPopupPages)
{
    CPelvoraDelivery::CreateForTests();
    PanelState().pendingPlainUrl = Url("/page.html");
    CHtmlPanelDoc* plain = Open("HTMLDoc", HtmlPanelKind::Plain, 4);
    ASSERT_NE(plain, nullptr);
    // A second window, so that minimising can be checked for a document with more than one frame.
    View(plain)->OnWindowNew();
    ASSERT_EQ(plain->Views().size(), 2u);
    CHtmlPanelDoc* pnr = Open("PnrHTMLDoc", HtmlPanelKind::Pnr, 8);
    ASSERT_NE(pnr, nullptr);
    PanelState().pendingCommonUrl = Url("/page.html");
    // These two documents are destroyed by the closing below, so they are held by pointers that
    // turn null with them.
    QPointer<CHtmlPanelDoc> service = Open("PelvoraHtmlDoc", HtmlPanelKind::Common, 5);
    QPointer<CHtmlPanelDoc> emd = Open("HtmlBlackScrEmd", HtmlPanelKind::Common, 6);
    // No order delivery was made: its page is held by nobody and is no service page.
    CHtmlPanelDoc* unheld = Open("PelvoraOrderHtmlDoc", HtmlPanelKind::Common, 7);
    ASSERT_TRUE(service && emd && unheld);
    ASSERT_TRUE(Shows(View(unheld), "/page.html"));
    Eval(View(unheld), "window.open('/untitled.html?pop')");
    ASSERT_TRUE(WaitUntil([&] { return PanelState().popupDocs.size() == 1; }));
    // The service page, the EMD page, the unheld page and its popup make four. After the closing
    // one of them is left.
    ASSERT_EQ(Template(HtmlPanelKind::Common).Documents().size(), 4u);

    // Checked beforehand so that the null expected afterwards is known to come from the closing.
    ASSERT_NE(PanelState().firstPlainView, nullptr);
    m_app->MainFrame()->CloseAllUserWindows();
    // The plain panel stays, but it is no longer the window the next "HTMLDoc" reuses.
    EXPECT_EQ(PanelState().firstPlainView, nullptr);

    EXPECT_TRUE(Template(HtmlPanelKind::Pnr).Documents().empty());
    EXPECT_EQ(CLoginMidBack::GetInstance()->GetHtmlDoc(), nullptr);
    EXPECT_TRUE(PanelState().popupDocs.empty());
    EXPECT_EQ(CPelvoraDelivery::Existing()->GetHtmlDoc(), nullptr);
    EXPECT_EQ(CEmdDelivery::GetInstance()->FindHtmlDoc("HtmlBlackScrEmd"), nullptr);
    const auto common = Template(HtmlPanelKind::Common).Documents();
    ASSERT_EQ(common.size(), 1u);
    EXPECT_EQ(common.front(), unheld);
    // The plain panel stays open, each of its frames minimised.
    ASSERT_EQ(Template(HtmlPanelKind::Plain).Documents().size(), 1u);
    ASSERT_EQ(plain->Views().size(), 2u);
    for (CHtmlPanelView* view : plain->Views())
        EXPECT_TRUE(WaitUntil([&] { return view->ParentFrame()->isMinimized(); }));
    // A back-office panel can be opened again.
    EXPECT_NE(Open("PnrHTMLDoc", HtmlPanelKind::Pnr, 8), nullptr);
}

TEST_F(HtmlPanels, ActivatingAPanelMakesItsSessionActive)
{
    PanelState().pendingPlainUrl = Url("/page.html");
    CHtmlPanelDoc* a = Open("HTMLDoc", HtmlPanelKind::Plain, 5);
    CHtmlPanelDoc* b = Open("HTMLDoc", HtmlPanelKind::Plain, 6);
    ASSERT_TRUE(a && b);
    QMdiArea* area = m_app->MainFrame()->MdiClient();
    // The sessions are activated one after the other, 5 and then 6, so the active session has to
    // follow each change of window.
    area->setActiveSubWindow(View(a)->ParentFrame());
    EXPECT_TRUE(WaitUntil([&] { return m_app->SessionSlots().ActiveSession() == 5; }));
    area->setActiveSubWindow(View(b)->ParentFrame());
    EXPECT_TRUE(WaitUntil([&] { return m_app->SessionSlots().ActiveSession() == 6; }));
}

// The right bar follows the selected tab: hidden for a web page whatever [BarVisible] says,
// else as it says, each showing counted.
TEST_F(HtmlPanels, TheRightBarHidesForAWebPageAndOtherwiseFollowsTheIni)
{
    CMainFrame& frame = *m_app->MainFrame();
    // The setting is written to the file and the loaded ini is then dropped, so that the next
    // access reads this content.
    testsupport::WriteFile(MainIniFilePath(), "[BarVisible]\r\nRightBar=Yes\r\n");
    ResetMainIniFileForTests();
    PanelState().pendingPlainUrl = Url("/page.html");
    CHtmlPanelDoc* doc = Open("HTMLDoc", HtmlPanelKind::Plain, 2);
    ASSERT_NE(doc, nullptr);
    // A bare widget in the MDI area gives a second tab that is no web page, as the counterpart to
    // the panel.
    QMdiSubWindow* other = frame.MdiClient()->addSubWindow(new QWidget);
    other->show();
    frame.MdiTabs()->Update();
    ASSERT_TRUE(WaitUntil([&] { return frame.MdiTabs()->count() == 2; }));
    // Finds the tab by its window, so the test does not depend on the order of the tabs. A window
    // without a tab leaves the selection unchanged.
    const auto select = [&](QMdiSubWindow* window) {
        for (int tab = 0; tab < frame.MdiTabs()->count(); ++tab)
            if (frame.GetTabChildFrame(tab) == window)
                frame.MdiTabs()->setCurrentIndex(tab);
    };
    // With two tabs the valid indexes are 0 and 1, so one past the end and a negative index both
    // give null.
    EXPECT_EQ(frame.GetTabChildFrame(2), nullptr);
    EXPECT_EQ(frame.GetTabChildFrame(-1), nullptr);

    select(View(doc)->ParentFrame());
    frame.UpdateRightBar();
    EXPECT_FALSE(frame.IsRightBarShown());
    EXPECT_FALSE(frame.FunctionBar()->isVisible());
    EXPECT_FALSE(frame.HideBar()->IsBarShown());
    // The count for 1 stands while the web page hides the bar and ends when the bar is shown again
    // for the other tab, although the ini says "Yes" throughout.
    EXPECT_TRUE(CBtnCountEx::GetInstance()->IsStanding(1));

    select(other);
    frame.UpdateRightBar();
    EXPECT_TRUE(frame.IsRightBarShown());
    EXPECT_TRUE(frame.FunctionBar()->isVisible());
    EXPECT_TRUE(frame.HideBar()->IsBarShown());
    EXPECT_FALSE(CBtnCountEx::GetInstance()->IsStanding(1));

    // The opposite case: the selected tab is no web page, and now it is the setting that keeps the
    // bar hidden.
    CMainIniFile::Instance()->SetRightBarVisible(false);
    frame.UpdateRightBar();
    EXPECT_FALSE(frame.IsRightBarShown());
    EXPECT_FALSE(frame.FunctionBar()->isVisible());
}

TEST_F(HtmlPanels, GovernmentProcurementOpensThePageOfTheIniAndIsCounted)
{
    testsupport::WriteFile(MainIniFilePath(), "[GP]\r\nUrl=" + Url("/page.html") + "\r\n");
    // Counted for the signed-in user, while the link is up.
    StartHost("sessions 00 00 00 21 05\n");
    GiveAccount(*m_app->MainFrame());
    ConnectFrame(*m_app->MainFrame());
    ASSERT_TRUE(WaitUntil([&] { return m_app->MainFrame()->CanSendToHost(); }));
    EXPECT_TRUE(m_app->MainFrame()->OnUpdateCommand(CMainFrame::kCmdGovProcurement).enabled);
    // Taken after the connection is up, because a new session table closes the panels of the
    // previous one and would upset the comparison.
    const size_t before = Template(HtmlPanelKind::Plain).Documents().size();
    m_app->MainFrame()->OnCommand(CMainFrame::kCmdGovProcurement);
    // The counter's name is in GBK while this source is UTF-8, so it has to be converted or the
    // lookup would find nothing.
    EXPECT_EQ(CFuncStatManager::GetInstance()->GetCount(platform::Utf8ToGbk("政府采购")), 1);
    const auto docs = Template(HtmlPanelKind::Plain).Documents();
    ASSERT_EQ(docs.size(), before + 1);
    // The new panel opens on the page's address (after the logo of a fresh session table).
    EXPECT_EQ(PanelState().pendingPlainUrl, Url("/page.html"));
}

// A sign-in the service had to repeat opens the service's windows and shows the link connected.
TEST_F(HtmlPanels, AnAnswerAfterAServiceReLoginOpensItsWindowsAndShowsTheLinkConnected)
{
    CMainFrame& frame = *m_app->MainFrame();
    CQxWebService& service = *CQxWebService::GetInstance();
    PanelState().pendingPlainUrl = Url("/page.html");
    service.SetReady(true);
    service.SetReLogin(true);
    const size_t before = Template(HtmlPanelKind::Plain).Documents().size();
    // SendMessage returns after the message has been handled, so the checks that follow need no
    // waiting.
    EXPECT_EQ(platform::SendMessage(frame.Target(), CQxWebService::kMsgRequestDone, 0, 0), 1);
    EXPECT_FALSE(service.NeedsReLogin());
    EXPECT_EQ(m_app->SessionSlots().ActiveSession(), 0);
    EXPECT_EQ(Template(HtmlPanelKind::Plain).Documents().size(), before + 1);
    EXPECT_EQ(frame.TdeDocuments().size(), 1u);
    // The resource string is in GBK, so the label's text is converted before the two are compared.
    EXPECT_EQ(platform::QStringToGbk(frame.Pane(CMainFrame::kPaneLinkText)->text()), platform::LoadString(21));
    // Once only.
    EXPECT_EQ(platform::SendMessage(frame.Target(), CQxWebService::kMsgRequestDone, 0, 0), 1);
    // Handling the first message cleared the re-login flag, so the same message now opens no
    // further windows.
    EXPECT_EQ(Template(HtmlPanelKind::Plain).Documents().size(), before + 1);
}

// A proxy is used only when it is switched on and has a host. A filled-in host counts for nothing
// while `use` is false, and an empty host gives no proxy even with a port. A port of 0 does not
// switch it off and is passed on as it is.
TEST(PanelProxy, TheProxyOfTheCurrentUsersRecord)
{
    struct Case {
        bool use;
        const char* host;
        int port;
        QNetworkProxy::ProxyType type;
    };
    for (const Case& c : {Case{false, "proxy.example", 8080, QNetworkProxy::NoProxy},
                          Case{true, "", 8080, QNetworkProxy::NoProxy},
                          Case{true, "proxy.example", 8080, QNetworkProxy::HttpProxy},
                          Case{true, "10.0.0.1", 0, QNetworkProxy::HttpProxy}}) {
        WebProxy proxy;
        proxy.use = c.use;
        proxy.host = c.host;
        proxy.port = c.port;
        const QNetworkProxy out = PanelProxyOf(proxy);
        EXPECT_EQ(out.type(), c.type) << c.host;
        // Host and port are compared just for the cases that yield a proxy; for the others the
        // type says it all.
        if (c.type == QNetworkProxy::HttpProxy) {
            EXPECT_EQ(out.hostName().toStdString(), c.host);
            EXPECT_EQ(out.port(), c.port);
        }
    }
}

} // namespace
