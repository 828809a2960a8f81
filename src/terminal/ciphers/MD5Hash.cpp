#include "terminal/ciphers/MD5Hash.h"

#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/ciphers/MD5.h"

#include <algorithm>

void CMD5Hash::KeyedHash(std::span<const uint8_t, 128> challenge, std::span<uint8_t, 128> answer) const
{
    uint8_t state[16];
    std::copy_n(builtinkeys::KeyedHashStart().begin(), 16, state);
    uint8_t out[128];
    auto step = [&](int piece) {
        for (int j = 0; j < 16; ++j) {
            state[j] = static_cast<uint8_t>(state[j] + challenge[16 * piece + j]);
        }
        Md5Digest(state, sizeof state, state);
        std::copy_n(state, 16, out + 16 * piece);
    };
    for (int piece = 0; piece < 8; ++piece) {
        step(piece);
    }
    for (int piece = 7; piece >= 0; --piece) {
        step(piece);
    }
    std::copy_n(out, 128, answer.begin());
}
