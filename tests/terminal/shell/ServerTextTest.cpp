// The host's server texts: the language rule for the host's error codes, the notice XML
// with its markers, and the frame's handling of each form through the host simulator.
#include "HostLinkFixture.h"

#include "platform/Paths.h"
#include "platform/Resources.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/session/TimerButton.h"
#include "terminal/shell/ScrollMsgBar.h"
#include "terminal/shell/ServerTexts.h"
#include "terminal/shell/controls/MDITabs.h"
#include "terminal/shell/controls/MyBar.h"
#include "terminal/web/AirlineDlg.h"
#include "terminal/web/CarRentDlg.h"
#include "terminal/web/HotelDlg.h"
#include "terminal/web/DlgReminder.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/OrderPages.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace hostlinktest;

// Checks the texts a host sends to the terminal, from parsing up to what the frame does with them.
// The first two tests call the parsing functions directly and need no host. The others run a
// frame: texts come from the host script when the link opens, or are put in with Receive, and end
// as reminders, a login address, a timer button, a box or a log line. The last test follows clicks
// on the notice page to the web panes. Reading a notice also leaves order page requests behind,
// which OrderPageRequests returns.
TEST(ServerText, ErrorCodesBecomeTheirStringsOnlyUnderLanguageZero)
{
    ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
    struct Case {
        std::string payload;
        int language;
        std::string expected;
    };
    const std::string more = " more text";
    // Under language 0 the code picks the string and the text after it is dropped, while languages
    // 1 and 4 pass the payload on unchanged. 10003 gives its string under language 7 as well. An
    // unknown code such as 20001 stays as it is, and a bare 10001 with nothing after it gives an
    // empty text. The last payload ends at its zero byte, leaving "ab"; the explicit length 5 is
    // what keeps that byte in the string.
    for (const Case& c : {Case{"10001" + more, 1, "10001" + more}, Case{"10001" + more, 4, "10001" + more},
                          Case{"10001" + more, 0, platform::LoadString(4)}, Case{"10002x", 0, platform::LoadString(5)},
                          Case{"10003x", 7, platform::LoadString(6)}, Case{"10004x", 0, platform::LoadString(6)},
                          Case{"20001x", 0, "20001x"}, Case{"10001", 0, ""}, Case{std::string("ab\0cd", 5) + "xyz", 1, "ab"}})
        EXPECT_EQ(ServerTextForLanguage(c.payload, c.language), c.expected) << c.payload << " / " << c.language;
}

TEST(ServerText, NoticeItemsTakeTheirTextTagsAndOrderPage)
{
    // CDATA makes the inner tags plain text to the XML parser, so they are searched for
    // separately. The words before the first tag become the text, the TAG before JUMP the first
    // tag, and the TAG after it the second.
    const std::string notice =
        "<notice><message><content><![CDATA[abc<A><TAG>x</TAG><JUMP>airbook</JUMP><TAG>R1</TAG></A>]]></content></message>"
        "<message><content><![CDATA[plain<A><TAG>t1</TAG></A>]]></content></message></notice>";
    const auto items = ReadNoticeXml(notice);
    // Asserted because the result is dereferenced below.
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].text, "ABC");
    EXPECT_EQ((*items)[0].tag, "X");
    EXPECT_EQ((*items)[0].tag2, "R1");
    // No kind: the search starts over and finds the first tag again.
    EXPECT_EQ((*items)[1].text, "PLAIN");
    EXPECT_EQ((*items)[1].tag2, "T1");
    // Each item leaves a request, the one without a JUMP too, whose kind is then empty. The second
    // tag becomes the Res_ID parameter.
    const auto requests = OrderPageRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, "AIRBOOK");
    EXPECT_EQ(requests[0].params, (OrderPageParams{{"Res_ID", "R1"}}));
    EXPECT_EQ(requests[1].kind, "");

    // Input that is no XML and XML without a message both give no result at all, which differs
    // from an empty list.
    EXPECT_FALSE(ReadNoticeXml("not xml"));
    EXPECT_FALSE(ReadNoticeXml("<notice><item/></notice>"));
    // The root's name is compared without regard to case but as a whole: "Server" matches
    // "server", "servers" does not.
    EXPECT_EQ(ReadRootText("<Server>https://bo.example/</Server>", "server"), "https://bo.example/");
    EXPECT_EQ(ReadRootText("<timer>05:00</timer>", "TIMER"), "05:00");
    EXPECT_FALSE(ReadRootText("<servers>x</servers>", "server"));
}

