/*
 * Runs PnrPageParser over recorded pages and over small texts, and checks what it leaves in the
 * collection object behind ThePnrCollect(). The parser, EmdCarriersDiffer and GetFirstEmdCarrier
 * meet in that one shared object, which outlives a single test, so tests that depend on its lists
 * reset or fill them first. The fixture tests follow a whole collection from the first page to the
 * last. The others look at single steps: joining pieces into logical lines, validating fields,
 * recognising segment lines and comparing the collected carriers.
 */
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/colorscreen/core/PnrPageParser.h"

#include "ExpectedFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace colorscreen {
namespace {

// Holds one .expected file per case and the pages as files numbered from 1, in the form
// name.1.page, name.2.page.
const std::string kFixtures = std::string(KAVLO_SOURCE_DIR) + "/tests/peers/pnr";

// What the collection left, in the form of the .expected files.
std::string Outcome(const std::string& mode, const std::string& results)
{
    // The labels and the order of the lines are compared as text with the .expected files, so a
    // change here needs the same change in all of them. The brackets make an empty list or a blank
    // carrier visible.
    const PnrCollect& collect = ThePnrCollect();
    std::ostringstream out;
    out << "mode " << mode << "\nresults " << results << "\nPnrCarrierList [" << collect.PnrCarrierList
        << "]\nEmdCarrierList [" << collect.EmdCarrierList << "]\nEmdCarriersDiffer " << EmdCarriersDiffer()
        << "\nGetFirstEmdCarrier [" << GetFirstEmdCarrier() << "]\n";
    return out.str();
}

class PnrPagesTest : public testing::TestWithParam<std::string> {};

// Pages go to one parser one after another, as a session document feeds them, and the next
// page is asked for only on result 0.
TEST_P(PnrPagesTest, PageAfterPage)
{
    const std::string expectedFile = testsupport::ReadFile(kFixtures + "/" + GetParam() + ".expected");
    // The pages are named by a setting rather than by the case, so two cases can run the same
    // pages in different modes.
    const std::string pages = ExpectedSetting(expectedFile, "pages");
    const std::string mode = ExpectedSetting(expectedFile, "mode");
    // Without this check a misspelt mode would quietly run as "parse", because only "emd" is
    // compared below.
    ASSERT_TRUE(mode == "parse" || mode == "emd");
    // The lists gather over all pages of a case, so the reset belongs before the loop and not
    // inside it.
    ResetPnrCollectForTests();

    PnrPageParser parser;
    std::string results;
    // The loop has no upper limit of its own. It ends on a result other than kPnrPageMore, or when
    // the next page file is missing, since ASSERT_TRUE leaves the test.
    for (int page = 1;; ++page) {
        const std::string path = kFixtures + "/" + pages + "." + std::to_string(page) + ".page";
        ASSERT_TRUE(std::filesystem::exists(path)) << "the collection asked for a page the display has not: " << path;
        parser.SetText(testsupport::ReadFile(path));
        const int result = parser.ParseForEmd(mode == "emd");
        // Three pages give two zeros and then the final code, separated by blanks.
        results += (results.empty() ? "" : " ") + std::to_string(result);
        if (result != kPnrPageMore) {
            // The opposite check to the one above: a parser that stops too early would otherwise
            // pass unnoticed as long as its lists looked right.
            EXPECT_FALSE(std::filesystem::exists(kFixtures + "/" + pages + "." + std::to_string(page + 1) + ".page"))
                << "the collection ended before the last page";
            break;
        }
    }
    // Outcome writes no line for the "pages" setting, so that setting is named here to be left out
    // of the comparison.
    EXPECT_EQ(Outcome(mode, results), ExpectedResult(expectedFile, {"pages"}));
}

// A new .expected file in the folder adds a test without a change here. Its name becomes the
// test's name and must keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, PnrPagesTest, testing::ValuesIn(ExpectedCaseNames(kFixtures)),
                         [](const auto& info) { return info.param; });

TEST(PnrPageParser, NoPnrLeavesBothListsAsTheyWere)
{
    // Covers no text at all, the bare reply, the reply with other text and blanks around it, and
    // line ends only. The lists are filled anew with two different carriers for each reply, so
    // clearing, appending or mixing them up would show.
    for (const char* reply : {"", "NO PNR", "  ABC123 NO PNR FOUND  ", "\r\r"}) {
        ThePnrCollect().PnrCarrierList = "CA";
        ThePnrCollect().EmdCarrierList = "MU";
        PnrPageParser parser;
        parser.SetText(reply);
        EXPECT_EQ(parser.Parse(), kPnrPageNoPnr) << reply;
        EXPECT_EQ(parser.ParseForEmd(true), kPnrPageNoPnr) << reply;
        EXPECT_EQ(ThePnrCollect().PnrCarrierList, "CA");
        EXPECT_EQ(ThePnrCollect().EmdCarrierList, "MU");
    }
    // "NO PNR" on one line of several is no missing PNR.
    ResetPnrCollectForTests();
    PnrPageParser parser;
    parser.SetText(" 1.NO PNR/SAN\r 2.BJS/T 010");
    EXPECT_EQ(parser.Parse(), kPnrPageComplete);
}

