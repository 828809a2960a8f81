#include "terminal/ciphers/DESHash.h"

#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/ciphers/DesCore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

void CDESHash::SpreadKey(const uint8_t* key7, uint8_t* key8)
{
    uint64_t bits = 0;
    for (int i = 0; i < 7; ++i) {
        bits = bits << 8 | key7[i];
    }
    for (int i = 0; i < 8; ++i) {
        key8[i] = static_cast<uint8_t>(((bits >> (49 - 7 * i)) & 0x7F) << 1);
    }
}

void CDESHash::EncryptBlock(const uint8_t* src8, uint8_t* dst8, const uint8_t* key7) const
{
    uint8_t key8[8];
    SpreadKey(key7, key8);
    descore::CryptBlock(descore::Schedule(key8), false, src8, dst8);
}

void CDESHash::DoubleEncrypt(const uint8_t* src8, uint8_t* dst8, const uint8_t* keys14) const
{
    uint8_t middle[8];
    EncryptBlock(src8, middle, keys14);
    EncryptBlock(middle, dst8, keys14 + 7);
}

void CDESHash::Scramble1(Challenge challenge, Answer answer) const { Scramble(1, challenge, answer); }
void CDESHash::Scramble2(Challenge challenge, Answer answer) const { Scramble(2, challenge, answer); }
void CDESHash::Scramble3(Challenge challenge, Answer answer) const { Scramble(3, challenge, answer); }
void CDESHash::Scramble4(Challenge challenge, Answer answer) const { Scramble(4, challenge, answer); }

void CDESHash::Scramble(int number, Challenge challenge, Answer answer) const
{
    const builtinkeys::Scramble& v = builtinkeys::ScrambleValues(number);
    auto at = [](unsigned position) { return position % 128; };

    uint8_t work[128];
    std::memcpy(work, challenge.data(), sizeof work);
    for (auto [position, value] : v.patches) {
        work[at(position)] = value;
    }

    // Only bytes 0-6 act as the key; byte 7 is room for the block that made it.
    uint8_t key[8];
    if (v.fixedFirstKey) {
        std::memcpy(key, v.firstKeyText.data(), 8);
    } else {
        uint8_t seed[8];
        for (int i = 0; i < 8; ++i) {
            seed[i] = v.seed[i].fromChallenge ? challenge[at(v.seed[i].value)] : v.seed[i].value;
        }
        EncryptBlock(seed, key, v.seedKey.data());
        for (auto [index, value] : v.keyPatches) {
            key[index % 8] = value;
        }
    }

    uint8_t out[128] = {};
    for (unsigned block = 0; block < 16; ++block) {
        EncryptBlock(work + 8 * block, out + 8 * block, key);
        key[v.blockIndex % 8] = static_cast<uint8_t>(block * v.step + v.blockOffset);
        key[v.outputIndex % 8] = out[at(block * v.step + v.outputOffset)];
    }
    for (auto [a, b] : v.swaps) {
        std::swap(out[at(a)], out[at(b)]);
    }
    std::memcpy(work, out, sizeof work);

    uint64_t sum = v.checkStart;
    for (uint8_t byte : work) {
        sum += byte;
    }
    const std::string check = std::to_string(v.checkModulus ? sum % v.checkModulus : sum);
    uint8_t secondKey[8];
    std::memcpy(secondKey, v.secondKeyText.data(), 8);
    for (auto [index, place] : v.digitPlaces) {
        uint8_t c = 0; // the text's terminating zero
        if (place < check.size()) {
            c = static_cast<uint8_t>(check[place]);
        } else if (place > check.size()) {
            c = out[at(place - check.size() - 1)];
        }
        secondKey[index % 8] = c;
    }

    // The second pass writes over the first pass's output, as one buffer would.
    for (unsigned block = 0; block < 16; ++block) {
        EncryptBlock(work + 8 * block, out + 8 * block, secondKey);
        if (v.secondPassChangesKey) {
            secondKey[v.secondIndex % 8] = out[at(block * v.step + v.secondOffset)];
        }
    }
    std::copy(std::begin(out), std::end(out), answer.begin());
}
