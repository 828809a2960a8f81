/*
 * Guards the AES item cipher: it answers empty input and lengths below 1 itself, and cuts what
 * goes in or comes out.
 */
#include "combrel/core/ItemCipher.h"

#include <algorithm>

CItemCipher::CItemCipher(std::string_view keyText) : m_aes(keyText)
{
}

std::string CItemCipher::EncryptToBase64(std::string_view plain, int length)
{
    if (plain.empty() || length <= 0) {
        return {};
    }
    return m_aes.EncryptToBase64(plain.substr(0, std::min<size_t>(plain.size(), static_cast<size_t>(length))));
}

std::string CItemCipher::DecryptFromBase64(std::string_view itemText, int length)
{
    // The length only has to be positive; the whole text is decrypted.
    if (itemText.empty() || length <= 0) {
        return {};
    }
    std::string plain = m_aes.DecryptFromBase64(itemText);
    return plain.substr(0, plain.find('\0'));
}
