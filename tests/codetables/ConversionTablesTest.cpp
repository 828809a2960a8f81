// The GB2312 <-> Big5 tables through the library's exports, checked against glibc's own
// character maps for every one of the 65536 codes.
#include "codetables/CodeTables.h"
#include "codetables/KavloGlyph.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using kavloglyph::kUnmappedCode;

struct ConversionCase {
    const char* name;
    uint32_t (*convert)(uint32_t);
    uint32_t from;
    uint32_t to;
};

class ConversionTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, GivesTheEntry)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.convert(c.from) & 0xFFFF, c.to) << std::hex << c.from;
    // Only the low 16 bits of the argument count.
    EXPECT_EQ(c.convert(c.from | 0xFFFF0000u) & 0xFFFF, c.to) << std::hex << c.from;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ConversionTest,
    testing::Values(
        ConversionCase{"GbIdeographicSpace", GBtoBig5, 0xA1A1, 0xA140},
        ConversionCase{"GbEnumerationComma", GBtoBig5, 0xA1A2, 0xA142},
        ConversionCase{"GbMiddleDotTakesLikeSign", GBtoBig5, 0xA1A4, 0xA14F},
        ConversionCase{"GbA", GBtoBig5, 0xB0A1, 0xB0DA},
        ConversionCase{"GbZhong", GBtoBig5, 0xD6D0, 0xA4A4},
        ConversionCase{"GbAiTraditional", GBtoBig5, 0xB0AE, 0xB752},
        ConversionCase{"GbGeTraditional", GBtoBig5, 0xB8F6, 0xADD3},
        ConversionCase{"GbGuoTraditional", GBtoBig5, 0xB9FA, 0xB0EA},
        ConversionCase{"GbTaiFirstCandidate", GBtoBig5, 0xCCA8, 0xBB4F},
        ConversionCase{"GbHouTraditional", GBtoBig5, 0xBAF3, 0xABE1},
        ConversionCase{"GbBingHeldByBothTakesTraditional", GBtoBig5, 0xB2A2, 0xA8C3},
        ConversionCase{"GbChangHeldByBothTakesTraditional", GBtoBig5, 0xB3A7, 0xBC74},
        ConversionCase{"GbWeiTaiwanForm", GBtoBig5, 0xCEAA, 0xACB0},
        ConversionCase{"GbZhongTaiwanForm", GBtoBig5, 0xD6DA, 0xB2B3},
        ConversionCase{"GbQiTaiwanForm", GBtoBig5, 0xC6F4, 0xB1D2},
        ConversionCase{"GbWeiFalseTaiwanForm", GBtoBig5, 0xCEB1, 0xB0B0},
        ConversionCase{"GbBoTaiwanForm", GBtoBig5, 0xB2A7, 0xB2DA},
        ConversionCase{"GbIterationMarkUnmapped", GBtoBig5, 0xA1A9, 0x2020},
        ConversionCase{"GbLiHanziBig5Lacks", GBtoBig5, 0xC0FC, 0x2020},
        ConversionCase{"GbEmptyA2A1", GBtoBig5, 0xA2A1, 0xA140},
        ConversionCase{"GbEmptyA2FE", GBtoBig5, 0xA2FE, 0xA140},
        ConversionCase{"GbEmptyA5FE", GBtoBig5, 0xA5FE, 0xA140},
        ConversionCase{"GbEmptyAFFE", GBtoBig5, 0xAFFE, 0xA140},
        ConversionCase{"GbOtherEmpty", GBtoBig5, 0xAAA1, 0x2020},
        ConversionCase{"GbEmptyAfterLevel1", GBtoBig5, 0xD7FA, 0x2020},
        ConversionCase{"GbAscii", GBtoBig5, 0x41, 0x41},
        ConversionCase{"GbLeadAboveF7", GBtoBig5, 0xF8A1, 0xF8A1},
        ConversionCase{"GbTrailBelowA1", GBtoBig5, 0xB040, 0xB040},
        ConversionCase{"Big5IdeographicSpace", Big5toGB, 0xA140, 0x2020},
        ConversionCase{"Big5Comma", Big5toGB, 0xA141, 0xA3AC},
        ConversionCase{"Big5Zhong", Big5toGB, 0xA4A4, 0xD6D0},
        ConversionCase{"Big5GeSimplified", Big5toGB, 0xADD3, 0xB8F6},
        ConversionCase{"Big5TaiSimplified", Big5toGB, 0xBB4F, 0xCCA8},
        ConversionCase{"Big5HouLevel2Character", Big5toGB, 0xABE1, 0xE1E1},
        ConversionCase{"Big5UserDefined", Big5toGB, 0xFA40, 0x2020},
        ConversionCase{"Big5EmptyC85B", Big5toGB, 0xC85B, 0xF3B1},
        ConversionCase{"Big5Trail7F", Big5toGB, 0xA47F, 0xA47F},
        ConversionCase{"Big5LeadFF", Big5toGB, 0xFF40, 0xFF40},
        ConversionCase{"Big5Lead81", Big5toGB, 0x8140, 0x8140}),
    [](const auto& info) { return std::string(info.param.name); });

