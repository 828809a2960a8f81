#include "mail/core/ShortGuid.h"

#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
#include <random>

namespace mail {

std::string MakeShortGuid()
{
    uint8_t bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        std::random_device device;
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(device());
        }
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant
    char digits[33];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(digits + 2 * i, 3, "%02X", bytes[i]);
    }
    return std::string(digits + 1, 20);
}

} // namespace mail
