// The keyed encoder and the number scrambler.
#include "combrel/core/Base64Coder.h"
#include "combrel/core/Encoder.h"
#include "support/TestSupport.h"
#include "terminal/ciphers/BuiltInKeys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// Hex digits without blanks, as openssl's options and the reference script take them.
std::string ToHex(std::string_view bytes)
{
    std::string hex = testsupport::ToHex(bytes);
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    return hex;
}
} // namespace

namespace {

std::string Entry(int i)
{
    return std::string(builtinkeys::EncoderKeyTable()[static_cast<size_t>(i)].Text());
}

// Encrypts with the script, both arguments as hex, and returns the first line of its output
// without the line end. If there is no line end, find gives npos and the whole output is returned.
std::string ReferenceBlowFish(const std::string& key, const std::string& data)
{
    auto run = testsupport::RunProgram({"/usr/bin/python3",
                                       testsupport::SourceDir() + "/tests/peers/combrel/blowfish_variant.py",
                                       ToHex(key), ToHex(data)});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out.substr(0, run.out.find('\n'));
}

} // namespace

TEST(Encoder, KeyTableHasTheShapeTheCipherExpects)
{
    // Gathered over the whole table: one byte above 7F in some key is enough, not one in each.
    bool highByte = false;
    for (const auto& key : builtinkeys::EncoderKeyTable()) {
        EXPECT_TRUE(key.length == 7 || key.length == 8);
        for (uint8_t i = 0; i < key.length; ++i) {
            highByte = highByte || key.bytes[i] > 0x7F;
        }
    }
    EXPECT_TRUE(highByte);
}

TEST(Encoder, MakeKeyJoinsTwoEntries)
{
    Encoder e;
    // Key number k joins entry k with entry 32 - k, so 1 and 31 give the same two entries in
    // opposite order and 16 gives one entry twice. Numbers outside 1 to 31 fall back to entry 0
    // twice.
    EXPECT_EQ(e.MakeKey(1), Entry(1) + Entry(31));
    EXPECT_EQ(e.MakeKey(16), Entry(16) + Entry(16));
    EXPECT_EQ(e.MakeKey(31), Entry(31) + Entry(1));
    for (int k : {0, 32, -1, 33, 1000}) {
        EXPECT_EQ(e.MakeKey(k), Entry(0) + Entry(0)) << k;
    }
}

TEST(Encoder, EncryptsZeroPaddedBlocksAsTheReferenceDoes)
{
    // The padding adds one to eight zeros, so 7, 8, 23 and 0 bytes become 8, 16, 24 and 8. Base64
    // then turns each started group of three into four characters: 12, 24, 32 and 12.
    struct Case {
        const char* name;
        std::string plain;
        int key;
        size_t textLength;
    } cases[] = {
        {"seven bytes", "ABCDEFG", 0, 12},
        {"eight bytes get a block of zeros", "ABCDEFGH", 5, 24},
        {"key with a byte above 7F", "E781-2345678901|PEK|SHA", 1, 32},
        {"empty", "", 16, 12},
    };
    for (const Case& c : cases) {
        Encoder e;
        // Goes in as the length of the plain text and comes back as the length of the Base64 text,
        // so it has to be a variable set anew for each case.
        int length = static_cast<int>(c.plain.size());
        const std::string text = e.EncryptToBase64(c.plain.data(), length, c.key);
        EXPECT_EQ(text.size(), c.textLength) << c.name;
        EXPECT_EQ(length, static_cast<int>(text.size())) << c.name;
        std::string padded = c.plain + std::string(8 - c.plain.size() % 8, '\0');
        EXPECT_EQ(ToHex(Base64DecodeString(text)), ReferenceBlowFish(e.MakeKey(c.key), padded)) << c.name;

        int decodedLength = 0;
        // The returned text ends before the padding zeros, while decodedLength still counts them.
        EXPECT_EQ(e.DecryptFromBase64(text, decodedLength, c.key), c.plain) << c.name;
        EXPECT_EQ(decodedLength, static_cast<int>(padded.size()));
        // An empty text is left out because a wrong key could also yield one, if its first
        // decrypted byte happened to be zero.
        if (!c.plain.empty()) {
            EXPECT_NE(e.DecryptFromBase64(text, decodedLength, c.key + 1), c.plain) << "wrong key";
        }
    }
}

TEST(Encoder, ShortTextDecryptsNothing)
{
    Encoder e;
    int length = 0;
    // Seven bytes are less than a block, so they come back undecrypted; the text stops at the zero
    // byte, but the length covers all seven.
    EXPECT_EQ(e.DecryptFromBase64(Base64EncodeBytes("abc\0def", 7), length, 3), "abc");
    EXPECT_EQ(length, 7);
}

