#pragma once
// The built-in secret values of the terminal: the stored-password key and the values that
// make the answers to the host's client-version challenge acceptable. The host simulator
// links this unit too, and a deployment may build its own BuiltInKeys.cpp in its place
// (cache variable KAVLO_BUILTIN_KEYS_SOURCE); it depends on nothing else.
// Never log, show or trace any of these values.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace builtinkeys {

// The key that protects passwords in the record files, with a zero IV. A process-wide value
// whose default reads existing files; start-up may replace it. Safe from any thread.
std::array<uint8_t, 8> StoredPasswordKey();
// Exactly 16 hexadecimal digits of either case; anything else is refused (false) and the
// key stays as it was.
bool SetStoredPasswordKey(std::string_view keyHex);
// Back to the default key (tests run many cases in one process). A replacement unit may
// leave it out.
void ResetStoredPasswordKeyForTests();

// Start value of the keyed MD5 hash of the challenge answers.
const std::array<uint8_t, 16>& KeyedHashStart();

// One byte of the block from which a scramble's first key is made.
struct SeedByte {
    bool fromChallenge; // value is a challenge position (0-127), else the byte itself
    uint8_t value;
};

// (position, value) or (position, position) pairs.
using BytePair = std::pair<uint8_t, uint8_t>;

// The values of one of the four 128-byte DES scrambles of the challenge. W is the work copy
// of the challenge, O the output (all zero before the first pass), "key" the 7 key bytes.
// Output positions wrap modulo 128.
struct Scramble {
    std::array<BytePair, 3> patches; // W[position] = value before the first pass

    // First key: fixedFirstKey takes firstKeyText; else the seed block is encrypted under
    // seedKey and keyPatches (index 0-6, value) replace bytes of the result.
    bool fixedFirstKey;
    std::array<uint8_t, 8> firstKeyText;
    std::array<SeedByte, 8> seed;
    std::array<uint8_t, 7> seedKey;
    std::array<BytePair, 2> keyPatches;

    // After block b (0-15) of the first pass:
    //   key[blockIndex]  = b * step + blockOffset (modulo 256)
    //   key[outputIndex] = O[b * step + outputOffset]
    // With step <= 8 and outputOffset <= 7 that byte is always one already written.
    uint8_t step;
    uint8_t blockIndex;
    uint8_t blockOffset;
    uint8_t outputIndex;
    uint8_t outputOffset;

    std::array<BytePair, 3> swaps; // pairs of O positions swapped after the first pass

    // Check number (sum of W + checkStart) % checkModulus, as decimal text T.
    uint32_t checkStart;
    uint32_t checkModulus;

    // Second key: secondKeyText with key[index] = T[place] for each (index, place) of
    // digitPlaces. Past the end of T its zero byte stands in, then O[0], O[1], ...
    std::array<uint8_t, 8> secondKeyText;
    std::array<BytePair, 4> digitPlaces;

    // Scramble 2 changes key[secondIndex] = O[b * step + secondOffset] after each block of
    // the second pass too.
    bool secondPassChangesKey;
    uint8_t secondIndex;
    uint8_t secondOffset;
};

constexpr int kScrambleCount = 4;
// number: 1 to 4.
const Scramble& ScrambleValues(int number);

// The handshake values of the host's two sign-in questions, shared with the host.
struct HandshakeByte {
    enum Source : uint8_t { kFixed, kChallenge, kRandom };
    Source source;
    uint8_t value; // the byte itself, a challenge position (0-127) or a random byte's index (0-15)
};
struct Handshake {
    // Variant of a challenge: the sum of the bytes at these positions modulo variantModulus;
    // 0 to 5 name the answer variants, any other number is unknown.
    std::array<uint8_t, 9> variantPositions;
    uint32_t variantModulus;
    // Variant 5: the challenge bytes at sessionKeyPositions, one block, triple-DES decrypted
    // under the three keys (third, second, first) give the session key; then
    // key[index] = random[place] for each (index, place) of sessionKeyRandom.
    std::array<std::array<uint8_t, 8>, 3> desKeys;
    std::array<uint8_t, 8> sessionKeyPositions;
    std::array<BytePair, 2> sessionKeyRandom;
    std::array<HandshakeByte, 8> iv; // four fixed characters, two challenge bytes, two random bytes
    // Verification code: the 14-byte key block from the 32 key bytes of the first picture
    // packet (kChallenge values are positions 0-31 there) and fixed bytes; the pad fills codes
    // shorter than seven characters.
    std::array<HandshakeByte, 14> verificationKey;
    std::array<uint8_t, 8> verificationPad;
};
const Handshake& HandshakeValues();

// The printing program's values, shared with the other end of each exchange (the host
// simulator links them too).
// Key table of the keyed encoder: 32 entries of 7 or 8 bytes (one holds a byte above 0x7F).
struct EncoderKey {
    uint8_t length;
    std::array<uint8_t, 8> bytes;
    std::string_view Text() const { return {reinterpret_cast<const char*>(bytes.data()), length}; }
};
constexpr int kEncoderKeyCount = 32;
const std::array<EncoderKey, kEncoderKeyCount>& EncoderKeyTable();
// The five 32-bit constants the number scrambler mixes into its result.
const std::array<uint32_t, 5>& NumberMixingConstants();
// How many leading characters the statement scrambler moves to the end.
int StatementScramblerCount();

} // namespace builtinkeys
