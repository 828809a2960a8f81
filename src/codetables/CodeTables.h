#pragma once
// Positions of double-byte codes in the conversion tables, and the generated table data
// (ConversionTables.cpp, PinYinTables.cpp, made by generate_tables.py). No Qt.

#include <cstdint>
#include <optional>

namespace kavloglyph {

// What a character without a counterpart converts to: two ASCII spaces, so a converted text
// keeps its length in bytes.
constexpr uint16_t kUnmappedCode = 0x2020;

constexpr int kGbPositionCount = 87 * 94;       // leads A1..F7, trails A1..FE
constexpr int kBig5PositionCount = 94 * 157;    // leads A1..FE, trails 40..7E and A1..FE

// The GB2312 position of a code (lead in the high byte), if it has one.
constexpr std::optional<int> GbCodeIndex(uint16_t code)
{
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
        return std::nullopt;
    return (lead - 0xA1) * 94 + (trail - 0xA1);
}

// The Big5 position of a code, if it has one.
constexpr std::optional<int> Big5CodeIndex(uint16_t code)
{
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    int column;
    if (trail >= 0x40 && trail <= 0x7E)
        column = trail - 0x40;
    else if (trail >= 0xA1 && trail <= 0xFE)
        column = trail - 0xA1 + 63;
    else
        return std::nullopt;
    if (lead < 0xA1 || lead > 0xFE)
        return std::nullopt;
    return (lead - 0xA1) * 157 + column;
}

extern const uint16_t kBig5ToGbTable[kBig5PositionCount];
extern const uint16_t kGbToBig5Table[kGbPositionCount];

// The pinyin block's contents (codetables/PinYin.h): 401 syllables, 3008 level-2 hanzi.
extern const uint16_t kFirstCodeTable[401];
extern const uint16_t kLastCodeTable[401];
extern const uint16_t kLevel2SyllableTable[3008];
extern const char kSyllableTexts[401][7];

} // namespace kavloglyph
