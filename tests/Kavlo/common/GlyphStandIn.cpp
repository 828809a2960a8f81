// A few GB -> Big5 codes of characters written alike in both scripts; every other code comes
// back unchanged, as the real table does for codes it lacks.
#include "codetables/KavloGlyph.h"

extern "C" uint32_t GBtoBig5(uint32_t code)
{
    switch (code & 0xFFFF) {
    case 0xD6D0: return 0xA4A4; // zhong
    case 0xCEC4: return 0xA4E5; // wen
    case 0xC8CB: return 0xA448; // ren
    default: return code & 0xFFFF;
    }
}
