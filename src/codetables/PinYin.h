#pragma once
// The pinyin block the library hands its callers: the level-1 runs of GB2312 hanzi by syllable,
// the syllable of each level-2 hanzi, and the 401 syllable texts. Stored byte for byte as
// callers expect it (little-endian 16-bit fields). No Qt.

#include <cstddef>
#include <cstdint>

namespace kavloglyph {

constexpr int kSyllableCount = 401;
constexpr int kLevel2Count = 3008;     // rows 56..87 of GB2312, 94 each
constexpr int kSyllableSlot = 7;       // up to 6 letters and a NUL

} // namespace kavloglyph

struct PinYinBlock {
    // Row-position code (GB2312 code minus 0xA0A0) of the first / last level-1 hanzi read
    // with each syllable, in list order; 0 for a syllable without level-1 hanzi.
    uint16_t FirstCode[kavloglyph::kSyllableCount];
    uint16_t LastCode[kavloglyph::kSyllableCount];
    // For each level-2 hanzi in code order: its syllable's number, counted from 1.
    uint16_t Level2Syllable[kavloglyph::kLevel2Count];
    // Lower-case ASCII ended by a NUL; bytes after the NUL are not defined.
    char Syllables[kavloglyph::kSyllableCount][kavloglyph::kSyllableSlot];
    uint8_t Unused;   // never written
};

static_assert(sizeof(PinYinBlock) == 10428);
static_assert(offsetof(PinYinBlock, FirstCode) == 0);
static_assert(offsetof(PinYinBlock, LastCode) == 802);
static_assert(offsetof(PinYinBlock, Level2Syllable) == 1604);
static_assert(offsetof(PinYinBlock, Syllables) == 7620);
static_assert(offsetof(PinYinBlock, Unused) == 10427);

namespace kavloglyph {

// Writes every field of the block but Unused and the bytes after each syllable's NUL,
// whatever the block held before. Cannot fail.
void FillPinYinBlock(PinYinBlock& block);

} // namespace kavloglyph
