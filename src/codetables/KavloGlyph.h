#pragma once
// Exports of the code-table library KavloGlyph (GB2312 <-> Big5, pinyin block, city codes).
// Plain C functions; each takes one 32-bit argument. No Qt.

#include <cstdint>

extern "C" {

// GB2312 code (lead byte in bits 8-15) to Big5; a code with no GB2312 position comes back
// unchanged. Only the low 16 bits of argument and result count.
uint32_t GBtoBig5(uint32_t code);

// Big5 code to GB2312, the same way.
uint32_t Big5toGB(uint32_t code);

}