TEST_F(HostLinkFrame, ServerTextsReachTheirHandlersAndPlainOnesABox)
{
    // The plain text is scripted last, so once its box is up the notice and both addresses before
    // it have been handled.
    StartHost("on open text <notice><message><content>abc</content></message></notice>\n"
              "on open text <server>https://bo.example/login</server>\n"
              "on open text <Server>javascript:alert(1)</Server>\n"
              "on open text host is going down\n");
    CMainFrame& frame = Create();
    m_app->Settings().others.Value[0] = 1; // server texts in boxes
    ConnectFrame(frame);
    auto shownPlain = [&] {
        const auto boxes = m_boxes.Shown();
        return std::any_of(boxes.begin(), boxes.end(), [](const auto& b) { return b.text == "host is going down"; });
    };
    // A failed wait prints both the frame's log and the host's events, to show on which side the
    // text got lost.
    ASSERT_TRUE(WaitUntil(shownPlain)) << frame.ConnectionLog() << testing::PrintToString(m_host->Events());
    ASSERT_NE(frame.ReminderPopup(), nullptr);
    ASSERT_EQ(frame.ReminderPopup()->List().GetItemCount(), 1);
    // The popup's list puts two spaces before the text, and the notice reader has turned it into
    // capitals: "abc" becomes "  ABC".
    EXPECT_EQ(frame.ReminderPopup()->List().Item(0).text, "  ABC");
    EXPECT_TRUE(frame.ReminderPopup()->isVisible());
    EXPECT_EQ(CLoginMidBack::GetInstance()->GetBaseUrl(), "https://bo.example/login");
    // The javascript address is refused, so the first address stays and the login was started just
    // once.
    EXPECT_EQ(CLoginMidBack::GetInstance()->Starts(), 1);
    EXPECT_TRUE(LogHas(frame, "Back-office login address refused"));
    const auto boxes = m_boxes.Shown();
    EXPECT_EQ(boxes.back().text, "host is going down");
    EXPECT_EQ(boxes.back().Icon(), platform::MB_ICONINFORMATION);

    // While an automation client asked for the link a plain text is only logged.
    frame.SetLinkRequested(true);
    // Receive hands the packet to the frame directly, so the log can be checked without a wait.
    // The text carries its own terminating zero.
    Receive(HostPacket(6, std::string("quiet please") + '\0'));
    EXPECT_TRUE(LogHas(frame, "quiet please"));
    // The box count is compared with the copy taken before, so a box for this text would show as
    // one more.
    EXPECT_EQ(m_boxes.Shown().size(), boxes.size());
    // A countdown text reaches the toolbar's timer button through message 1630.
    QToolBar toolBar;
    TimerButton::SetHost(&toolBar, [] {});
    Receive(HostPacket(6, std::string("<timer>05:00</timer>") + '\0'));
    // The text arrives by a message, so the event loop has to run before the button shows it.
    EXPECT_TRUE(WaitUntil([] { return TimerButton::Instance() && TimerButton::Instance()->text() == "05:00"; }));
    // The button is released while the toolbar, a local of this test, still exists.
    TimerButton::Release();

    // With server texts kept out of boxes too.
    frame.SetLinkRequested(false);
    m_app->Settings().others.Value[0] = 0;
    Receive(HostPacket(6, std::string("logged only") + '\0'));
    EXPECT_TRUE(LogHas(frame, "logged only"));
    EXPECT_EQ(m_boxes.Shown().size(), boxes.size());
}

