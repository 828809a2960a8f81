/*
 * Covers the text side of a ticket refund dialog: checking the input, building the entry, judging
 * the host's reply and taking over ticket data. CheckRefundInput has to run before
 * BuildRefundCommand, because it rewrites ticket and printer in place and the builder works on
 * what it leaves. What a reply means depends on the dialog's state number, so the same text can
 * open a form, show an error or be ignored. The remaining tests cover the query batch and the
 * splitting of replies into lines.
 */
#include "terminal/assistants/core/TrfdEntry.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

using namespace trfd;

struct EntryCase {
    const char* name;
    int way;
    int kind;
    const char* ticket;
    const char* printer;
    const char* entry;  // "" when the check refuses the input
};

class RefundEntry : public testing::TestWithParam<EntryCase> {};

// The dialog's confirm path: check, then build from what the check left.
TEST_P(RefundEntry, CheckedInputBuildsTheHostsEntry)
{
    const EntryCase& c = GetParam();
    // Copies, because the check trims and normalises its arguments in place.
    std::string ticket = c.ticket, printer = c.printer;
    const bool good = CheckRefundInput(c.way, ticket, printer).empty();
    // Refused input stands as an empty string, so one comparison covers both the refusal and the
    // exact entry.
    EXPECT_EQ(good ? BuildRefundCommand(c.way, c.kind, ticket, printer) : std::string(), c.entry);
}

