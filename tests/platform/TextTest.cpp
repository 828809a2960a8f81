/*
 * Checks the conversions between GBK, UTF-8 and UTF-16 and the tests for valid text and for lead
 * and trail bytes. A table of pairs runs through both directions, so one case proves that nothing
 * is lost on the way there and back. Separate tests cover characters and bytes that have no
 * counterpart.
 */
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::Hex;

namespace {

struct TextCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

class GbkRoundTrip : public testing::TestWithParam<TextCase> {};

TEST_P(GbkRoundTrip, BothWays)
{
    EXPECT_EQ(platform::GbkToUtf8(GetParam().gbk), GetParam().utf8);
    EXPECT_EQ(platform::Utf8ToGbk(GetParam().utf8), GetParam().gbk);
    EXPECT_TRUE(platform::IsValidGbk(GetParam().gbk));
}

// In 81 7C the second byte equals the ASCII bar, so code that looks at single bytes would take it
// for a separator.
INSTANTIATE_TEST_SUITE_P(Text, GbkRoundTrip,
    testing::Values(
        TextCase{"Ascii", "PEK SHA 1200", "PEK SHA 1200"},
        TextCase{"Hanzi", Hex("C4 E3 BA C3"), "你好"},
        TextCase{"BarTrailByte", Hex("81 7C"), "亅"},
        TextCase{"Mixed", "A" + Hex("B1 B1 BE A9") + "1", "A北京1"},
        TextCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Text, CharacterGbkLacksBecomesQuestionMarkOnce)
{
    // U+1F600 is four UTF-8 bytes and has no GBK code.
    EXPECT_EQ(platform::Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");
    EXPECT_EQ(platform::Utf8ToGbk("\xE2\x82\xAC", '_'), Hex("80")) << "euro sign is GBK 0x80 in glibc";
}

TEST(Text, BadGbkBecomesReplacementCharacters)
{
    // FF cannot start a character, so it alone is replaced and the B after it survives.
    EXPECT_EQ(platform::GbkToUtf8(Hex("41 FF 42")), "A\xEF\xBF\xBD" "B");
    EXPECT_EQ(platform::GbkToUtf8(Hex("41 B1")), "A\xEF\xBF\xBD") << "a lead byte at the end";
    EXPECT_FALSE(platform::IsValidGbk(Hex("41 B1")));
}

TEST(Text, Utf16)
{
    EXPECT_EQ(platform::GbkToUtf16(Hex("C4 E3") + "A"), std::u16string(u"你A"));
}

TEST(Text, LeadAndTrailBytes)
{
    EXPECT_FALSE(platform::IsGbkLeadByte(0x80));
    EXPECT_TRUE(platform::IsGbkLeadByte(0x81));
    EXPECT_TRUE(platform::IsGbkLeadByte(0xFE));
    EXPECT_FALSE(platform::IsGbkLeadByte(0xFF));
    EXPECT_TRUE(platform::IsGbkTrailByte('|'));
    // 7F is the gap inside the trail byte range, while 3F lies just below its start.
    EXPECT_FALSE(platform::IsGbkTrailByte(0x7F));
    EXPECT_FALSE(platform::IsGbkTrailByte(0x3F));
}

} // namespace
