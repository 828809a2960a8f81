#pragma once
// The keyed MD5 hash of a 128-byte challenge, one of the answers to the host's
// client-version challenge. No state; any thread.

#include <cstdint>
#include <span>

class CMD5Hash {
public:
    virtual ~CMD5Hash() = default;

    // A 16-byte state, from the built-in start value, takes in each 16-byte piece of the
    // challenge (bytewise sum) and is hashed; the forward pass over pieces 0-7 is chained on
    // by a backward pass over pieces 7-0, whose states form the answer. So every answer byte
    // depends on every challenge byte. The answer may be the challenge buffer itself.
    void KeyedHash(std::span<const uint8_t, 128> challenge, std::span<uint8_t, 128> answer) const;
};
