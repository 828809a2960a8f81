// The low-cost-airline popup, the underlined edit and the picker list with its owner
// notifications.
#include "ControlsTestSupport.h"

#include "terminal/shell/controls/EditUnderline.h"
#include "terminal/shell/controls/LccDlg.h"
#include "terminal/shell/controls/OwnerDrawListBox.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <gtest/gtest.h>

using namespace controlstest;
using Pieces = std::vector<std::pair<std::string, bool>>;

namespace {

class Small : public testing::Test {
protected:
    // The controls and captions looked up below, such as the text of the enter button, belong to
    // this language module, so it is loaded before any popup is made.
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")); }
};

} // namespace

TEST_F(Small, LccPopupSlidesInAndOkAsksForThePlatform)
{
    RecordingOwner frame;
    // The popup deletes itself, so the test holds it through a QPointer, which turns null at that
    // moment and leaves nothing to delete by hand.
    QPointer<CLccDlg> popup = new CLccDlg(nullptr, frame.Target());
    EXPECT_EQ(CLccDlg::Instance(), popup.data());
    auto* enter = qobject_cast<QAbstractButton*>(platform::GetDlgItem(popup, 1));
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->text(), "进入");
    popup->move(300, 300);
    popup->show();
    ASSERT_NE(popup->Slide(), nullptr);
    EXPECT_EQ(popup->Slide()->duration(), 1000);
    // The animation ends where the popup was moved to before it was shown, so the move has to come
    // before show().
    const QRect end = popup->Slide()->endValue().toRect();
    EXPECT_EQ(end.topLeft(), QPoint(300, 300));
    const QRect start = popup->Slide()->startValue().toRect();
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the first row below
    // it. A popup 100 high at top 300 has its bottom at 399 and starts at 400 with height 0,
    // growing upwards.
    EXPECT_EQ(start.top(), end.bottom() + 1);  // from below
    EXPECT_EQ(start.height(), 0);
    Click(enter);
    EXPECT_EQ(frame.Numbers(), (std::vector<uint32_t>{0x0111}));
    EXPECT_EQ(frame.Messages()[0].wParam, 32871u);
    Pump();
    // Qt holds back deleteLater() until control returns to an event loop, which a test body never
    // does, so the pending deletion is carried out explicitly.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(CLccDlg::Instance(), nullptr);
}

// Exit takes the same way out as the enter button, deferred deletion and cleared instance
// included, but the owner must receive nothing.
TEST_F(Small, LccExitClosesWithoutACommand)
{
    RecordingOwner frame;
    QPointer<CLccDlg> popup = new CLccDlg(nullptr, frame.Target());
    popup->show();
    Click(platform::GetDlgItem(popup, 2));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_TRUE(frame.Messages().empty());
    EXPECT_EQ(CLccDlg::Instance(), nullptr);
}

// In a field 30 pixels high the line is at y = 20. Rows 19 and 21 must not be blue, which fixes
// its thickness at one pixel, and columns 0, 60 and 119 show that it spans the full width of 120.
TEST(EditUnderline, BlueLineTenPixelsAboveTheBottom)
{
    CEditUnderline edit;
    edit.resize(120, 30);
    const QImage shot = edit.grab().toImage();
    for (int x : {0, 60, 119}) {
        EXPECT_EQ(shot.pixelColor(x, 30 - 10), QColor(0, 0, 255)) << x;
        EXPECT_NE(shot.pixelColor(x, 30 - 9), QColor(0, 0, 255)) << x;
        EXPECT_NE(shot.pixelColor(x, 30 - 11), QColor(0, 0, 255)) << x;
    }
}

struct PieceCase {
    const char* name;
    std::string text, filter;
    // Joined in order, the pieces give back the item's text; true marks the piece that matches the
    // filter.
    Pieces pieces;
};

class PickerPieces : public testing::TestWithParam<PieceCase> {};

// The match ignores case but the pieces are cut from the item, not from the filter: "pe" on "PEK"
// yields "PE" and "K".
TEST_P(PickerPieces, MatchDrawnInTheItemsOwnBytes)
{
    EXPECT_EQ(COwnerDrawListBox::Pieces(GetParam().text, GetParam().filter), GetParam().pieces);
}

