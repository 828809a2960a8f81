// The sixteen-codes-a-step walk against the one-code-at-a-time walk, over texts that put
// single bytes, codes, line ends and a last lone lead at every place of a step.
#include "codetables/TextConversion.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using kavloglyph::ConvertText;
using kavloglyph::ConvertTextByCode;
using testsupport::ToHex;

// Every entry differs from its pair, so a pair taken or left wrongly shows.
std::vector<uint16_t> MarkedTable()
{
    std::vector<uint16_t> table(kavloglyph::kFlatTableEntries);
    for (int lane = 0; lane < kavloglyph::kFlatTableEntries; ++lane)
        table[lane] = uint16_t(lane ^ 0x5AA5);
    return table;
}

std::string Stepped(const std::vector<uint16_t>& table, const std::string& text, bool inPlace)
{
    std::string out = text;
    if (inPlace)
        ConvertText(table.data(), out.data(), out.size(), out.data());
    else
        ConvertText(table.data(), text.data(), text.size(), out.data());
    return out;
}

std::string ByCode(const std::vector<uint16_t>& table, const std::string& text)
{
    std::string out(text.size(), '\0');
    ConvertTextByCode(table.data(), text.data(), text.size(), out.data());
    return out;
}

TEST(TextConversion, StepsGiveWhatTheCodeWalkGives)
{
    const auto table = MarkedTable();
    std::mt19937 random(2351);
    // Bytes a text is made of: ASCII, CR LF, leads, trails below and above 0x80, 0x80, 0xFF.
    const unsigned char pieces[] = {'A', ' ', '\r', '\n', 0x00, 0x7F, 0x80, 0xA1, 0xB0, 0xD6, 0xFE, 0xFF, 0x40};
    int cases = 0;
    for (int length = 0; length <= 70; ++length) {
        for (int round = 0; round < 60; ++round) {
            std::string text;
            // Mostly leads, so steps meet long runs of codes broken at any place.
            for (int i = 0; i < length; ++i)
                text += char(random() % 3 ? pieces[7 + random() % 4] : pieces[random() % 13]);
            const std::string expected = ByCode(table, text);
            ASSERT_EQ(ToHex(Stepped(table, text, false)), ToHex(expected)) << ToHex(text);
            ASSERT_EQ(ToHex(Stepped(table, text, true)), ToHex(expected)) << ToHex(text);
            ++cases;
        }
    }
    EXPECT_EQ(cases, 71 * 60);
}

TEST(TextConversion, LastEntryAndLineEnds)
{
    const auto table = MarkedTable();
    // FF FF, the last entry, at the end of a step.
    std::string text(30, char(0xB0));
    text += "\xFF\xFF\r\n";
    text += std::string(15, char(0xD6)); // an odd run: the last lead stands alone
    const std::string expected = ByCode(table, text);
    EXPECT_EQ(ToHex(expected.substr(30, 4)), "5A A5 0D 0A");
    EXPECT_EQ(ToHex(expected.substr(expected.size() - 1)), "D6");
    EXPECT_EQ(ToHex(Stepped(table, text, false)), ToHex(expected));
    EXPECT_EQ(ToHex(Stepped(table, text, true)), ToHex(expected));
}

} // namespace
