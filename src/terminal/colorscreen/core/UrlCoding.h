#pragma once
// URL form coding of web-terminal request values, byte by byte over GBK text (a Chinese
// character becomes two escapes). No state; safe from any thread.

#include <string>

namespace colorscreen {

// Letters, digits and "-_.~" stay, a blank becomes "+", every other byte "%XX" (upper case).
std::string UrlEncode(const std::string& text);

// "+" becomes a blank and "%" with the next two bytes one byte (16 * first + second digit
// value, kept to 8 bits); other bytes are copied. A "%" with fewer than two bytes after it
// is copied as it stands, with what follows it.
std::string UrlDecode(const std::string& text);

// "0"-"9" for 0 to 9, then the character 55 above the value ("A"-"F" for 10 to 15).
char HexDigitChar(unsigned value);

// "0"-"9" give 0-9, letters of either case 10-35, anything else 0. Letters past "F" are not
// refused: the decoder takes what they give.
char HexDigitValue(char c);

} // namespace colorscreen