// Two host notices become two reminders titled with their arrival; a click on the first one's
// PNR link types "RT:" and the PNR into the active session, which sends it to the host.
TEST_F(HostLinkFrame, HostNoticesBecomeRemindersWhosePnrLinkEntersRtInTheActiveSession)
{
    StartHost("sessions 00 00 00 21 05\n"
              "on open text <notice><message><content><![CDATA[new order<A><TAG>hx1234</TAG><JUMP>airbook</JUMP>"
              "<TAG>r1</TAG></A>]]></content></message><message><content><![CDATA[second<A><TAG>jx9</TAG></A>]]>"
              "</content></message></notice>\n");
    CMainFrame& frame = Create();
    frame.show();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost() && Documents().size() == 1; }));
    // The link types into whichever session is active, so this one is made active before the
    // click.
    frame.MdiClient()->setActiveSubWindow(frame.SessionTemplate().Frame(Documents()[0]));
    CDlgReminder* popup = frame.ReminderPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return popup->List().GetItemCount() == 2; }));
    EXPECT_TRUE(popup->isVisible());
    // Showing the popup gives the keyboard back to the session.
    QLineEdit elsewhere(&frame);
    elsewhere.show();
    frame.activateWindow();
    // The window must be active before the focus is moved, or the focus checks below would not be
    // reliable.
    ASSERT_TRUE(WaitUntil([&] { return frame.isActiveWindow(); }));
    // The focus is put elsewhere on purpose: finding it in the view afterwards then proves that
    // ShowPopup moved it.
    elsewhere.setFocus();
    ASSERT_EQ(frame.focusWidget(), &elsewhere);
    popup->ShowPopup();
    EXPECT_EQ(frame.focusWidget(), static_cast<QWidget*>(frame.SessionTemplate().MainView(Documents()[0])));
    // A title looks like "2027-01-01  09:30:00 :", with two spaces between date and time. Only the
    // form is checked, as the arrival time differs from run to run.
    const QRegularExpression arrival(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d :$"));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(arrival.match(QString::fromStdString(popup->List().Item(i).title)).hasMatch()) << i;
    EXPECT_EQ(popup->List().Item(0).text, "  NEW ORDER");
    // The tag before JUMP is the PNR and the one after it the order number, both in capitals.
    EXPECT_EQ(popup->List().Item(0).pnrPart, "HX1234");
    EXPECT_EQ(popup->List().Item(0).orderPart, "R1");

    // The size is set before painting, because the link rectangles belong to the size the list was
    // painted at.
    popup->resize(600, 300);
    popup->ShowPopup();
    popup->List().grab();  // the paint places the links
    // at() throws when there are no rectangles, and an empty one stops the test below, so the
    // click cannot land on a meaningless point.
    const QRect link = popup->List().ItemRects().at(0).pnrLink;
    ASSERT_FALSE(link.isEmpty());
    // The rectangle is in the list's coordinates and the event goes to the popup, so the list's
    // position is added.
    const QPointF at(link.center() + popup->List().pos());
    // The release alone counts as the click; no press is sent before it.
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &release);
    EXPECT_TRUE(WaitHost("entry RT:HX1234")) << testing::PrintToString(m_host->Events());
}