TEST(PnrPageParser, CollectStateStartsIdle)
{
    EXPECT_EQ(ThePnrCollect().PnrCollectState, kPnrCollectIdle);
    EXPECT_FALSE(ThePnrCollect().PnrCollectFirstPagePending);
    EXPECT_TRUE(ThePnrCollect().PnrCarrierList.empty());
}

struct LinesCase {
    const char* name;
    std::string page;
    std::vector<std::string> lines;
};

class PnrLinesTest : public testing::TestWithParam<LinesCase> {};

TEST_P(PnrLinesTest, OneLogicalLinePerItem)
{
    // Lines() is read after Parse(), which cuts the text into lines. Its result code does not
    // matter here.
    PnrPageParser parser;
    parser.SetText(GetParam().page);
    parser.Parse();
    EXPECT_EQ(parser.Lines(), GetParam().lines);
}

// 25 characters of title and 50 blanks make 75, so a dash appended to it stands at index 75,
// counted from 0.
const std::string kHeader75 = "**ELECTRONIC TICKET PNR**" + std::string(50, ' ');

// A piece starts a new line when its item number ends in a dot at index 4 or earlier: "1234.X" has
// it at 4, "12345.Y" at 5 and is joined to the line before. Joining adds no blank and keeps
// leading ones, hence "LONGTEXT  MORE". After a dash at index 75 of the first piece the rest
// becomes a line of its own if it looks like an item number, even without a dot as in " 12", but
// not if it is text like "AB.C".
INSTANTIATE_TEST_SUITE_P(
    Cases, PnrLinesTest,
    testing::Values(
        LinesCase{"WrappedItemJoined", " 1.A/B\r 2.RMK LONG\rTEXT\r  MORE\r", {" 1.A/B", " 2.RMK LONGTEXT  MORE"}},
        LinesCase{"FirstPieceNotAnItem", "HEADER\r 1.A/B", {"HEADER", " 1.A/B"}},
        LinesCase{"ItemNumberUpToPosition4", "1234.X\r12345.Y", {"1234.X12345.Y"}},
        LinesCase{"EmptyPiecesDropped", "\r\r 1.A\r\r", {" 1.A"}},
        LinesCase{"DashAt75ThenItem", kHeader75 + "- 1.ZHANG\rSAN", {kHeader75 + "-", " 1.ZHANGSAN"}},
        LinesCase{"DashAt75WithoutDot", kHeader75 + "- 12", {kHeader75 + "-", " 12"}},
        LinesCase{"DashAt75ThenText", kHeader75 + "-AB.C", {kHeader75 + "-AB.C"}},
        LinesCase{"DashAt75OnlyOnTheFirstPiece", " 1.A\r" + kHeader75 + "- 2.B", {" 1.A" + kHeader75 + "- 2.B"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FieldCase {
    const char* name;
    // A plain function pointer, so only static members of PnrPageParser fit. IsSegmentLine is
    // called on an object and has its own test below.
    bool (*test)(std::string_view);
    std::string field;
    bool valid;
};

class SegmentFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(SegmentFieldTest, Validates)
{
    EXPECT_EQ(GetParam().test(GetParam().field), GetParam().valid);
}

// A flight number has 3 to 7 characters: an airline of two with at least one letter, then digits,
// then at most one letter. "CAY" passes as CA without digits and a closing Y. A date is 7
// characters long, or 9 with a two-digit year, so the lengths 6 and 8 fail. A status is two
// letters and a count, and highlight marks around it are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentFieldTest,
    testing::Values(FieldCase{"Flight3U8881", PnrPageParser::IsFlightNumber, "3U8881", true},
                    FieldCase{"FlightCA1501A", PnrPageParser::IsFlightNumber, "CA1501A", true},
                    FieldCase{"FlightAirlineAllDigits", PnrPageParser::IsFlightNumber, "123456", false},
                    FieldCase{"FlightAirlineOnlyAndLetter", PnrPageParser::IsFlightNumber, "CAY", true},
                    FieldCase{"FlightTwoTrailingLetters", PnrPageParser::IsFlightNumber, "CA15AB", false},
                    FieldCase{"FlightTooShort", PnrPageParser::IsFlightNumber, "CA", false},
                    FieldCase{"FlightSevenLong", PnrPageParser::IsFlightNumber, "CA15012", true},
                    FieldCase{"FlightEightLong", PnrPageParser::IsFlightNumber, "CA150123", false},
                    FieldCase{"ClassY", PnrPageParser::IsClassCode, "Y", true},
                    FieldCase{"ClassF1", PnrPageParser::IsClassCode, "F1", true},
                    FieldCase{"ClassYY", PnrPageParser::IsClassCode, "YY", false},
                    FieldCase{"Class1", PnrPageParser::IsClassCode, "1", false},
                    FieldCase{"DateMO22JUL", PnrPageParser::IsSegmentDate, "MO22JUL", true},
                    FieldCase{"DateMO22JUL25", PnrPageParser::IsSegmentDate, "MO22JUL25", true},
                    FieldCase{"DateMO2JUL", PnrPageParser::IsSegmentDate, "MO2JUL", false},
                    FieldCase{"DateBadWeekday", PnrPageParser::IsSegmentDate, "XX22JUL", false},
                    FieldCase{"DateBadMonth", PnrPageParser::IsSegmentDate, "MO22JUX", false},
                    FieldCase{"DateEightLong", PnrPageParser::IsSegmentDate, "MO22JUL2", false},
                    FieldCase{"DateYearNotDigits", PnrPageParser::IsSegmentDate, "MO22JULAB", false},
                    FieldCase{"CityPair", PnrPageParser::IsCityPair, "PEKSHA", true},
                    FieldCase{"CityPairDigit", PnrPageParser::IsCityPair, "PEK5HA", false},
                    FieldCase{"CityPairShort", PnrPageParser::IsCityPair, "PEKSH", false},
                    FieldCase{"StatusHK2", PnrPageParser::IsStatusCount, "HK2", true},
                    FieldCase{"StatusBetweenHighlightMarks", PnrPageParser::IsStatusCount, "\x1CHK2\x1D", true},
                    FieldCase{"StatusRR10", PnrPageParser::IsStatusCount, "RR10", true},
                    FieldCase{"StatusNoCount", PnrPageParser::IsStatusCount, "HK", false},
                    FieldCase{"StatusDigitFirst", PnrPageParser::IsStatusCount, "1K2", false},
                    FieldCase{"StatusTooLong", PnrPageParser::IsStatusCount, "HK1234", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SegmentCase {
    const char* name;
    std::string line;
    bool light;
    bool full;
    // Compared only when full is true; elsewhere it stays empty and is not looked at.
    std::string carrier;
};

class SegmentLineTest : public testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentLineTest, LightAndFullTests)
{
    // The light test accepts some lines that the full one rejects, so the carrier is asked for
    // only after the full test has passed.
    const PnrPageParser parser;
    EXPECT_EQ(parser.IsSegmentLine(GetParam().line), GetParam().light);
    EXPECT_EQ(PnrPageParser::IsFullSegmentLine(GetParam().line), GetParam().full);
    if (GetParam().full) {
        EXPECT_EQ(PnrPageParser::GetSegmentCarrier(GetParam().line), GetParam().carrier);
    }
}

// The light test lets a status without count or a class YY through; the full test checks those
// fields. The carrier is the two characters where the airline stands: CA at index 5 in the first
// line, but at 3 when no blanks follow the item number. The ARNK line has blanks at 5 and 6, so
// its carrier is two blanks and not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SegmentLineTest,
    testing::Values(
        SegmentCase{"Segment", " 2.  CA1501 Y   MO22JUL  PEKSHA HK1   0800 1010", true, true, "CA"},
        SegmentCase{"WithoutBlankAfterItem", " 2.CA1501 Y   MO22JUL  PEKSHA HK1   0800", true, true, "CA"},
        SegmentCase{"Arnk", " 3.    ARNK              SHACAN              ", true, true, "  "},
        SegmentCase{"Open", " 3.  MUOPEN Y             CANPEK            ", true, true, "MU"},
        SegmentCase{"ShortRest", " 2.  CA1501 Y   MO22JUL  PEKSHA", false, false, ""},
        SegmentCase{"NoStatusPassesOnlyTheLightTest", " 2.  CA1501 Y   MO22JUL  PEKSHA HK", true, false, ""},
        SegmentCase{"BadClassPassesOnlyTheLightTest", " 2.  CA1501 YY  MO22JUL  PEKSHA HK1   0800", true, false, ""},
        SegmentCase{"Contact", " 4.BJS/T PEK/T 010-12345678/ABC TRAVEL", false, false, ""},
        SegmentCase{"TooShortLine", "1.", false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmdCarriers, DifferAndFirst)
{
    struct Case {
        const char* list;
        int differ;
        const char* first;
    };
    // -1 stands for an empty list, 0 for one carrier throughout and 1 for different ones. A blank
    // carrier counts as different from CA. The last case shows that carriers are taken by
    // position, two characters each, and not by cutting at the bars: "||" is one carrier and comes
    // back whole.
    for (const Case& c : {Case{"", -1, ""}, Case{"CA", 0, "CA"}, Case{"CA|CA", 0, "CA"}, Case{"CA|MU", 1, "CA"},
                          Case{"CA|CA|MU", 1, "CA"}, Case{"CA|  ", 1, "CA"}, Case{"||", 0, "||"}}) {
        ThePnrCollect().EmdCarrierList = c.list;
        EXPECT_EQ(EmdCarriersDiffer(), c.differ) << c.list;
        EXPECT_EQ(GetFirstEmdCarrier(), c.first) << c.list;
    }
    ClearEmdCarrierList();
    EXPECT_EQ(ThePnrCollect().EmdCarrierList, "");
}

} // namespace
} // namespace colorscreen
