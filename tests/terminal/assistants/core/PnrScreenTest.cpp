/*
 * Tests the way from a terminal display to suggested host entries. A display is a flat buffer of
 * 80-column rows, built here directly or cut out of view lines or a session log. ParsePnrScreen
 * reads passengers and airline codes from it. TipEntryBuilder then combines those with an example
 * line cut into tokens, keeping the example's own values where nothing was found, and
 * DefaultsWarning names the defaults left for the user to change. Drawn values come from a
 * seedable generator, so tests can repeat them.
 */
#include "terminal/assistants/core/PnrScreen.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Pads a short line and cuts a long one. Rows are found by offset alone, so one line of another
// length would shift every row after it.
std::string Padded(std::string line)
{
    line.resize(kPnrScreenCols, ' ');
    return line;
}

// A 9600-byte screen of the given lines, the rest blank.
std::string Screen(const std::vector<std::string>& lines)
{
    std::string screen;
    for (const auto& line : lines)
        screen += Padded(line);
    screen.resize(kPnrScreenSize, ' ');
    return screen;
}

// The entry mark followed by the typed command, as it stands on the screen above the reply.
const std::string kEcho = std::string(1, kPnrEntryMark) + "RT";

// Keeps the column positions of a segment line. The blanks matter: lines with the same data but
// narrower spacing are not taken as segments in the cases below. Pass a one-digit n, since a
// second digit would move every later column.
std::string Segment(int n, const std::string& flight, const std::string& tail = "E T2T3")
{
    return " " + std::to_string(n) + ".  " + flight + " Y   SA28DEC  PEKSHA HK1   0800 1010          " + tail;
}

struct ParseCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<PnrPassenger> passengers;
    std::vector<std::string> airlines;
};

class PnrParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PnrParse, PassengersAndAirlines)
{
    const ParseCase& c = GetParam();
    std::vector<PnrPassenger> passengers;
    std::vector<std::string> airlines;
    ParsePnrScreen(passengers, airlines, Screen(c.lines).data());
    EXPECT_EQ(passengers, c.passengers);
    EXPECT_EQ(airlines, c.airlines);
}

