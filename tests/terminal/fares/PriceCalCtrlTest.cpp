// The two-month price control and the dialog that holds it, offscreen with real mouse
// events; boxes answered by the message-box script.
#include "FaresTestSupport.h"

#include "terminal/fares/PriceDlg.h"
#include "terminal/fares/WindowTarget.h"

#include "platform/MessageBox.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/shell/controls/ButtonST.h"
#include "support/TestSupport.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace farestest;

namespace {

// A page (the control's grandparent) holding the price dialog (its parent).
class PriceControl : public testing::Test {
protected:
    void SetUp() override
    {
        UseLanguage();
        page = std::make_unique<RecordingWindow>("page", log);
        page->resize(720, 420);
        dialog = new CPriceDlg(page.get());
        ASSERT_TRUE(dialog->Create());
        ASSERT_FALSE(dialog->isWindow()) << "the dialog lives inside its page";
        SetWindowTargetOfDialog();
        dialog->setGeometry(0, 0, 700, 400);
        dialog->show();
        ASSERT_TRUE(ShowAndWait(page.get()));
        grid().SetToday(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        grid().SetDisplayMonth(QDate(2024, 3, 15));
    }
    void SetWindowTargetOfDialog()
    {
        dialogTarget = std::make_unique<RecordingWindow>("dialog", log);
        // The dialog's own target stands in for the dialog window.
        SetWindowTarget(dialog, dialogTarget->Target());
    }
    CPriceCalCtrl& grid() { return dialog->Grid(); }
    QRect Left() { return grid().CurrentLayout().leftGrid; }
    QRect Right() { return grid().CurrentLayout().rightGrid; }
    QPoint DayPoint(const QRect& half, const QDate& month, int day)
    {
        return CPriceCalCtrl::DayRect(half, month, day).center();
    }
    void WaitForClick()
    {
        ASSERT_TRUE(testsupport::WaitUntil([this] { return !grid().IsClickPending(); }));
    }

    Log log;
    std::unique_ptr<RecordingWindow> page;
    std::unique_ptr<RecordingWindow> dialogTarget;
    CPriceDlg* dialog = nullptr;
    platform::MessageBoxScript boxes;
};

TEST(PriceCalendarMonths, DaysCellsAndHits)
{
    EXPECT_EQ(CPriceCalCtrl::DaysInMonth(2000, 2), 29);
    EXPECT_EQ(CPriceCalCtrl::DaysInMonth(2100, 2), 28);
    EXPECT_EQ(CPriceCalCtrl::DaysInMonth(2024, 2), 29);
    EXPECT_EQ(CPriceCalCtrl::DaysInMonth(2023, 2), 28);
    EXPECT_EQ(CPriceCalCtrl::DaysInMonth(2024, 4), 30);
    EXPECT_EQ(CPriceCalCtrl::DaysInMonth(2024, 12), 31);

    // March 2025 starts on a Saturday and has 31 days: all six rows.
    const QRect grid(0, 60, 343, 300);
    const QDate march(2025, 3, 1);
    const double cw = 343 / 7.0, ch = 300 / 6.0;
    EXPECT_EQ(CPriceCalCtrl::DayRect(grid, march, 1), QRect(int(6 * cw), 60, int(7 * cw) - int(6 * cw), 50));
    EXPECT_EQ(CPriceCalCtrl::DayRect(grid, march, 30).topLeft(), QPoint(0, 60 + int(5 * ch)));
    EXPECT_EQ(CPriceCalCtrl::DayRect(grid, march, 31).topLeft(), QPoint(int(cw), 60 + int(5 * ch)));
    for (int day : {1, 2, 15, 30, 31}) {
        EXPECT_EQ(CPriceCalCtrl::HitTest(CPriceCalCtrl::DayRect(grid, march, day).center(), grid, march), day) << day;
    }
    // Before day 1, after the last day, and outside the grid.
    for (QPoint blank : {QPoint(2, 62), QPoint(int(5.5 * cw), 62), QPoint(int(2.5 * cw), 340), QPoint(340, 355),
                         QPoint(10, 59), QPoint(344, 100)}) {
        EXPECT_EQ(CPriceCalCtrl::HitTest(blank, grid, march), 0) << blank.x() << "," << blank.y();
    }
    // February 2000 ends on the 29th (a Tuesday), 2100 on the 28th (a Sunday).
    const QDate feb2000(2000, 2, 1), feb2100(2100, 2, 1);
    EXPECT_EQ(CPriceCalCtrl::HitTest(CPriceCalCtrl::DayRect(grid, feb2000, 29).center(), grid, feb2000), 29);
    EXPECT_EQ(CPriceCalCtrl::HitTest(CPriceCalCtrl::DayRect(grid, feb2100, 28).center(), grid, feb2100), 28);
    EXPECT_EQ(CPriceCalCtrl::HitTest(CPriceCalCtrl::DayRect(grid, feb2100, 28).center() + QPoint(int(cw), 0), grid,
                                     feb2100),
              0);
}

TEST(PriceCalendarMonths, TitlesByLanguage)
{
    UseLanguage();
    EXPECT_EQ(CPriceCalCtrl::TitleText(QDate(2024, 3, 20)), QString::fromUtf8("2024年03月"));
    UseLanguage(true);
    EXPECT_EQ(CPriceCalCtrl::TitleText(QDate(2024, 3, 20)), QStringLiteral("In MAR 2024"));
}

TEST_F(PriceControl, ASingleClickSelectsADayAndBlankCellsKeepIt)
{
    Click(&grid(), DayPoint(Right(), QDate(2024, 4, 1), 9));
    EXPECT_TRUE(testsupport::WaitUntil([this] { return grid().SelectedDate() == "2024-04-09"; }));
    // March 2024 starts on a Friday: the first cell is blank; so is the cell after the 31st.
    const QRect first = CPriceCalCtrl::DayRect(Left(), QDate(2024, 3, 1), 1);
    Click(&grid(), QPoint(Left().left() + 3, first.center().y()));
    WaitForClick();
    Click(&grid(), DayPoint(Left(), QDate(2024, 3, 1), 31) + QPoint(first.width(), 0), Qt::RightButton);
    WaitForClick();
    EXPECT_EQ(grid().SelectedDate(), "2024-04-09");
    EXPECT_TRUE(log.empty());
}

TEST_F(PriceControl, ADoubleClickConfirmsADayNotBeforeToday)
{
    dialogTarget->during = [this](const Received&) {
        // The selection is set before the parent hears of it.
        EXPECT_EQ(grid().SelectedDate(), "2024-03-15");
    };
    DoubleClick(&grid(), DayPoint(Left(), QDate(2024, 3, 1), 15));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].window, "dialog");
    EXPECT_EQ(log[0].message, 1242u);
    EXPECT_EQ(log[0].lParam, 0);
    EXPECT_EQ(log[1].window, "page");
    EXPECT_EQ(log[1].message, 1524u);
    EXPECT_EQ(log[1].wParam, 20240315u);
    WaitForClick();
    EXPECT_EQ(grid().SelectedDate(), "2024-03-15");
    EXPECT_TRUE(boxes.Shown().empty());

