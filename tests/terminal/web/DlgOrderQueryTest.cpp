// The order query page and its detail dialog against the web-terminal service scripted on the
// test HTTP server: the query it sends, paging by 32 with the status texts and their timers,
// typed pages, the answer time-out, empty and failed answers, the list's columns and colours,
// the detail dialog's life, the poll's answers to the reminder popup, and the date rules.
#include "WebTestSupport.h"

#include "terminal/web/DlgDetailOrder.h"
#include "terminal/web/DlgOrderQuery.h"
#include "terminal/web/DlgReminder.h"
#include "terminal/web/QxWebService.h"

#include "peers/HttpServer.h"
#include "support/TestSupport.h"

#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/common/Deployment.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

using testpeers::HttpRequest;
using testpeers::HttpResponse;
using testsupport::WaitUntil;

constexpr const char* kOrderPath = "/zavivorizaza/api/order/queryOrderList";

// Orders first..last (1-based) of a result of `total`; each has two segments and a passenger.
std::string OrderReply(int total, int first, int last)
{
    std::string list;
    for (int i = first; i <= last; ++i) {
        if (!list.empty())
            list += ",";
        const std::string n = std::to_string(i);
        // The day is one digit behind a fixed 0, and 1 + i % 9 stays within 1 to 9: order 8 gets
        // 09, order 9 gets 01 again. The numbered fields let a test tell from a cell which order
        // it shows.
        list += R"({"orderNo":"N)" + n + R"(","pnr":"P)" + n + R"(","bookDate":"2015-01-0)" + std::to_string(1 + i % 9) +
                R"(","ordState":"4","remitter":"OFF)" + n + R"(","ticketType":"BSP","destine":"AG)" + n +
                R"(","passengerVOList":[{"type":"0","psgName":"PSG/)" + n + R"(","certType":"NI","certNo":"C)" + n +
                R"(","ticketNos":"999-)" + n + R"("}],"segmentVOList":[{"flightNo":"CA)" + n +
                R"(","takeoffStn":"PEK","arriveStn":"SHA","cabinCode":"Y"},{"takeoffStn":"SHA","arriveStn":"CAN"}]})";
    }
    return R"({"msg":"Success","data":{"totalResultsNum":)" + std::to_string(total) + R"(,"resultVOList":[)" + list +
           "]}}";
}

// The field of a form body.
int FormNumber(const std::string& body, const std::string& name)
{
    // Takes the first place where the name is followed by "="; a missing field gives 0. The number
    // ends by itself at the next "&", because atoi stops at the first character that is not a
    // digit.
    const size_t at = body.find(name + "=");
    return at == std::string::npos ? 0 : std::atoi(body.c_str() + at + name.size() + 1);
}

// The main window: takes the service's answered nodes and passes them to the page with 1124, as
// the frame does; counts 1629.
class Frame {
public:
    Frame() : m_dispatcher(std::make_unique<platform::QtDispatcher>())
    {
        // The dispatcher is made in the initializer list because registering the target needs it.
        // The destructor unregisters the target before the dispatcher goes.
        m_target = platform::RegisterTarget(
            "OrderQueryTestFrame",
            [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) -> platform::LResult {
                if (message == CQxWebService::kMsgRequestDone) {
                    // Takes the node out of the message parameter and posts it on in a new
                    // message. Without a page it goes no further.
                    auto node = colorscreen::TakeCommandNode(lParam);
                    if (page)
                        colorscreen::PostCommandNode(page, CDlgOrderQuery::kMsgOrderReply, wParam, node);
                } else if (message == CDlgOrderQuery::kMsgFocusActiveView) {
                    ++focusRequests;
                } else if (message == 1624 || message == CQxWebService::kMsgSignInFailure ||
                           (message == CQxWebService::kMsgServiceEffect && wParam == kEffectTitle)) {
                    // These messages carry a memory block that belongs to the receiver, so the
                    // frame has to free it even though the tests do not look at it.
                    platform::FreeMessageBlock(reinterpret_cast<void*>(lParam));
                }
                return 0;
            },
            *m_dispatcher);
    }
    ~Frame() { platform::UnregisterTarget(m_target); }
    platform::TargetId Target() const { return m_target; }

    platform::TargetId page = platform::kNoTarget;
    int focusRequests = 0;

private:
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
};

