/*
 * Checks the path from a structured availability reply in JSON to the drawing message for the
 * terminal. ParseAvStructResult turns the JSON tree into flights and classes, one of two renderers
 * lays them out in single or double rows, and ReadBack turns the message into text lines that are
 * compared with hand-built ones. The layout depends on the adult count in the context and on the
 * column templates, which have tests of their own. The recognition of availability commands and
 * the fitting of values to a width are tested separately at the end.
 */
#include "terminal/colorscreen/core/AvStructReply.h"

#include "ReplyColoringFixture.h"
#include "terminal/colorscreen/core/CommandNode.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>

namespace colorscreen {
namespace {

using tdereadback::ReadBack;

// Supplies a fresh context per test, which a test may adjust before rendering, and a loader for
// JSON fixtures.
class AvStructReplyTest : public ::testing::Test {
protected:
    static AvStructReply ParseFixture(const std::string& name)
    {
        const std::string json = ReplyFixture(name);
        // The tree is freed when this function returns, while the tests go on using the reply, so
        // a reply must hold its own strings and not pointers into the JSON. If the text does not
        // parse, the root is null and the reply has no flights.
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(json.c_str()), cJSON_Delete);
        EXPECT_TRUE(root) << name;
        return ParseAvStructResult(root.get());
    }

