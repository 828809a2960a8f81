#include "terminal/common/Big5Text.h"

#include "codetables/KavloGlyph.h"

void GbToBig5String(std::string& text)
{
    kavloglyph::GbToBig5Text(text.data(), text.size(), text.data());
}

void Big5ToGbString(std::string& text)
{
    kavloglyph::Big5ToGbText(text.data(), text.size(), text.data());
}
