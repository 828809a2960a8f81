#pragma once
// The printing program's Base64 coders, both on the terminal's Base64 (standard alphabet,
// "=" padding, no line breaks). CBase64Coder keeps its text in a buffer that grows in
// 4096-byte steps and is reused by later calls on the same object.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CBase64Coder {
public:
    CBase64Coder() = default;
    virtual ~CBase64Coder() = default;

    void Encode(const uint8_t* bytes, size_t length);
    void Encode(const char* text); // up to its terminating zero

    // Valid until the next Encode; always followed by a zero byte.
    const char* GetText() const { return m_text.empty() ? "" : m_text.data(); }
    size_t GetTextLength() const { return m_textLength; }

private:
    std::vector<char> m_text;
    size_t m_textLength = 0;
};

// 4 * ceil(n / 3) characters.
std::string Base64EncodeBytes(const void* bytes, size_t length);
// Skips characters outside the alphabet; "=" in the third or fourth place of a group ends
// the text; a group cut short gives the bytes it completed. May hold zero bytes.
std::string Base64DecodeString(std::string_view text);