// A full round trip: the page asks the web service, the service asks the test server, and the
// answer comes back through the frame to the page. These steps run on messages, so tests wait for
// a result instead of expecting it straight after a click.
class OrderQueryPage : public testing::Test {
protected:
    void SetUp() override
    {
        webtest::LoadLanguage();
        testsupport::WriteFile(testsupport::UseTempProgramFolder() + "/Kavlo3.ini",
                               "[QXHttpServer]\r\nUrl=http://Web.Example.Org\r\n");
        m_host.mainWindow = m_frame.Target();
        SetWebHost(&m_host);
        QxAccount account;
        account.present = true;
        account.userName = "AGENT1";
        account.password = "secret";
        account.serverName = std::string(deployment::WebServiceHost());
        // Address and port lead the service to the test server on loopback.
        account.firstServer = "127.0.0.1";
        account.port = m_server.Port();
        Service().SetAccount(account);
        Service().SetAccountSource([account] { return account; });
        Service().SetReLogin(false);
        Service().SetReady(true);
        m_server.Route("POST", kOrderPath, [this](const HttpRequest& request) { return Answer(request); });

        m_holder.resize(1000, 760);
        // Set before Create, so the page starts with this date and the date rules do not depend on
        // the day the test runs.
        m_page.SetToday([] { return QDate(2015, 2, 15); });
        ASSERT_TRUE(m_page.Create(&m_holder));
        m_page.resize(1000, 760);
        // From here on the frame can pass answers to the page.
        m_frame.page = m_page.Target();
    }
    void TearDown() override
    {
        // The service is a single shared instance that outlives the fixture, so it is shut down
        // while the server, the frame and the host still exist.
        Service().Shutdown();
        SetWebHost(nullptr);
    }
    static CQxWebService& Service() { return *CQxWebService::GetInstance(); }

    HttpResponse Answer(const HttpRequest& request)
    {
        // Counted before the answer is held back, so a test can tell that the request has arrived
        // while the page still waits.
        ++m_arrived;
        std::string reply;
        {
            // The lock covers just the copy. Held through the wait below, it would block
            // ScriptReply.
            std::lock_guard lock(m_mutex);
            reply = m_reply;
        }
        // With no scripted reply the answer is cut from a result of 70 orders: page 1 gives 1 to
        // 32, page 3 gives 65 to 70.
        if (reply.empty()) {
            const int page = FormNumber(request.body, "currentPage");
            reply = OrderReply(70, (page - 1) * 32 + 1, std::min(70, page * 32));
        }
        if (m_hold)
            testsupport::WaitUntil([this] { return !m_hold.load(); }, std::chrono::seconds(20));
        return HttpResponse{200, "application/json;charset=UTF-8", reply, {}};
    }
    void ScriptReply(const std::string& reply)
    {
        std::lock_guard lock(m_mutex);
        m_reply = reply;
    }

    template <class T>
    T* Item(int id) const
    {
        // The controls sit in the page's content widget, not in the page itself. A control of
        // another type gives a null pointer.
        return qobject_cast<T*>(platform::GetDlgItem(m_page.Content(), id));
    }
    QTreeWidget* List() const { return Item<QTreeWidget>(CDlgOrderQuery::kOrderList); }
    QPushButton* Button(int id) const { return Item<QPushButton>(id); }
    // The holder is not shown, so isVisible would be false for each label; isHidden reads the
    // label's own state.
    bool StatusVisible(int id) const { return !Item<QLabel>(id)->isHidden(); }
    size_t Sent() const { return m_server.Requests().size(); }
    // Waits for `requests` requests and the page's answer to the last one.
    void WaitAnswered(size_t requests)
    {
        ASSERT_TRUE(WaitUntil([&] { return Sent() >= requests; })) << Sent();
        // The count covers the whole test, not the last click. The View button enabled again and
        // timer 1 stopped are the signs that the page has handled the answer.
        ASSERT_TRUE(WaitUntil([&] { return Button(CDlgOrderQuery::kViewButton)->isEnabled() && !m_page.IsTimerRunning(1); }));
    }
    // The start goes first because an end before the current start is refused, as the date rules
    // test shows.
    void View(const QDate& from, const QDate& to)
    {
        Item<QDateEdit>(CDlgOrderQuery::kStartPicker)->setDate(from);
        Item<QDateEdit>(CDlgOrderQuery::kEndPicker)->setDate(to);
        Button(CDlgOrderQuery::kViewButton)->click();
    }
    // Goes through key events so that the input check of the edit takes part; setting the text
    // directly would bypass it.
    void TypePage(const QString& keys)
    {
        QLineEdit* edit = Item<QComboBox>(CDlgOrderQuery::kPageChooser)->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, keys);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    std::vector<QString> Column(int column) const
    {
        std::vector<QString> texts;
        for (int row = 0; row < List()->topLevelItemCount(); ++row)
            texts.push_back(List()->topLevelItem(row)->text(column));
        return texts;
    }
    // A click in the middle of cell (row, column) of the list.
    void ClickCell(int row, int column)
    {
        QTreeWidget* list = List();
        // visualRect gives viewport coordinates, which is why the click goes to the viewport and
        // not to the list.
        const QRect cell = list->visualRect(list->model()->index(row, column));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }

