#pragma once
// DES encryption under 7-byte keys, for the answers to the host's client-version challenge
// (CKavloHash) and to its verification code. No state beyond constant tables; create one
// where needed, on any thread.

#include <cstdint>
#include <span>

class CDESHash {
public:
    using Challenge = std::span<const uint8_t, 128>;
    using Answer = std::span<uint8_t, 128>;

    CDESHash() = default;
    virtual ~CDESHash() = default;

    // The 56 key bits, most significant bit of byte 0 first, become the seven high bits of
    // the eight bytes of a standard key. src8 and dst8 may be the same buffer.
    void EncryptBlock(const uint8_t* src8, uint8_t* dst8, const uint8_t* key7) const;
    // EncryptBlock under key bytes 0-6, then under key bytes 7-13.
    void DoubleEncrypt(const uint8_t* src8, uint8_t* dst8, const uint8_t* keys14) const;

    // The four scrambles of a 128-byte challenge, each with its own built-in values
    // (builtinkeys::ScrambleValues). The answer may be the challenge buffer itself.
    void Scramble1(Challenge challenge, Answer answer) const;
    void Scramble2(Challenge challenge, Answer answer) const;
    void Scramble3(Challenge challenge, Answer answer) const;
    void Scramble4(Challenge challenge, Answer answer) const;

    // The standard 8-byte key of a 7-byte key (parity bits zero).
    static void SpreadKey(const uint8_t* key7, uint8_t* key8);

private:
    void Scramble(int number, Challenge challenge, Answer answer) const;
};
