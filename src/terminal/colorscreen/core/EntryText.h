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

// Bytes of the character at `pos`: 2 for a GBK pair (a lead byte and a trail byte), else 1.
size_t CharacterLength(std::string_view text, size_t pos);

// Single-byte characters of the set `strip` removed at both ends. The end is found by
// walking characters from the start, so the trail byte of a last GBK pair (which may be
// "_" or "@") is never taken off.
std::string TrimmedOf(std::string_view text, std::string_view strip);

// Index of the first byte of the last character (one byte or one GBK pair); npos for "".
size_t LastCharacterStart(std::string_view text);

} // namespace colorscreen
