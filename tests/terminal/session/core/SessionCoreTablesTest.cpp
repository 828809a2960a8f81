// Typed-text steps, session slots, view button codes and the cascade table.
#include "terminal/session/core/CascadeTable.h"
#include "terminal/session/core/InputSteps.h"
#include "terminal/session/core/SessionSlots.h"
#include "terminal/session/core/ViewButtonCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Steps = std::vector<InputStep>;

// One row of the table: typed text and the steps planned from it. A step pairs a code with text.
// Code 0 carries a run of characters, while the other codes listed here stand alone with empty
// text, so "RT\x01" becomes {0, "RT"} and then {381, ""}.
struct TypedCase {
    const char* name;
    std::string text;
    Steps steps;
};

class PlanTypedTextTest : public testing::TestWithParam<TypedCase> {};

TEST_P(PlanTypedTextTest, MapsEachCharacter)
{
    EXPECT_EQ(PlanTypedText(GetParam().text), GetParam().steps);
}

// A mapped control ends the running text, so "A\nB\rC" makes five steps. A dropped control does
// not: "A", three dropped controls and "B" still join into one {0, "AB"}. The literals are split
// after \x10 and \x1B because a following A or B would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanTypedTextTest,
    testing::Values(
        TypedCase{"Transmit", "RT\x01", {{0, "RT"}, {381, ""}}},
        TypedCase{"LineFeedAndReturn", "A\nB\rC", {{0, "A"}, {372, ""}, {0, "B"}, {371, ""}, {0, "C"}}},
        TypedCase{"Marks", "\x10" "AV\x7F", {{331, ""}, {0, "AV"}, {330, ""}}},
        TypedCase{"GbkKept", "\xD6\xD0\xCE\xC4 A", {{0, "\xD6\xD0\xCE\xC4 A"}}},
        TypedCase{"OtherControlsDropped", "A\x02\t\x1B" "B\x1F", {{0, "AB"}}},
        TypedCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlanTypedTextTest, ALongTextKeepsItsLastCharacters)
{
    // 2000 characters go in and the last 1920 come out, so the 80 X at the front are what is lost.
    std::string text = std::string(80, 'X') + std::string(1920, 'A');
    Steps steps = PlanTypedText(text);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].text, std::string(1920, 'A'));

    // Cut between two pairs: 1920 bytes, starting with a lead byte.
    std::string pairs;
    for (int i = 0; i < 960; ++i)
        pairs += "\xD6\xD0";
    // 1921 bytes: dropping the X puts the cut on the lead byte \xD6, so no pair is split and
    // nothing more goes.
    Steps whole = PlanTypedText("X" + pairs);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].text, pairs);
    // The cut would fall on a trail byte: that pair goes whole.
    Steps cut = PlanTypedText("XY" + pairs + "Z");
    ASSERT_EQ(cut.size(), 1u);
    // 1923 bytes put the cut at offset 3, the second half of the first pair. Skipping that half as
    // well leaves 959 pairs and the Z, 1919 bytes.
    EXPECT_EQ(cut[0].text, pairs.substr(2) + "Z");
}

TEST(SessionSlotsTest, EntryBytesAndActiveSlot)
{
    // The last byte holds two values: 0x85 is 0x80 plus 5, read as flag 1 and sid 5.
    const uint8_t entry[5] = {0, 12, 7, 0x21, 0x85};
    SessionSlot slot = SlotFromEntry(entry);
    EXPECT_EQ(slot.kind, 0);
    EXPECT_EQ(slot.kept1, 12);
    EXPECT_EQ(slot.kept2, 7);
    EXPECT_EQ(slot.rid, 0x21);
    EXPECT_EQ(slot.sid, 5);
    EXPECT_EQ(slot.flag, 1);
    LinkAddress address = AddressOfSlot(slot);
    EXPECT_EQ(address.word1, 0);
    EXPECT_EQ(address.word2, 12);

    SessionSlotTable table;
    EXPECT_EQ(table.ActiveSession(), SessionSlotTable::kNoSession);
    table.SetActiveSession(3);
    table.SetActiveSession(5);
    EXPECT_EQ(table.ActiveSession(), 5);
    for (int i = 0; i < SessionSlotTable::kSlotCount; ++i)
        EXPECT_EQ(table.Slot(i).active, i == 5 ? 1 : 0) << i;
    // Cleared by hand, so a repeated call that set the mark again would show.
    table.Slot(5).active = 0;
    table.SetActiveSession(5);  // the same number changes nothing
    EXPECT_EQ(table.Slot(5).active, 0);
    table.SetActiveSession(40);
    EXPECT_EQ(table.ActiveSession(), 40);
    EXPECT_EQ(table.Slot(3).active, 0);

    table.SetSlotBeingOpened(2, slot);
    EXPECT_EQ(table.SlotBeingOpenedIndex(), 2);
    EXPECT_EQ(table.SlotBeingOpened().sid, 5);
}

