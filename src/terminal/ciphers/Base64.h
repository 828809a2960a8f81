#pragma once
// Base64 of the standard alphabet ("+", "/", "=" padding, no line breaks). CBase64 decodes
// strictly in groups of four (notice texts in XML replies); the free functions decode
// tolerantly, skipping what is not in the alphabet (AES wrappers, colour-screen exports).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Belongs to the code that created it; its decode table is built by the first Decode.
class CBase64 {
public:
    CBase64();

    // 4 * ceil(len / 3) characters.
    std::string Encode(std::string_view data) const;

    // Every whole group of four characters gives three bytes; 1-3 characters left over at the
    // end are ignored; "=" and characters outside the alphabet count as 0. With
    // dropTrailingZeros every zero byte at the end of the result is removed.
    std::string Decode(std::string_view text, bool dropTrailingZeros);

private:
    static constexpr uint8_t kInvalid = 128;

    bool m_tableBuilt = false;
    uint8_t m_decodeTable[256] = {};
    char m_alphabet[64];
};

// Same output as CBase64::Encode. Null data gives the empty text.
std::string Base64Encode(const void* data, size_t len);
std::string Base64EncodeString(std::string_view bytes);

// Skips characters outside the alphabet; "=" in the third or fourth place of a group ends
// decoding. A group cut short gives the bytes it completed.
std::string Base64Decode(std::string_view text);
