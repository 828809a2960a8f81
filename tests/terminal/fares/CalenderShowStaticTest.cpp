#include "FaresTestSupport.h"

#include "terminal/fares/CalenderShowStatic.h"

#include "platform/MessageTarget.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include <cstring>

using namespace farestest;

namespace {

QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

TEST(CalendarStripLayout, CellsArrowsGapsAndTheFrameOfTheSelection)
{
    // 650 x 100: arrows 650 / 6.5 / 4 = 25 wide, cells 100, margin 2.
    const auto none = CCalenderShowStatic::ComputeLayout(650, 100, -1);
    EXPECT_EQ(none.leftArrow, Edges(2, 2, 25, 98));
    const int cellLefts[] = {29, 131, 233, 335, 437};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(none.cells[i], Edges(cellLefts[i], 2, cellLefts[i] + 98, 98)) << i;
    EXPECT_EQ(none.rightArrow, Edges(539, 2, 562, 98));
    EXPECT_EQ(none.more, Edges(564, 2, 650, 98));
    const std::vector<QRect> gaps = {Edges(0, 0, 2, 98),     Edges(25, 0, 29, 98),   Edges(127, 0, 131, 98),
                                     Edges(229, 0, 233, 98), Edges(331, 0, 335, 98), Edges(433, 0, 437, 98),
                                     Edges(535, 0, 539, 98), Edges(562, 0, 564, 98)};
    EXPECT_EQ(none.gaps, gaps);
    // No selection: one baseline under everything.
    EXPECT_EQ(none.leftBaseline, Edges(0, 98, 650, 100));
    EXPECT_TRUE(none.topBar.isEmpty() && none.rightBaseline.isEmpty() && none.leftColumn.isEmpty() && none.rightColumn.isEmpty());
    EXPECT_TRUE(none.white.empty());

    // The first cell: its columns are the gap after the left arrow and the one after the cell.
    const auto first = CCalenderShowStatic::ComputeLayout(650, 100, 0);
    EXPECT_EQ(first.leftColumn, Edges(25, 2, 29, 98));
    EXPECT_EQ(first.rightColumn, Edges(127, 2, 131, 98));
    EXPECT_EQ(first.topBar, Edges(25, 0, 131, 2));
    EXPECT_EQ(first.leftBaseline, Edges(0, 98, 29, 100));
    EXPECT_EQ(first.rightBaseline, Edges(127, 98, 650, 100));
    EXPECT_EQ(first.white, (std::vector<QRect>{Edges(0, 0, 25, 2), Edges(131, 0, 650, 2), Edges(29, 98, 127, 100)}));
    // The fifth: the gap before the right arrow.
    const auto fifth = CCalenderShowStatic::ComputeLayout(650, 100, 4);
    EXPECT_EQ(fifth.leftColumn, Edges(433, 2, 437, 98));
    EXPECT_EQ(fifth.rightColumn, Edges(535, 2, 539, 98));
}

CalendarStripItem Item(const char* first, const char* second, const char* price, std::time_t outbound, std::time_t ret)
{
    return CalendarStripItem{Gbk(first), Gbk(second), Gbk(price), outbound, ret, 0};
}

constexpr std::time_t kDay = 24 * 3600;
constexpr std::time_t kMay5 = 1714867200;  // 2024-05-05 00:00 UTC

class CalendarStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseLanguage();
        m_blocksBefore = platform::LiveMessageBlocks();
        m_owner.during = [this](const Received& r) {
            if (r.message == CCalenderShowStatic::WM_STRIP_CELL_PICKED && r.lParam) {
                const auto* pick = reinterpret_cast<const CalendarStripPick*>(r.lParam);
                m_picks.push_back(platform::GbkToUtf8(std::string(pick->firstLine) + "|" + pick->secondLine + "|" +
                                                      pick->thirdLine) + "|" + std::to_string((pick->ret - pick->outbound) / kDay));
                platform::FreeMessageBlock(reinterpret_cast<void*>(r.lParam));
            } else if (r.message == CCalenderShowStatic::WM_STRIP_CELL_PICKED) {
                m_picks.push_back("none");
            }
        };
        m_strip.resize(650, 100);
        m_strip.SetNotifyWindow(&m_owner);
        std::vector<CalendarStripItem> items;
        for (int i = 0; i < 4; ++i)
            items.push_back(Item("05-05", ("05-0" + std::to_string(6 + i)).c_str(), "￥880", kMay5, kMay5 + (1 + i) * kDay));
        m_strip.SetItems(items);
        m_strip.SelectItem(kMay5, kMay5 + kDay, true);
    }
    void TearDown() override { EXPECT_EQ(platform::LiveMessageBlocks(), m_blocksBefore); }
    bool WaitForMessages(size_t count)
    {
        return testsupport::WaitUntil([&] { return m_log.size() >= count; });
    }
    QPoint CellPoint(int i) const { return m_strip.CurrentLayout().cells[i].center(); }

    Log m_log;
    RecordingWindow m_owner{"owner", m_log};
    CCalenderShowStatic m_strip;
    std::vector<std::string> m_picks;
    size_t m_blocksBefore = 0;
};

