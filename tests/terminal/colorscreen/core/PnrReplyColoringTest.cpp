/*
 * Renders RT, DETR, TSL and TPR replies and compares the objects with lines built by Txt, Lnk and
 * DataMessage. TestContext stands in for the window: it records the clearing of the ticket list
 * and each number added, so a test sees both what is drawn and what is remembered. The order of
 * these events counts, as clearing after the first number would lose it.
 */
#include "terminal/colorscreen/core/PnrReplyColoring.h"

#include "ReplyColoringFixture.h"

#include <gtest/gtest.h>

namespace colorscreen {
namespace {

using tdereadback::ReadBack;
using Events = std::vector<std::string>;

std::string Blanks(size_t count) { return std::string(count, ' '); }

TEST(PnrReplyColoring, RecordLocator)
{
    // The locator is cut to six characters, so the 9 is dropped, while a shorter one is taken as
    // it is.
    EXPECT_EQ(ReadBack(RenderRtLocator("HX12AB9")),
              DataMessage({Txt(1, 1, "RT:"), Lnk(1, 5, "HX12AB", "RtStruct:HX12AB"), Lnk(1, 79, " ", " ")}));
    EXPECT_EQ(ReadBack(RenderRtLocator("A&")),
              DataMessage({Txt(1, 1, "RT:"), Lnk(1, 5, "A&", "RtStruct:A&"), Lnk(1, 79, " ", " ")}));
}

// The first number of a line is clickable at its column in the raw line, an ampersand
// before it included; the text behind it is not shown.
TEST(PnrReplyColoring, DetrFirstTicketNumberOfEachLine)
{
    TestContext context;
    EXPECT_EQ(ReadBack(RenderDetrReply(context, ReplyFixture("detr.txt"))),
              DataMessage({
                  Txt(1, 1, "ISSUED BY: AIR CHINA"),
                  Txt(2, 1, "TKTN: "),
                  Lnk(2, 7, "781-2345678901", "TicketNo:781-2345678901"),
                  Txt(3, 1, "E/R: "),
                  Lnk(3, 6, "7812345678901", "TicketNo:7812345678901"),
                  Txt(4, 1, "A&B "),
                  Lnk(4, 5, "7812345678902", "TicketNo:7812345678902"),
                  Txt(5, 1, ""),
                  Txt(6, 1, "SHORT 12345"),
              }));
    // The list is cleared once, before the first line, and lines without a number add nothing.
    EXPECT_EQ(context.ticketEvents, (Events{"clear", "781-2345678901", "7812345678901", "7812345678902"}));

    // Even an empty DETR reply clears the list and gives a message without objects. TSL and TPR
    // behave differently, as the last test shows.
    context.ticketEvents.clear();
    EXPECT_EQ(ReadBack(RenderDetrReply(context, "")), DataMessage({}));
    EXPECT_EQ(context.ticketEvents, Events{"clear"});
}

// The locator layout starts at the first line whose code counts and stays on.
TEST(PnrReplyColoring, TslLocatorLayoutStaysOn)
{
    TestContext context;
    // From row 3 on a line is cut by position: 14 characters of ticket, 45 of text, 6 of code,
    // then the rest. In row 3 the text is 7 + 38 characters, in row 4 it is 11 + 34. Row 4 has no
    // code but still gets an empty link, because the layout stays on. Row 2 comes before the
    // switch and keeps its text in one piece.
    EXPECT_EQ(ReadBack(RenderTslReply(context, ReplyFixture("tsl.txt"))),
              DataMessage({
                  Txt(1, 1, "TSL LIST"),
                  Lnk(2, 1, "7812345678901 ", "TicketNo:7812345678901 "),
                  Txt(2, 16, "  CA1501 PEKSHA" + Blanks(38) + "OK"),
                  Lnk(3, 1, "781-2345678902", "TicketNo:781-2345678902"),
                  Txt(3, 16, " MU5102" + Blanks(38)),
                  Lnk(3, 59, "ABC12X", "RtStruct:ABC12X"),
                  Txt(3, 65, " 20DEC"),
                  Lnk(4, 1, "7812345678903 ", "TicketNo:7812345678903 "),
                  Txt(4, 16, " HU7601 A&B" + Blanks(34)),
                  Lnk(4, 59, "", "RtStruct:"),
                  Txt(4, 65, "  LAST"),
                  Txt(5, 1, ""),
                  Txt(6, 1, "TOTAL 3"),
              }));
    // The list gets the number without the closing blank that the link text and its click keep.
    EXPECT_EQ(context.ticketEvents, (Events{"clear", "7812345678901", "781-2345678902", "7812345678903"}));
}

TEST(PnrReplyColoring, TprSkipsBlankLinesAndTakesAFiveCharacterCode)
{
    TestContext context;
    EXPECT_EQ(ReadBack(RenderTprReply(context, ReplyFixture("tpr.txt"))),
              DataMessage({
                  Txt(1, 1, "TPR REPORT"),
                  Lnk(3, 1, "7812345678904 ", "TicketNo:7812345678904 "),
                  Txt(3, 16, " ZH9801" + Blanks(38)),
                  Lnk(3, 59, "MNPQR/", "RtStruct:MNPQR/"),
                  Txt(3, 65, " DONE"),
              }));
    EXPECT_EQ(context.ticketEvents, (Events{"clear", "7812345678904"}));

    // An empty reply gives no message and leaves the list alone.
    context.ticketEvents.clear();
    EXPECT_EQ(RenderTprReply(context, ""), "");
    EXPECT_EQ(RenderTslReply(context, ""), "");
    EXPECT_TRUE(context.ticketEvents.empty());
}

} // namespace
} // namespace colorscreen
