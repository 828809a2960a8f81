/*
 * Hands entry texts to the functions of EntryKinds.h and compares the kind they report with the
 * expected one. The tests on a CommandNode are kept in one array and asked together, so a case
 * shows both the match and the refusals. Functions that take the bare text, the refund form kind
 * and the end-of-transaction check have suites of their own. The parameterised suites draw their
 * cases from value lists, and a case's name becomes part of the test name.
 */
#include "terminal/colorscreen/core/EntryKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace colorscreen {
namespace {

// An enumerator is the index of its function in kTests, so both lists must keep the same order and
// a new test goes in before kTestCount.
enum Test {
    kAv,
    kTicketDisplay,
    kPnrDisplay,
    kRtkt,
    kTsl,
    kTpr,
    kPage,
    kSell,
    kShop,
    kQte,
    kQtb,
    kTestCount
};

using NodeTest = bool (*)(const CommandNode*);
// The size is fixed by kTestCount: a surplus function does not compile, but a forgotten one leaves
// a null pointer at the end, which the loop in the test would call.
constexpr NodeTest kTests[kTestCount] = {IsAvEntry,  IsTicketDisplayEntry, IsPnrDisplayEntry, IsRtktEntry,
                                         IsTslEntry, IsTprEntry,           IsPageEntry,       IsSellEntry,
                                         IsShopEntry, IsQteEntry,          IsQtbEntry};

struct NodeCase {
    // GoogleTest accepts only letters, digits and underscores here, and the name must be unique
    // within the suite.
    const char* name;
    std::string command;
    // The request type counts as much as the text: the same DETR command passes as kNodeHostEntry
    // and passes nothing as kNodeSignIn.
    int type;
    // The one test that answers true; kTestCount for none.
    Test passes;
};

class NodeTestsTest : public testing::TestWithParam<NodeCase> {};

// Every test is asked, so a case also shows that no other test claims the entry.
TEST_P(NodeTestsTest, OnlyTheEntrysOwnTestHolds)
{
    const NodeCase& c = GetParam();
    const CommandNode node(c.command, c.type);
    for (int t = 0; t < kTestCount; ++t) {
        // With passes set to kTestCount the right side is false for every t, so such a case
        // demands that all the tests refuse.
        EXPECT_EQ(kTests[t](&node), t == c.passes) << "test " << t;
        // A null node has to be answered with false rather than read.
        EXPECT_FALSE(kTests[t](nullptr));
    }
}

// The pairs that share a beginning matter most: "RTKT ABC123" also starts with RT, yet only kRtkt
// may hold. "   rt abc123" shows that the node tests skip leading blanks and ignore case, and
// "XAV" that a keyword further inside does not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeTestsTest,
    testing::Values(NodeCase{"Av", "AVH/PEKSHA", kNodeHostEntry, kAv},
                    NodeCase{"DetrOfSignInNodeIsNothing", "DETR:TN/999-1234567890", kNodeSignIn, kTestCount},
                    NodeCase{"DetrOfHostEntry", "DETR:TN/999-1234567890", kNodeHostEntry, kTicketDisplay},
                    NodeCase{"Etdz", "ETDZ 1", kNodeHostEntry, kTicketDisplay},
                    NodeCase{"RtLowerCaseWithLeadingBlanks", "   rt abc123", kNodeHostEntry, kPnrDisplay},
                    NodeCase{"RtktIsNoPnrDisplay", "RTKT ABC123", kNodeHostEntry, kRtkt},
                    NodeCase{"Tsl", "tsl:1", kNodeHostEntry, kTsl},
                    NodeCase{"Tpr", "TPR:ABC", kNodeHostEntry, kTpr},
                    NodeCase{"Pf1", "PF1", kNodeHostEntry, kPage},
                    NodeCase{"Pn", " pn ", kNodeHostEntry, kPage},
                    NodeCase{"Pg", "PG", kNodeHostEntry, kPage},
                    NodeCase{"SellSd", "sd1y1", kNodeHostEntry, kSell},
                    NodeCase{"SellBook", "BOOK", kNodeHostEntry, kSell},
                    NodeCase{"ShopSpn", "SPN", kNodeHostEntry, kShop},
                    NodeCase{"Shop", "SHOP PEKSHA", kNodeHostEntry, kShop},
                    NodeCase{"Qte", "QTE:/CA", kNodeHostEntry, kQte},
                    NodeCase{"Qtb", "QTB", kNodeHostEntry, kQtb},
                    NodeCase{"BeginningOnlyCounts", "XAV", kNodeHostEntry, kTestCount},
                    NodeCase{"AvOfOrderQueryIsNothing", "AV PEKSHA", kNodeOrderQuery, kTestCount},
                    NodeCase{"Empty", "", kNodeHostEntry, kTestCount}),
    [](const auto& info) { return std::string(info.param.name); });

// Both answers are stated because an entry may be neither: "SP" begins like SPN and SPB but is too
// short for a shop command.
struct CommandCase {
    const char* name;
    std::string command;
    bool sell;
    bool shop;
};

class SellShopCommandTest : public testing::TestWithParam<CommandCase> {};

