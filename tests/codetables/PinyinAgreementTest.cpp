// The pinyin block of this library and the input engine's GBK pinyin table give every GB2312
// hanzi the same syllable: block number n is engine slot n - 1.
#include "codetables/KavloGlyph.h"
#include "codetables/PinYin.h"
#include "inputengine/PinyinTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The block's syllable number of a GB2312 hanzi, or 0 (the reading of the screen input engine).
int BlockNumber(const PinYinBlock& block, uint16_t code)
{
    const int r = code - 0xA0A0;
    const int row = r >> 8;
    if (row <= 55) {
        for (int i = 0; i < kavloglyph::kSyllableCount; ++i)
            if (block.LastCode[i] >= r)
                return i + 1;
        return 0;
    }
    return block.Level2Syllable[(row - 56) * 94 + (r & 0xFF) - 1];
}

TEST(PinyinAgreement, EveryGb2312HanziHasTheSameSyllable)
{
    auto block = std::make_unique<PinYinBlock>();
    vGetPinYin(block.get());
    int compared = 0;
    for (int lead = 0xB0; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const auto code = static_cast<uint16_t>(lead << 8 | trail);
            if (code >= 0xD7FA && code <= 0xD7FE)
                continue;   // no hanzi there
            const auto entry = PinyinCodeMap.find(code);
            ASSERT_NE(entry, PinyinCodeMap.end()) << std::hex << code;
            const int number = BlockNumber(*block, code);
            EXPECT_EQ(number, entry->second + 1) << std::hex << code;
            if (number > 0)
                EXPECT_STREQ(block->Syllables[number - 1], PinyinSyllables[entry->second])
                    << std::hex << code;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 6763);
}

} // namespace
