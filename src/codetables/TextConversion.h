#pragma once
// Whole-text conversion over a flat table. A flat table has one entry for every pair of
// bytes as it lies in a text, read as a little-endian 16-bit word (lead in the low byte),
// holding the converted pair the same way; a pair that does not convert holds itself. So a
// code is converted by one read and written back by one store. The application object holds
// the two tables; this walks a text over either. Any thread. No Qt.

#include <cstddef>
#include <cstdint>

namespace kavloglyph {

constexpr int kFlatTableEntries = 0x10000;

// The index and entry of a code (lead byte high) in a flat table, and back.
constexpr uint16_t FlatLane(uint16_t code)
{
    return static_cast<uint16_t>(code << 8 | code >> 8);
}

// Left to right: a byte below 0x80 is copied, a byte of 0x80 or above and the byte after it
// are one code, written as its table entry, and a last byte of 0x80 or above with nothing
// after it is copied. `out` is `in` or does not overlap it. Sixteen codes a step where 32
// bytes hold them.
void ConvertText(const uint16_t* flat, const char* in, size_t length, char* out);

// The same walk one code at a time.
void ConvertTextByCode(const uint16_t* flat, const char* in, size_t length, char* out);

} // namespace kavloglyph