// One glibc conversion of a double-byte code to UTF-8; empty when the code is not a character.
class CodeDecoder {
public:
    explicit CodeDecoder(const char* set) : m_cd(iconv_open("UTF-8", set))
    {
        EXPECT_NE(m_cd, reinterpret_cast<iconv_t>(-1)) << set;
    }
    ~CodeDecoder() { iconv_close(m_cd); }

    std::string operator()(uint16_t code) const
    {
        char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        char out[16];
        char* inPtr = in;
        char* outPtr = out;
        size_t inLeft = 2;
        size_t outLeft = sizeof out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft)
            return {};
        return std::string(out, outPtr);
    }

private:
    iconv_t m_cd;
};

bool Big5Held(uint16_t code)
{
    return (code >= 0xA140 && code <= 0xA3BF) || (code >= 0xA440 && code <= 0xC67E) ||
           (code >= 0xC940 && code <= 0xF9D5);
}

// "<direction> <from> <to>" lines of a committed list; from/to are characters or hex codes.
using PairSet = std::set<std::pair<std::string, std::string>>;

std::map<std::string, PairSet> ReadPairs(const std::string& file)
{
    std::ifstream in(testsupport::SourceDir() + "/src/codetables/" + file);
    EXPECT_TRUE(in) << file;
    std::map<std::string, PairSet> pairs;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string direction, from, to;
        if (fields >> direction >> from >> to)
            pairs[direction].emplace(from, to);
    }
    return pairs;
}

std::string HexCode(uint16_t code)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", code);
    return text;
}

struct Tally {
    int same = 0;
    int other = 0;
    int unmapped = 0;
};

// Every entry is 0x2020 or a code of the target set that decodes to the same character, a
// committed simplified/traditional pair or a hand-made choice; codes without a position
// come back unchanged.
Tally CheckAllCodes(uint32_t (*convert)(uint32_t), const char* direction,
                    const CodeDecoder& source, const CodeDecoder& target,
                    bool (*hasPosition)(uint16_t), bool (*targetHeld)(uint16_t))
{
    auto variants = ReadPairs("variant-pairs.txt")[direction];
    auto choices = ReadPairs("sign-pairs.txt")[direction];
    Tally tally;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto from = static_cast<uint16_t>(code);
        const auto to = static_cast<uint16_t>(convert(code) & 0xFFFF);
        if (!hasPosition(from)) {
            EXPECT_EQ(to, from) << direction << ' ' << HexCode(from);
            continue;
        }
        const std::string fromChar = source(from);
        const std::string toChar = to == kUnmappedCode ? std::string() : target(to);
        bool chosen = false;
        for (const std::string& f : {fromChar, HexCode(from)})
            for (const std::string& t : {toChar, HexCode(to)})
                chosen = chosen || (!f.empty() && !t.empty() && choices.count({f, t}));
        if (to == kUnmappedCode) {
            ++tally.unmapped;
            continue;
        }
        EXPECT_TRUE(targetHeld(to) && !toChar.empty())
            << direction << ' ' << HexCode(from) << " -> " << HexCode(to);
        if (!fromChar.empty() && fromChar == toChar) {
            ++tally.same;
            continue;
        }
        ++tally.other;
        EXPECT_TRUE(chosen || variants.count({fromChar, toChar}))
            << direction << ' ' << HexCode(from) << " -> " << HexCode(to);
    }
    return tally;
}

