#include "codetables/KavloGlyphApp.h"

#include "codetables/CityCode.h"

#include <algorithm>
#include <memory>

CKavloGlyphApp::CKavloGlyphApp()
{
    std::copy(std::begin(kavloglyph::kBig5ToGbTable), std::end(kavloglyph::kBig5ToGbTable),
              m_Big5ToGb.begin());
    std::copy(std::begin(kavloglyph::kGbToBig5Table), std::end(kavloglyph::kGbToBig5Table),
              m_GbToBig5.begin());
    // Read once and drop, so a missing key or city file is reported when a program starts.
    auto scratch = std::make_unique<CityCodeBlock>();
    kavloglyph::LoadCityCodes(*scratch);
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
