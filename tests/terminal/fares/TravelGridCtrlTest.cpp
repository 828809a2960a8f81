// The round-trip date grid, offscreen with real mouse events.
#include "FaresTestSupport.h"

#include "terminal/fares/TravelGridCtrl.h"

#include "support/TestSupport.h"
#include "terminal/common/qt/Fonts.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <ctime>

using namespace farestest;

namespace {

// Takes the date apart by division: 20240310 gives year 2024, month 310 % 100 = 10 only after the
// first step, that is 202403 % 100 = 3, and day 10. The result is local time, and tm_isdst = -1
// leaves it to mktime to decide whether summer time applies. Noon as the default hour leaves room
// to add minutes without reaching another day.
std::time_t Day(int yyyymmdd, int hour = 12)
{
    std::tm tm{};
    tm.tm_year = yyyymmdd / 10000 - 1900;
    tm.tm_mon = yyyymmdd / 100 % 100 - 1;
    tm.tm_mday = yyyymmdd % 100;
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// A 5 by 5 grid of departures 10-14 March by returns 12-16 March, as the round-trip page fills it.
class Grid : public testing::Test {
protected:
    void SetUp() override
    {
        UseLanguage();
        page = std::make_unique<RecordingWindow>("page", log);
        page->resize(640, 340);
        // The page is the Qt parent and deletes the grid, so the fixture keeps a plain pointer.
        grid = new CTravelGridCtrl(page.get());
        grid->SetNotifyWindow(page->Target());
        grid->SetGridSize(5, 5);
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 5; ++col) {
                // The column sets the departure and the row the return, so data cell (3, 2) is out
                // on 12 March and back on 15 March. The spaces around the text are there for the
                // trimming check.
                grid->SetCellData(row, col, GridCellData{Gbk(" 查看 "), Day(20240310 + col), Day(20240312 + row)});
            }
        }
        grid->SetColumnHeaders({"03-10", "03-11", "03-12", "03-13", "03-14"});
        grid->SetRowHeaders({"03-12", "03-13", "03-14", "03-15", "03-16"});
        grid->SetCornerCaptions({Gbk("去程"), Gbk("返程")});
        grid->setGeometry(0, 0, 600, 300);
        grid->Relayout();
        ASSERT_TRUE(ShowAndWait(page.get()));
    }
    // Takes displayed indices: row 0 and column 0 are captions, so data cell (r, c) is shown at (r
    // + 1, c + 1).
    QPoint Centre(int row, int col) { return grid->Cell(row, col).rect.center(); }

    // Declared before `page`, so it is destroyed after the window that records into it.
    Log log;
    std::unique_ptr<RecordingWindow> page;
    CTravelGridCtrl* grid = nullptr;
};

TEST_F(Grid, CellSizesFollowTheWindowDownToTheMinimum)
{
    // Each column takes 99 pixels, 98 and a one-pixel line. Five of them with the 102 pixels of
    // the caption column make 597 of the 600 available, and the three left over are too few to
    // widen every column by one.
    EXPECT_EQ(grid->CellWidth(), 98);
    EXPECT_EQ(grid->CellHeight(), 42);
    EXPECT_EQ(grid->GridRect(), QRect(0, 0, 5 * 99 + 2 + 100, 5 * 43 + 2 + 40));
    // The button ends at the grid's right edge, 597, and starts right below its last row: 5 * 43 +
    // 42 = 257.
    EXPECT_EQ(grid->ButtonRect(), QRect(597 - 80, 257, 80, 40));
    EXPECT_EQ(grid->Cell(0, 0).rect, QRect(1, 1, 100, 40));
    EXPECT_EQ(grid->Cell(0, 1).rect, QRect(102, 1, 98, 40));
    EXPECT_EQ(grid->Cell(1, 1).rect, QRect(102, 42, 98, 42));
    EXPECT_EQ(grid->Cell(5, 5).rect, QRect(102 + 4 * 99, 42 + 4 * 43, 98, 42));
    EXPECT_EQ(grid->FontHeight(), 15);   // 42 / 2.8

    grid->resize(400, 200);
    // At 400 pixels the columns would have to shrink below 80, so the minimum holds and the grid
    // needs 5 * 81 + 102 = 507 pixels.
    EXPECT_EQ(grid->CellWidth(), 80);
    EXPECT_EQ(grid->CellHeight(), 40);
    EXPECT_GT(grid->GridRect().width(), 400);   // clipped, not scrolled
    // QRect::right() is left + width - 1: the last column starts at 102 + 4 * 81 = 426, and 426 +
    // 80 - 1 = 505.
    EXPECT_EQ(grid->Cell(5, 5).rect.right(), 101 + 5 * 81 - 1);
}