    // Yesterday is refused with a box; nothing sent, the selection stays.
    dialogTarget->during = nullptr;
    log.clear();
    boxes.Answer({platform::IDOK});
    DoubleClick(&grid(), DayPoint(Left(), QDate(2024, 3, 1), 14));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, Gbk("日期不能早于今日，请重新选择"));
    EXPECT_EQ(boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_EQ(boxes.Shown()[0].Buttons(), platform::MB_OK);
    EXPECT_TRUE(log.empty());
    WaitForClick();
    EXPECT_EQ(grid().SelectedDate(), "2024-03-15");

    // The right button confirms to the parent only, lParam 1.
    DoubleClick(&grid(), DayPoint(Right(), QDate(2024, 4, 1), 2), Qt::RightButton);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].window, "dialog");
    EXPECT_EQ(log[0].message, 1242u);
    EXPECT_EQ(log[0].lParam, 1);
    EXPECT_EQ(grid().SelectedDate(), "2024-04-02");
}

TEST_F(PriceControl, TheMonthButtonsStepWithoutLimit)
{
    ASSERT_NE(grid().PrevButton(), nullptr);
    EXPECT_EQ(grid().PrevButton()->text(), "<");
    EXPECT_EQ(grid().NextButton()->text(), ">");
    const QRect title = grid().CurrentLayout().leftTitle;
    EXPECT_TRUE(title.contains(grid().PrevButton()->geometry()));
    EXPECT_TRUE(grid().CurrentLayout().rightTitle.contains(grid().NextButton()->geometry()));
    Click(grid().NextButton(), grid().NextButton()->rect().center());
    EXPECT_EQ(grid().DisplayMonth(), QDate(2024, 4, 1));
    grid().SetDisplayMonth(QDate(2024, 3, 31));
    Click(grid().PrevButton(), grid().PrevButton()->rect().center());
    EXPECT_EQ(grid().DisplayMonth(), QDate(2024, 2, 28));   // back 32 days
    for (int i = 0; i < 30; ++i) {
        Click(grid().PrevButton(), grid().PrevButton()->rect().center());
    }
    EXPECT_EQ(grid().DisplayMonth().year() * 12 + grid().DisplayMonth().month(), 2024 * 12 + 2 - 30);
}

