#pragma once
// The answers to the host's 128-byte client-version challenge, one per variant. Created where
// a challenge is answered and dropped afterwards; the host simulator computes the same
// answers to check them. Which variant applies is the caller's choice.

#include "terminal/ciphers/DESHash.h"
#include "terminal/ciphers/MD5Hash.h"

#include <cstdint>
#include <span>

class CKavloHash {
public:
    using Challenge = std::span<const uint8_t, 128>;
    using Answer = std::span<uint8_t, 128>;

    virtual ~CKavloHash() = default;

    // Each writes 128 answer bytes; the answer may be the challenge buffer itself.
    void ClearAnswer(Challenge challenge, Answer answer) const;  // variant 0: all zero
    void DesAnswer1(Challenge challenge, Answer answer) const;   // variant 1
    void DesAnswer2(Challenge challenge, Answer answer) const;   // variant 2
    void Md5Answer(Challenge challenge, Answer answer) const;    // variant 3
    void Md5DesAnswer(Challenge challenge, Answer answer) const; // variant 4: as variant 2
    void DesAnswer3(Challenge challenge, Answer answer) const;   // the scramble of variant 5
    void DesAnswer4(Challenge challenge, Answer answer) const;   // no variant uses it

private:
    CDESHash m_des;
    CMD5Hash m_md5;
};
