#include "terminal/common/TextHelpers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Parts = std::vector<std::string>;

// GBK: zhong, wen, the full-width comma, and the extension character whose trail byte is "|".
const std::string kZhong = "\xD6\xD0";
const std::string kWen = "\xCE\xC4";
const std::string kFullComma = "\xA3\xAC";
const std::string kBarTrail = "\x81\x7C";
// A GBK character whose trail byte is the letter "A".
const std::string kLetterTrail = "\xB0\x41";

struct SplitCase {
    const char* name;
    std::string text;
    std::string delimiters;
    bool trim;
    Parts expected;
};

class SplitStringTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringTest, CutsAtEveryDelimiterCharacter)
{
    const SplitCase& c = GetParam();
    Parts parts = {"left over"};
    EXPECT_EQ(SplitString(c.text, c.delimiters, parts, c.trim), static_cast<int>(c.expected.size()));
    EXPECT_EQ(parts, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitStringTest,
    testing::Values(
        SplitCase{"RunsTrimmed", ";a;;b ; ;", ";", true, {"a", "b", ""}},
        SplitCase{"RunsUntrimmed", ";a;;b ; ;", ";", false, {"a", "b ", " "}},
        SplitCase{"Empty", "", ";", true, {}},
        SplitCase{"OnlyDelimiters", ";;;", ";", false, {}},
        SplitCase{"SetOfDelimiters", "a,b;c", ",;", false, {"a", "b", "c"}},
        SplitCase{"TrimsTabsAndLineEnds", "\t a \r\n|b", "|", true, {"a", "b"}},
        SplitCase{"ExtensionCharacterKeptWhole", kBarTrail + "|x|" + kBarTrail, "|", false,
                  {kBarTrail, "x", kBarTrail}},
        SplitCase{"TrailLetterIsNoDelimiter", kLetterTrail + "A" + kLetterTrail, "A", false,
                  {kLetterTrail, kLetterTrail}},
        SplitCase{"ChineseDelimiter", kZhong + kFullComma + kWen, kFullComma, false,
                  {kZhong, kWen}},
        // 0x7F is no GBK trail byte: a lead byte before it stands alone.
        SplitCase{"DeleteAfterLeadIsNoTrail", "a\x81\x7F" "b", "\x7F", false, {"a\x81", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BarCase {
    const char* name;
    std::string text;
    Parts expected;
};

class SplitAtBarTest : public testing::TestWithParam<BarCase> {};

TEST_P(SplitAtBarTest, KeepsEmptyPieces)
{
    EXPECT_EQ(SplitAtBar(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAtBarTest,
    testing::Values(BarCase{"Inner", "a||b", {"a", "", "b"}},
                    BarCase{"Leading", "|x|y", {"", "x", "y"}},
                    BarCase{"Trailing", "a|", {"a", ""}},
                    BarCase{"NoBar", "abc", {"abc"}},
                    BarCase{"Empty", "", {""}},
                    BarCase{"ExtensionCharacterKeptWhole", kBarTrail + "|b" + kBarTrail,
                            {kBarTrail, "b" + kBarTrail}},
                    BarCase{"LoneLeadByteAtEnd", "a|\x81", {"a", "\x81"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineHelpersTest, RemoveBlankLinesKeepsTrimmedNonEmptyLines)
{
    EXPECT_EQ(RemoveBlankLines("  a \r\n\r\n \t \r\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(RemoveBlankLines(" \r\n"), "");
}

TEST(LineHelpersTest, AppendTrimmedLinesKeepsBlankLinesAsEmpty)
{
    std::string out = "x\r\n";
    AppendTrimmedLines(" a\r\n  \r\n\r\nb", out);
    EXPECT_EQ(out, "x\r\na\r\n\r\nb\r\n");
}

TEST(CaseAndSearchTest, TrailBytesAreNoLettersAndMatchesStartOnCharacters)
{
    // B0 41 and B0 61 are hanzi whose trail bytes read as "A" and "a".
    const std::string text = "Ab" + kLetterTrail + "\xB0\x61" + "Z";
    EXPECT_EQ(ToLowerGbk(text), "ab" + kLetterTrail + "\xB0\x61" + "z");
    EXPECT_EQ(ToUpperGbk(text), "AB" + kLetterTrail + "\xB0\x61" + "Z");
    EXPECT_EQ(FindGbk("x\xB0\x61" "a", "a"), 3u);
    EXPECT_EQ(FindGbk("x\xB0\x61", "a"), std::string::npos);
    EXPECT_EQ(FindGbk("x\xB0\x61", "\xB0\x61"), 1u);
    EXPECT_EQ(FindGbk(kZhong + kWen, kWen), 2u);
    EXPECT_EQ(FindGbk("abc", ""), 0u);
    EXPECT_EQ(FindGbk("ab", "abc"), std::string::npos);
}

TEST(LineHelpersTest, SplitOffIdLinesTakesIdAndCidLinesInAnyCase)
{
    std::string rest = "kept\r\n";
    std::vector<std::string> taken = {"old"};
    SplitOffIdLines("ID=1\r\n cid:2 \r\nname\r\nIdx\r\nxid\r\nC\r\n", rest, taken);
    EXPECT_EQ(taken, (Parts{"old", "ID=1", "cid:2", "Idx"}));
    EXPECT_EQ(rest, "kept\r\nname\r\nxid\r\nC\r\n");
}

struct QueryCase {
    const char* name;
    std::string url;
    bool ok;
    std::map<std::string, std::string> expected;
};

class ParseUrlQueryTest : public testing::TestWithParam<QueryCase> {};

TEST_P(ParseUrlQueryTest, StoresKeyValueParts)
{
    const QueryCase& c = GetParam();
    std::map<std::string, std::string> params = {{"a", "before"}, {"z", "kept"}};
    auto expected = c.expected;
    expected.merge(std::map<std::string, std::string>{{"a", "before"}, {"z", "kept"}});
    EXPECT_EQ(ParseUrlQuery(c.url, params), c.ok);
    EXPECT_EQ(params, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseUrlQueryTest,
    testing::Values(
        QueryCase{"Empty", "", false, {}},
        QueryCase{"NoQuestionMark", "http://h/p", false, {}},
        QueryCase{"NothingAfterQuestionMark", "http://h/p?", false, {}},
        QueryCase{"OnlyAmpersands", "http://h/p?&&", false, {}},
        QueryCase{"PartWithoutEquals", "http://h/p?x", true, {}},
        QueryCase{"Parts", "http://h/p?a=1& b = 2 &c&a=3&d==x&e=%20&f=?g",
                  true, {{"a", "3"}, {"b ", " 2"}, {"d", "=x"}, {"e", "%20"}, {"f", "?g"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberTextTest, RunsFromFirstDigitToNextLetter)
{
    EXPECT_EQ(NumberTextFromFirstDigit("CA1234Y5"), "1234");
    EXPECT_EQ(NumberTextFromFirstDigit("NO.12-3/4X5"), "12-3/4");
    EXPECT_EQ(NumberTextFromFirstDigit("abc"), "");
    EXPECT_EQ(NumberTextFromFirstDigit("12" + kLetterTrail + "5X"), "12" + kLetterTrail + "5");
    EXPECT_EQ(NumberTextFromFirstDigit(kLetterTrail + "7"), "7");
}

struct ClassCase {
    const char* name;
    std::string s;
    bool allLetters, allDigits, lettersOrDigits, airlineCode, alnumWithDigit;
};

class CharacterClassTest : public testing::TestWithParam<ClassCase> {};

TEST_P(CharacterClassTest, Classifies)
{
    const ClassCase& c = GetParam();
    EXPECT_EQ(IsAllLetters(c.s), c.allLetters);
    EXPECT_EQ(IsAllDigits(c.s), c.allDigits);
    EXPECT_EQ(IsLettersOrDigits(c.s), c.lettersOrDigits);
    EXPECT_EQ(IsAirlineCode(c.s), c.airlineCode);
    EXPECT_EQ(IsAlnumWithDigit(c.s), c.alnumWithDigit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterClassTest,
    testing::Values(ClassCase{"Empty", "", false, true, true, false, false},
                    ClassCase{"CA", "CA", true, false, true, true, false},
                    ClassCase{"3U", "3U", false, false, true, true, true},
                    ClassCase{"9c", "9c", false, false, true, true, true},
                    ClassCase{"TwoDigits", "12", false, true, true, false, true},
                    ClassCase{"Dash", "C-", false, false, false, false, false},
                    ClassCase{"ThreeLetters", "ABC", true, false, true, false, false},
                    ClassCase{"Chinese", kZhong, false, false, false, false, false},
                    ClassCase{"ChineseWithLetterTrail", kLetterTrail, false, false, false, false,
                              false},
                    ClassCase{"DigitAndChinese", "1" + kZhong, false, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct NumberCase {
    const char* name;
    std::string s;
    int expected;
};

class ClassifyNumberTextTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ClassifyNumberTextTest, Classifies)
{
    EXPECT_EQ(ClassifyNumberText(GetParam().s), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyNumberTextTest,
    testing::Values(NumberCase{"Empty", "", kNumberTextEmpty},
                    NumberCase{"Letter", "12a", kNumberTextBadChar},
                    NumberCase{"Sign", "-1", kNumberTextBadChar},
                    NumberCase{"BadCharBeatsPoints", "1..a", kNumberTextBadChar},
                    NumberCase{"TwoPoints", "1.2.3", kNumberTextManyPoints},
                    NumberCase{"Integer", "0123", kNumberTextInteger},
                    NumberCase{"Decimal", "1.50", kNumberTextDecimal},
                    NumberCase{"LonePoint", ".", kNumberTextDecimal}),
    [](const auto& info) { return std::string(info.param.name); });

struct TicketCase {
    const char* name;
    std::string s;
    bool expected;
};

class IsTicketNumberTest : public testing::TestWithParam<TicketCase> {};

TEST_P(IsTicketNumberTest, Accepts13Digits)
{
    EXPECT_EQ(IsTicketNumber(GetParam().s), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsTicketNumberTest,
    testing::Values(TicketCase{"DashAtThree", "999-1234567890", true},
                    TicketCase{"ThirteenDigits", "9991234567890", true},
                    TicketCase{"DashAtTwo", "99-91234567890", false},
                    TicketCase{"FourteenDigits", "99912345678901", false},
                    TicketCase{"DashAtThreeTwelveDigits", "999-123456789", false},
                    TicketCase{"TwoDashes", "999-1234-67890", false},
                    TicketCase{"TwelveDigits", "999123456789", false},
                    TicketCase{"Letter", "999123456789X", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmallTextTest, StartsWithAndTrimBoth)
{
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_TRUE(StartsWith("abc", "ab"));
    EXPECT_FALSE(StartsWith("ab", "abc"));
    EXPECT_FALSE(StartsWith("Abc", "ab"));
    std::string text = " \t a b\r\n";
    EXPECT_EQ(&TrimBoth(text), &text);
    EXPECT_EQ(text, "a b");
}

} // namespace
