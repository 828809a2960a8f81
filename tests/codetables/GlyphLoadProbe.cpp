// A program that links the code-table library and converts one code: its start shows what
// the library reported while it loaded.
#include "codetables/KavloGlyph.h"

#include <cstdio>

int main()
{
    std::printf("%04X\n", static_cast<unsigned>(GBtoBig5(0xB0A1)));
    return 0;
}