TEST(Encoder, DesHexMatchesOpensslAndRefusesTooLongTexts)
{
    Encoder e;
    const std::string key = "k3Y!"; // short keys are padded with zeros
    const std::string text = "RT123456X";
    const std::string hex = e.DesEncryptHex(text, 9, key);
    // Nine bytes fill up to two blocks, 16 bytes or 32 hex digits.
    ASSERT_EQ(hex.size(), 32u);
    auto run = testsupport::RunProgram({"openssl", "enc", "-des-ecb", "-nopad", "-provider", "legacy",
                                       "-provider", "default", "-K", ToHex(key + std::string(4, '\0'))},
                                      text + std::string(7, '\0'));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(hex, ToHex(run.out));
    EXPECT_EQ(e.DesEncryptHex(text, 9, "k3Y!abcd-ignored"), e.DesEncryptHex(text, 9, "k3Y!abcd"))
        << "only the first 8 key bytes count";

    const std::string long96(96, 'x');
    // 96 bytes are the longest text accepted: twelve blocks, two digits per byte.
    EXPECT_EQ(e.DesEncryptHex(long96, 96, key).size(), 192u);
    EXPECT_EQ(e.DesEncryptHex(long96 + "y", 97, key), "") << "refused, not cut";
    EXPECT_EQ(e.DesEncryptHex(text, 0, key), "");
    EXPECT_EQ(e.DesEncryptHex(text, 20, key), "") << "longer than the text";
}

TEST(BringKey, DigitSumShiftsAndSelector)
{
    // Here r is the number modulo its digit sum, with the sign of the number, and d is the last
    // digit of r. An even r shifts left by d, an odd one right. For "-25" the sum is 7, r is -4
    // and -25 * 16 is -400. For "  +0123abc9" the value is 123 but the sum is 15, so r is 3 and
    // 123 >> 3 is 15.
    struct Case {
        const char* number;
        int digit;
        const char* shifted;
    } cases[] = {
        {"7840000000013", 2, "31360000000052"},     // r = 22 even, d = 2: N * 4
        {"7840000000000", 7, "61250000000"},        // r = 7 odd: N >> 7
        {"7842345678901", 3, "980293209862"},
        {"-25", 4, "-400"},                         // r = -4: the digit of its absolute value
        {"-7842345678901", 3, "-980293209863"},     // arithmetic shift of a negative number
        {"  +0123abc9", 3, "15"},                   // reading stops at "a"; the 9 still counts
        {"9223372036854775807", 7, "72057594037927935"},
        {"0", 0, "0"},                              // digit sum 0: r = 0
        {"", 0, "0"},
        {"ABC", 0, "0"},
    };
    CBringKey b;
    for (const Case& c : cases) {
        EXPECT_EQ(b.SelectorDigit(c.number), c.digit) << c.number;
        EXPECT_EQ(b.ShiftByDigitSum(c.number), c.shifted) << c.number;
    }
    // Left shifts wrap modulo 2^64: r = 0, d = 0 here, so a larger shift needs another
    // number; 4611686018427387906 has digit sum 87, r = 66 -> d = 6.
    EXPECT_EQ(b.SelectorDigit("4611686018427387906"), 6);
    // The number is 2^62 + 2; shifted by 6, the high part drops out and 128 remains. The expected
    // value is shifted as unsigned, where wrapping is defined.
    EXPECT_EQ(b.ShiftByDigitSum("4611686018427387906"), std::to_string(int64_t(uint64_t(4611686018427387906ULL) << 6)));
}

TEST(BringKey, MixKeepsTheHighWordAndUsesTheDigitsConstant)
{
    CBringKey b;
    const auto& constants = builtinkeys::NumberMixingConstants();
    for (const char* number : {"7840000000013", "7840000000000", "-25", "0", "7812345678912"}) {
        const int64_t shifted = std::stoll(b.ShiftByDigitSum(number));
        const int64_t mixed = std::stoll(b.ShiftAndMix(number));
        // Digits 0 to 9 share five constants, so 2 and 7 select the same one.
        const uint32_t constant = constants[static_cast<size_t>(b.SelectorDigit(number) % 5)];
        // The casts to unsigned come before the shift, so a negative number yields its plain high
        // word without sign bits moving in.
        EXPECT_EQ(uint64_t(mixed) >> 32, uint64_t(shifted) >> 32) << number;
        EXPECT_EQ(uint32_t(uint64_t(mixed)), uint32_t(uint64_t(shifted)) ^ constant) << number;
    }
}