TEST_F(CalendarStrip, ADoubleClickPostsTheCellFirstAsAClickThenAsADoubleClick)
{
    DoubleClick(&m_strip, CellPoint(2));
    // Posted: nothing has arrived while the handlers ran; new items before delivery do not
    // change what the messages carry.
    EXPECT_TRUE(m_log.empty());
    m_strip.SetItems({Item("06-01", "06-02", "--", kMay5 + 30 * kDay, kMay5 + 31 * kDay)});
    ASSERT_TRUE(WaitForMessages(2));
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_EQ(m_log[0].wParam, 0u);
    EXPECT_EQ(m_log[1].wParam, 1u);
    EXPECT_EQ(m_picks, (std::vector<std::string>{"05-05|05-08|￥880|3", "05-05|05-08|￥880|3"}) );
    EXPECT_EQ(m_strip.SelectedIndex(), 2);
}

TEST_F(CalendarStrip, ArrowsMoreAndAnEmptyCellPostTheirMessages)
{
    const auto& layout = m_strip.CurrentLayout();
    Click(&m_strip, layout.leftArrow.center());
    Click(&m_strip, layout.rightArrow.center());
    Click(&m_strip, layout.more.center());
    Click(&m_strip, CellPoint(4));  // no item: selected, and reported as none
    ASSERT_TRUE(WaitForMessages(4));
    std::vector<uint32_t> messages;
    for (const Received& r : m_log) messages.push_back(r.message);
    EXPECT_EQ(messages, (std::vector<uint32_t>{1042, 1043, 1044, 1041}));
    EXPECT_EQ(m_picks, (std::vector<std::string>{"none"}));
    EXPECT_EQ(m_strip.SelectedIndex(), 4);
    // Without an owner nothing is posted.
    m_strip.SetNotifyWindow(nullptr);
    Click(&m_strip, CellPoint(0));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log.size(), 4u);
}

TEST_F(CalendarStrip, ItemsStayOnAnEmptyListAndSelectionMatchesWholeDays)
{
    m_strip.SetItems({});
    std::vector<CalendarStripItem*> items;
    m_strip.GetItems(items);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(m_strip.SelectedIndex(), 0);
    EXPECT_EQ(m_strip.GetItemAt(3), items[3]);
    EXPECT_EQ(m_strip.GetItemAt(4), nullptr);
    EXPECT_EQ(m_strip.GetItemAt(-1), nullptr);
    // Other times of the same days still find the pair.
    EXPECT_EQ(m_strip.FindItem(kMay5 + 9 * 3600, kMay5 + 3 * kDay + 18 * 3600), items[2]);
    m_strip.SelectItem(kMay5 + 9 * 3600, kMay5 + 3 * kDay + 18 * 3600, false);
    EXPECT_EQ(m_strip.SelectedIndex(), 2);
    m_strip.SelectItem(kMay5, kMay5 + 9 * kDay, false);
    EXPECT_EQ(m_strip.SelectedIndex(), -1);
    EXPECT_EQ(m_strip.FindItem(kMay5, kMay5 + 9 * kDay), nullptr);
}