TEST_F(PriceControl, TheSelectedDayIsPinkAndItsPriceBlueUnderTheNumber)
{
    grid().SetSelectedDate("2024-03-20");
    grid().SetDayPrice("2024-03-20", Gbk("￥1240"));
    grid().SetDayPrice("2024-04-03", "880\n990");
    const QImage image = grid().grab().toImage();
    const QRect cell = CPriceCalCtrl::DayRect(Left(), QDate(2024, 3, 1), 20);
    // Pink from one pixel under the cell's top to one above its bottom.
    EXPECT_EQ(CountNear(image, QRect(cell.left(), cell.top(), cell.width(), 1), CPriceCalCtrl::kSelectedFill), 0);
    EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.top() + 1), CPriceCalCtrl::kSelectedFill);
    EXPECT_EQ(image.pixelColor(cell.left() + 1, cell.bottom() - 1), CPriceCalCtrl::kSelectedFill);
    // The number on the first line, the price on the second.
    const int line = QFontMetrics(CreateSimpleFont(QString::fromUtf8("微软雅黑"), Left().height() / 18, false)).lineSpacing();
    const QRect numberLine(cell.left(), cell.top(), cell.width(), line);
    const QRect priceLine(cell.left(), cell.top() + line, cell.width(), line);
    EXPECT_GT(CountNear(image, numberLine, CPriceCalCtrl::kDayText, 24), 0);
    EXPECT_EQ(CountNear(image, numberLine, CPriceCalCtrl::kPriceText, 24), 0);
    EXPECT_GT(CountNear(image, priceLine, CPriceCalCtrl::kPriceText, 24), 3);
    // A price of two lines takes the two lines under the number, on white.
    const QRect other = CPriceCalCtrl::DayRect(Right(), QDate(2024, 4, 1), 3);
    EXPECT_EQ(CountNear(image, other, CPriceCalCtrl::kSelectedFill), 0);
    EXPECT_GT(CountNear(image, QRect(other.left(), other.top() + 2 * line, other.width(), line),
                        CPriceCalCtrl::kPriceText, 24), 3);
    // Cleared texts are not drawn again; a key that is not there changes nothing.
    grid().ClearDayPrices("2024-05-01");
    EXPECT_EQ(grid().DayPrices().size(), 2u);
    grid().ClearDayPrices("");
    EXPECT_TRUE(grid().DayPrices().empty());
    const QImage cleared = grid().grab().toImage();
    EXPECT_EQ(CountNear(cleared, Left(), CPriceCalCtrl::kPriceText, 24), 0);
    // Bands: red weekdays, white titles, grey background between the halves.
    EXPECT_EQ(cleared.pixelColor(grid().CurrentLayout().leftWeekdays.topLeft() + QPoint(1, 1)), CPriceCalCtrl::kWeekdayBand);
    EXPECT_EQ(cleared.pixelColor(Left().right() + 2, Left().center().y()), CPriceCalCtrl::kBackground);
}

TEST_F(PriceControl, TheDialogHoldsTheGridAtItsWidth)
{
    CPriceDlg fresh(page.get());
    ASSERT_TRUE(fresh.Create());
    fresh.show();
    EXPECT_EQ(fresh.Grid().geometry(), QRect(0, 0, fresh.width(), 370));
    EXPECT_EQ(platform::GetDlgItem(&fresh, 549), &fresh.Grid());
    EXPECT_EQ(fresh.Grid().windowTitle(), QString::fromUtf8("价格日历"));
    EXPECT_TRUE(fresh.OnInitDialog());
    int grids = 0;
    for (QObject* child : fresh.children()) {
        grids += dynamic_cast<CPriceCalCtrl*>(child) != nullptr;
    }
    EXPECT_EQ(grids, 1);
    fresh.resize(640, 600);
    EXPECT_EQ(fresh.Grid().geometry(), QRect(0, 0, 640, 365));
    fresh.resize(300, 200);
    EXPECT_EQ(fresh.Grid().geometry(), QRect(0, 0, 300, 365));
    // The dialog of the fixture was resized after it was made.
    EXPECT_EQ(grid().geometry(), QRect(0, 0, 700, 365));
    const QImage image = dialog->grab(QRect(0, 380, 10, 10)).toImage();
    EXPECT_EQ(image.pixelColor(5, 5), CPriceDlg::kBackground);
}

} // namespace
