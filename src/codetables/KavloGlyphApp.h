#pragma once
// The library's one application object: the two conversion tables, filled from the
// generated constants while the library loads and only read afterwards, so conversions may
// run on any number of threads. Loading also reads the city file once into a scratch block,
// so a missing install-folder key or city file is reported as soon as a program starts.

#include "codetables/CodeTables.h"

#include <array>
#include <cstdint>

class CKavloGlyphApp {
public:
    CKavloGlyphApp();
    ~CKavloGlyphApp();
    CKavloGlyphApp(const CKavloGlyphApp&) = delete;
    CKavloGlyphApp& operator=(const CKavloGlyphApp&) = delete;

    // The entry at the code's position, or the code unchanged when it has none.
    uint16_t GbToBig5Code(uint16_t code) const;
    uint16_t Big5ToGbCode(uint16_t code) const;

private:
    std::array<uint16_t, kavloglyph::kBig5PositionCount> m_Big5ToGb;
    std::array<uint16_t, kavloglyph::kGbPositionCount> m_GbToBig5;
};

// The object the exports use.
const CKavloGlyphApp& TheGlyphApp();