TEST_F(Grid, DataTextsAndCaptionsLandInTheirCells)
{
    EXPECT_EQ(grid->Cell(1, 1).text, Gbk("查看"));   // trimmed
    EXPECT_EQ(grid->Cell(1, 1).depart, Day(20240310));
    // Displayed (5, 3) is data (4, 2), whose return is 12 + 4 = 16 March.
    EXPECT_EQ(grid->Cell(5, 3).returnDate, Day(20240316));
    EXPECT_EQ(grid->Cell(0, 2).text, "03-11");
    EXPECT_EQ(grid->Cell(4, 0).text, "03-15");
    EXPECT_EQ(grid->Cell(0, 0).text, "");

    // Three captions for five columns fill columns 1-3; rows the same.
    grid->SetColumnHeaders({"a", "b", "c"});
    // The sixth caption has no row to go to and is dropped, and asking for row 6 gives an empty
    // cell.
    grid->SetRowHeaders({"x", "y", "z", "v", "w", "beyond"});
    grid->Relayout();
    EXPECT_EQ(grid->Cell(0, 3).text, "c");
    EXPECT_EQ(grid->Cell(0, 4).text, "");
    EXPECT_EQ(grid->Cell(0, 5).text, "");
    EXPECT_EQ(grid->Cell(5, 0).text, "w");
    EXPECT_TRUE(grid->Cell(6, 0).IsEmpty());

    // Out of range: nothing read, nothing written.
    EXPECT_EQ(grid->GetCellData(5, 0), nullptr);
    EXPECT_EQ(grid->GetCellData(0, -1), nullptr);
    grid->SetCellData(9, 9, GridCellData{"x", 0, 0});
    // The last valid index is 4 in both directions, and the write to (9, 9) has not changed that.
    ASSERT_NE(grid->GetCellData(4, 4), nullptr);

    // Found by whole days: ten minutes later is the same day.
    GridCellData* found = grid->FindCellByDates(Day(20240312) + 600, Day(20240315) + 600);
    // 12 March is the third departure and 15 March the fourth return, hence data row 3, column 2.
    // Both dates have to match: 20 March is no departure here, so the next search finds nothing.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, grid->GetCellData(3, 2));
    EXPECT_EQ(grid->FindCellByDates(Day(20240320), Day(20240315)), nullptr);
}

TEST_F(Grid, AClickOnACaptionSelectsTheFirstDataCellQuietly)
{
    Click(grid, Centre(0, 2));
    // Row 0 holds captions, so the click moves to row 1 of the same column. Selecting sends no
    // message to the page.
    EXPECT_EQ(grid->SelectedCell().row, 1);
    EXPECT_EQ(grid->SelectedCell().col, 2);
    EXPECT_TRUE(log.empty());
    const QImage image = grid->grab().toImage();
    // Four pixels in from the corner lies inside the selection frame and away from the centred
    // text, so the probe reads the fill alone.
    auto corner = [&](int row, int col) { return image.pixelColor(grid->Cell(row, col).rect.topLeft() + QPoint(4, 4)); };
    EXPECT_EQ(corner(4, 2), CTravelGridCtrl::kCross);   // its column
    EXPECT_EQ(corner(1, 5), CTravelGridCtrl::kCross);   // its row
    EXPECT_EQ(corner(3, 4), CTravelGridCtrl::kBackground);
    EXPECT_EQ(corner(1, 2), CTravelGridCtrl::kBackground);   // itself
    EXPECT_EQ(image.pixelColor(grid->Cell(1, 2).rect.topLeft()), CTravelGridCtrl::kFrame);
    EXPECT_EQ(corner(0, 3), CTravelGridCtrl::kCaptionFill);
    // The marked cell (data 0, 0 at first) is filled pink.
    EXPECT_EQ(image.pixelColor(grid->Cell(1, 1).rect.center() + QPoint(0, 15)), CTravelGridCtrl::kMarkedFill);

    // A click beside every cell clears the selection; on the button it asks to fold.
    Click(grid, QPoint(599, 100));
    // x = 599 is still inside the 600-pixel widget but past the grid, which ends at 597.
    EXPECT_TRUE(grid->SelectedCell().IsEmpty());
    EXPECT_TRUE(log.empty());
    Click(grid, grid->ButtonRect().center());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, 1280u);
    EXPECT_EQ(log[0].lParam, 0);
}

