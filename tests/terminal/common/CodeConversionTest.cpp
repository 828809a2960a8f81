#include "terminal/common/AnsiText.h"
#include "terminal/common/Big5Text.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::Hex;
using testsupport::ToHex;

struct Big5Case {
    const char* name;
    std::string gbk;
    std::string big5;
};

class GbToBig5StringTest : public testing::TestWithParam<Big5Case> {};

TEST_P(GbToBig5StringTest, ConvertsEveryPairInPlace)
{
    std::string text = GetParam().gbk;
    GbToBig5String(text);
    EXPECT_EQ(ToHex(text), ToHex(GetParam().big5));
}

// Through the real code-table library: zhong D6D0, wen CEC4, ren C8CB, a B0A1; a pair without
// a GB2312 position stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, GbToBig5StringTest,
    testing::Values(Big5Case{"Empty", "", ""},
                    Big5Case{"AsciiStays", "CA1234 |x", "CA1234 |x"},
                    Big5Case{"Pairs", Hex("D6 D0 41 CE C4 C8 CB"), Hex("A4 A4 41 A4 E5 A4 48")},
                    Big5Case{"NoGbPositionStays", Hex("B0 A1 D6 40 D6 D0"), Hex("B0 DA D6 40 A4 A4")},
                    Big5Case{"LoneLastByteStays", Hex("D6 D0 CE C4 D6"), Hex("A4 A4 A4 E5 D6")},
                    Big5Case{"LoneLastByte80", Hex("41 80"), Hex("41 80")},
                    Big5Case{"HighByteTakesAsciiAfterIt", Hex("D6 41 D6 D0"),
                             Hex("D6 41 A4 A4")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnsiTextTest, Utf8ToAnsiMarksCharactersGbkLacks)
{
    // "中" is in GBK; U+1F600 and U+0E01 are not.
    EXPECT_EQ(ToHex(Utf8ToAnsi("\xE4\xB8\xAD" "a")), "D6 D0 61");
    EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80" "b\xE0\xB8\x81"), "a?b?");
}

TEST(AnsiTextTest, AnsiToUtf8RoundTripsGbk)
{
    // "中文，亅" plus ASCII and the euro byte of the code page.
    const std::string gbk = Hex("D6 D0 CE C4 A3 AC 81 7C 20 41 80");
    const std::string utf8 = AnsiToUtf8(gbk);
    EXPECT_EQ(utf8, "\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C\xE4\xBA\x85 A\xE2\x82\xAC");
    EXPECT_EQ(ToHex(Utf8ToAnsi(utf8)), ToHex(gbk));
}

TEST(AnsiTextTest, AnsiToWStringGivesUtf16)
{
    EXPECT_EQ(AnsiToWString(Hex("D6 D0 41 81 7C")), (std::u16string{u'\u4E2D', u'A', u'\u4E85'}));
    EXPECT_EQ(AnsiToWString(""), u"");
}

} // namespace