// These two functions take the text as it stands. "sd1y1" is refused here although the node test
// accepts the same text, so a caller with raw input has to trim and upper-case it first.
TEST_P(SellShopCommandTest, ReadsTheBeginning)
{
    EXPECT_EQ(IsSellCommand(GetParam().command), GetParam().sell);
    EXPECT_EQ(IsShopCommand(GetParam().command), GetParam().shop);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SellShopCommandTest,
    testing::Values(CommandCase{"Book", "BOOK", true, false}, CommandCase{"Sn", "SN1Y1", true, false},
                    CommandCase{"Sa", "SA1", true, false}, CommandCase{"Sd", "SD1Y1", true, false},
                    CommandCase{"Spn", "SPN", false, true}, CommandCase{"Spb", "SPB/CA", false, true},
                    CommandCase{"Sps", "SPS", false, true}, CommandCase{"Shop", "SHOP", false, true},
                    CommandCase{"SpAloneIsNeither", "SP", false, false},
                    CommandCase{"LowerCaseIsNotNormalised", "sd1y1", false, false},
                    CommandCase{"LeadingBlankIsNotTrimmed", " SD1Y1", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefundCase {
    const char* name;
    std::string entry;
    int kind;
};

class RefundFormKindTest : public testing::TestWithParam<RefundCase> {};

TEST_P(RefundFormKindTest, FirstPartDecides)
{
    EXPECT_EQ(GetRefundFormKind(GetParam().entry), GetParam().kind);
    // The node form reads the command whatever the request type.
    const CommandNode node(GetParam().entry, kNodeSignIn);
    EXPECT_EQ(GetNodeRefundFormKind(&node), GetParam().kind);
}

// The part between TRFD and the slash decides. In "TRFD ZM/2" it is ZM, and M wins although Z
// stands first; in "TRFD:A/M" it is A, so the M behind the slash is not seen and the kind is
// kRefundFormOther. A blank part, as in "TRFD: /", gives kRefundFormNone.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefundFormKindTest,
    testing::Values(RefundCase{"ColonMSlashNumber", "TRFD:M/1", kRefundFormM},
                    RefundCase{"LowerCaseZ", "trfd:z/1", kRefundFormZ},
                    RefundCase{"AGivesOther", "TRFD:A/1", kRefundFormOther},
                    RefundCase{"MBeatsZ", "TRFD ZM/2", kRefundFormM},
                    RefundCase{"OnlyTheFirstPartDecides", "TRFD:A/M", kRefundFormOther},
                    RefundCase{"BlanksAroundAndBetween", "  trfd  : am  ", kRefundFormM},
                    RefundCase{"TrfdAlone", "TRFD", kRefundFormNone},
                    RefundCase{"ColonBlankSlash", "TRFD: /", kRefundFormNone},
                    RefundCase{"Detr", "DETR", kRefundFormNone},
                    RefundCase{"Empty", "", kRefundFormNone}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RefundFormKind, MissingNodeHasNone)
{
    EXPECT_EQ(GetNodeRefundFormKind(nullptr), kRefundFormNone);
}

struct EndCase {
    const char* name;
    std::string entry; // lines joined by "\n"
    bool ends;
};

class EndOfTransactionTest : public testing::TestWithParam<EndCase> {};

// Each entry goes in as the TDE view passes it ("\n" line ends, separators "\n\n") and as
// the terminal view does (CR LF line ends, separators "\r\n").
TEST_P(EndOfTransactionTest, BothSeparatorSets)
{
    const EndCase& c = GetParam();
    std::string terminal;
    for (char ch : c.entry) {
        // One table row serves both forms: "SD1Y1\n@k" becomes "SD1Y1\r\n@k" here, with the
        // expected answer unchanged.
        terminal += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    EXPECT_EQ(IsEndOfTransaction(c.entry, "\n\n"), c.ends);
    EXPECT_EQ(IsEndOfTransaction(terminal, "\r\n"), c.ends);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndOfTransactionTest,
    testing::Values(EndCase{"LastCharacterAt", "SD1Y1@", true},
                    EndCase{"LastCharacterBackslash", "NM1ZHANG/SAN\\", true},
                    EndCase{"XepnrAt", "XEPNR@", false},
                    EndCase{"XepnrBackslashLowerCase", "xepnr\\", false},
                    EndCase{"XepnrAnywhere", "XEPNR@\n@K", false},
                    EndCase{"LastLineKiWithBlank", "SD1Y1\n\\KI ", true},
                    EndCase{"LastLineAtKLowerCase", "SD1Y1\n@k", true},
                    EndCase{"LastLineIk", "SD1Y1\n@IK", true},
                    EndCase{"LastLineOfThreeAfterBlankLine", "NM1A/B\n\nSD1Y1\n  @I  ", true},
                    EndCase{"AtKAndAnotherLetter", "SD1Y1\n@KX", false},
                    EndCase{"AtBlank", "@ ", true},
                    EndCase{"AtThenLineEndAndBlank", "SD1Y1@\n ", false},
                    EndCase{"PlainEntry", "AV PEKSHA", false},
                    EndCase{"OnlyLineEnds", "\n\n", false},
                    EndCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A Chinese character whose trail byte is "\" (0x5C) ends the entry: not an end mark.
TEST(EndOfTransaction, TrailByteOfAChineseCharacterIsNoMark)
{
    EXPECT_FALSE(IsEndOfTransaction("RMK \x90\x5C", "\r\n"));
    // The added backslash follows a complete pair and is a character of its own, so it counts.
    EXPECT_TRUE(IsEndOfTransaction("RMK \x90\x5C\\", "\r\n"));
}

} // namespace
} // namespace colorscreen