TEST_F(Grid, ADoubleClickChoosesACellWithDataIndices)
{
    GridCell during;
    // Runs while the page handles the message and copies the cell lParam points to, so the checks
    // below do not depend on that cell outliving the call.
    page->during = [&](const Received& r) { during = *reinterpret_cast<const GridCell*>(r.lParam); };
    // The corner is a caption in both directions, so it chooses displayed cell (1, 1), which is
    // sent as data (0, 0).
    DoubleClick(grid, Centre(0, 0));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, 1281u);
    EXPECT_EQ(during.row, 0);
    EXPECT_EQ(during.col, 0);
    EXPECT_EQ(during.depart, Day(20240310));
    EXPECT_EQ(grid->SelectedCell().row, 1);   // the selection keeps displayed indices

    log.clear();
    DoubleClick(grid, Centre(4, 3));
    ASSERT_EQ(log.size(), 1u);
    // Displayed (4, 3) goes out as data (3, 2): one less in each direction.
    EXPECT_EQ(during.row, 3);
    EXPECT_EQ(during.col, 2);
    EXPECT_EQ(during.returnDate, Day(20240315));
    EXPECT_EQ(during.text, Gbk("查看"));

    // Return before departure: shown as "--" and not chosen.
    grid->SetCellData(0, 4, GridCellData{"880", Day(20240314), Day(20240312)});
    grid->Relayout();
    log.clear();
    DoubleClick(grid, Centre(1, 5));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(grid->SelectedCell().row, 1);   // the single click of the pair selected it
    EXPECT_EQ(grid->SelectedCell().col, 5);
    // Inside its selection frame the cell reads "--", drawn as the grid draws its texts.
    const QRect cell = grid->Cell(1, 5).rect;
    // Cuts the selection frame off on all four sides, leaving background and text to compare.
    const QRect inner = cell.adjusted(CTravelGridCtrl::kBorder, CTravelGridCtrl::kBorder, -CTravelGridCtrl::kBorder,
                                      -CTravelGridCtrl::kBorder);
    // Both pictures are brought to Format_RGB32, as QImages of different formats do not compare
    // equal.
    QImage expected(grid->size(), QImage::Format_RGB32);
    expected.fill(CTravelGridCtrl::kBackground);
    {
        // The inner scope ends the painter before the picture is read.
        QPainter painter(&expected);
        // The size comes from the caption height, not from the taller data cell.
        painter.setFont(CreateArialFont(static_cast<int>(CTravelGridCtrl::kCaptionHeight / 2.8), false));
        painter.setPen(CTravelGridCtrl::kText);
        painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("--"));
    }
    EXPECT_EQ(grid->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(inner), expected.copy(inner));

    // Without a notify window nothing is sent.
    grid->SetNotifyWindow(platform::kNoTarget);
    DoubleClick(grid, Centre(2, 2));
    EXPECT_TRUE(log.empty());
}

TEST_F(Grid, TheHandShowsOverTheButton)
{
    MoveMouse(grid, grid->ButtonRect().center());
    // Polls for the shape, so the test does not need the cursor to have changed by the time
    // MoveMouse returns.
    EXPECT_TRUE(testsupport::WaitUntil([this] { return grid->cursor().shape() == Qt::PointingHandCursor; }));
    MoveMouse(grid, Centre(2, 2));
    EXPECT_TRUE(testsupport::WaitUntil([this] { return grid->cursor().shape() == Qt::ArrowCursor; }));
}

} // namespace