    // Before the server: its handlers may still read them while it ends.
    std::mutex m_mutex;
    // Guarded by the mutex, since the test writes it while server handlers read it. Empty means
    // generated pages.
    std::string m_reply;
    std::atomic<bool> m_hold{false};
    std::atomic<int> m_arrived{0};
    testpeers::HttpServer m_server;
    Frame m_frame;
    testsupport::TestWebHost m_host;
    // Answers and records the message boxes, so none of them stops a test to wait for a user.
    platform::MessageBoxScript m_boxes;
    QWidget m_holder;
    // Declared after its parent and so destroyed before it; a parent that went first would try to
    // delete this member.
    CDlgOrderQuery m_page;
};

} // namespace

TEST_F(OrderQueryPage, ViewAsksForTheFirstPageAndPagesGoByThirtyTwo)
{
    Item<QRadioButton>(CDlgOrderQuery::kOverThreeMonths)->click();
    View(QDate(2015, 1, 1), QDate(2015, 1, 31));
    // Checked straight after the click, before the answer can be handled: the button is blocked
    // while a query is under way.
    EXPECT_FALSE(Button(CDlgOrderQuery::kViewButton)->isEnabled());
    EXPECT_TRUE(StatusVisible(CDlgOrderQuery::kStatusQuerying));
    WaitAnswered(1);
    // The two dates travel as one field joined by "@", and the radio button clicked above appears
    // as bookType=out.
    EXPECT_EQ(m_server.Requests()[0].body, "bookDate=2015-01-01@2015-01-31&currentPage=1&numPerPage=32&bookType=out");
    EXPECT_FALSE(StatusVisible(CDlgOrderQuery::kStatusQuerying));
    // 70 records at 32 a page make two full pages and one of 6.
    EXPECT_EQ(m_page.TotalPages(), 3);
    EXPECT_EQ(m_page.TotalRecords(), 70);
    EXPECT_EQ(List()->topLevelItemCount(), 32);
    auto* chooser = Item<QComboBox>(CDlgOrderQuery::kPageChooser);
    ASSERT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(0), "1");
    EXPECT_EQ(chooser->itemText(2), "3");
    EXPECT_EQ(Item<QLineEdit>(CDlgOrderQuery::kTotalPages)->text(), "3");
    EXPECT_EQ(Item<QLineEdit>(CDlgOrderQuery::kTotalRecords)->text(), "70");

    // Page 3 from the chooser: its six rows are numbered 65 to 70.
    m_page.OnPageSelected(2);
    WaitAnswered(2);
    EXPECT_EQ(FormNumber(m_server.Requests()[1].body, "currentPage"), 3);
    // The numbering runs on across pages: page 3 starts at 2 * 32 + 1 = 65.
    EXPECT_EQ(Column(0), (std::vector<QString>{"65", "66", "67", "68", "69", "70"}));
    EXPECT_EQ(Column(1).front(), "P65");
    EXPECT_EQ(Item<QLineEdit>(CDlgOrderQuery::kCurrentPage)->text(), "3");
    EXPECT_EQ(chooser->currentIndex(), 2);

    // Past the last page: the status text for five seconds, nothing sent.
    Button(CDlgOrderQuery::kNextButton)->click();
    EXPECT_TRUE(StatusVisible(CDlgOrderQuery::kStatusNoNext));
    EXPECT_TRUE(m_page.IsTimerRunning(CDlgOrderQuery::kTimerStatus));
    // Called directly in place of waiting for the five seconds to pass.
    m_page.OnTimer(CDlgOrderQuery::kTimerStatus);
    EXPECT_FALSE(StatusVisible(CDlgOrderQuery::kStatusNoNext));
    EXPECT_FALSE(m_page.IsTimerRunning(CDlgOrderQuery::kTimerStatus));

    // Previous from 3 asks for 2; typed 1 and Enter asks for 1; previous there only tells.
    Button(CDlgOrderQuery::kPrevButton)->click();
    WaitAnswered(3);
    EXPECT_EQ(FormNumber(m_server.Requests()[2].body, "currentPage"), 2);
    TypePage("1");
    WaitAnswered(4);
    EXPECT_EQ(FormNumber(m_server.Requests()[3].body, "currentPage"), 1);
    Button(CDlgOrderQuery::kPrevButton)->click();
    EXPECT_TRUE(StatusVisible(CDlgOrderQuery::kStatusNoPrevious));
    EXPECT_TRUE(m_page.IsTimerRunning(CDlgOrderQuery::kTimerStatus));
    Button(CDlgOrderQuery::kNextButton)->click();
    WaitAnswered(5);
    EXPECT_EQ(FormNumber(m_server.Requests()[4].body, "currentPage"), 2);
    // Leaves time for an unwanted request to arrive; the Previous click on page 1 must not have
    // added a sixth.
    QTest::qWait(100);
    EXPECT_EQ(Sent(), 5u);

    // Typed pages outside 1..3 are refused; letters cannot be typed.
    for (const char* typed : {"0", "4"})
        TypePage(typed);
    // One box for 0 and one for 4, while the number of requests and the current page stay as they
    // were.
    const auto boxes = m_boxes.Shown();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, platform::LoadString(419));
        EXPECT_EQ(box.caption, "Kavlo3");
        EXPECT_EQ(box.Icon(), platform::MB_ICONWARNING);
    }
    QLineEdit* edit = chooser->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, "ab2c");
    EXPECT_EQ(edit->text(), "2");
    EXPECT_EQ(Sent(), 5u);
    EXPECT_EQ(m_page.CurrentPage(), 2);
}

