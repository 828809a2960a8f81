/*
 * Checks the filters that decide whether a list of typed entries holds a name, a segment and a
 * contact, and the removal of RT entries from such a list. CheckPnrCommandFilters is tested as a
 * whole first, then the group strings it is described by, then the two filter kinds behind them:
 * MutilFilter looks for parts in order anywhere in the text, CommandFilter only at the beginning.
 * Reading the filter cases first makes the odd results of the whole check easier to follow.
 */
#include "terminal/colorscreen/core/PnrCommandFilters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace colorscreen {
namespace {

using Entries = std::vector<std::string>;

struct CheckCase {
    // Becomes the test's name through the generator below, so it has to be unique and made of
    // letters, digits or underscores.
    const char* name;
    Entries entries;
    bool built;
};

class CheckPnrCommandFiltersTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckPnrCommandFiltersTest, AllThreeGroupsNeeded)
{
    EXPECT_EQ(CheckPnrCommandFilters(GetParam().entries), GetParam().built);
}

// Several contact cases pass by another way than they seem to. "CTCT OSI" has its parts in the
// wrong order for "OSI && CTCT", but the line begins with CT. With an X in front it no longer
// does, and the check fails. "XOSI CA CTCT1" passes because the && filter searches inside the
// line. "OSI CA TKNO" fails although it contains a C, since a plain alternative counts only at the
// start of a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckPnrCommandFiltersTest,
    testing::Values(
        CheckCase{"NameSegmentOsiContact", {"NM1ZHANG/SAN", "SD1Y1", "OSI CA CTCT13912345678"}, true},
        CheckCase{"LowerCase", {"nm1zhang/san", "ss ca1501 y 22jul peksha nn1", "osi ca ctct139"}, true},
        CheckCase{"OneEntryOfCrLfLines", {"NM1ZHANG/SAN\r\nSD1Y1\r\nOSI CA CTCT139"}, true},
        CheckCase{"LinesWithBlanksAround", {"  NM1LI/SI  \n\n  SD2Y1\r  CT 010-1234  "}, true},
        CheckCase{"ContactByCt", {"NM1ZHANG/SAN", "SD1Y1", "CT 13912345678"}, true},
        CheckCase{"ContactByAnyC", {"NM1ZHANG/SAN", "SD1Y1", "CBJS/010-1234"}, true},
        CheckCase{"CtctBeforeOsiPassesThroughCt", {"NM1ZHANG/SAN", "SD1Y1", "CTCT OSI"}, true},
        CheckCase{"OsiInsideLineNeedsCtctAfterIt", {"NM1ZHANG/SAN", "SD1Y1", "XOSI CA CTCT1"}, true},
        CheckCase{"CtctBeforeOsiInsideLine", {"NM1ZHANG/SAN", "SD1Y1", "XCTCT OSI"}, false},
        CheckCase{"NoName", {"SD1Y1", "OSI CA CTCT139", "CT 139"}, false},
        CheckCase{"NameInsideLineIsNoName", {"XNM1ZHANG/SAN", "SD1Y1", "CT 139"}, false},
        CheckCase{"NoSegment", {"NM1ZHANG/SAN", "CT 139"}, false},
        CheckCase{"NoContact", {"NM1ZHANG/SAN", "SD1Y1", "OSI CA TKNO"}, false},
        CheckCase{"Empty", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultFilterGroups, HoldTheThreeGroupsInOrder)
{
    // Each string is one group: a bar separates alternatives of which one is enough, and && joins
    // parts that must follow each other. The parentheses around Entries keep the macro from
    // splitting its argument at the commas inside the braces.
    EXPECT_EQ(DefaultFilterGroups(), (Entries{"NM", "SS | SD", "CT | OSI && CTCT | C"}));
}

struct FilterCase {
    const char* name;
    std::string filter;
    std::string entry;
    bool matches;
};

class MutilFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(MutilFilterTest, PartsInOrder)
{
    EXPECT_EQ(MutilFilter(GetParam().filter).Matches(GetParam().entry), GetParam().matches);
}

// For "CTC && TCT" on "CTCT" the first part is found at 0, the search goes on from 1 and finds TCT
// there. For "CT && CT" on "CT" the second search starts at 1, where only T is left. A filter of
// nothing but && has no parts that could fail, so it matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, MutilFilterTest,
    testing::Values(FilterCase{"InOrder", "OSI && CTCT", "OSI CA CTCT139", true},
                    FilterCase{"WrongOrder", "OSI && CTCT", "CTCT OSI", false},
                    FilterCase{"AnyCase", " osi&&ctct ", "osi ca Ctct", true},
                    FilterCase{"MissingPart", "OSI && CTCT", "OSI CA", false},
                    // The next part is looked for from one character after the last one's
                    // start, so overlapping parts count.
                    FilterCase{"OverlappingParts", "CTC && TCT", "CTCT", true},
                    FilterCase{"SamePartTwiceNeedsTwo", "CT && CT", "CT", false},
                    FilterCase{"NoPartsMatchAll", " && ", "ANYTHING", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MutilFilter, CutsTheUpperCasedTextAtAmpersands)
{
    // The parts are trimmed and upper-cased for matching, while Text() gives back the filter
    // exactly as it was written.
    EXPECT_EQ(MutilFilter(" osi && ctct ").Parts(), (Entries{"OSI", "CTCT"}));
    EXPECT_EQ(MutilFilter(" osi && ctct ").Text(), " osi && ctct ");
}

TEST(CommandFilter, BeginningAfterTrimmingInAnyCase)
{
    // Both the filter and the entry are trimmed before the comparison. A filter of blanks becomes
    // empty and is therefore the beginning of any entry, but an empty entry does not begin with
    // RT.
    EXPECT_TRUE(CommandFilter(" rt ").Matches("  RTKT ABC"));
    EXPECT_FALSE(CommandFilter("RT").Matches("XRT"));
    EXPECT_FALSE(CommandFilter("RT").Matches(""));
    EXPECT_TRUE(CommandFilter("  ").Matches("ANY"));
}

TEST(RemoveRtCommands, ErasesRtEntriesAndKeepsTheOrder)
{
    // RT entries stand first, in the middle and last, so the erasing is tried at both ends. "rtkt"
    // goes too, as only the beginning is compared.
    Entries entries = {"RT ABC123", "SD1Y1", "rtkt", "NM1A/B", "  Rt"};
    EXPECT_TRUE(RemoveRtCommands(entries));
    EXPECT_EQ(entries, (Entries{"SD1Y1", "NM1A/B"}));

    Entries single = {"RT ABC123", "SD1Y1", "rtkt"};
    EXPECT_TRUE(RemoveRtCommands(single));
    EXPECT_EQ(single, Entries{"SD1Y1"});
}

TEST(RemoveRtCommands, WithoutRtChangesNothing)
{
    // "XRT" has RT inside but not in front and must survive. False tells the caller that the list
    // is unchanged.
    Entries entries = {"SD1Y1", "XRT", "PN"};
    EXPECT_FALSE(RemoveRtCommands(entries));
    EXPECT_EQ(entries, (Entries{"SD1Y1", "XRT", "PN"}));
    Entries empty;
    EXPECT_FALSE(RemoveRtCommands(empty));
    EXPECT_TRUE(empty.empty());
}

} // namespace
} // namespace colorscreen
