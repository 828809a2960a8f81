// The whole-text conversions of the library's C++ interface against its per-code exports.
#include "codetables/KavloGlyph.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using testsupport::Hex;
using testsupport::ToHex;

struct Direction {
    const char* name;
    void (*text)(const char*, size_t, char*);
    uint32_t (*code)(uint32_t);
};

const Direction kDirections[] = {
    {"GbToBig5", kavloglyph::GbToBig5Text, GBtoBig5},
    {"Big5ToGb", kavloglyph::Big5ToGbText, Big5toGB},
};

// How a caller walks a text with the per-code export: a byte of 0x80 or above and the byte
// after it form one code; every other byte stays.
std::string ByCode(const Direction& d, std::string text)
{
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80)
            continue;
        const uint32_t code = d.code(uint32_t(lead) << 8 | static_cast<unsigned char>(text[i + 1]));
        text[i] = static_cast<char>(code >> 8);
        text[i + 1] = static_cast<char>(code & 0xFF);
        ++i;
    }
    return text;
}

std::string Whole(const Direction& d, const std::string& text)
{
    std::string out(text.size(), '\0');
    d.text(text.data(), text.size(), out.data());
    std::string inPlace = text;
    d.text(inPlace.data(), inPlace.size(), inPlace.data());
    EXPECT_EQ(ToHex(inPlace), ToHex(out)) << d.name << ": in place differs";
    return out;
}

class WholeText : public testing::TestWithParam<Direction> {};

TEST_P(WholeText, EveryCodeAsTheExportGivesIt)
{
    const Direction& d = GetParam();
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const std::string text = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        ASSERT_EQ(ToHex(Whole(d, text)), ToHex(ByCode(d, text))) << d.name << " " << std::hex << code;
    }
}

TEST_P(WholeText, MixedTextAsTheExportsGiveIt)
{
    const Direction& d = GetParam();
    // ASCII, GB2312 hanzi and signs, Big5 pairs with trails below 0x80, CR LF, the
    // ideographic spaces, codes without a position, a high byte before ASCII and a lone last
    // high byte.
    const std::string text = "CA1501 " + Hex("D6 D0 CE C4 A3 AC A1 A3 0D 0A A4 40 A4 A4 A1 40 A1 A1") +
                             " PEK" + Hex("81 40 FF 41 D6 41 0D 0A FA 40 C8 5B B0 A1 F8 A1 D6");
    const std::string expected = ByCode(d, text);
    EXPECT_NE(expected, text);
    EXPECT_EQ(ToHex(Whole(d, text)), ToHex(expected));
    EXPECT_EQ(Whole(d, ""), "");
    EXPECT_EQ(ToHex(Whole(d, Hex("D6"))), "D6");
}

INSTANTIATE_TEST_SUITE_P(Directions, WholeText, testing::ValuesIn(kDirections),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeTextRows, TellingTexts)
{
    // 中文, then 为 in its Taiwan form; back to GB2312, 後 gives its level-2 form.
    std::string text = Hex("D6 D0 CE C4 CE AA 0D 0A");
    kavloglyph::GbToBig5Text(text.data(), text.size(), text.data());
    EXPECT_EQ(ToHex(text), "A4 A4 A4 E5 AC B0 0D 0A");
    text = Hex("A4 A4 AB E1 A1 40");
    kavloglyph::Big5ToGbText(text.data(), text.size(), text.data());
    EXPECT_EQ(ToHex(text), "D6 D0 E1 E1 20 20");
}

} // namespace