TEST_F(OrderQueryPage, BeforeAnyAnswerPreviousAndNextDoNothing)
{
    Button(CDlgOrderQuery::kPrevButton)->click();
    Button(CDlgOrderQuery::kNextButton)->click();
    // With no result yet there is no first or last page to report, so the buttons stay silent
    // instead of showing the status texts they have for the ends.
    EXPECT_EQ(m_page.StatusShown(), CDlgOrderQuery::kStatusNone);
    EXPECT_FALSE(m_page.IsTimerRunning(CDlgOrderQuery::kTimerStatus));
    QTest::qWait(100);
    EXPECT_EQ(Sent(), 0u);
}

TEST_F(OrderQueryPage, ALateAnswerStillFillsTheListAndEmptyOrFailedOnesAddNothing)
{
    m_hold = true;
    View(QDate(2015, 1, 1), QDate(2015, 1, 31));
    // The request is now at the server and held there, so the page is certainly waiting when its
    // timer is fired.
    ASSERT_TRUE(WaitUntil([&] { return m_arrived == 1; }));
    EXPECT_TRUE(m_page.IsTimerRunning(CDlgOrderQuery::kTimerAnswer));
    // No answer within the second: the buttons come back, the status goes.
    m_page.OnTimer(CDlgOrderQuery::kTimerAnswer);
    EXPECT_TRUE(Button(CDlgOrderQuery::kViewButton)->isEnabled());
    EXPECT_TRUE(Button(CDlgOrderQuery::kNextButton)->isEnabled());
    EXPECT_FALSE(StatusVisible(CDlgOrderQuery::kStatusQuerying));
    m_hold = false;
    // The time-out gives the buttons back without giving up the query: the answer still fills the
    // list.
    ASSERT_TRUE(WaitUntil([&] { return List()->topLevelItemCount() == 32; }));

    // An empty result tells so and keeps the rows of the page before.
    ScriptReply(R"({"msg":"Success","data":{"totalResultsNum":0,"resultVOList":[]}})");
    Button(CDlgOrderQuery::kNextButton)->click();
    ASSERT_TRUE(WaitUntil([&] { return m_boxes.Shown().size() == 1; }));
    EXPECT_EQ(m_boxes.Shown()[0].text, "No PNR was found!");
    EXPECT_EQ(m_boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_EQ(m_boxes.Shown()[0].Buttons(), platform::MB_OK);
    // The current page falls to 0 although the rows stay, so the two do not go together after an
    // empty result.
    EXPECT_EQ(m_page.CurrentPage(), 0);
    EXPECT_EQ(List()->topLevelItemCount(), 32);

    // A failed exchange adds no rows.
    ScriptReply(R"({"code":"EC_SYS","msg":"fail","data":{}})");
    Button(CDlgOrderQuery::kViewButton)->click();
    WaitAnswered(3);
    // The 32 rows kept so far are gone: unlike the empty result after Next, a new View does not
    // keep them when it fails.
    EXPECT_EQ(List()->topLevelItemCount(), 0);
}

TEST_F(OrderQueryPage, ThePnrAndTripCellsOpenTheDetailDialogWhichGoesOnItsClose)
{
    QTreeWidget* list = List();
    ASSERT_EQ(list->columnCount(), kOrderListColumns);
    // String numbers in column order, which is not numerical: 302 belongs to the third column.
    const uint32_t headings[] = {295, 296, 302, 297, 298, 299, 300, 301, 303, 304, 305, 306, 307};
    for (int c = 0; c < kOrderListColumns; ++c)
        EXPECT_EQ(list->headerItem()->text(c), platform::GbkToQString(platform::LoadString(headings[c]))) << c;
    View(QDate(2015, 1, 1), QDate(2015, 1, 31));
    WaitAnswered(1);
    QTreeWidgetItem* first = list->topLevelItem(0);
    // The list shows the first segment and marks further ones with dots.
    EXPECT_EQ(first->text(3), "PEK-SHA...");
    EXPECT_EQ(first->text(2), "PSG/1");
    EXPECT_EQ(first->text(12), platform::GbkToQString(platform::Utf8ToGbk("无政策")));
    // The colour marks the two columns that open the detail dialog.
    for (int c : {1, 3})
        EXPECT_EQ(first->foreground(c).color(), QColor(60, 120, 216)) << c;
    EXPECT_NE(first->foreground(0).color(), QColor(60, 120, 216));

    // Other columns only select the record.
    ClickCell(4, 0);
    // Records count from 1, so row 4 is record 5.
    EXPECT_EQ(m_page.SelectedRecord(), 5);
    EXPECT_EQ(Item<QLineEdit>(CDlgOrderQuery::kSelectedRecord)->text(), "5");
    ClickCell(2, 7);
    EXPECT_EQ(m_page.SelectedRecord(), 3);
    EXPECT_EQ(m_page.GetDetailDlg(), nullptr);

    ClickCell(1, 1);
    CDlgDetailOrder* detail = m_page.GetDetailDlg();
    ASSERT_NE(detail, nullptr);
    EXPECT_TRUE(detail->isVisible());
    // Row 1 is order 2. Its state "4" appears as the word "Refunding", and the last field has
    // nothing to show for this order.
    const std::array<std::string, 7> texts = {"N2", "P2", "AG2", "OFF2", "Refunding", "BSP", ""};
    EXPECT_EQ(detail->Texts(), texts);
    ASSERT_EQ(detail->FlightList()->topLevelItemCount(), 2);
    EXPECT_EQ(detail->FlightList()->topLevelItem(0)->text(0), "CA2");
    // The second segment has no flight number in the reply and still gets a row; column 3 holds
    // its arrival.
    EXPECT_EQ(detail->FlightList()->topLevelItem(1)->text(3), "CAN");
    ASSERT_EQ(detail->PassengerList()->topLevelItemCount(), 1);
    EXPECT_EQ(detail->PassengerList()->topLevelItem(0)->text(1), "PSG/2");
    EXPECT_EQ(detail->PassengerList()->topLevelItem(0)->text(2), "ID CARD");

    // Another order's trip refills the same dialog.
    ClickCell(6, 3);
    EXPECT_EQ(m_page.GetDetailDlg(), detail);
    EXPECT_EQ(detail->Texts()[0], "N7");

    // "确定" tells the page, which lets the dialog go; the next click makes a new one, which
    // Escape and the close box also end.
    platform::GetDlgItem(detail, 1)->setFocus();
    qobject_cast<QPushButton*>(platform::GetDlgItem(detail, 1))->click();
    // The dialog goes when the page handles the message, not within the click, so the test waits.
    // After that the old pointer must not be used.
    ASSERT_TRUE(WaitUntil([&] { return m_page.GetDetailDlg() == nullptr; }));
    for (int ending = 0; ending < 2; ++ending) {
        ClickCell(0, 1);
        CDlgDetailOrder* next = m_page.GetDetailDlg();
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->Texts()[0], "N1");
        if (ending == 0)
            QTest::keyClick(next, Qt::Key_Escape);
        else
            next->close();
        ASSERT_TRUE(WaitUntil([&] { return m_page.GetDetailDlg() == nullptr; })) << ending;
    }
}

