#pragma once
// Simplified-Chinese GBK text to Big5 and back through the code-table library's whole-text
// conversion (codetables/KavloGlyph.h). Whoever links this file links that library.

#include <string>

// In place, left to right: a byte below 0x80 stays; a byte of 0x80 or above and the byte
// after it are replaced by the Big5 code of that pair (a code the table lacks stays). A last
// byte of 0x80 or above with nothing after it stays unchanged.
void GbToBig5String(std::string& text);

// The other way, the same rules: Big5 pairs to their GB codes, single bytes and a last lead
// byte unchanged.
void Big5ToGbString(std::string& text);
