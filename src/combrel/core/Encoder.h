#pragma once
// Protected texts of the printing program. Encoder: Blowfish (the program's own form) under
// a key picked by number from the built-in key table, as Base64 text (encrypted host-reply
// payloads, the ticket-info store), and DES as hexadecimal text (statement requests).
// CBringKey: numbers derived from a ticket or booking number for the statement key.
// Objects belong to their creator; no shared state.

#include <cstdint>
#include <string>
#include <string_view>

class Encoder {
public:
    // Longest text DesEncryptHex takes.
    static constexpr int kMaxDesText = 96;

    Encoder() = default;
    virtual ~Encoder() = default;

    // Entry k followed by entry 32 - k. 0, 32 and numbers outside 0-32 give entry 0 twice
    // (the ticket-info store's key).
    std::string MakeKey(int k);

    // Zero bytes pad the data to the next whole 8 bytes (a whole block of them when it is
    // already whole); length becomes the text length.
    std::string EncryptToBase64(const void* bytes, int& length, int k);
    // The decrypted bytes up to the first zero byte; length becomes the decoded count.
    // Bytes after the last whole block stay as decoded.
    std::string DecryptFromBase64(std::string_view text, int& length, int k);

    // 16 * ceil(length / 8) upper-case hex digits of the text's first `length` bytes under
    // the first 8 bytes of `key` (zero-padded). "" for a length of 0 or over 96 bytes, which
    // the statement could not carry whole.
    std::string DesEncryptHex(std::string_view text, int length, std::string_view key);

private:
    std::string m_key;
};

class CBringKey {
public:
    CBringKey() = default;
    virtual ~CBringKey() = default;

    // N shifted by d bits: left when the remainder is even, else right (arithmetic); as
    // signed decimal.
    std::string ShiftByDigitSum(std::string_view number) const;
    // The same with its low 32 bits mixed with the constant that d chooses.
    std::string ShiftAndMix(std::string_view number) const;
    // d: the last decimal digit of the remainder's low 32 bits.
    int SelectorDigit(std::string_view number) const;

private:
    struct Steps {
        int64_t n;
        int64_t remainder;
        int digit;
    };
    static Steps Compute(std::string_view number);
    static int64_t Shifted(const Steps& steps);
};
