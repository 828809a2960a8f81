/*
 * Wraps the terminal's Base64 functions, adding a reusable zero-terminated text buffer for callers
 * that want a C string.
 */
#include "combrel/core/Base64Coder.h"

#include "terminal/ciphers/Base64.h"

#include <algorithm>
#include <cstring>

void CBase64Coder::Encode(const uint8_t* bytes, size_t length)
{
    const std::string text = Base64Encode(bytes, length);
    const size_t need = text.size() + 1;
    if (need > m_text.size()) {
        // Rounds up to whole 4096-byte steps: a need of 4097 gives 8192. Clearing it all
        // afterwards removes leftovers of a longer earlier text.
        m_text.resize((need / 4096 + 1) * 4096);
    }
    std::fill(m_text.begin(), m_text.end(), '\0');
    std::memcpy(m_text.data(), text.data(), text.size());
    m_textLength = text.size();
}

void CBase64Coder::Encode(const char* text)
{
    Encode(reinterpret_cast<const uint8_t*>(text), text ? std::strlen(text) : 0);
}

std::string Base64EncodeBytes(const void* bytes, size_t length)
{
    return Base64Encode(bytes, length);
}

std::string Base64DecodeString(std::string_view text)
{
    return Base64Decode(text);
}
