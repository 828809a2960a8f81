/*
 * Implements a 16-round Blowfish whose tables live in the object. Initialize mixes the key into
 * them, and the block and buffer methods then only read them, so it must run first for the key to
 * have effect. The schedule chosen at construction changes both key mixing and F, so both sides
 * must use the same one.
 */
#include "combrel/core/BlowFish.h"

#include <cstring>
#include <utility>

namespace {

uint32_t LoadLe(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLe(uint32_t v, uint8_t* p)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

} // namespace

CBlowFish::CBlowFish(Schedule schedule) : m_schedule(schedule)
{
    std::memcpy(m_p, kInitialP, sizeof m_p);
    std::memcpy(m_s, kInitialS, sizeof m_s);
}

uint32_t CBlowFish::F(uint32_t x) const
{
    uint32_t a = x >> 24, b = (x >> 16) & 0xFF, c = (x >> 8) & 0xFF, d = x & 0xFF;
    // For x = 0x11223344 the own form looks up 0x44, 0x33, 0x22, 0x11 in boxes 0 to 3; the
    // published form goes the other way round.
    if (m_schedule == Schedule::Own) {
        std::swap(a, d);
        std::swap(b, c);
    }
    return ((m_s[0][a] + m_s[1][b]) ^ m_s[2][c]) + m_s[3][d];
}

void CBlowFish::Initialize(const uint8_t* key, size_t length)
{
    // Starting from the initial tables makes a new key independent of any earlier one.
    std::memcpy(m_p, kInitialP, sizeof m_p);
    std::memcpy(m_s, kInitialS, sizeof m_s);
    if (key == nullptr || length == 0) {
        return;
    }
    size_t at = 0;
    for (uint32_t& p : m_p) {
        uint32_t x = 0;
        for (int k = 0; k < 4; ++k) {
            uint8_t byte = key[at];
            at = (at + 1) % length;
            // Key bytes 01 02 03 04 give 0x02030400 in the own form and 0x01020304 in the
            // published one. A byte from 0x80 up also sets all higher bits: 01 02 03 80 gives
            // 0xFFFF8000.
            if (m_schedule == Schedule::Own) {
                // Signed bytes, shifted after each OR: the first byte leaves the word.
                x = (x | static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(byte)))) << 8;
            } else {
                x = x << 8 | byte;
            }
        }
        p ^= x;
    }
    // Each result replaces two entries and is the input of the next encryption, which already uses
    // the replaced entries. The order therefore cannot change: first P, then the boxes, 521
    // encryptions in all.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        m_p[i] = l;
        m_p[i + 1] = r;
    }
    for (auto& box : m_s) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

void CBlowFish::EncryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= m_p[i];
        r ^= F(l);
        std::swap(l, r);
    }
    // Undoes the loop's last swap before the two remaining P words are applied.
    std::swap(l, r);
    r ^= m_p[16];
    l ^= m_p[17];
    left = l;
    right = r;
}

void CBlowFish::DecryptBlock(uint32_t& left, uint32_t& right) const
{
    uint32_t l = left, r = right;
    // Same rounds with the P words in reverse order; F itself needs no inverse.
    for (int i = 17; i > 1; --i) {
        l ^= m_p[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= m_p[1];
    l ^= m_p[0];
    left = l;
    right = r;
}

void CBlowFish::EncryptBuffer(uint8_t* data, size_t length) const
{
    for (size_t at = 0; at + 8 <= length; at += 8) {
        uint32_t l = LoadLe(data + at), r = LoadLe(data + at + 4);
        EncryptBlock(l, r);
        StoreLe(l, data + at);
        StoreLe(r, data + at + 4);
    }
}

void CBlowFish::DecryptBuffer(uint8_t* data, size_t length) const
{
    for (size_t at = 0; at + 8 <= length; at += 8) {
        uint32_t l = LoadLe(data + at), r = LoadLe(data + at + 4);
        DecryptBlock(l, r);
        StoreLe(l, data + at);
        StoreLe(r, data + at + 4);
    }
}
