// The order-reminder popup and its list, as widgets under the offscreen platform: where the
// popup sits, how many reminders it keeps and with which orders, its two timers and the close
// box, and what the list paints (colours and places, read back from the rendered picture).
#include "WebTestSupport.h"

#include "terminal/web/DlgReminder.h"
#include "terminal/web/OrderQueryData.h"

#include "platform/Text.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// `count` orders "N<first>"... in one poll answer.
std::string PollAnswer(int first, int count)
{
    std::string list;
    for (int i = first; i < first + count; ++i) {
        if (!list.empty())
            list += ",";
        list += R"({"orderNo":"N)" + std::to_string(i) + R"(","pnr":"P)" + std::to_string(i) +
                R"(","updateTime":"2015-01-02 08:00:00","segmentVOList":[{"takeoffStn":"PEK","arriveStn":"SHA"}]})";
    }
    return R"({"msg":"Success","data":{"totalResultsNum":)" + std::to_string(count) + R"(,"resultVOList":[)" + list + "]}}";
}

int CountColour(const QImage& image, const QRect& area, QColor colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

class ReminderPopup : public testing::Test {
protected:
    void SetUp() override { webtest::LoadLanguage(); }
    void Add(int first, int count)
    {
        COrderQueryData polled;
        polled.ParseReply(PollAnswer(first, count));
        m_popup.AddOrders(&polled);
    }
    CDlgReminder m_popup;
};

} // namespace

TEST_F(ReminderPopup, SitsNearTheLowerRightCornerOfTheWorkArea)
{
    // Truncated as computed: 0.285 x 800 comes out just below 228.
    EXPECT_EQ(ReminderPopupRect(QRect(0, 0, 1000, 800)), QRect(750, 560, 240, 227));
    EXPECT_EQ(ReminderPopupRect(QRect(0, 0, 1366, 738)), QRect(1024, 516, 327, 210));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(QRect(m_popup.pos(), m_popup.size()), ReminderPopupRect(work));
    EXPECT_EQ(m_popup.windowTitle(), QStringLiteral("New Order Message"));
    EXPECT_TRUE(m_popup.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(m_popup.isVisible());
    EXPECT_EQ(CDlgReminder::Instance(), &m_popup);
}

TEST_F(ReminderPopup, KeepsFifteenRemindersEachWithItsOwnOrder)
{
    Add(1, 14);
    EXPECT_EQ(m_popup.ContentHeight(), 14 * 60);
    Add(15, 3);
    // 17 would be held: the list is 900 high, the oldest two went with their orders.
    EXPECT_EQ(m_popup.ContentHeight(), 900);
    CReminderCtrl& list = m_popup.List();
    ASSERT_EQ(list.GetItemCount(), 15);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(list.Item(i).text, "  PNR:  P" + std::to_string(i + 3) + ",  PEK-SHA") << i;
        ASSERT_TRUE(list.OrderOf(i).has_value()) << i;
        EXPECT_EQ(list.OrderOf(i)->text[0], "N" + std::to_string(i + 3)) << i;
    }
    // A notice after them has no order and pushes out the oldest order reminder.
    m_popup.SetReminders({NoticeMessage{"notice", "", "HX1", ""}});
    EXPECT_EQ(list.GetItemCount(), 15);
    EXPECT_EQ(list.OrderOf(0)->text[0], "N4");
    EXPECT_FALSE(list.OrderOf(14).has_value());
    EXPECT_EQ(ReminderContentHeight(16, 0), 900);
    EXPECT_EQ(ReminderContentHeight(2, 13), 900);
    EXPECT_EQ(ReminderContentHeight(2, 12), 840);
}

TEST_F(ReminderPopup, HidesAfterAMinuteOrHalfOneAfterTheLastMovementAndOnlyTheCloseBoxEmptiesIt)
{
    Add(1, 2);
    m_popup.ShowPopup();
    EXPECT_TRUE(m_popup.isVisible());
    EXPECT_TRUE(m_popup.List().isVisible());
    EXPECT_TRUE(m_popup.IsTimerRunning(CDlgReminder::kTimerHide));
    EXPECT_FALSE(m_popup.IsTimerRunning(CDlgReminder::kTimerHover));
    m_popup.OnTimer(CDlgReminder::kTimerHide);
    EXPECT_FALSE(m_popup.isVisible());
    EXPECT_FALSE(m_popup.IsTimerRunning(CDlgReminder::kTimerHide));
    EXPECT_EQ(m_popup.List().GetItemCount(), 2);

    // A movement over the list trades the minute for half a minute from then on.
    m_popup.ShowPopup();
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 20), QPointF(20, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&m_popup, &move);
    EXPECT_FALSE(m_popup.IsTimerRunning(CDlgReminder::kTimerHide));
    EXPECT_TRUE(m_popup.IsTimerRunning(CDlgReminder::kTimerHover));
    m_popup.OnTimer(CDlgReminder::kTimerHover);
    EXPECT_FALSE(m_popup.isVisible());
    EXPECT_EQ(m_popup.List().GetItemCount(), 2);

    // Enter and Escape only hide it.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        m_popup.ShowPopup();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&m_popup, &press);
        EXPECT_FALSE(m_popup.isVisible()) << key;
        EXPECT_EQ(m_popup.List().GetItemCount(), 2) << key;
    }

    // Showing again restarts the minute; the close box hides and empties.
    m_popup.ShowPopup();
    EXPECT_TRUE(m_popup.IsTimerRunning(CDlgReminder::kTimerHide));
    m_popup.close();
    EXPECT_FALSE(m_popup.isVisible());
    EXPECT_EQ(m_popup.List().GetItemCount(), 0);
}