TEST_F(CalendarStrip, TheFrameRunsAroundTheSelectedCellAndOneBaselineWithoutOne)
{
    const auto& layout = m_strip.CurrentLayout();
    QImage image = m_strip.grab().toImage();
    // Selected cell 0: the bars around it, white above the other cells and under this one.
    EXPECT_EQ(CountNear(image, layout.topBar, CCalenderShowStatic::kFrame), layout.topBar.width() * layout.topBar.height());
    EXPECT_EQ(CountNear(image, layout.leftColumn, CCalenderShowStatic::kFrame), layout.leftColumn.width() * layout.leftColumn.height());
    EXPECT_EQ(CountNear(image, layout.rightColumn, CCalenderShowStatic::kFrame), layout.rightColumn.width() * layout.rightColumn.height());
    EXPECT_EQ(CountNear(image, Edges(29, 98, 127, 100), CCalenderShowStatic::kFrame), 0);
    EXPECT_EQ(image.pixelColor(300, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(layout.cells[0].left() + 1, layout.cells[0].top() + 1), CCalenderShowStatic::kSelectedUpper);
    EXPECT_EQ(image.pixelColor(layout.cells[1].left() + 1, layout.cells[1].top() + 1), CCalenderShowStatic::kUpper);
    EXPECT_EQ(image.pixelColor(layout.cells[1].left() + 1, layout.cells[1].bottom() - 1), CCalenderShowStatic::kLower);
    // The selected cell's lines in orange, another cell's in grey; the price lower down.
    EXPECT_GT(CountNear(image, layout.cells[0], CCalenderShowStatic::kSelectedLineText, 30), 0);
    EXPECT_GT(CountNear(image, layout.cells[1], CCalenderShowStatic::kLineText, 30), 0);
    EXPECT_GT(CountNear(image, layout.cells[1], CCalenderShowStatic::kPriceText, 30), 0);
    // The more button: its text in light blue.
    EXPECT_GT(CountNear(image, layout.more, CCalenderShowStatic::kMoreTextColor, 30), 0);

    m_strip.SelectItem(0, 0, true);
    image = m_strip.grab().toImage();
    EXPECT_EQ(CountNear(image, image.rect(), CCalenderShowStatic::kFrame), 650 * 2);
    EXPECT_EQ(CountNear(image, Edges(0, 98, 650, 100), CCalenderShowStatic::kFrame), 650 * 2);
}

TEST_F(CalendarStrip, MovingFromACellOntoAnArrowMovesTheHighlight)
{
    const auto& layout = m_strip.CurrentLayout();
    MoveMouse(&m_strip, CellPoint(1));
    EXPECT_EQ(m_strip.GetItemAt(1)->hovered, 1);
    QImage image = m_strip.grab().toImage();
    EXPECT_EQ(image.pixelColor(layout.cells[1].left() + 1, layout.cells[1].bottom() - 1), CCalenderShowStatic::kGap);
    MoveMouse(&m_strip, layout.rightArrow.center() + QPoint(0, layout.rightArrow.height() / 3));
    EXPECT_EQ(m_strip.GetItemAt(1)->hovered, 0);
    EXPECT_TRUE(m_strip.RightArrowHovered());
    image = m_strip.grab().toImage();
    EXPECT_EQ(image.pixelColor(layout.cells[1].left() + 1, layout.cells[1].bottom() - 1), CCalenderShowStatic::kLower);
    EXPECT_EQ(image.pixelColor(layout.rightArrow.left() + 1, layout.rightArrow.top() + 1), CCalenderShowStatic::kArrowHover);
    EXPECT_EQ(image.pixelColor(layout.rightArrow.center()), CCalenderShowStatic::kTriangleHover);
    EXPECT_EQ(image.pixelColor(layout.leftArrow.center()), CCalenderShowStatic::kGap);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&m_strip, &leave);
    EXPECT_FALSE(m_strip.RightArrowHovered());
}

} // namespace
