/*
 * Runs DES block by block over caller buffers, with one routine serving both directions and the
 * key schedule rebuilt on each call.
 */
#include "combrel/core/Des.h"

#include "terminal/ciphers/DesCore.h"

int CDES::Run(const uint8_t* key, const uint8_t* in, uint8_t* out, int length, bool decrypt) const
{
    int n = static_cast<int>(static_cast<uint32_t>(length) % 65536u);
    if (n == 0) {
        return 0;
    }
    const descore::Subkeys keys = descore::Schedule(key);
    // A length of 9 gives 2 blocks, so 16 bytes are read and written; both buffers need room for
    // whole blocks.
    int blocks = (n + 7) / 8;
    for (int b = 0; b < blocks; ++b) {
        descore::CryptBlock(keys, decrypt, in + b * 8, out + b * 8);
    }
    return blocks * 8;
}

int CDES::Encrypt(const uint8_t* key, const uint8_t* in, uint8_t* out, int length) const
{
    return Run(key, in, out, length, false);
}

int CDES::Decrypt(const uint8_t* key, const uint8_t* in, uint8_t* out, int length) const
{
    return Run(key, in, out, length, true);
}