TEST_F(ReminderPopup, NoticesPaintTheirPartsInBlueInsideAFramedRow)
{
    m_popup.SetClock([] { return std::time_t{1420106700}; });
    m_popup.resize(400, 300);
    m_popup.SetReminders({NoticeMessage{"NEW ORDER", "https://bo.example/o", "HX1234", "A7"},
                          NoticeMessage{"PLAIN", "", "", ""}});
    m_popup.ShowPopup();
    CReminderCtrl& list = m_popup.List();
    EXPECT_EQ(list.RowHeight(), list.height() / 4);
    const QImage image = list.grab().toImage();
    ASSERT_EQ(list.ItemRects().size(), 2u);
    const CReminderCtrl::CItemRect first = list.ItemRects()[0];
    const CReminderCtrl::CItemRect second = list.ItemRects()[1];
    // The rows lie 10 pixels in from both sides, a title row above each text row.
    EXPECT_EQ(first.title.left(), 10);
    EXPECT_EQ(first.title.right(), list.width() - 11);
    EXPECT_EQ(first.text.top(), first.title.bottom() + 1);
    EXPECT_EQ(second.title.top(), first.text.bottom() + 1);

    const QColor blue(0, 0, 255), text(63, 84, 110), frame(20, 30, 255);
    ASSERT_FALSE(first.pnrLink.isEmpty());
    ASSERT_FALSE(first.orderLink.isEmpty());
    EXPECT_LT(first.pnrLink.right(), first.orderLink.left());
    EXPECT_TRUE(first.text.contains(first.pnrLink) && first.text.contains(first.orderLink));
    EXPECT_GT(CountColour(image, first.pnrLink, blue), 0);
    EXPECT_GT(CountColour(image, first.orderLink, blue), 0);
    // Blue only in the links: the plain text before the PNR part and the label are not.
    const QRect before(first.text.left() + 1, first.pnrLink.top(), first.pnrLink.left() - first.text.left() - 1,
                       first.pnrLink.height());
    EXPECT_EQ(CountColour(image, before, blue), 0);
    EXPECT_GT(CountColour(image, before, text), 0);
    const QRect label(first.pnrLink.right() + 1, first.pnrLink.top(), first.orderLink.left() - first.pnrLink.right() - 1,
                      first.pnrLink.height());
    EXPECT_EQ(CountColour(image, label, blue), 0);
    EXPECT_GT(CountColour(image, label, text), 0);
    EXPECT_GT(CountColour(image, first.title, text), 0);
    EXPECT_EQ(CountColour(image, first.title, blue), 0);
    // The one-pixel frame of each text row.
    EXPECT_EQ(image.pixelColor(first.text.left(), first.text.center().y()), frame);
    EXPECT_EQ(image.pixelColor(second.text.right(), second.text.center().y()), frame);
    // A notice without a PNR part has no links and no blue.
    EXPECT_TRUE(second.pnrLink.isEmpty() && second.orderLink.isEmpty());
    EXPECT_EQ(CountColour(image, second.text.adjusted(1, 1, -1, -1), blue), 0);
    EXPECT_GT(CountColour(image, second.text.adjusted(1, 1, -1, -1), text), 0);
    EXPECT_EQ(list.Item(0).title.substr(0, 4), "2015");

    // A movement over a link sets the hand cursor.
    const QPoint over = first.pnrLink.center() + list.pos();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), QPointF(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&m_popup, &move);
    EXPECT_EQ(m_popup.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(list.IsOverLink());
}

TEST_F(ReminderPopup, ScrollsOverTheFullListByItsSteps)
{
    m_popup.resize(240, 200);
    Add(1, 16);
    m_popup.ShowPopup();
    EXPECT_EQ(m_popup.ContentHeight(), 900);
    EXPECT_EQ(m_popup.ScrollPosition(), 0);
    // R = 700: a wheel notch down moves 70 pixels, and the list with it.
    QWheelEvent down(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&m_popup, &down);
    EXPECT_EQ(m_popup.ScrollPosition(), 70);
    EXPECT_EQ(m_popup.List().y(), -70);
    // The bar's own buttons and page areas step by R / 10 and R / 5.
    QScrollBar* bar = m_popup.findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(m_popup.ScrollPosition(), 210);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(m_popup.ScrollPosition(), 140);
    EXPECT_EQ(m_popup.List().y(), -140);
}
