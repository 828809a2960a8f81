#pragma once
// Conversions between the ANSI code page of the terminal (GBK), UTF-8 and UTF-16, over the
// platform's one codec. No state; safe from any thread.

#include <string>
#include <string_view>

// A character GBK lacks, or an invalid UTF-8 byte, becomes "?".
std::string Utf8ToAnsi(std::string_view utf8);

// A byte sequence that is not GBK becomes U+FFFD.
std::string AnsiToUtf8(std::string_view ansi);

// GBK to UTF-16 code units.
std::u16string AnsiToWString(std::string_view ansi);
