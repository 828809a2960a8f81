#include "codetables/PinYin.h"

#include "codetables/CodeTables.h"

#include <cstring>

namespace kavloglyph {

void FillPinYinBlock(PinYinBlock& block)
{
    std::memcpy(block.FirstCode, kFirstCodeTable, sizeof block.FirstCode);
    std::memcpy(block.LastCode, kLastCodeTable, sizeof block.LastCode);
    std::memcpy(block.Level2Syllable, kLevel2SyllableTable, sizeof block.Level2Syllable);
    for (int i = 0; i < kSyllableCount; ++i)
        std::memcpy(block.Syllables[i], kSyllableTexts[i], std::strlen(kSyllableTexts[i]) + 1);
}

} // namespace kavloglyph
