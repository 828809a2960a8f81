/*
 * Drives the availability parsers over saved screens and compares what they return and what they
 * write back into the screen. The fixture suite loads a screen, configures a parser from the
 * settings in its .expected file, parses a copy, and renders the record plus the changed rows as
 * text for one string comparison. A second suite works out where the two page buttons land on row
 * 23 and when they are left out. Two single tests cover parsing the same screen twice and a screen
 * whose mark is missing. Page texts and the link colour source have to be set before Parse, since
 * the expected rows and regions depend on them.
 */
#include "terminal/colorscreen/core/AvParser.h"

#include "ExpectedFiles.h"
#include "peers/ScreenFixture.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace colorscreen {
namespace {

// KAVLO_SOURCE_DIR has to be defined by the build as a string literal. The path is built from it,
// so the tests do not depend on the working directory.
const std::string kFixtures = std::string(KAVLO_SOURCE_DIR) + "/tests/peers/screens";

// Strings 255 and 256 of the three interface languages, GBK.
struct PageTexts {
    // Matched against the "texts" setting of an .expected file to choose the pair.
    const char* name;
    std::string up;
    std::string down;
};
// Each text is ten bytes, two per character. Button columns are counted in bytes, so these lengths
// decide the expected positions.
const PageTexts kSimplified{"cn", "\xA1\xBE\xC7\xB0\xD2\xBB\xD2\xB3\xA1\xBF", "\xA1\xBE\xBA\xF3\xD2\xBB\xD2\xB3\xA1\xBF"};
const PageTexts kTraditional{"tw", "\xA1\xBE\xC7\xB0\xD2\xBB\xED\x93\xA1\xBF", "\xA1\xBE\xE1\xE1\xD2\xBB\xED\x93\xA1\xBF"};
const PageTexts kEnglish{"en", "[Page up]", "[Page down]"};
// Together one byte longer than the row has room for behind the mark.
const PageTexts kOverlong{"overlong", std::string(40, 'U'), std::string(39, 'D')};

// tm_year counts from 1900, so 125 stands for 2025.
int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Pads to six hex digits, so a value of 0xFF prints as 0x0000FF and the expected files keep one
// form.
std::string ColorText(ColorRef color)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", color.Value());
    return text;
}

// A row as the fixtures write it: control bytes escaped, trailing blanks dropped.
std::string RowAsFixture(const inputengine::ScreenText& screen, int row)
{
    std::string text;
    for (int col = 0; col < inputengine::kColumns; ++col) {
        // Without the unsigned cast, a GBK byte such as 0xA1 would be negative where char is
        // signed, pass the test below 0x20 and be escaped as a control byte.
        const unsigned char c = static_cast<unsigned char>(screen.cells[row * inputengine::kColumns + col]);
        char escaped[8];
        if (c < 0x20) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        } else if (c == '\\') {
            // A backslash in the screen is doubled so that it cannot be read as the start of an
            // escape like \x10.
            text += "\\\\";
        } else {
            text += static_cast<char>(c);
        }
    }
    // On an entirely blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole text is erased and the row prints as empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Turns a record into the text form used by the .expected files: date line, options with their
// flights, regions, then the rows that differ between the two screens. The order and spacing are
// part of the comparison, so a change here means changing the fixtures too.
std::string Render(const AvParseResult& result, const inputengine::ScreenText& before,
                   const inputengine::ScreenText& after)
{
    std::ostringstream out;
    out << "date ";
    // A date in the running year is printed without it, which keeps an expected file valid when
    // the year changes. In 2025 the value 20250105 divides to 2025 and leaves 105, printed as
    // "(this year)0105"; the four-digit format keeps the leading zero. A date of -1 divides to 0
    // and is printed as it is.
    if (result.date / 10000 == CurrentYear()) {
        char monthDay[8];
        std::snprintf(monthDay, sizeof monthDay, "%04d", result.date % 10000);
        out << "(this year)" << monthDay;
    } else {
        out << result.date;
    }
    out << " from [" << result.from << "] to [" << result.to << "]\n";
    for (const AvOption& option : result.options) {
        out << "option " << option.number << "\n";
        int index = 0;
        for (const AvFlight& flight : option.flights) {
            out << "  flight " << ++index;
            for (const AvClassEntry& entry : flight.classes) {
                out << " " << entry.cls << "/" << entry.availability;
            }
            out << "\n";
        }
    }
    for (const AvClickRegion& r : result.regions) {
        out << "region " << r.optionNo << "." << r.flightIndex << " row " << r.row << " col " << r.col << " length "
            << r.length << " kind " << r.kind << " color " << ColorText(r.color) << " [" << r.command << "]\n";
    }
    for (int row = 0; row < inputengine::kRows; ++row) {
        // Rows are compared byte by byte before trimming, so a row the parser left alone adds
        // nothing to the text, and an unexpected write anywhere shows up as an extra line.
        if (std::memcmp(before.cells + row * inputengine::kColumns, after.cells + row * inputengine::kColumns,
                        inputengine::kColumns) != 0) {
            out << "written row " << row << " [" << RowAsFixture(after, row) << "]\n";
        }
    }
    return out.str();
}