// An echo above the display is skipped, but one after it ends the reading, so the MU segment below
// it is lost. 3U adds no airline because its code has a digit, while the star before MU5101 is
// dropped. A slash in a numbered line, as in T2/T3, keeps its airline out. With a single numbered
// element even the passenger is not reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, PnrParse,
    testing::Values(
        ParseCase{"NamesAndTitles",
                  {kEcho, " 1.ZHANG/SAN MR 2.LI/SI", Segment(3, "CA1234")},
                  {{"1", "ZHANG/SAN", "MR"}, {"2", "LI/SI", ""}},
                  {"CA"}},
        ParseCase{"RecordLocatorBecomesTheLastTitle",
                  {" 1.ZHANG/SAN MR 2.LI/SI HX1Y2Z", Segment(3, "CA1234")},
                  {{"1", "ZHANG/SAN", "MR"}, {"2", "LI/SI", "HX1Y2Z"}},
                  {"CA"}},
        ParseCase{"AirlinesOnceCodeshareNoDigits",
                  {kEcho, " 1.ZHANG/SAN MR", Segment(2, "CA1234"), Segment(3, "3U8881"), Segment(4, "*MU5101"),
                   Segment(5, "CA1235")},
                  {{"1", "ZHANG/SAN", "MR"}},
                  {"CA", "MU"}},
        ParseCase{"NumberedLineWithSlashAddsNoAirline",
                  {" 1.ZHANG/SAN MR", Segment(2, "CA1234"), Segment(3, "MU5101", "E T2/T3")},
                  {{"1", "ZHANG/SAN", "MR"}},
                  {"CA"}},
        ParseCase{"SecondNameLineIsNotRead",
                  {" 1.ZHANG/SAN MR 2.LI/SI MS", " 3.WANG/WU MR", Segment(4, "CA1234")},
                  {{"1", "ZHANG/SAN", "MR"}, {"2", "LI/SI", "MS"}},
                  {"CA"}},
        ParseCase{"OneElementGivesNothing", {kEcho, " 1.ZHANG/SAN MR", " CA1234 Y SA28DEC PEKSHA HK1 0800 1010"}, {}, {}},
        ParseCase{"AnEchoEndsTheDisplay",
                  {" 1.ZHANG/SAN MR", Segment(2, "CA1234"), kEcho, Segment(3, "MU5101")},
                  {{"1", "ZHANG/SAN", "MR"}},
                  {"CA"}},
        ParseCase{"ShortSegmentLinesAreNoSegments",
                  {" 1.ZHANG/SAN MR", " 2.  CA1234 Y SA28DEC PEKSHA HK1 800 1010", " 3.  MU5101 Y SA28DEC PEKSHA"},
                  {{"1", "ZHANG/SAN", "MR"}},
                  {}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(PnrParse, RepeatedLinesAndTheLastRowDoNotCount)
{
    std::vector<std::string> lines(kPnrScreenRows, "");
    lines[0] = " 1.ZHANG/SAN MR";
    // The same text twice, as when a page is shown again, counts as one element.
    lines[1] = " 1.ZHANG/SAN MR";
    EXPECT_EQ(CountNumberedElements(Screen(lines).data()), 1);
    // The last row is left out of the count, so this segment changes nothing.
    lines[kPnrScreenRows - 1] = Segment(2, "CA1234");
    EXPECT_EQ(CountNumberedElements(Screen(lines).data()), 1);
    // The same line higher up does count, which shows that its row and not its content kept it out
    // before.
    lines[5] = Segment(2, "CA1234");
    EXPECT_EQ(CountNumberedElements(Screen(lines).data()), 2);
}

// Every line is padded to the full width, so a blank one is 80 spaces. The row numbers must be
// below count, because they index the vector unchecked.
std::vector<std::string> ViewLines(const std::vector<int>& blankRows, int count)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back(Padded("line " + std::to_string(i)));
    for (int row : blankRows)
        lines[static_cast<size_t>(row)] = Padded("");
    return lines;
}

TEST(PnrDisplay, BlankGapsFindTheLastDisplay)
{
    // The search goes from the bottom up for two blank lines far enough apart, and the display
    // starts just below the upper one. With blanks at 2, 10 and 13, the distance of 3 is too
    // small, while 10 - 2 = 8 is enough, so the start is 3. Blanks without such a gap give 1, and
    // no blank at all gives 0.
    struct Case {
        const char* name;
        std::vector<int> blanks;
        int start;
    } cases[] = {
        {"EightApartStopsBelowTheUpper", {2, 10}, 3},
        {"ThreeApartIsOneGap", {2, 10, 13}, 3},
        {"RunOfBlankLinesAtTheBottom", {4, 17, 18, 19}, 5},
        {"NoGapWideEnough", {16, 19}, 1},
        {"NoBlankLine", {}, 0},
    };
    for (const auto& c : cases) {
        int end = 0;
        EXPECT_EQ(FindLastDisplayStart(ViewLines(c.blanks, 20), end), c.start) << c.name;
    }

    // The filler shows that a refused copy writes nothing to the caller's buffer.
    std::string screen(kPnrScreenSize, 'x');
    EXPECT_FALSE(CopyViewPnrScreen(ViewLines({}, 20), screen.data()));
    EXPECT_EQ(screen, std::string(kPnrScreenSize, 'x'));
    ASSERT_TRUE(CopyViewPnrScreen(ViewLines({2, 10}, 20), screen.data()));
    EXPECT_EQ(screen.substr(0, 80), Padded("line 3"));
    EXPECT_EQ(screen.substr(16 * 80, 80), Padded("line 19"));
    EXPECT_EQ(screen.substr(17 * 80), std::string(kPnrScreenSize - 17 * 80, ' '));
}

TEST(PnrDisplay, TheSessionLogsLastDisplayIsTakenFromItsLastLongEcho)
{
    const std::string log = ">SD1Y\r\n  OK  \r\n\r\n>RT\r\n 1.ZHANG/SAN MR 2.LI/SI\r\n" + Segment(3, "CA1234") +
                            "\r\n" + Segment(4, "*MU5101") + "\r\n>PN\n  NO PNR\n";
    // Nine lines go in and eight come out, as the blank one is dropped. The rest lose their outer
    // blanks, and a leading > becomes the entry mark.
    const auto lines = SplitLogLines(log);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], std::string(1, kPnrEntryMark) + "SD1Y");
    EXPECT_EQ(lines[1], "OK");

    std::string screen(kPnrScreenSize, 'x');
    // The final echo, PN, has only one line of reply and is passed over for the RT before it.
    // Splitting removed the blank in front of the numbered lines; the copy puts it back, because
    // the parser relies on columns.
    CopyLastLogDisplay(lines, screen.data());
    EXPECT_EQ(screen.substr(0, 80), Padded(kEcho));
    EXPECT_EQ(screen.substr(80, 80), Padded(" 1.ZHANG/SAN MR 2.LI/SI"));
    std::vector<PnrPassenger> passengers;
    std::vector<std::string> airlines;
    ParsePnrScreen(passengers, airlines, screen.data());
    EXPECT_EQ(passengers.size(), 2u);
    EXPECT_EQ(airlines, (std::vector<std::string>{"CA", "MU"}));

    // Without any echo all lines are taken. The buffer still holds the longer display from above,
    // so the blank rest proves that old rows are cleared.
    CopyLastLogDisplay(SplitLogLines("1.ZHANG/SAN\n2.LI/SI"), screen.data());
    EXPECT_EQ(screen.substr(0, 160), Padded(" 1.ZHANG/SAN") + Padded(" 2.LI/SI"));
    EXPECT_EQ(screen.substr(160), std::string(kPnrScreenSize - 160, ' '));
}

