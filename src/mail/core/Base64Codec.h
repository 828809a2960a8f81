#pragma once
// The mail component's Base64 codec (RFC 2045 alphabet, "=" padding, no line breaks). The
// object keeps an input and an output buffer; each operation makes the buffer it needs at
// least large enough (capacity in steps of 4,096 bytes), zeroes it and resets its length,
// so the output is always zero-terminated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mail {

class Base64Codec {
public:
    void Discard();

    // Encoders: the text without its terminating zero, or exactly `count` bytes.
    const char* Encode(const char* text);
    const char* Encode(const void* bytes, size_t count);
    // Decoders: blanks and control bytes 7-13 are skipped; "=" counts as zero and only the
    // bytes before the padding are output.
    const char* Decode(const char* text);
    const char* Decode(const char* chars, size_t count);

    const char* InputBuffer() const { return m_input.data(); }
    const char* OutputBuffer() const { return m_output.data(); }
    size_t InputLength() const { return m_inputLength; }
    size_t OutputLength() const { return m_outputLength; }
    std::string_view Output() const { return {m_output.data(), m_outputLength}; }

    void MakeOutputRoom(size_t need);
    void MakeInputRoom(size_t need);
    void LoadDecoderInput(const char* chars, size_t count);
    void LoadEncoderInput(const void* bytes, size_t count);

    // One group: up to three bytes to four characters (with padding), four characters to
    // up to three bytes (the count returned).
    static void EncodeGroup(const uint8_t* in, size_t count, char out[4]);
    static size_t DecodeGroup(const char in[4], uint8_t out[3]);
    static void SplitThree(const uint8_t in[3], uint8_t out[4]);
    static void JoinFour(const uint8_t in[4], uint8_t out[3]);
    static bool IsWhitespace(unsigned char c) { return (c >= 7 && c <= 13) || c == 32; }

private:
    static void Reserve(std::vector<char>& buffer, size_t need);

    std::vector<char> m_input = std::vector<char>(1, '\0');
    std::vector<char> m_output = std::vector<char>(1, '\0');
    size_t m_inputLength = 0;
    size_t m_outputLength = 0;
};

// The encoding of `bytes` as a string, through one codec.
std::string Base64Of(std::string_view bytes);

} // namespace mail