inputengine::ScreenText LoadScreen(const std::string& name)
{
    std::string error;
    const std::string bytes = testsupport::DecodeScreenFixture(testsupport::ReadFile(kFixtures + "/" + name + ".screen"),
                                                               &error);
    // A non-fatal check, because the ASSERT macros return without a value and cannot be used in a
    // function that returns a screen.
    EXPECT_EQ(error, "") << name;
    inputengine::ScreenText screen;
    std::memcpy(screen.cells, bytes.data(), sizeof screen.cells);
    return screen;
}

class AvScreenTest : public testing::TestWithParam<std::string> {};

// Each fixture screen beside its .expected: which parser, which page texts, where the link
// colour comes from, then the record and every row the parse wrote.
TEST_P(AvScreenTest, GivesTheExpectedRecord)
{
    const std::string expectedFile = testsupport::ReadFile(kFixtures + "/" + GetParam() + ".expected");
    const std::string parserName = ExpectedSetting(expectedFile, "parser");
    const std::string textsName = ExpectedSetting(expectedFile, "texts");
    const std::string link = ExpectedSetting(expectedFile, "link");

    CAvParser av;
    CAvhParser avh;
    ASSERT_TRUE(parserName == "av" || parserName == "avh");
    // The cast gives the conditional expression the interface as its type, so the reference binds
    // to whichever parser was chosen without making a copy.
    IAvParser& parser = parserName == "av" ? static_cast<IAvParser&>(av) : avh;
    // A name that matches none of the four pairs leaves the parser without a SetPageTexts call.
    for (const PageTexts& texts : {kSimplified, kTraditional, kEnglish, kOverlong}) {
        if (textsName == texts.name) {
            parser.SetPageTexts(texts.up, texts.down);
        }
    }
    // Three cases are kept apart: "absent" installs a source that yields no colour, "none"
    // installs no source, and other values are read as a hex colour that the source returns. Base
    // 16 accepts a 0x prefix, so "0x0000FF" gives 255.
    if (link == "absent") {
        parser.SetLinkColorSource([] { return std::optional<ColorRef>(); });
    } else if (link != "none") {
        parser.SetLinkColorSource([value = std::stoul(link, nullptr, 16)] { return ColorRef(value); });
    }

    const inputengine::ScreenText before = LoadScreen(GetParam());
    // Parse writes into the screen it is given, so the untouched copy stays behind for Render to
    // compare with.
    inputengine::ScreenText screen = before;
    const std::unique_ptr<AvParseResult> result = parser.Parse(screen);
    ASSERT_NE(result, nullptr);

    const std::string expected = ExpectedResult(expectedFile, {"parser", "texts", "link"});
    EXPECT_EQ(Render(*result, before, screen), expected);
}

// The fixture name is both the parameter and the test name suffix. GoogleTest accepts only unique
// names made of letters, digits and underscores there, which limits how a fixture may be called.
INSTANTIATE_TEST_SUITE_P(Fixtures, AvScreenTest, testing::ValuesIn(ExpectedCaseNames(kFixtures)),
                         [](const auto& info) { return info.param; });

struct ButtonCase {
    const char* name;
    std::string up;
    std::string down;
    int upCol; // -1: no buttons
    int downCol;
};

class PageButtonsTest : public testing::TestWithParam<ButtonCase> {};

