// The library's exports. The conversions read the application object's flat tables; the
// block fills write only into the caller's block.
#include "codetables/KavloGlyph.h"

#include "codetables/CityCode.h"
#include "codetables/KavloGlyphApp.h"
#include "codetables/PinYin.h"
#include "codetables/TextConversion.h"

extern "C" uint32_t GBtoBig5(uint32_t code)
{
    return TheGlyphApp().GbToBig5Code(static_cast<uint16_t>(code));
}

extern "C" uint32_t Big5toGB(uint32_t code)
{
    return TheGlyphApp().Big5ToGbCode(static_cast<uint16_t>(code));
}

void kavloglyph::GbToBig5Text(const char* in, size_t length, char* out)
{
    kavloglyph::ConvertText(TheGlyphApp().GbToBig5Table(), in, length, out);
}

void kavloglyph::Big5ToGbText(const char* in, size_t length, char* out)
{
    kavloglyph::ConvertText(TheGlyphApp().Big5ToGbTable(), in, length, out);
}

extern "C" void vCtrlPinYin(PinYinBlock* block)
{
    if (block)
        kavloglyph::FillPinYinBlock(*block);
}

extern "C" void vGetPinYin(PinYinBlock* block)
{
    vCtrlPinYin(block);
}

extern "C" int32_t bCtrlCityCode(CityCodeBlock* block)
{
    return block ? kavloglyph::LoadCityCodes(*block) : 0;
}

extern "C" int32_t bGetPrtCityCode(CityCodeBlock* block)
{
    return bCtrlCityCode(block);
}
