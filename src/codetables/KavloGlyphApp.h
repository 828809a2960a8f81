#pragma once
// The library's one application object: the two conversion tables, filled from the
// generated constants while the library loads and only read afterwards, so conversions may
// run on any number of threads. Loading also reads the city file once into a scratch block,
// so a missing install-folder key or city file is reported as soon as a program starts.
//
// Each table is flat (codetables/TextConversion.h), one entry for every pair of bytes: the
// generated entry at the code's position, and the code itself where it has none. A
// conversion, of one code or of a whole text, is then one array read a character.

#include "codetables/CodeTables.h"
#include "codetables/TextConversion.h"

#include <array>
#include <cstdint>

class CKavloGlyphApp {
public:
    CKavloGlyphApp();
    ~CKavloGlyphApp();
    CKavloGlyphApp(const CKavloGlyphApp&) = delete;
    CKavloGlyphApp& operator=(const CKavloGlyphApp&) = delete;

    // The entry at the code's position, or the code unchanged when it has none.
    uint16_t GbToBig5Code(uint16_t code) const
    {
        return kavloglyph::FlatLane(m_GbToBig5[kavloglyph::FlatLane(code)]);
    }
    uint16_t Big5ToGbCode(uint16_t code) const
    {
        return kavloglyph::FlatLane(m_Big5ToGb[kavloglyph::FlatLane(code)]);
    }

    const uint16_t* GbToBig5Table() const { return m_GbToBig5.data(); }
    const uint16_t* Big5ToGbTable() const { return m_Big5ToGb.data(); }

private:
    std::array<uint16_t, kavloglyph::kFlatTableEntries> m_Big5ToGb{};
    std::array<uint16_t, kavloglyph::kFlatTableEntries> m_GbToBig5{};
};

// The object the exports use.
const CKavloGlyphApp& TheGlyphApp();
