#include "terminal/ciphers/BuiltInKeys.h"

#include "platform/Hex.h"

#include <atomic>

// The challenge values, the encoder keys and the mixing constants were drawn once at random;
// the other end of each exchange must use the same ones.
namespace builtinkeys {
namespace {

// Existing record files were written under this key.
constexpr uint64_t kDefaultStoredPasswordKey = 0x9C4E17B3A85D62F1ULL;
std::atomic<uint64_t> g_storedPasswordKey{kDefaultStoredPasswordKey};

constexpr std::array<uint8_t, 16> kKeyedHashStart = {
    0x6B, 0x5B, 0x98, 0x0F, 0x2B, 0xF1, 0x76, 0xBB, 0x54, 0xED, 0xD0, 0x80, 0xA0, 0xBB, 0x84, 0xDF};

constexpr Scramble kScrambles[kScrambleCount] = {
    {
        {{{91, 0x35}, {64, 0x9F}, {101, 0x52}}},
        false,
        {0, 0, 0, 0, 0, 0, 0, 0},
        {{{true, 111}, {false, 0xD6}, {true, 23}, {false, 0x2C}, {true, 98}, {false, 0xD7}, {true, 30}, {false, 0x97}}},
        {0xC7, 0x97, 0x41, 0x7F, 0x07, 0xD5, 0xCF},
        {{{2, 0xD1}, {5, 0x8B}}},
        6, 1, 0xF3, 4, 5,
        {{{29, 111}, {19, 62}, {66, 90}}},
        1828, 35778,
        {0x6C, 0x2D, 0x5F, 0x70, 0x21, 0x42, 0x40, 0x42},
        {{{3, 0}, {0, 4}, {6, 2}, {1, 1}}},
        false, 0, 0,
    },
    {
        {{{97, 0xB7}, {0, 0x9B}, {70, 0xE3}}},
        true,
        {0x59, 0xAE, 0x4F, 0xEC, 0x7C, 0xDA, 0x8F, 0x13},
        {{{false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {false, 0}}},
        {0, 0, 0, 0, 0, 0, 0},
        {{{0, 0}, {0, 0}}},
        1, 5, 0xB4, 1, 3,
        {{{74, 60}, {93, 45}, {94, 81}}},
        31749, 94602,
        {0x5F, 0x58, 0x4B, 0x75, 0x75, 0x40, 0x65, 0x58},
        {{{1, 4}, {6, 3}, {0, 2}, {2, 1}}},
        true, 2, 7,
    },
    {
        {{{82, 0x65}, {61, 0x6D}, {94, 0x70}}},
        false,
        {0, 0, 0, 0, 0, 0, 0, 0},
        {{{true, 120}, {false, 0x1A}, {true, 11}, {false, 0x5E}, {true, 82}, {false, 0x92}, {true, 120}, {false, 0xFE}}},
        {0xE8, 0xEC, 0x92, 0xB6, 0x35, 0x13, 0x35},
        {{{2, 0x1D}, {4, 0x55}}},
        3, 2, 0xBF, 6, 2,
        {{{35, 119}, {70, 124}, {78, 69}}},
        48172, 24652,
        {0x4A, 0x29, 0x35, 0x4C, 0x2D, 0x49, 0x5F, 0x53},
        {{{2, 1}, {3, 3}, {6, 2}, {5, 0}}},
        false, 0, 0,
    },
    {
        {{{91, 0x75}, {21, 0x5E}, {72, 0x67}}},
        false,
        {0, 0, 0, 0, 0, 0, 0, 0},
        {{{true, 17}, {false, 0x8E}, {true, 88}, {false, 0x95}, {true, 11}, {false, 0xB2}, {true, 127}, {false, 0x46}}},
        {0xCC, 0x68, 0xCE, 0x31, 0x84, 0x5A, 0x61},
        {{{4, 0x25}, {5, 0xAF}}},
        5, 0, 0x63, 1, 4,
        {{{92, 66}, {74, 51}, {23, 124}}},
        29089, 79685,
        {0x57, 0x70, 0x67, 0x21, 0x4C, 0x79, 0x54, 0x54},
        {{{5, 1}, {0, 0}, {2, 2}, {1, 5}}},
        false, 0, 0,
    },
};

constexpr std::array<EncoderKey, kEncoderKeyCount> kEncoderKeys = {{
    {8, {{0x6E, 0x47, 0x75, 0x46, 0x68, 0x46, 0x79, 0x5A}}},
    {7, {{0x57, 0x33, 0x76, 0x74, 0x31, 0x74, 0x89}}},
    {8, {{0x78, 0x47, 0x68, 0x52, 0x4A, 0x44, 0x38, 0x70}}},
    {8, {{0x71, 0x5A, 0x55, 0x35, 0x38, 0x45, 0x37, 0x76}}},
    {8, {{0x57, 0x66, 0x72, 0x62, 0x6D, 0x33, 0x59, 0x39}}},
    {7, {{0x79, 0x4D, 0x72, 0x6F, 0x6B, 0x70, 0x39}}},
    {7, {{0x33, 0x58, 0x76, 0x6D, 0x31, 0x69, 0x68}}},
    {8, {{0x72, 0x75, 0x77, 0x52, 0x42, 0x63, 0x34, 0x34}}},
    {7, {{0x5A, 0x74, 0x49, 0x7A, 0x64, 0x73, 0x42}}},
    {8, {{0x66, 0x37, 0x30, 0x67, 0x4E, 0x73, 0x42, 0x30}}},
    {7, {{0x32, 0x39, 0x70, 0x6E, 0x4B, 0x74, 0x32}}},
    {8, {{0x43, 0x72, 0x51, 0x30, 0x4C, 0x35, 0x66, 0x74}}},
    {7, {{0x44, 0x79, 0x6D, 0x48, 0x61, 0x52, 0x45}}},
    {7, {{0x72, 0x68, 0x6D, 0x36, 0x30, 0x6D, 0x6D}}},
    {8, {{0x59, 0x47, 0x75, 0x6B, 0x38, 0x6E, 0x6D, 0x73}}},
    {7, {{0x4F, 0x36, 0x34, 0x6F, 0x70, 0x52, 0x6C}}},
    {7, {{0x31, 0x61, 0x54, 0x54, 0x61, 0x51, 0x68}}},
    {7, {{0x6F, 0x67, 0x46, 0x56, 0x39, 0x54, 0x4A}}},
    {8, {{0x50, 0x46, 0x43, 0x45, 0x45, 0x4E, 0x38, 0x68}}},
    {8, {{0x51, 0x4E, 0x35, 0x69, 0x71, 0x59, 0x46, 0x59}}},
    {7, {{0x36, 0x48, 0x66, 0x61, 0x63, 0x68, 0x6B}}},
    {8, {{0x44, 0x63, 0x31, 0x68, 0x31, 0x48, 0x4D, 0x78}}},
    {8, {{0x65, 0x61, 0x6D, 0x78, 0x6D, 0x53, 0x48, 0x71}}},
    {8, {{0x4B, 0x48, 0x42, 0x38, 0x66, 0x39, 0x52, 0x64}}},
    {8, {{0x6F, 0x47, 0x31, 0x54, 0x51, 0x54, 0x74, 0x56}}},
    {7, {{0x69, 0x6E, 0x73, 0x43, 0x47, 0x6C, 0x30}}},
    {8, {{0x7A, 0x76, 0x72, 0x61, 0x76, 0x71, 0x6F, 0x39}}},
    {8, {{0x43, 0x38, 0x4B, 0x4C, 0x53, 0x54, 0x33, 0x72}}},
    {7, {{0x33, 0x49, 0x72, 0x61, 0x37, 0x76, 0x7A}}},
    {8, {{0x4B, 0x45, 0x68, 0x46, 0x48, 0x6E, 0x4C, 0x45}}},
    {8, {{0x64, 0x52, 0x73, 0x58, 0x6D, 0x58, 0x38, 0x74}}},
    {7, {{0x71, 0x31, 0x66, 0x4F, 0x7A, 0x4A, 0x33}}},
}};

constexpr std::array<uint32_t, 5> kMixingConstants = {0xD034FE9F, 0x0D640FC2, 0x281557E9, 0x2D78A0DE, 0x7090284A};

constexpr int kStatementScramblerCount = 10;

constexpr Handshake kHandshake = {
    {30, 90, 23, 21, 86, 76, 26, 84, 113},
    7,
    {{{'P', 'g', '1', 'R', 'Q', 'U', 'N', 'Z'}, {'a', 'r', 'f', 'V', 'S', 'Y', 'l', 'i'},
      {'s', 'e', 'c', 'J', '4', 'v', 'M', 'W'}}},
    {80, 98, 54, 118, 44, 57, 63, 72},
    {{{6, 7}, {3, 1}}},
    {{{HandshakeByte::kRandom, 0}, {HandshakeByte::kFixed, 'X'}, {HandshakeByte::kRandom, 2},
      {HandshakeByte::kFixed, 'O'}, {HandshakeByte::kFixed, 'X'}, {HandshakeByte::kChallenge, 22},
      {HandshakeByte::kChallenge, 17}, {HandshakeByte::kFixed, '6'}}},
    {{{HandshakeByte::kChallenge, 12}, {HandshakeByte::kFixed, 0x5C}, {HandshakeByte::kChallenge, 20},
      {HandshakeByte::kChallenge, 28}, {HandshakeByte::kFixed, 0x6D}, {HandshakeByte::kChallenge, 4},
      {HandshakeByte::kChallenge, 17}, {HandshakeByte::kFixed, 0x1C}, {HandshakeByte::kChallenge, 5},
      {HandshakeByte::kFixed, 0x4B}, {HandshakeByte::kChallenge, 0}, {HandshakeByte::kFixed, 0xED},
      {HandshakeByte::kChallenge, 24}, {HandshakeByte::kFixed, 0x56}}},
    {'I', 'g', '9', 'j', 'f', 'K', 'f', 'o'},
};

} // namespace

std::array<uint8_t, 8> StoredPasswordKey()
{
    uint64_t v = g_storedPasswordKey.load();
    std::array<uint8_t, 8> key{};
    for (int i = 7; i >= 0; --i) {
        key[i] = static_cast<uint8_t>(v);
        v >>= 8;
    }
    return key;
}

bool SetStoredPasswordKey(std::string_view keyHex)
{
    if (keyHex.size() != 16) {
        return false;
    }
    uint64_t v = 0;
    for (char c : keyHex) {
        int digit = platform::HexDigitValue(c);
        if (digit < 0) {
            return false;
        }
        v = v << 4 | static_cast<uint64_t>(digit);
    }
    g_storedPasswordKey.store(v);
    return true;
}

void ResetStoredPasswordKeyForTests()
{
    g_storedPasswordKey.store(kDefaultStoredPasswordKey);
}

const std::array<uint8_t, 16>& KeyedHashStart()
{
    return kKeyedHashStart;
}

const Scramble& ScrambleValues(int number)
{
    // Callers pass 1 to 4; anything else is a programming error, answered with scramble 1.
    if (number < 1 || number > kScrambleCount) {
        number = 1;
    }
    return kScrambles[number - 1];
}

const Handshake& HandshakeValues()
{
    return kHandshake;
}

const std::array<EncoderKey, kEncoderKeyCount>& EncoderKeyTable()
{
    return kEncoderKeys;
}

const std::array<uint32_t, 5>& NumberMixingConstants()
{
    return kMixingConstants;
}

int StatementScramblerCount()
{
    return kStatementScramblerCount;
}

} // namespace builtinkeys