bool GbHasPosition(uint16_t code) { return kavloglyph::GbCodeIndex(code).has_value(); }
bool Big5HasPosition(uint16_t code) { return kavloglyph::Big5CodeIndex(code).has_value(); }
bool GbHeld(uint16_t code) { return GbHasPosition(code); }

TEST(ConversionOracleTest, GbToBig5AgreesWithGlibc)
{
    const CodeDecoder gb("GB2312"), big5("BIG5");
    const Tally tally = CheckAllCodes(GBtoBig5, "gb2big5", gb, big5, GbHasPosition, Big5Held);
    // The generator's own split of the 8178 entries; a change of data or rules shows here.
    EXPECT_EQ(tally.same, 4521);
    EXPECT_EQ(tally.other, 2272);
    EXPECT_EQ(tally.unmapped, 1385);
}

TEST(ConversionOracleTest, Big5ToGbAgreesWithGlibc)
{
    const CodeDecoder gb("GB2312"), big5("BIG5");
    const Tally tally = CheckAllCodes(Big5toGB, "big5gb", big5, gb, Big5HasPosition, GbHeld);
    EXPECT_EQ(tally.same, 4644);
    EXPECT_EQ(tally.other, 2448);
    EXPECT_EQ(tally.unmapped, 7666);
}

TEST(ConversionOracleTest, WholeRowsWithoutCounterpart)
{
    const CodeDecoder gb("GB2312");
    for (int trail = 0xA1; trail <= 0xFE; ++trail)
        EXPECT_EQ(GBtoBig5(0xA700 | trail), 0x2020u) << "Cyrillic row, trail " << trail;
    for (int lead = 0xFA; lead <= 0xFE; ++lead)
        for (int trail : {0x40, 0x7E, 0xA1, 0xFE})
            EXPECT_EQ(Big5toGB(lead << 8 | trail), 0x2020u) << "user-defined row " << lead;
    // Empty GB2312 positions give 0x2020, but for the four that give the ideographic space.
    const std::set<uint16_t> toSpace = {0xA2A1, 0xA2FE, 0xA5FE, 0xAFFE};
    for (uint32_t code = 0xA1A1; code <= 0xF7FE; ++code) {
        const auto c = static_cast<uint16_t>(code);
        if (!GbHasPosition(c) || !gb(c).empty())
            continue;
        EXPECT_EQ(GBtoBig5(c), toSpace.count(c) ? 0xA140u : 0x2020u) << HexCode(c);
    }
}

// The code glibc gives a character (UTF-8) in a set; nullopt when the set lacks it.
class CodeEncoder {
public:
    explicit CodeEncoder(const char* set) : m_cd(iconv_open(set, "UTF-8"))
    {
        EXPECT_NE(m_cd, reinterpret_cast<iconv_t>(-1)) << set;
    }
    ~CodeEncoder() { iconv_close(m_cd); }

    std::optional<uint16_t> operator()(const std::string& character) const
    {
        std::string in = character;
        unsigned char out[8];
        char* inPtr = in.data();
        char* outPtr = reinterpret_cast<char*>(out);
        size_t inLeft = in.size();
        size_t outLeft = sizeof out;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft ||
            sizeof out - outLeft != 2)
            return std::nullopt;
        return static_cast<uint16_t>(out[0] << 8 | out[1]);
    }

