// The pinyin table's build at load and its lookup, beside a binary search over the same
// generated constants for comparison.
#include "inputengine/PinyinTable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<uint16_t> AllCodes() {
  std::vector<uint16_t> codes;
  for (const auto& [code, slot] : PinyinCodeMap) codes.push_back(code);
  return codes;
}

// The block that holds `code`, or nullptr: GB 2312 rows first, else GBK/3 or GBK/4.
const PinyinCodeBlock* BlockOf(uint16_t code) {
  const unsigned lead = code >> 8, trail = code & 0xFF;
  static constexpr unsigned kFirstLead[kPinyinBlockCount] = {0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x81, 0x89, 0x90,
                                                             0x99, 0xAA, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
  const bool gb2312 = lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA1;
  const int firstBlock = gb2312 ? 0 : 5;
  const int endBlock = gb2312 ? 5 : kPinyinBlockCount;
  for (int b = endBlock - 1; b >= firstBlock; --b) {
    if (lead >= kFirstLead[b]) return &kPinyinCodeBlocks[b];
  }
  return nullptr;
}

const char* BinarySearchPinyin(int32_t argument) {
  const auto code = static_cast<uint16_t>(argument & 0xFFFF);
  int slot = 0;
  if (const PinyinCodeBlock* block = BlockOf(code)) {
    const PinyinCodeEntry* end = block->entries + block->count;
    const PinyinCodeEntry* it = std::lower_bound(
        block->entries, end, code, [](const PinyinCodeEntry& e, uint16_t c) { return e.code < c; });
    if (it != end && it->code == code) slot = it->slot;
  }
  return PinyinSyllables[slot];
}

void BM_BuildPinyinTable(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    PinyinCodeMap.clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(BuildPinyinTable());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kPinyinCodeCount));
  if (PinyinCodeMap.size() != kPinyinCodeCount) state.SkipWithError("table not rebuilt whole");
}
BENCHMARK(BM_BuildPinyinTable)->Unit(benchmark::kMicrosecond);

template <const char* (*Lookup)(int32_t)>
void BM_EveryCode(benchmark::State& state) {
  const std::vector<uint16_t> codes = AllCodes();
  for (auto _ : state) {
    for (uint16_t code : codes) benchmark::DoNotOptimize(Lookup(code));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(codes.size()));
  for (uint16_t code : codes) {
    if (PinyinOfCode(code) != BinarySearchPinyin(code)) state.SkipWithError("lookups disagree");
  }
}
BENCHMARK(BM_EveryCode<PinyinOfCode>)->Name("PinyinOfCode/EveryCode")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EveryCode<BinarySearchPinyin>)->Name("BinarySearch/EveryCode")->Unit(benchmark::kMicrosecond);

}  // namespace
