/*
 * Tests the helpers that the reply renderers share: the object builders, the page row, and the
 * recognition of ticket numbers and segment lines. The builders are compared as raw markup, the
 * page row through ReadBack. Segment checks work on the words of a line, so Words cuts the lines
 * first. Texts, language and airports come from TestContext, which lets one test switch languages
 * without building a new context.
 */
#include "terminal/colorscreen/core/ReplyColoring.h"

#include "ReplyColoringFixture.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"

#include <gtest/gtest.h>

namespace colorscreen {
namespace {

using tdereadback::ReadBack;

TEST(ReplyColoring, ColoursAndBuilders)
{
    EXPECT_EQ(ColorRefToHex(kShortOfSeatsColor).Text(), "0xB9021C");
    EXPECT_EQ(ColorRefToHex(ReplyTextColor).Text(), "0x00FF00");
    EXPECT_EQ(ColorRefToHex(ReplyLinkColor).Text(), "0x0000FF");
    // Compared as raw markup because ReadBack would hide the blanks around the equals sign of
    // Selectable.
    EXPECT_EQ(MakeTextObject("a<b", 2, 3), "<Object Row=\"2\" Col=\"3\" Color=\"0x00FF00\" Selectable = \"1\"><Text>"
                                            "a&lt;b</Text></Object>");
    EXPECT_EQ(MakeClickObject("T", "P&Q", 1, 79),
              "<Object Row=\"1\" Col=\"79\" Color=\"0x0000FF\" Selectable = \"1\"><Text>T</Text><ItsEvents><Click>"
              "P&amp;Q</Click></ItsEvents></Object>");
}

// The page row stands where the widths put it in each language.
TEST(ReplyColoring, PageRowInEachLanguage)
{
    // The expected columns count back from the closing blank at 79, with one free column before it
    // and two between the links. "[Page down]" is 11 wide and starts at 78 - 11 = 67, "[Page up]"
    // is 9 wide and starts at 67 - 2 - 9 = 56. A Chinese character counts as two columns, so those
    // links are 8 wide and start at 70 and 60.
    TestContext context;
    EXPECT_EQ(ReadBack(WrapTdeXmlData(MakePageRow(context, 9))), DataMessage(PageRow(9)));
    context.SetLanguage(TestLanguage::kEnglish);
    EXPECT_EQ(ReadBack(WrapTdeXmlData(MakePageRow(context, 3))),
              DataMessage({Lnk(3, 56, "[Page up]", "PgStruct:pb"), Lnk(3, 67, "[Page down]", "PgStruct:pn"),
                           Lnk(3, 79, " ", " ")}));
    context.SetLanguage(TestLanguage::kTraditional);
    // A missing string loads as empty, but the brackets are still drawn and the link moves to 70 -
    // 2 - 2 = 66.
    context.Table().erase(kIdsPageUp);
    EXPECT_EQ(ReadBack(WrapTdeXmlData(MakePageRow(context, 3))),
              DataMessage({Lnk(3, 66, "[]", "PgStruct:pb"), Lnk(3, 70, "[下一頁]", "PgStruct:pn"),
                           Lnk(3, 79, " ", " ")}));
}

TEST(ReplyColoring, TicketNumbers)
{
    // A number is three digits, an optional dash and ten digits at the start of the text. Whatever
    // follows is ignored, so 17 digits give the first 13.
    const struct {
        const char* text;
        bool found;
        const char* ticket;
    } kCases[] = {
        {"781-2345678901 TAIL", true, "781-2345678901"},
        {"7812345678901", true, "7812345678901"},
        {"78123456789012345", true, "7812345678901"},
        {"781-234567890", false, "old"},
        {"78-12345678901", false, "old"},
        {"781234567890", false, "old"},
        {"781-23456-8901", false, "old"},
        {"", false, "old"},
    };
    for (const auto& c : kCases) {
        // The old value shows that a failed test leaves the caller's string untouched.
        std::string ticket = "old";
        EXPECT_EQ(IsTicketNumber(c.text, ticket), c.found) << c.text;
        EXPECT_EQ(ticket, c.ticket) << c.text;
    }
}

// Lets the cases be written as whole lines, although the functions under test take the separate
// words.
std::vector<std::string> Words(const char* line)
{
    std::vector<std::string> words;
    SplitString(line, " ", words, true);
    return words;
}

TEST(ReplyColoring, SegmentLines)
{
    // Each failing line spoils one field or leaves out the arrival time. The closing E is
    // optional, and a time may carry a short day offset: "+1" passes, "+1234" does not.
    const struct {
        const char* line;
        bool segment;
    } kCases[] = {
        {"1. CA1501 Y TU22DEC PEKSHA HK1 0800 1015 E", true},
        {"1. CA1501 Y TU22DEC PEKSHA HK1 0800 1015+1", true},
        {"1. CA1501 Y TU22DEC PEKSHA HK1 0800 10:15 E", false},
        {"1. CA1501 Y1A TU22DEC PEKSHA HK1 0800 1015", false},
        {"1. CA1501 Y TU22DEC PEKSH HK1 0800 1015", false},
        {"1. CA1501 Y TU22DEC PEKSHA HK1 08A0 1015", false},
        {"1. CA1501 Y TU22DEC PEKSHA HK1 0800 1015+1234", false},
        {"1. CA1501 Y TU22DEC PEKSHA HK1 0800", false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(IsSegmentLine(Words(c.line)), c.segment) << c.line;
    }
}

TEST(ReplyColoring, InternationalSegmentsByTheAirportList)
{
    TestContext context;
    // Without the list each lookup would give null, and the cities would count as unknown, like
    // XXXYYY below.
    context.UseAirports();
    const struct {
        TestLanguage language;
        const char* line;
        bool international;
        // One city abroad is enough, in either direction. The airline is the first two characters
        // of the flight, after a leading star is skipped: "*CA925" gives CA.
        const char* airline;
    } kCases[] = {
        {TestLanguage::kSimplified, "1. CA1501 Y TU22DEC PEKSHA HK1 0800 1015", false, ""},
        {TestLanguage::kSimplified, "1. *CA925 Y TU22DEC PEKNRT HK1 0800 1015", true, "CA"},
        {TestLanguage::kSimplified, "1. JL20 Y TU22DEC NRTPEK HK1 0800 1015", true, "JL"},
        // The list writes English country names in lower case.
        {TestLanguage::kEnglish, "1. CA1501 Y TU22DEC PEKSHA HK1 0800 1015", false, ""},
        {TestLanguage::kEnglish, "1. CA925 Y TU22DEC PEKNRT HK1 0800 1015", true, "CA"},
        // Traditional "中國" is no country of the list: every known city is abroad.
        {TestLanguage::kTraditional, "1. CA1501 Y TU22DEC PEKSHA HK1 0800 1015", true, "CA"},
        // Cities the list does not hold.
        {TestLanguage::kSimplified, "1. CA1501 Y TU22DEC XXXYYY HK1 0800 1015", false, ""},
    };
    for (const auto& c : kCases) {
        context.SetLanguage(c.language);
        // Both are outputs that carry over from line to line within a reply, so they start fresh
        // for each case.
        bool international = false;
        std::string airline;
        MarkInternationalSegment(context, Words(c.line), international, airline);
        EXPECT_EQ(international, c.international) << c.line;
        EXPECT_EQ(airline, c.airline) << c.line;
    }
    // The first international segment decides the airline.
    context.SetLanguage(TestLanguage::kSimplified);
    // On its own this line gives JL, as in the third case above; with the flag already set, CA has
    // to stay.
    bool international = true;
    std::string airline = "CA";
    MarkInternationalSegment(context, Words("2. JL20 Y TU22DEC NRTPEK HK1 0800 1015"), international, airline);
    EXPECT_EQ(airline, "CA");
}

} // namespace
} // namespace colorscreen
