#pragma once
// The printing program's Blowfish. Its own form differs from the published cipher in the
// key schedule (each key word is shifted once more, so its first byte drops out and key
// bytes count as signed) and in the round function (S-box 0 takes the lowest byte); the
// ticket-info store and encrypted host replies use that form. The published form is kept
// beside it so the block function can be checked against other implementations.
// An object belongs to its creator; no shared state.

#include <cstddef>
#include <cstdint>

class CBlowFish {
public:
    enum class Schedule { Own, Published };

    explicit CBlowFish(Schedule schedule = Schedule::Own);
    virtual ~CBlowFish() = default;

    // A key of length 0 leaves the initial tables in place.
    void Initialize(const uint8_t* key, size_t length);
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;

    // Whole 8-byte blocks in place, each read and written as two little-endian words;
    // bytes after the last whole block stay as they are.
    void EncryptBuffer(uint8_t* data, size_t length) const;
    void DecryptBuffer(uint8_t* data, size_t length) const;

    static const uint32_t kInitialP[18];
    static const uint32_t kInitialS[4][256];

private:
    uint32_t F(uint32_t x) const;

    Schedule m_schedule;
    uint32_t m_p[18];
    uint32_t m_s[4][256];
};
