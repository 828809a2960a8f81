/*
 * Codes request values for URL forms and back. UrlEncode turns a byte into itself, a plus sign or
 * a percent escape made by two HexDigitChar calls, and UrlDecode reverses this through
 * HexDigitValue. Both work on plain bytes, so multi-byte characters need no special care.
 */
#include "terminal/colorscreen/core/UrlCoding.h"

namespace colorscreen {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

} // namespace

char HexDigitChar(unsigned value)
{
    // 55 is the code of "A", 65, less 10: the value 11 gives 66, which is "B".
    return static_cast<char>(value > 9 ? value + 55 : value + '0');
}

char HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<char>(c - '0');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<char>(c - 'A' + 10);
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<char>(c - 'a' + 10);
    }
    return 0;
}

std::string UrlEncode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Made unsigned first: as a signed char 0xD6 would be negative, and the shift by 4 below
        // would not give 13.
        const auto c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(HexDigitChar(c >> 4));
            out.push_back(HexDigitChar(c & 0x0F));
        }
    }
    return out;
}

std::string UrlDecode(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size()) {
            // "%D6" gives 16 * 13 + 6 = 214. Letters past "F" can exceed a byte, as "%Z0" does
            // with 560, hence the mask below.
            const unsigned value = 16u * static_cast<unsigned char>(HexDigitValue(text[i + 1])) +
                                   static_cast<unsigned char>(HexDigitValue(text[i + 2]));
            out.push_back(static_cast<char>(value & 0xFF));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace colorscreen
