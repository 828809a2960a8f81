#include "terminal/common/PinyinInitials.h"

#include "platform/Text.h"
#include "support/TestSupport.h"
#include "terminal/common/PinyinExceptions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using testsupport::Hex;

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

using Strings = std::vector<std::string>;

struct InitialsCase {
    const char* name;
    std::string text;   // GBK
    Strings expected;
};

class InitialsTest : public testing::TestWithParam<InitialsCase> {};

TEST_P(InitialsTest, GivesEveryCombinationFirstReadingsFirst)
{
    EXPECT_EQ(GetPinyinInitials(GetParam().text), GetParam().expected);
}

const InitialsCase kInitialsCases[] = {
    {"TwoPlainHanzi", Gbk("桥钱"), {"QQ"}},
    {"AirlineName", Gbk("中国国际航空"), {"ZGGJHK"}},
    // 长 reads zhang or chang: both strings, the first reading's first.
    {"SecondReadingSecond", Gbk("长桥"), {"ZQ", "CQ"}},
    {"ThreeReadings", Gbk("单"), {"S", "D", "C"}},
    {"ReadingsMultiply", Gbk("长单"), {"ZS", "CS", "ZD", "CD", "ZC", "CC"}},
    {"LowerCaseToCapitals", "abz09*+", {"ABZ09*+"}},
    {"SeparatorsVanish", "a b-c(d)e/f", {"ABCDEF"}},
    {"ParenthesizedTwelveAppends", Gbk("中国⑿"), {"ZG12"}},
    {"ParenthesizedNumberAppendsToEveryString", Gbk("长⒇"), {"Z20", "C20"}},
    {"ParenthesizedNumberAtStartIsLost", Gbk("⑿中国"), {"ZG"}},
    // A period pairs with the byte after it: "A" gives nothing.
    {"PeriodSwallowsTheNextByte", ".A" + Gbk("中"), {"Z"}},
    {"CommaSwallowsTheNextByte", Gbk("中") + ",B" + Gbk("国"), {"ZG"}},
    {"FullwidthSmallZGivesNothing", Gbk("ｚ"), {}},
    {"FullwidthSmallAIsCapitalA", Gbk("ａ"), {"A"}},
    {"FullwidthDigitAndCapital", Gbk("９Ｑ"), {"9Q"}},
    // 丂 (81 40) is GBK but not GB 2312: no entry, no range.
    {"HanziOutsideGb2312GivesNothing", Hex("81 40 81 40"), {}},
    {"GapHanziFromTheTable", Gbk("索讯"), {"SX"}},
    {"Empty", "", {}},
    {"OnlySeparators", " -()/", {}},
};

