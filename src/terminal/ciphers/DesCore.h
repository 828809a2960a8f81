#pragma once
// The DES block function shared by COpenSSLDES (8-byte keys) and CDESHash (7-byte keys).
// Lookup tables are derived at compile time from the FIPS 46-3 tables in DesCore.cpp.
// No state; safe from any thread.

#include <array>
#include <cstdint>

namespace descore {

// The sixteen 48-bit round keys K1..K16, low bits of each word.
using Subkeys = std::array<uint64_t, 16>;

// PC-1 ignores the least significant (parity) bit of each key byte.
Subkeys Schedule(const uint8_t key8[8]);

// One block; `decrypt` runs the round keys K16 down to K1. `in` and `out` may be the same.
void CryptBlock(const Subkeys& keys, bool decrypt, const uint8_t in[8], uint8_t out[8]);

// Big-endian loads and stores of one block.
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

inline void Store64(uint64_t v, uint8_t* p)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
}

uint64_t CryptWord(const Subkeys& keys, bool decrypt, uint64_t block);

} // namespace descore
