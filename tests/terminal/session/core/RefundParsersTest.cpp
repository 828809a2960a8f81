/*
 * Checks the readers that pull refund data out of host screens: passenger name, tax list, and the
 * amounts behind a ticket number. They write into one DetrTicketInfo and report by their result
 * whether they found something. What happens to old values differs by failure: a missing label
 * leaves them alone, while a label with nothing behind it clears them. The tax cases test the
 * reading of a single piece, which the list test then does over a whole block.
 */
#include "terminal/session/core/RefundParsers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParseDetrPassengerNameTest, TakesTheNameBehindTheLabel)
{
    DetrTicketInfo info;
    EXPECT_TRUE(ParseDetrPassengerName(
        "ISSUED BY: AIR CHINA\r\nPASSENGER:   ZHANG/SAN MR   \r\nEXCH:  CONJ TKT:", &info));
    EXPECT_EQ(info.passengerName, "ZHANG/SAN MR");

    // An 80-column screen row: the name is cut 80 characters from the word.
    std::string row = "PASSENGER: LI/SI" + std::string(70, ' ') + "NEXT ROW";
    // The row puts "NEXT ROW" at offset 16 + 70 = 86, past the 80 characters that are looked at,
    // so it does not join the name although no line end separates them.
    EXPECT_TRUE(ParseDetrPassengerName(row, &info));
    EXPECT_EQ(info.passengerName, "LI/SI");

    info.passengerName = "kept";
    EXPECT_FALSE(ParseDetrPassengerName("NO NAME HERE", &info));
    EXPECT_EQ(info.passengerName, "kept");
    // The label is there but the name is blank: the result is false as before, yet the old name is
    // now cleared.
    EXPECT_FALSE(ParseDetrPassengerName("PASSENGER:    \r\n", &info));
    EXPECT_EQ(info.passengerName, "");
}

// The tokens are one tax piece already split at blanks, followed by the code and amount expected
// from it.
struct TaxCase {
    const char* name;
    std::vector<std::string> tokens;
    std::string code;
    std::string amount;
};

class FillTaxItemTest : public testing::TestWithParam<TaxCase> {};

TEST_P(FillTaxItemTest, ReadsCodeAndAmount)
{
    TaxItem item;
    FillTaxItem(GetParam().tokens, &item);
    EXPECT_EQ(item.code, GetParam().code);
    EXPECT_EQ(item.amount, GetParam().amount);
}

// In a glued token the last two characters are the code, so "120YQ" gives YQ and 120. The currency
// word is passed over. "1.2.3" is refused as an amount but the code behind it still counts, and a
// token too short to split is taken as a code.
INSTANTIATE_TEST_SUITE_P(
    Cases, FillTaxItemTest,
    testing::Values(TaxCase{"AmountThenCode", {"CNY", "50.00", "CN"}, "CN", "50.00"},
                    TaxCase{"WholeNumber", {"90", "YQ"}, "YQ", "90"},
                    TaxCase{"GluedAmountAndCode", {"CNY", "50.00CN"}, "CN", "50.00"},
                    TaxCase{"OneGluedToken", {"120YQ"}, "YQ", "120"},
                    TaxCase{"TwoPointsIsNoNumber", {"1.2.3", "XT"}, "XT", ""},
                    TaxCase{"ShortToken", {"Y"}, "Y", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseDetrTaxListTest, ReadsEveryPieceOfTheBlock)
{
    DetrTicketInfo info;
    // An old entry shows that a successful read replaces the list and does not append to it.
    info.taxes = {{"OLD", "1"}};
    EXPECT_TRUE(ParseDetrTaxList("DETR:TN/999-1234567890,X\r\n"
                                 "TAX LIST :\r\n"
                                 "  CNY 50.00 CN | CNY 110.00YQ |\r\n"
                                 "  CNY 20.00 XT\r\n"
                                 "END OF TAX LIST\r\nCNY 20.00 AFTER",
                                 &info));
    // Bars and line ends both separate pieces, which makes three. The amount behind the end line
    // would be a fourth and must not be read.
    ASSERT_EQ(info.taxes.size(), 3u);
    EXPECT_EQ(info.taxes[0].code, "CN");
    EXPECT_EQ(info.taxes[0].amount, "50.00");
    EXPECT_EQ(info.taxes[1].code, "YQ");
    EXPECT_EQ(info.taxes[1].amount, "110.00");
    EXPECT_EQ(info.taxes[2].code, "XT");

    // An empty block clears the list, whereas a text without the heading, tested next, keeps the
    // old entry.
    EXPECT_FALSE(ParseDetrTaxList("TAX LIST :  END OF TAX LIST", &info));
    EXPECT_TRUE(info.taxes.empty());
    info.taxes = {{"OLD", "1"}};
    EXPECT_FALSE(ParseDetrTaxList("NO TAXES", &info));
    EXPECT_EQ(info.taxes.size(), 1u);
}

TEST(ParseRtktAmountsTest, ReadsTheAmountAfterTheTicketNumber)
{
    DetrTicketInfo info;
    // The number is passed with blanks and a hyphen but still matches the row that has it as plain
    // digits. From that row CNY1230.00 loses its currency and 3 is the commission. The other
    // ticket's 10.00 is not taken.
    EXPECT_TRUE(ParseRtktAmounts("RTKT:999-1234567890\r\n"
                                 " 1 9991234567890 CNY1230.00 3 ABC\r\n"
                                 " 2 9990000000000 CNY10.00 5\r\n",
                                 " 999-1234567890 ", &info));
    EXPECT_EQ(info.grossRefund, "1230.00");
    EXPECT_EQ(info.commission, "3");

    DetrTicketInfo plain;
    // The currency prefix is optional. The commission is read as whole digits up to the point, so
    // "0.5" gives "0".
    EXPECT_TRUE(ParseRtktAmounts("TKT 1234567890 880 0.5", "1234567890", &plain));
    EXPECT_EQ(plain.grossRefund, "880");
    EXPECT_EQ(plain.commission, "0");

    DetrTicketInfo none;
    // Fails both when the number is absent and when nothing follows it, and the gross refund stays
    // empty.
    EXPECT_FALSE(ParseRtktAmounts("NO TICKET FOUND,CHECK TKT NUMBER", "9991234567890", &none));
    EXPECT_FALSE(ParseRtktAmounts("TKT 1234567890", "1234567890", &none));
    EXPECT_EQ(none.grossRefund, "");
}

} // namespace
