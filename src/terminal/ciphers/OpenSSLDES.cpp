#include "terminal/ciphers/OpenSSLDES.h"

#include "terminal/ciphers/DesCore.h"

#include <cstring>

using descore::CryptWord;
using descore::Load64;
using descore::Schedule;
using descore::Store64;

void COpenSSLDES::EncryptBlock(const uint8_t* src8, uint8_t* dst8, const uint8_t* key8) const
{
    descore::CryptBlock(Schedule(key8), false, src8, dst8);
}

void COpenSSLDES::DecryptBlock(const uint8_t* src8, uint8_t* dst8, const uint8_t* key8) const
{
    descore::CryptBlock(Schedule(key8), true, src8, dst8);
}

int COpenSSLDES::EncryptCbc(const uint8_t* in, int len, uint8_t* out, int& outLen,
                            const uint8_t* key8, const uint8_t* iv8) const
{
    if (len < 0 || len > kMaxCbcLength) {
        return kBadLength;
    }
    const descore::Subkeys keys = Schedule(key8);
    uint64_t chain = Load64(iv8);
    int offset = 0;
    for (; offset + 8 <= len; offset += 8) {
        chain = CryptWord(keys, false, Load64(in + offset) ^ chain);
        Store64(chain, out + offset);
    }
    if (offset < len) {
        uint8_t last[8] = {};
        std::memcpy(last, in + offset, len - offset);
        chain = CryptWord(keys, false, Load64(last) ^ chain);
        Store64(chain, out + offset);
        offset += 8;
    }
    outLen = offset;
    return 0;
}

int COpenSSLDES::DecryptCbc(const uint8_t* in, int len, uint8_t* out, int& outLen,
                            const uint8_t* key8, const uint8_t* iv8) const
{
    if (len < 0 || len > kMaxCbcLength) {
        return kBadLength;
    }
    if (len % 8 != 0) {
        return kNotWholeBlocks;
    }
    const descore::Subkeys keys = Schedule(key8);
    uint64_t chain = Load64(iv8);
    for (int offset = 0; offset < len; offset += 8) {
        // Read the cipher block before the plain block may overwrite it.
        uint64_t cipher = Load64(in + offset);
        Store64(CryptWord(keys, true, cipher) ^ chain, out + offset);
        chain = cipher;
    }
    outLen = len;
    return 0;
}

void COpenSSLDES::EncryptBlock3Des(const uint8_t* src8, uint8_t* dst8, const uint8_t* key1,
                                   const uint8_t* key2, const uint8_t* key3) const
{
    uint64_t v = Load64(src8);
    v = CryptWord(Schedule(key1), false, v);
    v = CryptWord(Schedule(key2), true, v);
    v = CryptWord(Schedule(key3), false, v);
    Store64(v, dst8);
}

void COpenSSLDES::DecryptBlock3Des(const uint8_t* src8, uint8_t* dst8, const uint8_t* key1,
                                   const uint8_t* key2, const uint8_t* key3) const
{
    uint64_t v = Load64(src8);
    v = CryptWord(Schedule(key3), true, v);
    v = CryptWord(Schedule(key2), false, v);
    v = CryptWord(Schedule(key1), true, v);
    Store64(v, dst8);
}
