#include "codetables/KavloGlyphApp.h"

#include "codetables/CityCode.h"

#include <memory>

CKavloGlyphApp::CKavloGlyphApp()
{
    using kavloglyph::FlatLane;
    for (int code = 0; code < kavloglyph::kFlatTableEntries; ++code) {
        const auto c = static_cast<uint16_t>(code);
        const auto big5 = kavloglyph::Big5CodeIndex(c);
        m_Big5ToGb[FlatLane(c)] = FlatLane(big5 ? kavloglyph::kBig5ToGbTable[*big5] : c);
        const auto gb = kavloglyph::GbCodeIndex(c);
        m_GbToBig5[FlatLane(c)] = FlatLane(gb ? kavloglyph::kGbToBig5Table[*gb] : c);
    }
    // Read once and drop, so a missing key or city file is reported when a program starts.
    auto scratch = std::make_unique<CityCodeBlock>();
    kavloglyph::LoadCityCodes(*scratch);
}

CKavloGlyphApp::~CKavloGlyphApp() = default;

namespace {

// Constructed while the library loads, before any export can be called.
const CKavloGlyphApp theApp;

} // namespace

const CKavloGlyphApp& TheGlyphApp()
{
    return theApp;
}