// On a blank entry row both texts are written, the first at 79 - L1 - L2, the second one
// blank after it, and their regions come after every class region.
TEST_P(PageButtonsTest, WrittenBehindTheMark)
{
    const ButtonCase& c = GetParam();
    const inputengine::ScreenText before = LoadScreen("av_connection");
    inputengine::ScreenText screen = before;
    CAvParser parser;
    parser.SetPageTexts(c.up, c.down);
    const std::unique_ptr<AvParseResult> result = parser.Parse(screen);
    const std::string row(screen.cells + 23 * inputengine::kColumns, inputengine::kColumns);

    // When the texts do not fit or one is empty, row 23 must stay byte for byte as loaded. The
    // last of the 13 regions is then still a class region, which shows that nothing was appended.
    if (c.upCol < 0) {
        EXPECT_EQ(row, std::string(before.cells + 23 * inputengine::kColumns, inputengine::kColumns));
        EXPECT_EQ(result->regions.size(), 13u);
        EXPECT_EQ(result->regions.back().kind, kRegionSellClass);
        return;
    }
    // The mark in column 0 plus 79 blanks make the full 80 columns. Each replace swaps a run of
    // blanks for a text of the same length, so the row keeps its width.
    std::string expectedRow = "\x10" + std::string(79, ' ');
    expectedRow.replace(c.upCol, c.up.size(), c.up);
    expectedRow.replace(c.downCol, c.down.size(), c.down);
    EXPECT_EQ(row, expectedRow);
    ASSERT_EQ(result->regions.size(), 15u);
    // The 13 class regions take positions 0 to 12, so the first button is at 13 and the second,
    // the last region, at 14.
    const AvClickRegion& pb = *std::next(result->regions.begin(), 13);
    const AvClickRegion& pn = result->regions.back();
    EXPECT_EQ(std::tie(pb.row, pb.col, pb.length, pb.kind, pb.command),
              std::make_tuple(23, c.upCol, static_cast<int>(c.up.size()), kRegionButton, std::string("pb")));
    EXPECT_EQ(std::tie(pn.row, pn.col, pn.length, pn.kind, pn.command),
              std::make_tuple(23, c.downCol, static_cast<int>(c.down.size()), kRegionButton, std::string("pn")));
    EXPECT_EQ(pb.color, kDefaultLinkColor);
    // Buttons belong to no option or flight, so these numbers are expected to be zero.
    EXPECT_EQ(pb.optionNo + pb.flightIndex + pn.optionNo + pn.flightIndex, 0);
}

// Simplified: 79 - 10 - 10 = 59 for the first text and 59 + 10 + 1 = 70 for the second. English:
// 79 - 9 - 11 = 59, then 59 + 9 + 1 = 69. In both the second text ends in column 79. With 40 and
// 39 bytes the first column would be 0, where the mark stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageButtonsTest,
    testing::Values(ButtonCase{"Simplified", kSimplified.up, kSimplified.down, 59, 70},
                    ButtonCase{"Traditional", kTraditional.up, kTraditional.down, 59, 70},
                    ButtonCase{"English", kEnglish.up, kEnglish.down, 59, 69},
                    // 78 bytes of text fill columns 1 to 79.
                    ButtonCase{"LongestThatFits", std::string(39, 'U'), std::string(39, 'D'), 1, 41},
                    // One byte more would put the first button on the mark.
                    ButtonCase{"TooLongForTheRow", kOverlong.up, kOverlong.down, -1, -1},
                    ButtonCase{"FarTooLong", std::string(200, 'U'), std::string(200, 'D'), -1, -1},
                    ButtonCase{"MissingText", "", kEnglish.down, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AvParser, ParsesAgainIntoANewRecord)
{
    inputengine::ScreenText screen = LoadScreen("av_connection");
    CAvParser parser;
    parser.SetText("av:pekcan/22jul25");
    parser.SetPageTexts(kEnglish.up, kEnglish.down);
    const std::unique_ptr<AvParseResult> first = parser.Parse(screen);
    // The second parse sees the buttons the first wrote and numbers options from 1 again.
    const std::unique_ptr<AvParseResult> second = parser.Parse(screen);
    ASSERT_NE(first.get(), second.get());
    // Two options again rather than four: the second record starts empty instead of adding to the
    // first.
    EXPECT_EQ(second->options.size(), 2u);
    EXPECT_EQ(second->regions.size(), first->regions.size());
    EXPECT_EQ(second->regions.back().command, "pn");
    EXPECT_EQ(parser.GetText(), "av:pekcan/22jul25");
}

TEST(AvParser, HeaderOnRowZeroWithoutTheMark)
{
    inputengine::ScreenText screen = LoadScreen("av_connection");
    // Without the mark in column 0 row 0 is the header, which holds no date.
    screen.cells[0] = ' ';
    // The parser is a temporary that is gone after this statement; the record stays usable because
    // the unique_ptr owns it.
    const std::unique_ptr<AvParseResult> result = CAvParser().Parse(screen);
    EXPECT_EQ(result->date, -1);
    EXPECT_TRUE(result->options.empty());
    EXPECT_TRUE(result->regions.empty());
}

} // namespace
} // namespace colorscreen