// "中" is D6 D0; a filter of "\xD0\xD6" must not match across its bytes.
INSTANTIATE_TEST_SUITE_P(
    Picker, PickerPieces,
    testing::Values(PieceCase{"Middle", "CAPEK", "PE", {{"CA", false}, {"PE", true}, {"K", false}}},
                    PieceCase{"LowerCaseFilterAtStart", "PEK", "pe", {{"PE", true}, {"K", false}}},
                    PieceCase{"AtTheEnd", "PEK", "K", {{"PE", false}, {"K", true}}},
                    PieceCase{"Whole", "PEK", "pek", {{"PEK", true}}},
                    PieceCase{"NoFilter", "PEK", "", {{"PEK", false}}},
                    PieceCase{"NotFound", "PEK", "SHA", {{"PEK", false}}},
                    PieceCase{"GbkByteBoundary", "\xD6\xD0\xD6\xD0", "\xD0\xD6", {{"\xD6\xD0\xD6\xD0", false}}},
                    PieceCase{"GbkMatch", "A\xD6\xD0" "B", "\xD6\xD0", {{"A", false}, {"\xD6\xD0", true}, {"B", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Columns of `row`'s text area that hold red pixels.
std::pair<int, int> RedColumns(const QImage& shot, const QRect& row)
{
    int first = -1, last = -1;
    // The scan stops after 120 columns, well short of the delete icon at the right end of a row in
    // this 498 pixel wide list.
    for (int x = row.left(); x < row.left() + 120; ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            // Accepts shades near red, since smoothed glyph edges are not pure red.
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                // Columns run from left to right, so the first hit is kept and the last is
                // overwritten by each later one. Without a hit both stay -1.
                first = first < 0 ? x : first;
                last = x;
            }
        }
    }
    return {first, last};
}

class Picker : public Small {
protected:
    void SetUp() override
    {
        Small::SetUp();
        m_list.resize(498, 200);
        m_list.SetOwnerWnd(m_owner.Target());
        m_list.AddItem("CAPEK", 1);
        m_list.AddItem("PEK", 2);
        m_list.AddItem("SHA", 3);
        m_list.show();
    }
    // The rectangle is in viewport coordinates, which is why the tests send their mouse events to
    // viewport() and not to the list.
    QRect Row(int row) const { return m_list.visualItemRect(m_list.item(row)); }

    RecordingOwner m_owner;
    COwnerDrawListBox m_list;
};

} // namespace

// Text starts 10 pixels into the row. For "CAPEK" with filter "PE", red may begin after the width
// of "CA" and must end by the width of "CAPE"; "SHA" has no match and no red.
TEST_F(Picker, DrawsTheMatchRedWhereItStands)
{
    m_list.m_filter = "PE";
    const QImage shot = m_list.viewport()->grab().toImage();
    const QFontMetrics metrics(m_list.font());
    const auto [first0, last0] = RedColumns(shot, Row(0));
    // Stops on -1, which would otherwise pass the upper bound on last0 below.
    ASSERT_GE(first0, 0);
    EXPECT_GE(first0, Row(0).left() + 10 + metrics.horizontalAdvance("CA"));
    EXPECT_LE(last0, Row(0).left() + 10 + metrics.horizontalAdvance("CAPE"));
    const auto [first1, last1] = RedColumns(shot, Row(1));
    EXPECT_LE(first1, Row(1).left() + 10 + 2);
    EXPECT_LE(last1, Row(1).left() + 10 + metrics.horizontalAdvance("PE"));
    EXPECT_EQ(RedColumns(shot, Row(2)).first, -1);
    m_list.m_filter = "K";
    m_list.viewport()->update();
    const QImage again = m_list.viewport()->grab().toImage();
    EXPECT_GE(RedColumns(again, Row(1)).first, Row(1).left() + 10 + metrics.horizontalAdvance("PE"));
    // The rows' own look: grid line, white fill, delete icon at the right.
    EXPECT_EQ(shot.pixelColor(Row(2).left() + 200, Row(2).center().y()), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(Row(2).left() + 200, Row(2).bottom()), QColor(230, 230, 230));
    EXPECT_NE(shot.pixelColor(COwnerDrawListBox::IconRect(Row(2)).center()), QColor(Qt::white));
}

// Enter is reported as 1043 even without a current row, then with lParam 0; with one, the text is
// the item's number and name, as in "2:PEK". Escape is 1044.
TEST_F(Picker, EnterAndEscapeAreToldToTheOwner)
{
    m_list.setCurrentRow(-1);
    m_list.clearSelection();
    Key(&m_list, Qt::Key_Return);
    EXPECT_TRUE(m_owner.Messages().empty());  // posted
    Pump();
    ASSERT_EQ(m_owner.Numbers(), (std::vector<uint32_t>{1043}));
    EXPECT_EQ(m_owner.Messages()[0].lParam, 0);
    m_owner.Clear();
    m_list.setCurrentRow(1);
    Key(&m_list, Qt::Key_Return);
    Key(&m_list, Qt::Key_Escape);
    Pump();
    ASSERT_EQ(m_owner.Numbers(), (std::vector<uint32_t>{1043, 1044}));
    EXPECT_EQ(m_owner.Messages()[0].text, "2:PEK");
    // No message block may be left once the posted messages have been delivered; a remaining one
    // would be a leaked copy.
    EXPECT_EQ(platform::LiveMessageBlocks(), 0u);
}

// Moving the mouse already makes row 2 current, so the click on row 0 proves that the choice
// follows the click position and not the earlier current row.
TEST_F(Picker, AClickChoosesTheItemUnderIt)
{
    MoveMouse(m_list.viewport(), Row(2).center());
    EXPECT_EQ(m_list.currentRow(), 2);
    Click(m_list.viewport(), Row(0).center());
    Pump();
    ASSERT_EQ(m_owner.Numbers(), (std::vector<uint32_t>{1041, 1042}));
    EXPECT_EQ(m_owner.Messages()[0].text, "1:CAPEK");
    EXPECT_EQ(m_owner.Messages()[1].lParam, 0);
    EXPECT_EQ(platform::LiveMessageBlocks(), 0u);
}

// The owner reads a posted choice after the item went: it holds a copy, not the item.
TEST_F(Picker, AChoiceStaysReadableAfterItsItemIsDeleted)
{
    Click(m_list.viewport(), Row(0).center());
    // The choice from the click is still queued here. The deletion messages 1046 and 1047 are sent
    // directly and so arrive ahead of 1041 and 1042.
    Press(m_list.viewport(), COwnerDrawListBox::IconRect(Row(0)).center());
    ASSERT_EQ(m_list.count(), 2);
    Pump();
    ASSERT_EQ(m_owner.Numbers(), (std::vector<uint32_t>{1046, 1047, 1041, 1042}));
    EXPECT_EQ(m_owner.Messages()[2].text, "1:CAPEK");
    EXPECT_EQ(platform::LiveMessageBlocks(), 0u);
}

TEST_F(Picker, DeleteIconRemovesTheItemUnderTheClick)
{
    // The mouse rests on row 2 (selected, drawn last) and the click lands on row 0's icon.
    MoveMouse(m_list.viewport(), Row(2).center());
    m_list.viewport()->grab();
    const QPoint icon = COwnerDrawListBox::IconRect(Row(0)).center();
    MoveMouse(m_list.viewport(), icon);
    EXPECT_EQ(m_list.HotRow(), 0);
    // Moves the selection away from the row under the mouse, so a deletion that went by the
    // current row would remove "SHA" instead of "CAPEK".
    m_list.setCurrentRow(2);
    Press(m_list.viewport(), icon);
    // Sent at once, before anything is pumped; no choice posted.
    EXPECT_EQ(m_owner.Numbers(), (std::vector<uint32_t>{1046, 1047}));
    EXPECT_EQ(m_owner.Messages()[0].text, "CAPEK");
    Pump();
    EXPECT_EQ(m_owner.Numbers(), (std::vector<uint32_t>{1046, 1047}));
    ASSERT_EQ(m_list.count(), 2);
    EXPECT_EQ(m_list.ItemAt(0)->text, "PEK");
    EXPECT_EQ(m_list.ItemAt(1)->text, "SHA");
}

// The list is never given an owner, yet Enter and a click still run their notification code.
// Nothing may stay allocated, and the fixture's owner, which belongs to another list, must hear
// nothing.
TEST_F(Picker, NotificationsWithoutAnOwnerAreDropped)
{
    COwnerDrawListBox orphan;
    orphan.AddItem("PEK", 9);
    orphan.resize(498, 100);
    orphan.show();
    orphan.setCurrentRow(0);
    Key(&orphan, Qt::Key_Return);
    Click(orphan.viewport(), orphan.visualItemRect(orphan.item(0)).center());
    Pump();
    EXPECT_EQ(platform::LiveMessageBlocks(), 0u);
    EXPECT_TRUE(m_owner.Messages().empty());
}