// Thirteen digits are split after the third: 9991234567890 becomes 999-1234567890, and twelve are
// refused. The manual way neither uses nor checks the ticket. The automatic way carries the
// printer but no closing D or I, so the kind has no effect on it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefundEntry,
    testing::Values(
        EntryCase{"ManualDomesticIgnoresTheTicket", kWayManual, kKindDomestic, "not a ticket", "12", "TRFD:A/12/D"},
        EntryCase{"SemiAutomaticPlainDigits", kWaySemiAutomatic, kKindDomestic, "9991234567890", "12",
                  "TRFD:L/999-1234567890/A/12/D"},
        EntryCase{"SemiAutomaticWithDash", kWaySemiAutomatic, kKindDomestic, "999-1234567890", "12",
                  "TRFD:L/999-1234567890/A/12/D"},
        EntryCase{"SemiAutomaticTrimmed", kWaySemiAutomatic, kKindDomestic, " 9991234567890 ", " 12 ",
                  "TRFD:L/999-1234567890/A/12/D"},
        EntryCase{"AutomaticHasNoKindLetter", kWayAutomatic, kKindDomestic, "9991234567890", "12",
                  "TRFD:Z/999-1234567890/12"},
        EntryCase{"InternationalManual", kWayManual, kKindInternational, "99912345", "12", "TRFD:A/12/I"},
        EntryCase{"PrinterWithLetter", kWayManual, kKindDomestic, "", "1A", ""},
        EntryCase{"SemiAutomaticShortTicket", kWaySemiAutomatic, kKindDomestic, "999123456789", "12", ""}),
    [](const testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

TEST(RefundInput, MessagesComeTicketFirstAndOneEach)
{
    struct Case {
        int way;
        const char* ticket;
        const char* printer;
        std::vector<uint32_t> messages;
    } cases[] = {
        {kWaySemiAutomatic, "", "1A", {kMsgTicketEmpty, kMsgPrinterBad}},
        {kWayAutomatic, "   ", "", {kMsgTicketEmpty, kMsgPrinterEmpty}},
        {kWaySemiAutomatic, "999-12345-67890", "7", {}},
        {kWaySemiAutomatic, "99A1234567890", "7", {kMsgTicketBad}},
        {kWayManual, "", "", {kMsgPrinterEmpty}},
        {kWayManual, "", "12 3", {kMsgPrinterBad}},
    };
    for (const Case& c : cases) {
        std::string ticket = c.ticket, printer = c.printer;
        EXPECT_EQ(CheckRefundInput(c.way, ticket, printer), c.messages) << c.ticket << "|" << c.printer;
    }
}

TEST(RefundInput, TicketNumbersAreNormalisedOnlyWhenGood)
{
    // The misplaced second dash is removed, and the one that stays is set after the third digit.
    std::string ticket = "999-123-4567890";
    EXPECT_TRUE(NormalizeTicketNo(ticket));
    EXPECT_EQ(ticket, "999-1234567890");
    // The international check does not trim: a blank beside the number refuses it.
    for (std::string bad : {" 9991234567890", "9991234567890 ", "999123456789", "99912345678901", ""}) {
        // Kept for comparison, since a refused number must come back exactly as it was typed.
        const std::string before = bad;
        EXPECT_FALSE(NormalizeTicketNo(bad)) << before;
        EXPECT_EQ(bad, before);
    }
}

TEST(RefundInput, RefundWaysAreReadFromTheLastEntry)
{
    // The test also rewrites its argument: outer blanks go and letters become upper case, so the
    // caller can go on with a clean entry.
    std::string semi = "  trfd:l/999-1234567890/A/12/D ";
    EXPECT_TRUE(IsSemiAutomaticCommand(semi));
    EXPECT_EQ(semi, "TRFD:L/999-1234567890/A/12/D");
    std::string automatic = "TRFD:Z/999-1234567890/12";
    EXPECT_TRUE(IsAutomaticCommand(automatic));
    EXPECT_FALSE(IsSemiAutomaticCommand(automatic));
    std::string manual = "TRFD:A/12/D";
    EXPECT_FALSE(IsAutomaticCommand(manual));
    std::string none;
    EXPECT_FALSE(IsSemiAutomaticCommand(none));
}

TEST(TicketQueries, FourEntriesAndOneMoreUnlock)
{
    // The list starts at command 0 and the order counts: the CVOF entry goes ahead of the three
    // ticket queries. The ticket is passed in its dashed form.
    const BatchJob plain = BuildTicketQueries("999-1234567890", false);
    EXPECT_EQ(plain.name, "Trfd");
    EXPECT_EQ(plain.nextCommand, 0);
    EXPECT_EQ(plain.commands, (std::vector<std::string>{
                                  "<SOE>CVOF: <XMIT>",
                                  "<SOE>DETR:TN/999-1234567890<XMIT>",
                                  "<SOE>DETR:TN/999-1234567890,X<XMIT>",
                                  "<SOE>RTKT:/999-1234567890<XMIT>",
                              }));
    // The flag puts one more CVOF in front and leaves the rest as it was, giving five commands.
    const BatchJob unlock = BuildTicketQueries("999-1234567890", true);
    ASSERT_EQ(unlock.commands.size(), 5u);
    EXPECT_EQ(unlock.commands[0], "<SOE>CVOF: <XMIT>");
    EXPECT_EQ(unlock.commands[1], "<SOE>CVOF: <XMIT>");
}

// The state is the step the dialog is in: 0 idle, 1 entry sent, 2 entry sent again, 3 asking for
// the ticket's state. The text is filled only for the actions that show an error.
struct ReplyCase {
    const char* name;
    int state;
    std::string reply;
    EntryReply action;
    std::string text;
};

class EntryReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(EntryReplies, DecideTheDialogsNextStep)
{
    const ReplyCase& c = GetParam();
    const EntryReplyResult result = ClassifyEntryReply(c.state, c.reply, false);
    EXPECT_EQ(result.action, c.action);
    EXPECT_EQ(result.text, c.text);
}

// The title stands below the echoed entry. The same title as the only line of a reply is shown as
// an error instead of opening the form.
const std::string kForm = ">TRFD:A/12/D\r\n  AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM\r\nAIRLINE CODE:\r\n";

// Order decides where several rules fit. A path-down reply is ignored even when it also says
// REFUNDED, and REFUNDED wins over OPEN FOR USE. An SI reply is shown when it has two filled lines
// but ignored when it has three. In state 2 any text opens the form, and in state 0 even REFUNDED
// does nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryReplies,
    testing::Values(
        ReplyCase{"XmitMode", 1, "ENSURE XMIT MODE IS VAR AND USE REF: TO REFRESH SCREEN\r\n", EntryReply::kSendCvof, ""},
        ReplyCase{"BareMark", 1, "  \x10   \r\n    \r\n", EntryReply::kResend, ""},
        ReplyCase{"NotConversational", 1, "USER NOT IN CONVERSATIONAL MODE", EntryReply::kResend, ""},
        ReplyCase{"OtherText", 1, "  PRINTER NOT AVAILABLE  \r\n", EntryReply::kShowError, "PRINTER NOT AVAILABLE"},
        ReplyCase{"TheHostsForm", 1, kForm, EntryReply::kOpenForm, ""},
        ReplyCase{"FormTitleOnOneLine", 1, "AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM", EntryReply::kShowError,
                  "AIRLINE/BSP   TICKET   REFUND   INFORMATION   FORM"},
        ReplyCase{"ShortSi", 1, ">SI\r\nNO AGENT\r\n\r\n", EntryReply::kShowErrorIdle, ">SI\r\nNO AGENT"},
        ReplyCase{"LongSi", 1, "SI\r\nA\r\nB\r\n", EntryReply::kIgnore, ""},
        ReplyCase{"PathDown", 1, "SESSION PATH DOWN", EntryReply::kIgnore, ""},
        ReplyCase{"AnyReplyWhenSentAgain", 2, "WHATEVER", EntryReply::kOpenForm, ""},
        ReplyCase{"RefundedWins", 3, "OPEN FOR USE ... REFUNDED", EntryReply::kRefunded, ""},
        ReplyCase{"OpenForUse", 3, "1 OPEN FOR USE", EntryReply::kOpenForUse, ""},
        ReplyCase{"StateQueryOther", 3, "NOTHING", EntryReply::kStateOnly, ""},
        ReplyCase{"PathDownInStateQuery", 3, "SESSION PATH DOWN REFUNDED", EntryReply::kIgnore, ""},
        ReplyCase{"IdleDialog", 0, "REFUNDED", EntryReply::kIgnore, ""}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(EntryReplies, TheTraditionalInterfaceShowsThePnrHintInItsCharacters)
{
    const std::string reply = "ERR " + platform::Utf8ToGbk("请先删除PNR,重新退票") + "\r\n";
    // With the flag set the whole reply is replaced by the hint, so the leading ERR disappears.
    // Without it the reply is shown as received, less its line end.
    EXPECT_EQ(ClassifyEntryReply(1, reply, true).text, platform::Utf8ToGbk("請先刪除PNR,重新退票"));
    EXPECT_EQ(ClassifyEntryReply(1, reply, false).text, "ERR " + platform::Utf8ToGbk("请先删除PNR,重新退票"));
}

TEST(TicketData, OnlyWhatWasFoundIsTakenAndTheTicketSplits)
{
    DetrTicketInfo stored;
    stored.passengerName = "OLD/NAME";
    stored.grossRefund = "100";
    stored.taxes = {{"CN", "50"}};
    stored.commission = "3";
    DetrTicketInfo parsed;
    parsed.grossRefund = "1200.00";
    // Only the gross refund is filled in parsed, so name, taxes and commission keep their stored
    // values. The ticket is split at its dash into airline code and number.
    MergeTicketInfo(stored, parsed, "999-1234567890");
    EXPECT_EQ(stored.passengerName, "OLD/NAME");
    EXPECT_EQ(stored.grossRefund, "1200.00");
    ASSERT_EQ(stored.taxes.size(), 1u);
    EXPECT_EQ(stored.commission, "3");
    EXPECT_EQ(stored.airlineCode, "999");
    EXPECT_EQ(stored.ticketNumber, "1234567890");

    // Emptied so that the earlier refund amount does not take part in the second merge.
    parsed = {};
    parsed.taxes = {{"YQ", "120"}, {"CN", "90"}};
    parsed.commission = "0";
    // A new tax list replaces the stored one: two remain, where appending would give three. A
    // commission of "0" counts as found, and an empty ticket leaves the stored number alone.
    MergeTicketInfo(stored, parsed, "");
    EXPECT_EQ(stored.taxes.size(), 2u);
    EXPECT_EQ(stored.commission, "0");
    EXPECT_EQ(stored.ticketNumber, "1234567890");
}

TEST(ReplyLines, CutAtEitherLineEndAndDropEmptyLines)
{
    // The flag turns on trimming, which happens before empty lines are dropped. The line of two
    // blanks therefore survives without it and vanishes with it.
    EXPECT_EQ(ReplyLines("A \r\n\r\n  \nB\rC", false), (std::vector<std::string>{"A ", "  ", "B", "C"}));
    EXPECT_EQ(ReplyLines("A \r\n\r\n  \nB\rC", true), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(ReplyLines("", true).empty());
}

} // namespace