// The starter tips' example lines.
const std::string kDocsExample = platform::Utf8ToGbk("示例：SSR DOCS CZ HK1 P/CN/G12345678/CN/10OCT88/M/10OCT25/TEST/TEST/H/P1");
const std::string kDocaExample = platform::Utf8ToGbk("示例：SSR DOCA CZ HK1 D/CN/CHAOYANG ROAD/BEIJING/BJ/100020/P1");
const std::string kOsiExample = platform::Utf8ToGbk("示例：OSI CZ CTCT13912345678");

TEST(TipEntries, ExampleLinesAreCutIntoTokens)
{
    // The line is cut at the full-width colon, blanks and slashes. The two words after the label
    // come out in lower case, which lets KindOf recognise them however they were typed; the
    // airline keeps its case.
    const auto tokens = CutExampleLine(kDocsExample);
    ASSERT_EQ(tokens.size(), 16u);
    EXPECT_EQ(tokens[0], platform::Utf8ToGbk("示例"));
    EXPECT_EQ(tokens[1], "ssr");
    EXPECT_EQ(tokens[2], "docs");
    EXPECT_EQ(tokens[3], "CZ");
    EXPECT_EQ(tokens[15], "P1");
    EXPECT_EQ(TipEntryBuilder::KindOf(tokens), TipEntryBuilder::Kind::kDocs);
    EXPECT_EQ(TipEntryBuilder::KindOf(CutExampleLine(kDocaExample)), TipEntryBuilder::Kind::kDoca);
    EXPECT_EQ(TipEntryBuilder::KindOf(CutExampleLine(kOsiExample)), TipEntryBuilder::Kind::kOsi);
    EXPECT_EQ(TipEntryBuilder::KindOf(CutExampleLine("e.g. AV PEK SHA")), TipEntryBuilder::Kind::kNone);
}

// The titles differ so that both sexes appear: MR gives M and MRS gives F.
const std::vector<PnrPassenger> kTwo = {{"1", "ZHANG/SAN", "MR"}, {"2", "LI/SI", "MRS"}};

