#include "terminal/common/Big5Text.h"

#include "codetables/KavloGlyph.h"

#include <cstdint>

void GbToBig5String(std::string& text)
{
    size_t pos = 0;
    while (pos < text.size()) {
        const auto first = static_cast<unsigned char>(text[pos]);
        if (first < 0x80 || pos + 1 == text.size()) {
            ++pos;
            continue;
        }
        const auto second = static_cast<unsigned char>(text[pos + 1]);
        const uint32_t big5 = GBtoBig5((uint32_t{first} << 8) | second) & 0xFFFF;
        text[pos] = static_cast<char>(big5 >> 8);
        text[pos + 1] = static_cast<char>(big5 & 0xFF);
        pos += 2;
    }
}
