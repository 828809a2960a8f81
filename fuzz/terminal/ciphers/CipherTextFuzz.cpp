// Texts that arrive from outside and are decoded: Base64 of XML replies and printing-program
// items, AES items, stored-password hex from record files.
#include "terminal/ciphers/Base64.h"
#include "terminal/ciphers/OpensslAES.h"
#include "terminal/ciphers/StoredPassword.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    CBase64 strict;
    const std::string strictBytes = strict.Decode(text, false);
    if (strictBytes.size() != size / 4 * 3) {
        std::abort();
    }
    const std::string bytes = Base64Decode(text);
    if (Base64Decode(Base64EncodeString(bytes)) != bytes || Base64Decode(Base64EncodeString(text)) != text) {
        std::abort();
    }

    OpensslAesEx aes("ABEiM0RVZneImaq7zN3u/wEjRWeJq83v/ty6mHZUMhA=");
    const std::string plain = aes.DecryptFromBase64(text);
    if (plain.size() > bytes.size()) {
        std::abort();
    }
    if (!text.empty() && aes.DecryptFromBase64(aes.EncryptToBase64(text)) != text) {
        std::abort();
    }

    std::string password;
    DecryptPasswordFromHex(text, password);
    if (password.find('\0') != std::string::npos) {
        std::abort();
    }
    return 0;
}