TEST(TipEntries, DocsEntriesPerPassengerAndAirlineWithASeed)
{
    TipEntryBuilder builder;
    builder.Seed(7);
    const auto entries = builder.Build(CutExampleLine(kDocsExample), kTwo, {"CA", "MU"}, 2026, "");
    ASSERT_EQ(entries.size(), 4u);
    // Groups 1, 3, 4 and 5 are airline, sex, name and passenger number; group 2 is only the month.
    // The fixed 10OCT27 is the example's expiry day with its year replaced by the one after 2026.
    const std::regex docs(R"(Ssr Docs (CA|MU) HK1 P/CN/1\d{8}/CN/[01][1-9](JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV)\d\d/([MF])/10OCT27/([A-Z/]+)/(P\d))");
    const char* expect[][4] = {{"CA", "M", "ZHANG/SAN", "P1"}, {"MU", "M", "ZHANG/SAN", "P1"},
                               {"CA", "F", "LI/SI", "P2"}, {"MU", "F", "LI/SI", "P2"}};
    for (size_t i = 0; i < 4; ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(entries[i], m, docs)) << entries[i];
        EXPECT_EQ(m[1], expect[i][0]);
        EXPECT_EQ(m[3], expect[i][1]);
        EXPECT_EQ(m[4], expect[i][2]);
        EXPECT_EQ(m[5], expect[i][3]);
    }
    // One passenger's airlines share the drawn number; the next passenger draws again.
    EXPECT_EQ(entries[0].substr(0, 40).substr(12), entries[1].substr(0, 40).substr(12));

    // A new builder with the same seed must repeat the whole list, drawn numbers and dates
    // included.
    TipEntryBuilder again;
    again.Seed(7);
    EXPECT_EQ(again.Build(CutExampleLine(kDocsExample), kTwo, {"CA", "MU"}, 2026, ""), entries);

    // With nothing found the example's own airline, number, birth date and name stay, and only the
    // expiry year is moved on.
    EXPECT_EQ(builder.Build(CutExampleLine(kDocsExample), {}, {}, 2026, ""),
              std::vector<std::string>{"Ssr Docs CZ HK1 P/CN/G12345678/CN/10OCT88/M/10OCT27/TEST/P1"});
    EXPECT_EQ(builder.Build(CutExampleLine(kDocsExample), {}, {"MU"}, 2030, ""),
              std::vector<std::string>{"Ssr Docs MU HK1 P/CN/G12345678/CN/10OCT88/M/10OCT31/TEST/P1"});
}

TEST(TipEntries, DocaAndOsiEntries)
{
    TipEntryBuilder builder;
    const auto doca = CutExampleLine(kDocaExample);
    // Without an airline there is a single entry from the example, even though two passengers were
    // found.
    EXPECT_EQ(builder.Build(doca, kTwo, {}, 2026, ""),
              std::vector<std::string>{"Ssr Doca CZ HK1 D/CN/CHAOYANG ROAD/BEIJING/BJ/100020/P1"});
    EXPECT_EQ(builder.Build(doca, kTwo, {"CA"}, 2026, ""),
              (std::vector<std::string>{"Ssr Doca CA HK1 D/CN/CHAOYANG ROAD/BEIJING/BJ/100020/P1",
                                        "Ssr Doca CA HK1 D/CN/CHAOYANG ROAD/BEIJING/BJ/100020/P2"}));
    EXPECT_EQ(builder.Build(doca, {}, {"CA", "MU"}, 2026, ""),
              (std::vector<std::string>{"Ssr Doca CA HK1 D/CN/CHAOYANG ROAD/BEIJING/BJ/100020/P1",
                                        "Ssr Doca MU HK1 D/CN/CHAOYANG ROAD/BEIJING/BJ/100020/P1"}));

    const auto osi = CutExampleLine(kOsiExample);
    // This kind is built once per airline and pays no heed to the passengers. The phone given is
    // used as it is; when it is empty a number is drawn.
    EXPECT_EQ(builder.Build(osi, kTwo, {"CA", "MU"}, 2026, "13800000000"),
              (std::vector<std::string>{"OSI CA CTCT13800000000", "OSI MU CTCT13800000000"}));
    const auto drawn = builder.Build(osi, {}, {}, 2026, "");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(std::regex_match(drawn[0], std::regex(R"(OSI YY CTCT1\d{10})"))) << drawn[0];
}

