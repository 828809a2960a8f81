// The pinyin table of Kavlo and the pinyin block of KavloGlyph give every GB 2312 hanzi the
// same syllable: the block numbers syllables from 1, the table from slot 0.
#include "codetables/PinYin.h"
#include "inputengine/PinyinTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

class PinyinAgreement : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&m_block, 0xEE, sizeof m_block);
    kavloglyph::FillPinYinBlock(m_block);
  }

  // The block's number for a level-1 row-position code: the first syllable whose last code
  // is not below it; 0 if none.
  int Level1Number(uint16_t rowPosition) const {
    for (int i = 0; i < kavloglyph::kSyllableCount; ++i) {
      if (m_block.LastCode[i] != 0 && m_block.LastCode[i] >= rowPosition) return i + 1;
    }
    return 0;
  }

  PinYinBlock m_block;
};

TEST_F(PinyinAgreement, SyllableTextsAgree) {
  for (int i = 0; i < kavloglyph::kSyllableCount; ++i) {
    EXPECT_STREQ(m_block.Syllables[i], PinyinSyllables[i]) << "syllable " << i + 1;
  }
}

TEST_F(PinyinAgreement, All6763Gb2312HanziAgree) {
  int compared = 0;
  for (unsigned lead = 0xB0; lead <= 0xF7; ++lead) {
    for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
      const auto code = static_cast<uint16_t>(lead << 8 | trail);
      if (code >= 0xD7FA && code <= 0xD7FE) continue;
      const auto rowPosition = static_cast<uint16_t>(code - 0xA0A0);
      const int number = lead <= 0xD7
                             ? Level1Number(rowPosition)
                             : m_block.Level2Syllable[(lead - 0xD8) * 94 + (trail - 0xA1)];
      char name[8];
      std::snprintf(name, sizeof name, "%04X", code);
      ASSERT_EQ(PinyinCodeMap.count(code), 1u) << name;
      EXPECT_EQ(number, PinyinCodeMap.at(code) + 1) << name;
      ++compared;
    }
  }
  EXPECT_EQ(compared, 6763);
}

}  // namespace
