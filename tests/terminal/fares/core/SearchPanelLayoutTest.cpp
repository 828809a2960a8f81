#include "terminal/fares/core/SearchPanelLayout.h"

#include <gtest/gtest.h>

#include <ostream>

void PrintTo(const PanelRect& r, std::ostream* os) { *os << r.left << "," << r.top << "," << r.right << "," << r.bottom; }

namespace {

struct LayoutCase {
    const char* name;
    int width, height;
    bool english;
    int fieldLeft;
    PanelRect departure, arrival, childCombo, custCode, search, reset, tips, swapHit, swapBox;
};

// Worked by hand from the panel's rules: q = W / 4, F = trunc(q * 2.65), r = H / 7, ...
const LayoutCase kCases[] = {
    {"ToolDialogSizeChinese", 382, 270, false, 42, {42, 10, 221, 38}, {42, 48, 221, 76}, {160, 124, 221, 304},
     {42, 234, 98, 262}, {261, 10, 371, 52}, {261, 140, 371, 177}, {253, 190, 382, 270}, {223, 27, 243, 65},
     {227, 35, 243, 51}},
    {"ToolDialogSizeEnglish", 382, 270, true, 54, {54, 10, 221, 38}, {54, 48, 221, 76}, {176, 124, 221, 304},
     {54, 234, 98, 262}, {261, 10, 371, 52}, {261, 140, 371, 177}, {253, 190, 382, 270}, {223, 27, 243, 65},
     {223, 35, 247, 51}},
    {"LargerChinese", 500, 350, false, 42, {42, 10, 301, 50}, {42, 60, 301, 100}, {200, 160, 301, 400},
     {42, 306, 178, 346}, {341, 10, 451, 72}, {341, 190, 451, 247}, {333, 270, 500, 350}, {303, 33, 323, 83},
     {307, 47, 323, 63}},
};

class SearchPanelLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(SearchPanelLayoutTest, RectanglesFollowSizeAndLanguage)
{
    const LayoutCase& c = GetParam();
    const SearchPanelLayout l = ComputeSearchPanelLayout(c.width, c.height, c.english);
    EXPECT_EQ(l.fieldLeft, c.fieldLeft);
    EXPECT_EQ(l.departure, c.departure);
    EXPECT_EQ(l.arrival, c.arrival);
    EXPECT_EQ(l.childCombo, c.childCombo);
    EXPECT_EQ(l.custCode, c.custCode);
    EXPECT_EQ(l.search, c.search);
    EXPECT_EQ(l.reset, c.reset);
    EXPECT_EQ(l.tips, c.tips);
    EXPECT_EQ(l.swapHit, c.swapHit);
    EXPECT_EQ(l.swapBox, c.swapBox);
    // The two columns split the panel at the form's right edge.
    EXPECT_EQ(l.formColumn.right, l.rightColumn.left);
    EXPECT_EQ(l.rightColumn.right, c.width);
    // The swap mark is 20 pixels wide, from below the departure field's middle to below the
    // arrival field's.
    EXPECT_EQ(l.swapHit.Width(), 20);
    EXPECT_EQ(l.swapHit.top, l.departure.top + l.departure.Height() / 2 + 3);
    EXPECT_EQ(l.swapHit.bottom, l.arrival.top + l.arrival.Height() / 2 + 3);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SearchPanelLayoutTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

} // namespace
