/*
 * Renders sell, shop, QTE and QTB replies from fixture files, reads the resulting message back and
 * compares it with lists built from Txt and Lnk. Row and column belong to the comparison, so a
 * label of another width or a lost blank fails the test as surely as a wrong link. Labels depend
 * on the language set in the TestContext, and columns count GBK bytes, two to a Chinese character.
 * An empty reply has to give an empty message.
 */
#include "terminal/colorscreen/core/FareReplyColoring.h"

#include "ReplyColoringFixture.h"

#include <gtest/gtest.h>

namespace colorscreen {
namespace {

using tdereadback::ReadBack;

// Each segment row is expected as one unbroken text, so the blanks between its columns are
// compared too.
const std::string kSeg1 = "1. CA1501 Y  TU22DEC  PEKSHA DK1   0800 1015          E";
const std::string kSeg2 = "2. MU5102 B  FR25DEC  SHAPEK DK1   1100 1320          E";
// The links expected for this pair carry "/CA": the carrier of the first segment without its
// asterisk, not the JL of the second.
const std::string kIntl1 = "1. *CA937 Y  TU22DEC  PEKNRT DK1   0800 1250          E";
const std::string kIntl2 = "2. JL20 Y  FR25DEC  NRTPEK DK1   1400 1830          E";
const std::string kSoe(1, kSoeMark);

struct SellCase {
    const char* name;
    const char* fixture;
    TestLanguage language;
    // The expected objects in reading order; an empty list expects a message without objects.
    std::vector<std::string> objects;
};

// GoogleTest finds this function through the argument's namespace and prints the case name instead
// of the bytes of the struct.
void PrintTo(const SellCase& c, std::ostream* os) { *os << c.name; }

class SellReply : public ::testing::TestWithParam<SellCase> {};

TEST_P(SellReply, PriceButtonsOnTheEntryRow)
{
    TestContext context(GetParam().language);
    context.UseAirports();
    EXPECT_EQ(ReadBack(RenderSellReply(context, ReplyFixture(GetParam().fixture))), DataMessage(GetParam().objects));
}

// The buttons are set flush right so that one blank remains at column 79. 【获取运价】 takes 12 bytes
// and starts at 67; "[Obtain price]" takes 14 and starts at 65. With two buttons the first moves
// left: in English 43 + 14 = 57 for the blank between them, then 58 + 21 = 79.
INSTANTIATE_TEST_SUITE_P(
    Cases, SellReply,
    ::testing::Values(
        SellCase{"Domestic", "sell_domestic.txt", TestLanguage::kSimplified,
                 {Txt(1, 1, kSeg1), Txt(2, 1, kSeg2), Lnk(3, 67, "【获取运价】", "QtStruct:pat:a"), Txt(3, 79, " ")}},
        SellCase{"International", "sell_international.txt", TestLanguage::kSimplified,
                 {Txt(1, 1, kIntl1), Txt(2, 1, kIntl2), Lnk(3, 52, "【获取运价】", "QtStruct:qte:/CA"),
                  Txt(3, 64, " "), Lnk(3, 65, "【获取最低价】", "QtStruct:qtb:/CA"), Txt(3, 79, " ")}},
        SellCase{"InternationalTraditional", "sell_international.txt", TestLanguage::kTraditional,
                 {Txt(1, 1, kIntl1), Txt(2, 1, kIntl2), Lnk(3, 52, "【獲取運價】", "QtStruct:qte:/CA"),
                  Txt(3, 64, " "), Lnk(3, 65, "【獲取最低價】", "QtStruct:qtb:/CA"), Txt(3, 79, " ")}},
        SellCase{"InternationalEnglish", "sell_international.txt", TestLanguage::kEnglish,
                 {Txt(1, 1, kIntl1), Txt(2, 1, kIntl2), Lnk(3, 43, "[Obtain price]", "QtStruct:qte:/CA"),
                  Txt(3, 57, " "), Lnk(3, 58, "[Obtain lowest price]", "QtStruct:qtb:/CA"), Txt(3, 79, " ")}},
        SellCase{"DomesticEnglish", "sell_domestic.txt", TestLanguage::kEnglish,
                 {Txt(1, 1, kSeg1), Txt(2, 1, kSeg2), Lnk(3, 65, "[Obtain price]", "QtStruct:pat:a"), Txt(3, 79, " ")}},
        SellCase{"EntryRowFirst", "sell_entry_first.txt", TestLanguage::kSimplified, {}},
        SellCase{"EscapedRow", "sell_escaped.txt", TestLanguage::kSimplified,
                 {Txt(1, 1, "NOTE <A&B>"), Txt(2, 1, kSeg1), Lnk(3, 67, "【获取运价】", "QtStruct:pat:a"),
                  Txt(3, 79, " ")}}),
    [](const ::testing::TestParamInfo<SellCase>& info) { return std::string(info.param.name); });

TEST(FareReplyColoring, SellPricingButtonIsWrittenTight)
{
    TestContext context;
    const std::string message = RenderSellReply(context, ReplyFixture("sell_domestic.txt"));
    // The raw message is searched, down to the blank before the equals sign, and the label is
    // converted because the message holds GBK.
    EXPECT_NE(message.find("Selectable =\"1\"><Text>" + platform::Utf8ToGbk("【获取运价】")), std::string::npos);
    EXPECT_EQ(RenderSellReply(context, ""), "");
}

TEST(FareReplyColoring, ShopKeywordsBecomeButtons)
{
    TestContext context;
    const std::string reply = ReplyFixture("shop.txt");
    // A label must not shift what follows it. In row 3 BOOK:2 covers columns 10 to 15 and 订座 only
    // 10 to 13, so 14 and 15 come back as blanks. An unknown keyword such as XYZ stays plain text.
    EXPECT_EQ(ReadBack(RenderShopReply(context, reply)),
              DataMessage({
                  // The label covers the keyword, the blank and "NE".
                  Txt(1, 1, kSoe), Lnk(1, 2, "退改规则", "ShopStruct:spr:1"), Txt(1, 10, "XT"),
                  Txt(2, 1, "FARES "), Txt(2, 7, kSoe + "XYZ"), Txt(2, 11, " MORE "), Txt(2, 17, kSoe),
                  Lnk(2, 18, "指定页", "ShopStruct:spg:"), Txt(2, 24, "__"),
                  // Keyword bytes the label leaves uncovered are blanks.
                  Txt(3, 1, kSoe), Lnk(3, 2, "返回", "ShopStruct:shop:*"), Txt(3, 6, "   "), Txt(3, 9, kSoe),
                  Lnk(3, 10, "订座", "ShopStruct:book:2"), Txt(3, 14, "  "),
              }));
    // The traditional table has no SPR, SPG or BOOK texts: those keywords stay plain.
    context.SetLanguage(TestLanguage::kTraditional);
    // The context is the same one as before, so labels have to be looked up at each call and not
    // kept from the first language.
    EXPECT_EQ(ReadBack(RenderShopReply(context, reply)),
              DataMessage({
                  Txt(1, 1, kSoe + "SPR:1"), Txt(1, 7, " NEXT"),
                  Txt(2, 1, "FARES "), Txt(2, 7, kSoe + "XYZ"), Txt(2, 11, " MORE "), Txt(2, 17, kSoe + "SPG"),
                  Txt(3, 1, kSoe), Lnk(3, 2, "返回", "ShopStruct:shop:*"), Txt(3, 6, "   "), Txt(3, 9, kSoe + "BOOK:2"),
              }));
    EXPECT_EQ(RenderShopReply(context, ""), "");
}

TEST(FareReplyColoring, ShopKeywordLabels)
{
    TestContext context;
    const struct {
        const char* key;
        const char* argument;
        const char* label;
        // The argument is passed by reference and may be changed: "spg" with "4" returns its label
        // and clears the argument, which is why the SPG link above ends in a bare colon.
        const char* argumentAfter;
    } kCases[] = {
        {"book", "1", "订座", "1"}, {"spr", "", "退改规则", ""}, {"sps", "", "航班组合", ""}, {"spb", "", "", ""},
        {"spf", "", "首页", ""},    {"spl", "", "末页", ""},     {"spg", "4", "指定页__", ""}, {"shop", "*", "返回", "*"},
        {"shop", "", "", ""},       {"BOOK", "", "", ""},        {"xyz", "1", "", "1"},
    };
    // Keys match in lower case only, so "BOOK" has no label, and "shop" has one just for the
    // argument "*".
    for (const auto& c : kCases) {
        std::string argument = c.argument;
        EXPECT_EQ(GetShopKeywordLabel(context, c.key, argument), platform::Utf8ToGbk(c.label)) << c.key;
        EXPECT_EQ(argument, c.argumentAfter) << c.key;
    }
    EXPECT_TRUE(IsShopReturnKeyword("shop", "*"));
    EXPECT_FALSE(IsShopReturnKeyword("shop", "**"));
}

TEST(FareReplyColoring, QteFareLinesAndLowestFareButton)
{
    TestContext context;
    // Only the row starting with two digits gets a fare link: "01" does, "1 CA" and "1A CA" stay
    // plain. The button takes its carrier from the FSI/CA row.
    EXPECT_EQ(ReadBack(RenderQteReply(context, ReplyFixture("qte_with_carrier.txt"))),
              DataMessage({Txt(1, 1, "FSI/CA"), Lnk(2, 1, "01", "XsfsqStruct:XS FSQ01"), Txt(2, 3, " CA Y 1000.00"),
                           Txt(3, 1, "1 CA"), Txt(4, 1, "1A CA"), Txt(5, 1, kSoe),
                           Lnk(5, 65, "【获取最低价】", "QtStruct:qtb:/CA"), Txt(5, 79, " ")}));
    // The text QTE:/CA supplies no carrier, so the link ends after the slash.
    EXPECT_EQ(ReadBack(RenderQteReply(context, ReplyFixture("qte_without_carrier.txt"))),
              DataMessage({Txt(1, 1, "QTE:/CA"), Txt(2, 1, kSoe), Lnk(2, 65, "【获取最低价】", "QtStruct:qtb:/"),
                           Txt(2, 79, " ")}));
    EXPECT_EQ(RenderQteReply(context, ""), "");
}

TEST(FareReplyColoring, QtbClassButtonsOnTheThirdLastRow)
{
    TestContext context;
    // Rows 1 to 6 are expected alike from both fixtures; Join appends the rows in which they
    // differ.
    const std::vector<std::string> head = {
        Txt(1, 1, "QTB REPLY"), Lnk(2, 1, "01", "XsfsqStruct:XS FSQ01"), Txt(2, 3, " CA Y 1000.00"),
        Lnk(3, 1, "02", "XsfsqStruct:XS FSQ02"), Txt(3, 3, " CA B 800.00"), Txt(4, 1, "LINE 4"),
        Txt(5, 1, "LINE 5"), Txt(6, 1, "LINE 6")};
    // Of ten rows the eighth carries the buttons, 54 + 12 = 66 and 67 + 12 = 79, and no objects
    // are expected for the two rows after it.
    EXPECT_EQ(ReadBack(RenderQtbReply(context, ReplyFixture("qtb_ten_rows.txt"))),
              DataMessage(Join({head,
                                {Txt(7, 1, "LINE 7"), Txt(8, 1, kSoe), Lnk(8, 54, "【替换原舱】", "QtStruct:REB:"),
                                 Txt(8, 66, " "), Lnk(8, 67, "【放弃新舱】", "QtStruct:RT:"), Txt(8, 79, "")}})));
    // Asterisks in row 7 suppress the buttons, and rows 8 to 10 then stay as plain text.
    EXPECT_EQ(ReadBack(RenderQtbReply(context, ReplyFixture("qtb_asterisks_row7.txt"))),
              DataMessage(Join({head,
                                {Txt(7, 1, "*********"), Txt(8, 1, "LINE 8"), Txt(9, 1, "ROW 9"),
                                 Txt(10, 1, "ROW 10")}})));
    EXPECT_EQ(RenderQtbReply(context, ""), "");
}

} // namespace
} // namespace colorscreen