TEST_F(OrderQueryPage, APollAnswerGoesToTheReminderPopupAndLeavesTheList)
{
    // The test does not hand the popup to the page; creating it is enough for poll answers to
    // reach it.
    CDlgReminder popup;
    View(QDate(2015, 1, 1), QDate(2015, 1, 31));
    WaitAnswered(1);
    const std::vector<QString> rows = Column(1);
    // The poll's node as the frame hands it on.
    auto node = colorscreen::CreateCommandNode("updateTime=a@b", colorscreen::kNodeOrderQueryByUpdateTime);
    node->SetReply(OrderReply(2, 40, 41));
    // The message is the same as for a normal answer. The kind stored in the node sends it to the
    // popup instead of the list.
    colorscreen::PostCommandNode(m_page.Target(), CDlgOrderQuery::kMsgOrderReply, 0, node);
    ASSERT_TRUE(WaitUntil([&] { return popup.isVisible(); }));
    ASSERT_EQ(popup.List().GetItemCount(), 2);
    // The popup joins the start of the first segment to the end of the last, PEK-CAN, where the
    // list shows PEK-SHA for the same order.
    EXPECT_EQ(popup.List().Item(0).text, "  PNR:  P40,  PEK-CAN...");
    EXPECT_EQ(popup.List().OrderOf(1)->text[0], "N41");
    EXPECT_EQ(Column(1), rows);
    EXPECT_EQ(m_page.TotalRecords(), 70);
    ASSERT_TRUE(WaitUntil([&] { return m_frame.focusRequests == 1; }));

    // A poll answer without orders shows nothing.
    popup.hide();
    node->SetReply(R"({"msg":"Success","data":{"totalResultsNum":0,"resultVOList":[]}})");
    colorscreen::PostCommandNode(m_page.Target(), CDlgOrderQuery::kMsgOrderReply, 0, node);
    // Nothing becomes visible this time, so the focus request, sent for an empty answer too, is
    // what tells that the page is done with it.
    ASSERT_TRUE(WaitUntil([&] { return m_frame.focusRequests == 2; }));
    EXPECT_FALSE(popup.isVisible());
    // An empty answer leaves the popup's earlier entries in place.
    EXPECT_EQ(popup.List().GetItemCount(), 2);
}

