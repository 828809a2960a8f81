#include "inputengine/PinyinTable.h"

#include <cstring>

// Static storage: zero until the build fills it.
char PinyinSyllables[kPinyinSlotCount][kPinyinSlotWidth];

// The map and the build live in this one unit, the map first, so the map is constructed
// before the build's initialiser below runs; order across units would not be fixed.
std::map<uint16_t, int32_t> PinyinCodeMap;

namespace {

void AddBlock(int index) {
  const PinyinCodeBlock& block = kPinyinCodeBlocks[index];
  for (std::size_t i = 0; i < block.count; ++i) {
    PinyinCodeMap.emplace(block.entries[i].code, block.entries[i].slot);
  }
}

}  // namespace

const char* PinyinOfCode(int32_t code) {
  const auto key = static_cast<uint16_t>(static_cast<uint32_t>(code) & 0xFFFF);
  const auto it = PinyinCodeMap.find(key);
  const int32_t slot = it == PinyinCodeMap.end() ? 0 : it->second;
  return PinyinSyllables[slot];
}

void FillPinyinSyllables() {
  for (int slot = 0; slot < kPinyinSlotCount; ++slot) {
    std::strncpy(PinyinSyllables[slot], kPinyinSyllableTexts[slot], kPinyinSlotWidth - 1);
  }
}

void FillPinyinCodes1() { AddBlock(0); }
void FillPinyinCodes2() { AddBlock(1); }
void FillPinyinCodes3() { AddBlock(2); }
void FillPinyinCodes4() { AddBlock(3); }
void FillPinyinCodes5() { AddBlock(4); }
void FillPinyinCodes6() { AddBlock(5); }
void FillPinyinCodes7() { AddBlock(6); }
void FillPinyinCodes8() { AddBlock(7); }
void FillPinyinCodes9() { AddBlock(8); }
void FillPinyinCodes10() { AddBlock(9); }
void FillPinyinCodes11() { AddBlock(10); }
void FillPinyinCodes12() { AddBlock(11); }
void FillPinyinCodes13() { AddBlock(12); }
void FillPinyinCodes14() { AddBlock(13); }
void FillPinyinCodes15() { AddBlock(14); }

bool BuildPinyinTable() {
  FillPinyinSyllables();
  FillPinyinCodes1();
  FillPinyinCodes2();
  FillPinyinCodes3();
  FillPinyinCodes4();
  FillPinyinCodes5();
  FillPinyinCodes6();
  FillPinyinCodes7();
  FillPinyinCodes8();
  FillPinyinCodes9();
  FillPinyinCodes10();
  FillPinyinCodes11();
  FillPinyinCodes12();
  FillPinyinCodes13();
  FillPinyinCodes14();
  FillPinyinCodes15();
  return true;
}

namespace {

// Runs as the library loads, directly after the map above is constructed.
[[maybe_unused]] const bool kPinyinTableBuilt = BuildPinyinTable();

}  // namespace