    TestContext context;
};

// A class cell of both objects with one colour and payload.
std::vector<std::string> Cell(int row, int col, const std::string& cls, char availability, const std::string& routno,
                              bool red = false)
{
    const std::string payload = "AvStruct:SD " + routno + cls + "1";
    const std::string av(1, availability);
    if (red) {
        return {Red(row, col, cls, payload.c_str()), Red(row, col + 1, av, payload.c_str())};
    }
    return {Lnk(row, col, cls, payload.c_str()), Lnk(row, col + 1, av, payload.c_str())};
}

// A grey class is plain text in both cells: it carries no payload and its availability is replaced
// by a blank...
std::vector<std::string> GreyCell(int row, int col, const std::string& cls)
{
    return {Grey(row, col, cls), Grey(row, col + 1, cls)};
}

TEST_F(AvStructReplyTest, SingleRowLayoutColoursClassesByAdultCount)
{
    // With three adults a digit below 3 is red: H with 3 is still a normal link, while K with 2, M
    // with 0 and T with 1 are red. The letter A counts as enough seats.
    context.adultCount = "3";
    const AvStructReply reply = ParseFixture("av_eleven_classes.json");
    EXPECT_EQ(reply.err, "");
    ASSERT_EQ(reply.flights.size(), 2u);
    EXPECT_EQ(reply.flights[0].subid, "3");
    EXPECT_EQ(reply.flights[0].flightDate, "20DEC");

    // Eleven classes: ten cells in 51-80, then the grey mark at 80; the second array
    // element (21DEC) is not read; the page row follows the last flight row.
    const std::vector<std::string> expected = Join({
        {Txt(1, 1, "20DEC(SUN) PEKSHA"), Txt(2, 1, "1* >CA1501  PEKSHA 0800   1015   33A 0^S  E   DS# ")},
        Cell(2, 51, "Y", 'A', "12"), Cell(2, 54, "B", '9', "12"), Cell(2, 57, "H", '3', "12"),
        Cell(2, 60, "K", '2', "12", true), Cell(2, 63, "M", '0', "12", true), GreyCell(2, 66, "L"),
        GreyCell(2, 69, "Q"), GreyCell(2, 72, "S"), GreyCell(2, 75, "X"), Cell(2, 78, "T", '1', "12", true),
        {Grey(2, 80, "*")},
        // Flight number cut to six, meal "1" a blank, no pg, cohost, asr or et.
        {Txt(3, 1, "2   MU5101  PEKSHA 0900   1120   320 1        AS# ")},
        Cell(3, 51, "F", '8', "2"),
        PageRow(4),
    });
    EXPECT_EQ(ReadBack(RenderAvSingleRow(context, reply)), DataMessage(expected));
}

TEST_F(AvStructReplyTest, DoubleRowLayoutContinuesClassesAndLeavesARowBeforeThePageRow)
{
    const AvStructReply reply = ParseFixture("avh_twenty_five_classes.json");
    std::vector<std::string> expected = {Txt(1, 1, "22DEC(TUE) PEKNRT"), Txt(2, 1, "1   CA925   DS# "),
                                         Txt(2, 47, " PEKNRT 0830   1250   789 0 L  E ")};
    // Ten classes on the first row (17-46), fifteen on the next (17-61); adult count 1
    // makes availability 0 red.
    for (int i = 0; i < 25; ++i) {
        // The first ten classes start at 17 to 44 on row 2. From i = 10 the column starts again at
        // 17 on row 3, so i = 24 lands at 17 + 3 * 14 = 59. Availability runs through the digits 0
        // to 9, which makes i = 0, 10 and 20 the red ones.
        const int row = i < 10 ? 2 : 3;
        const int col = 17 + 3 * (i < 10 ? i : i - 10);
        const auto cell = Cell(row, col, std::string(1, static_cast<char>('A' + i)), static_cast<char>('0' + i % 10),
                               "1", i % 10 == 0);
        expected.insert(expected.end(), cell.begin(), cell.end());
    }
    // The second flight has one class and still takes two rows, 4 and 5. Row 6 stays empty and the
    // page row goes to 7, unlike the single-row layout, where it follows directly.
    const std::vector<std::string> tail = Join({
        {Txt(3, 1, ">   NH5752      "), Txt(3, 69, "T3 T1  0320")},
        {Txt(4, 1, "2   JL20    AS# "), Txt(4, 47, " PEKNRT 1400   1830   738 0      ")},
        Cell(4, 17, "Y", 'A', "2"),
        {Txt(5, 1, ">               "), Txt(5, 69, "           ")},
        PageRow(7),
    });
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(ReadBack(RenderAvDoubleRow(context, reply)), DataMessage(expected));
}

TEST_F(AvStructReplyTest, DoubleRowContinuationRowsStopBeforeColumn80)
{
    AvStructReply reply;
    AvStructFlight flight;
    flight.routno = "5";
    // Thirty-two classes are one more than two rows can hold: 10 + 21 = 31. On row 3 the 21st
    // starts at 17 + 3 * 20 = 77; a further one would start at 80 and have no column for its
    // availability.
    for (int i = 0; i < 32; ++i) {
        flight.classes.push_back({"Y", 'A'});
    }
    // The same flight is added twice so that the second shows on which row the renderer goes on
    // after a flight of three rows.
    reply.flights = {flight, flight};
    const std::string back = ReadBack(RenderAvDoubleRow(context, reply));
    // 10 on row 2, 21 on row 3 (the last at 77), the 32nd on row 4; the next flight on row 5.
    EXPECT_NE(back.find(Lnk(3, 77, "Y", "AvStruct:SD 5Y1") + "\n"), std::string::npos) << back;
    EXPECT_EQ(back.find("Col=80 "), std::string::npos) << back;
    EXPECT_NE(back.find(Lnk(4, 17, "Y", "AvStruct:SD 5Y1") + "\n"), std::string::npos) << back;
    EXPECT_NE(back.find(Txt(5, 1, "5" + std::string(15, ' '))), std::string::npos) << back;
}

// A refusal carries its text in err and no flights. Both renderers answer with an empty string,
// not with a message that holds only a header or a page row. A null JSON root is accepted and
// treated as an empty reply.
TEST_F(AvStructReplyTest, RefusedOrEmptyRepliesGiveNoMessage)
{
    const AvStructReply refused = ParseFixture("av_refused.json");
    EXPECT_EQ(refused.err, "NO SEATS");
    EXPECT_TRUE(refused.flights.empty());
    EXPECT_EQ(refused.dt, "");
    EXPECT_EQ(RenderAvSingleRow(context, refused), "");
    EXPECT_EQ(RenderAvDoubleRow(context, refused), "");
    EXPECT_TRUE(ParseAvStructResult(nullptr).flights.empty());
}

TEST_F(AvStructReplyTest, ServiceTextsAreEscapedAndColoursFollowTheSettings)
{
    ReplyTextColor = ColorRef::FromRgb(0x12, 0x34, 0x56);
    AvStructReply reply;
    reply.dt = "20DEC";
    // Between them the fields of this reply hold <, &, >, a double quote and an apostrophe, in
    // plain text as well as in a payload. They must come back from ReadBack exactly as they were
    // put in.
    reply.week = "<&>";
    reply.dep = "PE\"";
    AvStructFlight flight;
    flight.routno = "&";
    flight.classes.push_back({"'", 'A'});
    // A null character stands for an availability that was not given. The class is the second one,
    // so its letter is at 54 and its availability at 55, where an empty grey text is expected.
    flight.classes.push_back({"W", '\0'});
    reply.flights = {flight};
    const std::string back = ReadBack(RenderAvSingleRow(context, reply));
    EXPECT_NE(back.find("Object Row=1 Col=1 Color=0x123456 Selectable=1 | Text \"20DEC(<&>) PE\"\"\n"),
              std::string::npos)
        << back;
    EXPECT_NE(back.find(Lnk(2, 51, "'", "AvStruct:SD &'1")), std::string::npos) << back;
    // A class whose "av" was missing: grey, with an empty availability.
    EXPECT_NE(back.find(Grey(2, 55, "") + "\n"), std::string::npos) << back;
}

// The output flag starts at 7, a value that is neither 0 nor 1, to prove that an entry which is
// not an availability command leaves it untouched. "AVRA" counts because it begins with AV, and
// "av: h pek" counts as the h form despite the colon and blank before the h.
TEST(AvCommand, RecognisesAvailabilityEntries)
{
    const struct {
        const char* entry;
        bool isAv;
        int isAvh;
    } kCases[] = {
        {"avh/peksha/20dec", true, 1}, {" AV:PEKSHA", true, 0}, {"AVRA", true, 0}, {"av: h pek", true, 1},
        {"av:pek", true, 0},           {"A", false, 7},         {"SD1Y1", false, 7},
    };
    for (const auto& c : kCases) {
        CommandNode node(c.entry, kNodeHostEntry);
        int isAvh = 7;
        EXPECT_EQ(IsAvCommand(&node, isAvh), c.isAv) << c.entry;
        EXPECT_EQ(isAvh, c.isAvh) << c.entry;
    }
    int isAvh = 7;
    EXPECT_FALSE(IsAvCommand(nullptr, isAvh));
    EXPECT_EQ(isAvh, 7);
}

TEST(AvLayout, TemplatesGiveTheirColumns)
{
    const LayoutTemplate row = ParseLayoutTemplate(AvLayoutTemplates[kAvTemplateRow]);
    LayoutField field;
    ASSERT_TRUE(FindLayoutField(row, "CLASSES", field));
    // Template columns count from 0 and screen objects from 1, so a start of 50 is the column 51
    // seen in the single-row test.
    EXPECT_EQ(field.start, 50);
    ASSERT_TRUE(FindLayoutField(row, "link", field));
    EXPECT_EQ(field.start, 47);
    EXPECT_EQ(field.width, 3);
    EXPECT_FALSE(FindLayoutField(row, "codeshare", field));

    // The second argument is the column at which the template begins, and field starts include it:
    // this field lies 22 columns into the template, 47 + 22 = 69.
    const LayoutTemplate right = ParseLayoutTemplate(AvLayoutTemplates[kAvhTemplateFirstRight], 47);
    ASSERT_TRUE(FindLayoutField(right, "planetype", field));
    EXPECT_EQ(field.start, 69);

    // A literal token, a token without a width, empty pieces and blanks.
    const LayoutTemplate odd = ParseLayoutTemplate(" >,1 | $x | |$space , 2|a,b,3|$stop,1", 5);
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(odd[0].literal, ">");
    EXPECT_EQ(odd[0].name, "");
    EXPECT_EQ(odd[1].name, "space");
    EXPECT_EQ(odd[1].start, 6);
    EXPECT_EQ(odd[2].start, 8);
    AvStructFlight flight;
    flight.stop = "0";
    // One literal, two blanks and the stop value give four characters, the sum of the widths 1, 2
    // and 1.
    EXPECT_EQ(FormatLayoutFields(odd, flight), ">  0");
}

// Values are trimmed first and then cut or padded to the width, and a width below 1 counts as 1.
// Widths are in GBK bytes: when the cut would split a two-byte character, as in "A" plus one such
// character at width 2, the half is dropped and a blank fills its place.
TEST(AvLayout, FitToWidth)
{
    const std::string zhong = platform::Utf8ToGbk("中");
    const struct {
        std::string value;
        int width;
        std::string fitted;
    } kCases[] = {
        {" CA ", 4, "CA  "}, {"CA15011", 6, "CA1501"}, {"", 0, " "}, {"AB", -3, "A"},
        {"A" + zhong, 2, "A "}, {zhong + "B", 3, zhong + "B"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(FitToWidth(c.value, c.width), c.fitted) << c.value << " " << c.width;
    }
}

} // namespace
} // namespace colorscreen