// A click on the notice page: refused with string 196 while the link is down; while up, the
// newest notice with that address names the pane it opens in; web addresses never replace
// the page itself.
TEST_F(HostLinkFrame, NoticeClicksOpenTheNamedPaneOnlyWhileConnected)
{
    CMainFrame& frame = Create();
    frame.show();
    CScrollMsgBar& list = *frame.ScrollMsgBar();
    CScrollMsgDlg& page = *frame.NoticeBar()->Page();
    CMyBar& bar = *frame.FunctionBar();
    // One address appears twice, first under Hotel and later under Airline, to show that the newer
    // notice decides. Ship has an address but names none of the three panes.
    for (const ScrollMsg& notice : {ScrollMsg{"News", "Hotel", "https://h.example/1", "", ""},
                                    ScrollMsg{"News", "Hotel", "https://both.example/", "", ""},
                                    ScrollMsg{"News", "Car", "https://c.example/1", "", ""},
                                    ScrollMsg{"News", "Airline", "https://both.example/", "", ""},
                                    ScrollMsg{"News", "Ship", "https://s.example/1", "", ""}})
        list.AddScrollMsg(notice);

    // Counts by text and caption, so other boxes do not matter. It is 1 after the refused click
    // and must still be 1 after the clicks made while connected.
    const auto signInFirstBoxes = [&] {
        const auto boxes = m_boxes.Shown();
        return std::count_if(boxes.begin(), boxes.end(), [](const auto& box) {
            return box.text == platform::LoadString(CScrollMsgDlg::kStringSignInFirst) && box.caption == "Kavlo 3";
        });
    };
    // False means the page does not follow the address. With the link down no pane is filled
    // either, although a notice names this address.
    EXPECT_FALSE(page.OnBeforeNavigate("https://h.example/1"));
    EXPECT_EQ(signInFirstBoxes(), 1);
    EXPECT_EQ(bar.HotelDlg()->Address(), "");
    EXPECT_TRUE(bar.isHidden());

    // This packet brings the link up; the same kind of click is judged differently from here on.
    Receive(Packet("00 08 00 | 00 00 00 21 01"));
    ASSERT_TRUE(frame.IsLinkUp());
    struct Case {
        std::string address;
        bool goesAhead;
        int pane;  // the pane that shows it, 0 none
    };
    const std::string pagePath = platform::ProgramFile("KavloMessage.html");
    for (const Case& c : {Case{pagePath, true, 0}, Case{"file://" + pagePath, false, 0},
                          Case{"about:blank#:remove_hint", true, 0}, Case{"https://h.example/1", false, 1},
                          Case{"https://c.example/1", false, 2}, Case{"https://both.example", false, 3},
                          Case{"https://s.example/1", false, 0}, Case{"https://none.example/", false, 0},
                          Case{"local-page", true, 0}}) {
        // The panes are hidden before each case, so a visible one was opened by this case and not
        // left over from an earlier one.
        for (int pane = CMyBar::kHotelPane; pane <= CMyBar::kAirlinePane; ++pane)
            bar.WebPane(pane)->hide();
        // The arrays follow the pane numbers: hotel 1, car rental 2 and airline 3 are at index 0,
        // 1 and 2, which is why pane - 1 is used below.
        const std::string before[3] = {bar.HotelDlg()->Address(), bar.CarRentDlg()->Address(),
                                       bar.AirlineDlg()->Address()};
        EXPECT_EQ(page.OnBeforeNavigate(c.address), c.goesAhead) << c.address;
        const std::string after[3] = {bar.HotelDlg()->Address(), bar.CarRentDlg()->Address(),
                                      bar.AirlineDlg()->Address()};
        for (int pane = CMyBar::kHotelPane; pane <= CMyBar::kAirlinePane; ++pane) {
            const bool opened = pane == c.pane;
            EXPECT_EQ(bar.WebPane(pane)->isVisible(), opened) << c.address << " pane " << pane;
            // The opened pane takes the address exactly as clicked, without the slash the notice
            // had. The other panes keep the address they had before.
            EXPECT_EQ(after[pane - 1], opened ? c.address : before[pane - 1]) << c.address << " pane " << pane;
        }
        if (c.pane) {
            // Opening a pane also highlights its button and shows the bar, which was hidden at the
            // start.
            EXPECT_EQ(bar.HighlightedPane(), c.pane) << c.address;
            EXPECT_TRUE(bar.isVisible()) << c.address;
            EXPECT_TRUE(frame.IsFunctionBarShown());
        }
    }
    EXPECT_EQ(signInFirstBoxes(), 1);
    // A tab the user picks afterwards is in front again.
    bar.ShowTab(1);
    // Choosing a tab hides the web pane that was open last and takes the highlight from its
    // button.
    EXPECT_FALSE(bar.AirlineDlg()->isVisible());
    EXPECT_EQ(bar.HighlightedPane(), CMyBar::kNoPane);

    // Hidden by the user, the tip bar is shown again by the next notice page.
    frame.NoticeBar()->show();
    // The flag is set first, so the false found below comes from hiding the bar: the frame follows
    // the bar's own visibility.
    frame.SetTipBarShown(true);
    frame.NoticeBar()->hide();
    EXPECT_FALSE(frame.IsTipBarShown());
}

} // namespace
