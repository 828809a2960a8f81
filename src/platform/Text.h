#pragma once
// The one GBK codec of the suite (it stands for the system ANSI code page). Screen, settings,
// files and the host link keep GBK bytes; only boundaries convert. Built on glibc iconv.
// No Qt; safe from any thread.

#include <string>
#include <string_view>

namespace platform {

// GBK lead byte (0x81-0xFE). A lead byte followed by a trail byte (0x40-0xFE, not 0x7F)
// forms one character; scans must step over the pair.
constexpr bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
constexpr bool IsGbkTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// ASCII letters of `gbk` from byte `from` on in upper case; every double-byte character
// stays whole (a trail byte in "a"-"z" is not a letter). The scan starts at the beginning, so
// a `from` inside a double-byte character does not split it.
void UpperAsciiLetters(std::string& gbk, size_t from = 0);

// The longest start of `gbk` of at most `maxBytes` bytes that does not end inside a GBK
// pair: what a fixed field of maxBytes + 1 bytes holds with its terminating zero.
std::string GbkPrefix(std::string_view gbk, size_t maxBytes);

// GBK bytes to UTF-8. A byte sequence that is not GBK becomes U+FFFD, one per bad byte;
// nothing is dropped silently.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to GBK. A character GBK lacks becomes `replacement` ("?"); invalid UTF-8 bytes too.
std::string Utf8ToGbk(std::string_view utf8, char replacement = '?');

// GBK to UTF-16 code units (for callers that hand text to wide-character interfaces).
std::u16string GbkToUtf16(std::string_view gbk);

// True if every byte sequence of `gbk` is valid GBK.
bool IsValidGbk(std::string_view gbk);

} // namespace platform