INSTANTIATE_TEST_SUITE_P(Texts, InitialsTest, testing::ValuesIn(kInitialsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PinyinInitials, LastLeadByteGivesNoLetterAndReadsNothingPastTheText)
{
    // The view ends after the first byte of the second 中: its partner lies outside.
    const std::string buffer = Gbk("中中");
    EXPECT_EQ(GetPinyinInitials(std::string_view(buffer).substr(0, 3)), Strings{"Z"});
    EXPECT_EQ(GetPinyinInitials(std::string_view(buffer).substr(0, 1)), Strings{});
    // A text of letters ending in a lone punctuation byte keeps its letters.
    EXPECT_EQ(GetPinyinInitials("AB."), Strings{"AB"});
}

TEST(PinyinInitials, ManyReadingsKeepTheFirstStringsOfTheWholeList)
{
    // Twenty hanzi of two readings each: 2^20 combinations in full.
    std::string name;
    for (int i = 0; i < 20; ++i) {
        name += Gbk("长");
    }
    const Strings initials = GetPinyinInitials(name + Gbk("桥⑿"));
    ASSERT_EQ(initials.size(), kMaxPinyinInitials);
    EXPECT_EQ(initials[0], std::string(20, 'Z') + "Q12");
    EXPECT_EQ(initials[1], "C" + std::string(19, 'Z') + "Q12");
    EXPECT_EQ(initials[2], "ZC" + std::string(18, 'Z') + "Q12");
    EXPECT_EQ(initials.back(), std::string(10, 'C') + std::string(10, 'Z') + "Q12");
}

struct LettersCase {
    const char* name;
    uint16_t codePoint;   // 0: a code point no entry holds, so the GB code decides
    uint16_t gbCode;
    const char* expected;
};

class CandidateLettersTest : public testing::TestWithParam<LettersCase> {};

TEST_P(CandidateLettersTest, TableFirstThenRange)
{
    EXPECT_EQ(GetCandidateLetters(GetParam().codePoint, GetParam().gbCode), GetParam().expected);
}

const LettersCase kLettersCases[] = {
    // First and last code of each range.
    {"A_first", 0, 0xB0A1, "A"}, {"A_last", 0, 0xB0C4, "A"},
    {"B_first", 0, 0xB0C5, "B"}, {"B_last", 0, 0xB2C0, "B"},
    {"C_first", 0, 0xB2C1, "C"}, {"C_last", 0, 0xB4ED, "C"},
    {"D_first", 0, 0xB4EE, "D"}, {"D_last", 0, 0xB6E9, "D"},
    {"E_first", 0, 0xB6EA, "E"}, {"E_last", 0, 0xB7A1, "E"},
    {"F_first", 0, 0xB7A2, "F"}, {"F_last", 0, 0xB8C0, "F"},
    {"G_first", 0, 0xB8C1, "G"}, {"G_last", 0, 0xB9FD, "G"},
    {"H_first", 0, 0xB9FE, "H"}, {"H_last", 0, 0xBBF6, "H"},
    {"J_first", 0, 0xBBF7, "J"}, {"J_last", 0, 0xBFA5, "J"},
    {"K_first", 0, 0xBFA6, "K"}, {"K_last", 0, 0xC0AB, "K"},
    {"L_first", 0, 0xC0AC, "L"}, {"L_last", 0, 0xC2E7, "L"},
    {"M_first", 0, 0xC2E8, "M"}, {"M_last", 0, 0xC4C2, "M"},
    {"N_first", 0, 0xC4C3, "N"}, {"N_last", 0, 0xC5B5, "N"},
    {"O_first", 0, 0xC5B6, "O"}, {"O_last", 0, 0xC5BD, "O"},
    {"P_first", 0, 0xC5BE, "P"}, {"P_last", 0, 0xC6D9, "P"},
    {"Q_first", 0, 0xC6DA, "Q"}, {"Q_last", 0, 0xC8BA, "Q"},
    {"R_first", 0, 0xC8BB, "R"}, {"R_last", 0, 0xC8F5, "R"},
    {"S_first", 0, 0xC8F6, "S"}, {"S_last", 0, 0xCBF0, "S"},
    {"T_first", 0, 0xCBFA, "T"}, {"T_last", 0, 0xCDD9, "T"},
    {"W_first", 0, 0xCDDA, "W"}, {"W_last", 0, 0xCEF3, "W"},
    {"X_first", 0, 0xCEF4, "X"}, {"X_last", 0, 0xD188, "X"},
    {"Y_first", 0, 0xD1B9, "Y"}, {"Y_last", 0, 0xD4D0, "Y"},
    {"Z_first", 0, 0xD4D1, "Z"}, {"Z_last", 0, 0xD7F9, "Z"},
    // The gaps between S and T (52209-52217) and X and Y (53641-53688) give no letter.
    {"GapS_first", 0, 52209, ""}, {"GapS_last", 0, 52217, ""},
    {"GapX_first", 0, 53641, ""}, {"GapX_last", 0, 53688, ""},
    {"BeforeLevel1", 0, 0xB0A0, ""}, {"AfterLevel1", 0, 0xD7FA, ""},
    {"Level2", 0, 0xD8A1, ""},
    // Entries of the letter table, wherever the GB code lies.
    {"Zhang_ZC", 0x957F, 0xB3A4, "ZC"}, {"Zhong_ZC", 0x91CD, 0xD6D8, "ZC"},
    {"Dan_SDC", 0x5355, 0xB5A5, "SDC"}, {"Gui_QJG", 0x9F9F, 0xB9EA, "QJG"},
    {"Kui_KG", 0x5080, 0xBFFE, "KG"}, {"Ao_AW", 0x51F9, 0xB0BC, "AW"},
    {"Yan_Y", 0x664F, 0xEACC, "Y"},
    {"Suo_S_inTheGap", 0x7D22, 0xCBF7, "S"}, {"Xun_X_inTheGap", 0x8BAF, 0xD1B6, "X"},
    {"FullwidthA", 0xFF41, 0xA3E1, "A"}, {"FullwidthZ", 0xFF5A, 0xA3FA, ""},
};

INSTANTIATE_TEST_SUITE_P(Codes, CandidateLettersTest, testing::ValuesIn(kLettersCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PinyinInitials, CombineKeepsFirstCandidatesFirst)
{
    Strings result;
    CombineInitials(result, "XY");
    EXPECT_EQ(result, (Strings{"X", "Y"}));
    CombineInitials(result, "");
    EXPECT_EQ(result, (Strings{"X", "Y"}));
    CombineInitials(result, "AB");
    EXPECT_EQ(result, (Strings{"XA", "YA", "XB", "YB"}));

    // At the limit the first strings stay, in order.
    Strings full(kMaxPinyinInitials - 1, "P");
    full.front() = "F";
    CombineInitials(full, "XY");
    ASSERT_EQ(full.size(), kMaxPinyinInitials);
    EXPECT_EQ(full.front(), "FX");
    EXPECT_EQ(full[kMaxPinyinInitials - 2], "PX");
    EXPECT_EQ(full.back(), "FY");
}

TEST(PinyinInitials, LetterTableHoldsTheEntriesAndTheFullwidthForms)
{
    PinyinLetterTable table;
    FillLetterTable(table);
    std::set<uint16_t> hanzi;
    for (size_t i = 0; i < kPinyinExceptionCount; ++i) {
        hanzi.insert(kPinyinExceptions[i].codePoint);
        const std::string letters = kPinyinExceptions[i].letters;
        EXPECT_TRUE(letters.size() >= 1 && letters.size() <= 3) << kPinyinExceptions[i].codePoint;
    }
    EXPECT_EQ(table.size(), hanzi.size() + 74);
    EXPECT_EQ(table.at(0xFF10), "0");
    EXPECT_EQ(table.at(0xFF21), "A");
    EXPECT_EQ(table.at(0xFF3B), "[");
    EXPECT_EQ(table.at(0xFF40), "`");
    EXPECT_EQ(table.at(0xFF59), "Y");
    EXPECT_EQ(table.count(0xFF5A), 0u);
    EXPECT_EQ(table.count(0xFF0F), 0u);

    // Every GB 2312 level-2 hanzi has its letters; so do the 33 level-1 codes in the gaps.
    size_t level2 = 0, gaps = 0;
    for (uint16_t code = 0xB0A1; code <= 0xF7FE; ++code) {
        const unsigned char pair[2] = {static_cast<unsigned char>(code >> 8),
                                       static_cast<unsigned char>(code & 0xFF)};
        if (pair[1] < 0xA1 || pair[1] == 0xFF || (code > 0xD7F9 && code < 0xD8A1)) {
            continue;
        }
        const std::u16string wide =
            platform::GbkToUtf16(std::string_view(reinterpret_cast<const char*>(pair), 2));
        ASSERT_EQ(wide.size(), 1u) << std::hex << code;
        const bool inTable = table.count(static_cast<uint16_t>(wide[0])) != 0;
        if (code >= 0xD8A1) {
            level2 += inTable;
        } else if ((code >= 52209 && code <= 52217) || (code >= 53641 && code <= 53688)) {
            gaps += inTable;
        }
    }
    EXPECT_EQ(level2, 3008u);
    EXPECT_EQ(gaps, 33u);

    // A table that holds entries is not filled again.
    PinyinLetterTable filled{{0x4E2D, "Q"}};
    FillLetterTable(filled);
    EXPECT_EQ(filled.size(), 1u);
}

} // namespace
