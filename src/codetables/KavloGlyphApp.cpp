#include "codetables/KavloGlyphApp.h"

#include "codetables/KavloGlyph.h"

#include <algorithm>

CKavloGlyphApp::CKavloGlyphApp()
{
    std::copy(std::begin(kavloglyph::kBig5ToGbTable), std::end(kavloglyph::kBig5ToGbTable),
              m_Big5ToGb.begin());
    std::copy(std::begin(kavloglyph::kGbToBig5Table), std::end(kavloglyph::kGbToBig5Table),
              m_GbToBig5.begin());
}

CKavloGlyphApp::~CKavloGlyphApp() = default;

uint16_t CKavloGlyphApp::GbToBig5Code(uint16_t code) const
{
    const auto index = kavloglyph::GbCodeIndex(code);
    return index ? m_GbToBig5[*index] : code;
}

uint16_t CKavloGlyphApp::Big5ToGbCode(uint16_t code) const
{
    const auto index = kavloglyph::Big5CodeIndex(code);
    return index ? m_Big5ToGb[*index] : code;
}

namespace {

// Constructed while the library loads, before any export can be called.
const CKavloGlyphApp theApp;

} // namespace

const CKavloGlyphApp& TheGlyphApp()
{
    return theApp;
}

extern "C" uint32_t GBtoBig5(uint32_t code)
{
    return theApp.GbToBig5Code(static_cast<uint16_t>(code));
}

extern "C" uint32_t Big5toGB(uint32_t code)
{
    return theApp.Big5ToGbCode(static_cast<uint16_t>(code));
}
