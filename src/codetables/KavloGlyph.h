#pragma once
// Exports of the code-table library KavloGlyph (GB2312 <-> Big5, pinyin block, city codes):
// six plain C functions, each taking one argument, and the whole-text conversions of its C++
// interface. Any thread. No Qt.
//
// Bound by name. The ordinals callers may know them by:
//   ordinal 2 vGetPinYin, 3 bGetPrtCityCode, 4 GBtoBig5, 5 Big5toGB,
//           6 bCtrlCityCode (same work as 3), 7 vCtrlPinYin (same work as 2)

#include <cstddef>
#include <cstdint>

struct PinYinBlock;
struct CityCodeBlock;

#define KAVLOGLYPH_EXPORT __attribute__((visibility("default")))

extern "C" {

// GB2312 code (lead byte in bits 8-15) to Big5; a code with no GB2312 position comes back
// unchanged. Only the low 16 bits of argument and result count.
KAVLOGLYPH_EXPORT uint32_t GBtoBig5(uint32_t code);

// Big5 code to GB2312, the same way.
KAVLOGLYPH_EXPORT uint32_t Big5toGB(uint32_t code);

// Fills a caller-owned block with the pinyin syllable tables (codetables/PinYin.h).
KAVLOGLYPH_EXPORT void vGetPinYin(PinYinBlock* block);
KAVLOGLYPH_EXPORT void vCtrlPinYin(PinYinBlock* block);

// Reads the city file of the install folder into a caller-owned block (codetables/CityCode.h):
// 1 when the file was read, 0 when it could not be opened (the cause has been shown and the
// block is untouched).
KAVLOGLYPH_EXPORT int32_t bGetPrtCityCode(CityCodeBlock* block);
KAVLOGLYPH_EXPORT int32_t bCtrlCityCode(CityCodeBlock* block);

}

namespace kavloglyph {

// Whole texts, over the same tables as GBtoBig5 and Big5toGB: left to right, a byte below
// 0x80 is copied, a byte of 0x80 or above and the byte after it are one code, written as
// its converted code (a code without a position stays as it is), and a last byte of 0x80 or
// above with nothing after it is copied. The text keeps its length; `out` is `in` or does
// not overlap it.
KAVLOGLYPH_EXPORT void GbToBig5Text(const char* in, size_t length, char* out);
KAVLOGLYPH_EXPORT void Big5ToGbText(const char* in, size_t length, char* out);

} // namespace kavloglyph