TEST_F(OrderQueryPage, DateRules)
{
    auto* start = Item<QDateEdit>(CDlgOrderQuery::kStartPicker);
    auto* end = Item<QDateEdit>(CDlgOrderQuery::kEndPicker);
    const QDate today(2015, 2, 15);
    struct Case {
        QDateEdit* picker;
        QDate picked;
        uint32_t text;  // 0: no box
        QDate after;
    };
    // The order matters, as the rows build on one another: the start set to 10 January in the
    // fourth makes 9 January too early for the end in the fifth. A refused date becomes today. The
    // dates in 2013 and 2039 do so without a box, so 2039 is not reported as later than today.
    const Case cases[] = {
        {start, QDate(2015, 2, 16), 416, today},
        {start, QDate(2013, 12, 31), 0, today},
        {start, QDate(2039, 1, 1), 0, today},
        {start, QDate(2015, 1, 10), 0, QDate(2015, 1, 10)},
        {end, QDate(2015, 1, 9), 417, today},
        {end, QDate(2015, 1, 10), 0, QDate(2015, 1, 10)},
        {end, QDate(2015, 2, 16), 418, today},
        {end, QDate(2015, 2, 1), 0, QDate(2015, 2, 1)},
    };
    for (const Case& c : cases) {
        // The recorder keeps the boxes of earlier rows, so each row compares with the count from
        // just before its own change.
        const size_t before = m_boxes.Shown().size();
        c.picker->setDate(c.picked);
        EXPECT_EQ(c.picker->date(), c.after) << c.picked.toString().toStdString();
        const auto boxes = m_boxes.Shown();
        if (c.text == 0) {
            EXPECT_EQ(boxes.size(), before) << c.picked.toString().toStdString();
            continue;
        }
        ASSERT_EQ(boxes.size(), before + 1) << c.picked.toString().toStdString();
        EXPECT_EQ(boxes.back().text, platform::LoadString(c.text));
        EXPECT_EQ(boxes.back().caption, "Kavlo3");
    }
}
