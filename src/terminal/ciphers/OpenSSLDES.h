#pragma once
// DES with 8-byte keys: single blocks, CBC and triple DES. Used by the send pump and the
// session documents (host-frame encryption), the client-version challenge and the stored
// passwords. Holds no state beyond constant tables; create one where needed, on any thread.

#include <cstdint>

class COpenSSLDES {
public:
    // Largest text EncryptCbc and DecryptCbc accept, in bytes.
    static constexpr int kMaxCbcLength = 100000;
    static constexpr int kBadLength = -1;
    static constexpr int kNotWholeBlocks = -2;

    COpenSSLDES() = default;
    virtual ~COpenSSLDES() = default;

    // One block; src8 and dst8 may be the same buffer.
    void EncryptBlock(const uint8_t* src8, uint8_t* dst8, const uint8_t* key8) const;
    void DecryptBlock(const uint8_t* src8, uint8_t* dst8, const uint8_t* key8) const;

    // A last partial block is filled with zero bytes; whole blocks get no extra block.
    // out must hold len rounded up to 8 bytes. Returns 0, or kBadLength (outLen untouched).
    // in and out may be the same buffer.
    int EncryptCbc(const uint8_t* in, int len, uint8_t* out, int& outLen, const uint8_t* key8,
                   const uint8_t* iv8) const;
    // Removes no padding: outLen = len. Returns 0, kBadLength or kNotWholeBlocks (out and
    // outLen untouched). in and out may be the same buffer.
    int DecryptCbc(const uint8_t* in, int len, uint8_t* out, int& outLen, const uint8_t* key8,
                   const uint8_t* iv8) const;

    // Encrypt with key1, decrypt with key2, encrypt with key3; and the inverse.
    void EncryptBlock3Des(const uint8_t* src8, uint8_t* dst8, const uint8_t* key1,
                          const uint8_t* key2, const uint8_t* key3) const;
    void DecryptBlock3Des(const uint8_t* src8, uint8_t* dst8, const uint8_t* key1,
                          const uint8_t* key2, const uint8_t* key3) const;
};
