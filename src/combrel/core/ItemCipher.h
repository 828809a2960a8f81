#pragma once
// The items the printing program exchanges with the terminal: AES-128-CBC with PKCS#7
// padding as Base64 text, one item at a time, each from the same IV, under the per-user
// item key (terminal/ciphers/ItemKey.h). Owned by the main frame, used on its thread.

#include "terminal/ciphers/OpensslAES.h"

#include <string>
#include <string_view>

class CItemCipher {
public:
    // keyText: Base64 of 32 bytes (key, then IV).
    explicit CItemCipher(std::string_view keyText);

    // "" for an empty item, a length of 0 or a key that does not decode to 32 bytes.
    std::string EncryptToBase64(std::string_view plain, int length);
    // The item up to its first zero byte; "" for an empty text, a length of 0, or a text
    // that is not a whole, correctly padded item under this key.
    std::string DecryptFromBase64(std::string_view itemText, int length);

private:
    OpensslAesEx m_aes;
};
