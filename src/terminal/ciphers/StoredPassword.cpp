#include "terminal/ciphers/StoredPassword.h"

#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/ciphers/OpenSSLDES.h"
#include "platform/Hex.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint8_t kZeroIv[8] = {};


} // namespace

bool EncryptPasswordToHex(std::string_view plain, std::string& hex)
{
    hex.clear();
    if (plain.empty()) {
        return true;
    }
    if (plain.size() > static_cast<size_t>(COpenSSLDES::kMaxCbcLength)) {
        return false;
    }
    std::vector<uint8_t> cipher(plain.size() + 8);
    int cipherLength = 0;
    const auto key = builtinkeys::StoredPasswordKey();
    COpenSSLDES des;
    if (des.EncryptCbc(reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int>(plain.size()),
                       cipher.data(), cipherLength, key.data(), kZeroIv) != 0) {
        return false;
    }
    hex = BytesToHex(std::string_view(reinterpret_cast<const char*>(cipher.data()), cipherLength));
    return true;
}

bool DecryptPasswordFromHex(std::string_view hex, std::string& plain)
{
    plain.clear();
    std::string cipher = HexToBytes(hex);
    if (cipher.size() > static_cast<size_t>(COpenSSLDES::kMaxCbcLength)) {
        return false;
    }
    std::vector<uint8_t> decrypted(cipher.size());
    int length = 0;
    const auto key = builtinkeys::StoredPasswordKey();
    COpenSSLDES des;
    if (des.DecryptCbc(reinterpret_cast<const uint8_t*>(cipher.data()), static_cast<int>(cipher.size()),
                       decrypted.data(), length, key.data(), kZeroIv) != 0) {
        return false;
    }
    // The zero fill of the last block ends the password.
    int end = 0;
    while (end < length && decrypted[end] != 0) {
        ++end;
    }
    plain.assign(reinterpret_cast<const char*>(decrypted.data()), end);
    return true;
}

std::string HexToBytes(std::string_view hex)
{
    std::string bytes;
    bytes.reserve((hex.size() + 1) / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = platform::HexDigitValue(hex[i]);
        int value = 0;
        if (high >= 0) {
            int low = i + 1 < hex.size() ? platform::HexDigitValue(hex[i + 1]) : -1;
            value = low >= 0 ? high * 16 + low : high;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

std::string BytesToHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    return hex;
}