TEST(ViewButtonCodesTest, KindsGroupsCaptionsAndCells)
{
    struct Code {
        int code, kind, value;
    };
    // The output starts at -7, so code 499 shows that a refused code leaves it alone. The other
    // codes lose the base of their kind, 500, 600 or 700, as in 905 - 700 = 205.
    for (Code c : {Code{499, -1, -7}, Code{500, 0, 0}, Code{502, 0, 2}, Code{601, 1, 1},
                   Code{699, 1, 99}, Code{700, 2, 0}, Code{905, 2, 205}}) {
        int value = -7;
        EXPECT_EQ(DecodeButtonCode(c.code, &value), c.kind) << c.code;
        EXPECT_EQ(value, c.value) << c.code;
    }
    struct Group {
        int value, group, row;
    };
    // Values from 400 up share group 400, so the row can pass 99: 777 gives row 377.
    for (Group g : {Group{42, 0, 42}, Group{100, 100, 0}, Group{199, 100, 99}, Group{205, 200, 5},
                    Group{301, 300, 1}, Group{400, 400, 0}, Group{777, 400, 377}}) {
        int group = -1, row = -1;
        DecodeGroupCode(g.value, &group, &row);
        EXPECT_EQ(group, g.group) << g.value;
        EXPECT_EQ(row, g.row) << g.value;
    }
    EXPECT_EQ(ButtonCaptionId(501), 255u);
    EXPECT_EQ(ButtonCaptionId(702), 256u);
    // Captions of kind 2 follow the decoded group: 803 is value 103, which is group 100, row 3.
    EXPECT_EQ(ButtonCaptionId(803), 322u);  // group 100
    EXPECT_EQ(ButtonCaptionId(905), 323u);  // group 200
    EXPECT_EQ(ButtonCaptionId(1001), 322u); // group 300
    EXPECT_EQ(ButtonCaptionId(1150), 323u); // group 400
    EXPECT_EQ(ButtonCaptionId(503), 0u);
    EXPECT_EQ(ClampButtonCell(0, 0).row, 1);
    EXPECT_EQ(ClampButtonCell(0, 0).column, 1);
    EXPECT_EQ(ClampButtonCell(30, 95).row, 24);
    EXPECT_EQ(ClampButtonCell(30, 95).column, 80);
    EXPECT_EQ(ClampButtonCell(12, 40).column, 40);
}

TEST(CascadeTableTest, FilledOnceFromTheFirstFrame)
{
    CascadeTable table;
    table.Fill({10, 20}, 25);
    EXPECT_EQ(table.At(0, 0), (CascadePoint{10, 20}));
    // The two indexes add up to the number of steps: 2 + 1 = 3, and 3 * 25 is added to both 10 and
    // 20.
    EXPECT_EQ(table.At(2, 1), (CascadePoint{85, 95}));
    EXPECT_EQ(table.At(31, 3), (CascadePoint{10 + 34 * 25, 20 + 34 * 25}));
    // Ignored because the table is already filled; this frame would have put (2, 1) at (15, 15).
    table.Fill({0, 0}, 5);
    EXPECT_EQ(table.At(2, 1), (CascadePoint{85, 95}));
    // Index 32 wraps to 0 and gives the first point again.
    EXPECT_EQ(table.At(32, 0), (CascadePoint{10, 20}));
}

} // namespace
