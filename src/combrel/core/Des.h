#pragma once
// DES in electronic-codebook mode over caller buffers, the key passed with every call
// (statement requests). Built on the terminal's DES block. No state; any thread.

#include <cstdint>

class CDES {
public:
    CDES() = default;
    virtual ~CDES() = default;

    // length is taken modulo 65536; ceil(length / 8) blocks are read from `in` as they
    // stand (callers pass zero-filled buffers) and written to `out` at the same offsets.
    // Returns the bytes written (0 for length 0). Only the first 8 key bytes are used.
    int Encrypt(const uint8_t* key, const uint8_t* in, uint8_t* out, int length) const;
    int Decrypt(const uint8_t* key, const uint8_t* in, uint8_t* out, int length) const;

private:
    int Run(const uint8_t* key, const uint8_t* in, uint8_t* out, int length, bool decrypt) const;
};
