#pragma once
// Normalising typed entries and host texts before they are tested by their beginning.
// Upper-casing touches ASCII letters only and steps over GBK pairs, so the trail byte of a
// Chinese character (which may be 0x61-0x7A) is never changed. No state.

#include <string>
#include <string_view>

namespace colorscreen {

// ASCII letters upper-cased, GBK pairs kept as they are.
std::string UpperAscii(std::string_view text);

// Trimmed of white space at both ends (TrimBoth), then UpperAscii.
std::string TrimmedUpper(std::string_view text);

// Index of the first byte of the last character (one byte or one GBK pair); npos for "".
size_t LastCharacterStart(std::string_view text);

} // namespace colorscreen