private:
    iconv_t m_cd;
};

// The order of choice, checked against glibc alone: Big5 -> GB2312 keeps a character GB2312
// holds and gives up only on one it lacks; GB2312 -> Big5 gives up only on a character Big5
// lacks. Hand-made choices are the exceptions.
TEST(ConversionOracleTest, OtherOrNoCounterpartOnlyWhereTheSetLacksTheCharacter)
{
    const CodeDecoder gbDecode("GB2312"), big5Decode("BIG5");
    const CodeEncoder gbEncode("GB2312"), big5Encode("BIG5");
    auto choices = ReadPairs("sign-pairs.txt");
    auto chosen = [&](const char* direction, const std::string& character, uint16_t from) {
        for (const auto& [f, t] : choices[direction])
            if (f == character || f == HexCode(from))
                return true;
        return false;
    };
    int checked = 0;
    for (uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto from = static_cast<uint16_t>(code);
        if (Big5HasPosition(from) && Big5Held(from)) {
            const std::string character = big5Decode(from);
            const auto to = static_cast<uint16_t>(Big5toGB(from));
            if (character.empty() || chosen("big5gb", character, from))
                continue;
            const auto same = gbEncode(character);
            ++checked;
            if (same && GbHasPosition(*same)) {
                EXPECT_EQ(to, *same) << "big5gb " << HexCode(from) << " " << character;
            }
        }
        if (GbHasPosition(from)) {
            const std::string character = gbDecode(from);
            const auto to = static_cast<uint16_t>(GBtoBig5(from));
            if (character.empty() || chosen("gb2big5", character, from) || to != kUnmappedCode)
                continue;
            const auto same = big5Encode(character);
            ++checked;
            EXPECT_FALSE(same && Big5Held(*same)) << "gb2big5 " << HexCode(from) << " " << character;
        }
    }
    EXPECT_GT(checked, 13000);
}

// OpenCC's own chain for Taiwan, run on every GB2312 hanzi: where Big5 holds the form it
// gives, the table gives that form's code.
TEST(ConversionOracleTest, GbHanziTakeTheTaiwanFormBig5Holds)
{
    const CodeDecoder gbDecode("GB2312");
    const CodeEncoder big5Encode("BIG5");
    std::vector<uint16_t> codes;
    std::string input;
    for (uint32_t code = 0xB0A1; code <= 0xF7FE; ++code) {
        const std::string character = gbDecode(static_cast<uint16_t>(code));
        if (character.empty())
            continue;
        codes.push_back(static_cast<uint16_t>(code));
        input += character + "\n";
    }
    ASSERT_EQ(codes.size(), 6763u);
    const auto run = testsupport::RunProgram({"opencc", "-c", "s2tw"}, input);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string form;
    int held = 0;
    for (uint16_t code : codes) {
        ASSERT_TRUE(std::getline(lines, form)) << HexCode(code);
        const auto big5 = big5Encode(form);
        if (!big5 || !Big5Held(*big5))
            continue;
        ++held;
        EXPECT_EQ(GBtoBig5(code), *big5) << HexCode(code) << " " << gbDecode(code) << " -> " << form;
    }
    EXPECT_GT(held, 6400);
}

TEST(ConversionOracleTest, RoundTripNeedNotRestore)
{
    // The ideographic space comes back as two spaces; hou comes back as its level-2 form.
    EXPECT_EQ(Big5toGB(GBtoBig5(0xA1A1)), 0x2020u);
    EXPECT_EQ(Big5toGB(GBtoBig5(0xBAF3)), 0xE1E1u);
    EXPECT_EQ(Big5toGB(GBtoBig5(0xD6D0)), 0xD6D0u);
}

} // namespace
