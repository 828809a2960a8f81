#pragma once
// The GBK-to-pinyin table of the input engine: 459 syllable texts and a map from each of the
// 21,003 GBK hanzi codes to the slot of its text. Built once while the library loads (by a
// static initialiser in PinyinTable.cpp) and only read afterwards, so lookups take no lock.
// Internal to Kavlo: callers are the engine's GBK validity test and host Chinese encoder.

#include <cstddef>
#include <cstdint>
#include <map>

inline constexpr int kPinyinSlotCount = 459;
inline constexpr int kPinyinSlotWidth = 10;      // bytes per slot, NUL-padded
inline constexpr int kPinyinNoPinyinSlot = 401;  // "uu": the character has no pinyin
inline constexpr int kPinyinBlockCount = 15;
inline constexpr std::size_t kPinyinCodeCount = 21003;

// Slot texts, zeroed until FillPinyinSyllables runs.
extern char PinyinSyllables[kPinyinSlotCount][kPinyinSlotWidth];
// GBK code (lead byte * 256 + trail byte) to slot.
extern std::map<uint16_t, int32_t> PinyinCodeMap;

// The text of the code in the low 16 bits of `code` (the upper bits are ignored); slot 0,
// "a", for a code the map does not hold. Points into PinyinSyllables; callers only read it.
const char* PinyinOfCode(int32_t code);

// Fills the slots, then the 15 blocks in order. Always true.
bool BuildPinyinTable();
void FillPinyinSyllables();
void FillPinyinCodes1();   // GB 2312 rows B0-BF
void FillPinyinCodes2();   // GB 2312 rows C0-CF
void FillPinyinCodes3();   // GB 2312 rows D0-DF (D7FA-D7FE absent)
void FillPinyinCodes4();   // GB 2312 rows E0-EF
void FillPinyinCodes5();   // GB 2312 rows F0-F7
void FillPinyinCodes6();   // GBK/3 rows 81-88
void FillPinyinCodes7();   // GBK/3 rows 89-8F
void FillPinyinCodes8();   // GBK/3 rows 90-98
void FillPinyinCodes9();   // GBK/3 rows 99-A0
void FillPinyinCodes10();  // GBK/4 rows AA-AF
void FillPinyinCodes11();  // GBK/4 rows B0-BF
void FillPinyinCodes12();  // GBK/4 rows C0-CF
void FillPinyinCodes13();  // GBK/4 rows D0-DF
void FillPinyinCodes14();  // GBK/4 rows E0-EF
void FillPinyinCodes15();  // GBK/4 rows F0-FE

// The generated constants the build walks (PinyinCodes.cpp), each block in ascending code order.
struct PinyinCodeEntry {
  uint16_t code;
  uint16_t slot;
};
struct PinyinCodeBlock {
  const PinyinCodeEntry* entries;
  std::size_t count;
};
extern const char* const kPinyinSyllableTexts[kPinyinSlotCount];
extern const PinyinCodeBlock kPinyinCodeBlocks[kPinyinBlockCount];
