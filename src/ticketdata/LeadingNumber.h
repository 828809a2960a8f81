#pragma once
// The number a format, record or PNR text starts with: leading white space, an optional sign,
// then decimal digits up to the first non-digit; none gives 0. Saturates instead of
// wrapping on texts too long for 64 bits.

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

namespace ticketdata {

inline int64_t ReadLeadingNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace ticketdata