TEST(TipEntries, ShortExamplesAndScreenControlBytesBuildNothingHarmful)
{
    TipEntryBuilder builder;
    // The tokens stop before the birth date, so the builder has to return nothing instead of
    // reading past the end.
    EXPECT_TRUE(builder.Build(CutExampleLine("e.g. ssr docs CZ HK1 P/CN/G1/CN"), kTwo, {"CA"}, 2026, "").empty());
    EXPECT_TRUE(builder.Build(CutExampleLine("e.g. ssr doca CZ HK1 D/CN"), kTwo, {"CA"}, 2026, "").empty());

    // A byte 1 off the screen would transmit the typed entry.
    const std::vector<PnrPassenger> dirty = {{"1\x01", "ZHANG/\x01SAN\x1F", "MR"}};
    // The airline literal is split in two because A is a hex digit and would otherwise be read as
    // part of the escape.
    const auto entries = builder.Build(CutExampleLine(kDocsExample), dirty, {"C\x01" "A"}, 2026, "");
    ASSERT_EQ(entries.size(), 1u);
    // Unsigned, because bytes from 0x80 up would be negative in a signed char and fail the
    // comparison.
    for (unsigned char c : entries[0])
        EXPECT_GE(c, 0x20);
    EXPECT_NE(entries[0].find("Ssr Docs CA "), std::string::npos);
    EXPECT_NE(entries[0].find("/ZHANG/SAN/P1"), std::string::npos);
}

TEST(TipEntries, BirthDatesAndTitles)
{
    // The month counts from 0, so 2 is March, and the year is the current year less the age: 2026
    // - 20 = 2006.
    EXPECT_EQ(HostBirthDate(5, 2, 2026, 20), "05MAR06");
    EXPECT_EQ(HostBirthDate(19, 10, 2026, 59), "19NOV67");
    const std::regex date(R"([01][1-9](JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV)(\d\d))");
    // Many seeds are tried because a single draw could miss a value outside the allowed pattern or
    // ages.
    for (uint32_t seed = 0; seed < 200; ++seed) {
        TipEntryBuilder builder;
        builder.Seed(seed);
        const std::string drawn = builder.RandomBirthDate(2026);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(drawn, m, date)) << drawn;
        const int yy = std::stoi(m[2]);
        // Two-digit years wrap at 2000, so the range 67 to 08 has to be tested as two halves. It
        // matches ages from 18 to 59 in 2026.
        EXPECT_TRUE(yy >= 67 || yy <= 8) << drawn;  // born 1967 to 2008
    }
    for (const char* f : {"MRS", "MISS", "MS"})
        EXPECT_EQ(SexFromTitle(f), "F");
    // The match is exact and depends on case: MSTR is not taken for MS, nor "mrs" for MRS.
    for (const char* m : {"MR", "", "MSTR", "mrs"})
        EXPECT_EQ(SexFromTitle(m), "M");
}

TEST(TipEntries, EachMissingDefaultHasItsWarning)
{
    const auto docs = CutExampleLine(kDocsExample), doca = CutExampleLine(kDocaExample),
               osi = CutExampleLine(kOsiExample);
    // Holds how many passengers and airlines were found. A missing passenger brings a warning only
    // for the docs example; the other two kinds are silent about it.
    struct Case {
        const std::vector<std::string>* tokens;
        size_t passengers, airlines;
        const char* text;
    } cases[] = {
        {&docs, 2, 0, "Didn't get the airLine, modify the default 'CZ' or 'CA' Please!"},
        {&doca, 0, 0, "Didn't get the airLine, modify the default 'CZ' or 'CA' Please!"},
        {&docs, 0, 1, "Didn't get the customer, modify the default 'TEST' Please!"},
        {&docs, 0, 0, "Didn't get airLine and customer, modify the default 'CZ' and 'TEST' please!"},
        {&osi, 3, 0, "Didn't get the airLine, modify the default 'YY' Please!"},
        {&docs, 1, 1, ""},
        {&doca, 0, 1, ""},
        {&osi, 0, 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultsWarning(*c.tokens, c.passengers, c.airlines), c.text)
            << (*c.tokens)[2] << " " << c.passengers << " " << c.airlines;
}

} // namespace
