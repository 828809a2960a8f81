#pragma once
// AES-128-CBC for texts carried as Base64: web-service login requests and the items
// exchanged with the printing program. One key text (Base64 of 32 bytes: key, then IV) per
// object; every call starts from the same IV, so equal texts encrypt equally. An object
// belongs to the code that created it; calls must not overlap. Built on libcrypto's EVP.

#include <cstdint>
#include <string>
#include <string_view>

class OpensslAES {
public:
    explicit OpensslAES(std::string_view keyText);
    virtual ~OpensslAES() = default;

    // The key text must decode to exactly 32 bytes, none of them zero; else false and
    // nothing changes.
    bool LoadKey(std::string_view keyText, bool forEncryption);

    // Fills a last partial block with n bytes of value n (whole blocks get none), encrypts
    // and returns the Base64 text. "" when the object's key text is refused.
    std::string EncryptToBase64(std::string_view plain);

protected:
    bool UseKeyBytes(const std::string& decoded, bool forEncryption);
    // CBC over whole blocks from the IV, in the loaded direction; false if OpenSSL fails.
    bool Cipher(std::string_view in, std::string& out) const;

    std::string m_keyText;
    uint8_t m_key[16] = {};
    uint8_t m_iv[16] = {};
    bool m_keyLoaded = false;
    bool m_forEncryption = true;
};

// Pads every text (PKCS#7: 1 to 16 bytes of value n) and also decrypts.
class OpensslAesEx : public OpensslAES {
public:
    explicit OpensslAesEx(std::string_view keyText);

    // As the base, except that zero bytes are allowed in the 32 decoded bytes.
    bool LoadKey(std::string_view keyText, bool forEncryption);

    // (len / 16 + 1) * 16 cipher bytes as Base64; "" for an empty text or a refused key.
    std::string EncryptToBase64(std::string_view plain);

    // The plain bytes, whole. "" for an empty text, a refused key, a cipher text that is not
    // whole blocks, or padding that is not 1 to 16 bytes of value n.
    std::string DecryptFromBase64(std::string_view text);
};
