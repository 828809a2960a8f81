// Base64 coders, DES and Blowfish of the printing program, against openssl and the
// reference script of the Blowfish form.
#include "combrel/core/Base64Coder.h"
#include "combrel/core/BlowFish.h"
#include "combrel/core/Des.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>

using testsupport::Hex;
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

// The standard fixes the output of mt19937 for a given seed, so a failing test sees the same bytes
// on the next run. Zeros and bytes above 7F may occur, so the result must be handled by its size.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        c = static_cast<char>(rng());
    }
    return s;
}

// Lends the string's own storage, so the string must outlive the pointer and keep its size
// meanwhile.
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

// Passes the input to openssl and returns its raw output. With -nopad the input must be a multiple
// of the 8-byte block, so callers append any zeros themselves. EXPECT is used because ASSERT
// cannot stand in a function that returns a value; after a failed run the output still goes back
// to the caller.
std::string Openssl(const std::vector<std::string>& cipherArgs, const std::string& input)
{
    std::vector<std::string> argv = {"openssl", "enc"};
    argv.insert(argv.end(), cipherArgs.begin(), cipherArgs.end());
    // Single DES and Blowfish live in openssl's legacy provider. Naming one provider stops the
    // default one from loading by itself, so both are named.
    for (const char* a : {"-nopad", "-provider", "legacy", "-provider", "default"}) {
        argv.push_back(a);
    }
    auto run = testsupport::RunProgram(argv, input);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

std::string Reference(const std::string& keyHex, const std::string& dataHex, bool decrypt = false)
{
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     testsupport::SourceDir() + "/tests/peers/combrel/blowfish_variant.py",
                                     keyHex, dataHex};
    if (decrypt) {
        argv.push_back("decrypt");
    }
    auto run = testsupport::RunProgram(argv);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::string out = run.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

} // namespace

TEST(Base64Coder, EncodesGroupsWithPadding)
{
    // The lengths 0 to 4 reach each remainder modulo 3: one byte over gives two "=", two bytes
    // over give one. "M" is 4D, bits 010011 01, which zeros fill up to 19 and 16, "T" and "Q".
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Many", "TWFueQ=="}};
    CBase64Coder coder;
    for (const Case& c : cases) {
        coder.Encode(c.bytes);
        EXPECT_STREQ(coder.GetText(), c.text) << c.bytes;
        EXPECT_EQ(coder.GetTextLength(), std::strlen(c.text));
    }
    // A long text, then a short one: the reused buffer holds no tail of the first.
    const std::string big(5000, 'x');
    coder.Encode(big.c_str());
    // 5000 bytes make 1667 groups, the last one padded, and so 6668 characters.
    EXPECT_EQ(coder.GetTextLength(), 4 * ((big.size() + 2) / 3));
    coder.Encode("M");
    EXPECT_STREQ(coder.GetText(), "TQ==");
}

TEST(Base64Coder, DecodeSkipsLineBreaksAndStopsAtPadding)
{
    const std::string bytes = RandomBytes(60, 7);
    const std::string text = Base64EncodeBytes(bytes.data(), bytes.size());
    std::string broken;
    // Sixty bytes give 80 characters without padding, so 20 lines of one group, with a line break
    // after the last one too.
    for (size_t i = 0; i < text.size(); i += 4) {
        broken += text.substr(i, 4) + "\r\n";
    }
    EXPECT_EQ(Base64DecodeString(broken), bytes);
    EXPECT_EQ(Base64DecodeString("TWE=TWFu"), "Ma") << "an \"=\" inside a group ends the text";
    EXPECT_EQ(Base64DecodeString("=TWFu"), "Man") << "in the first place it is skipped";
    EXPECT_EQ(Base64DecodeString(std::string("AA==", 4)), std::string(1, '\0'));
}

TEST(Des, EcbMatchesOpensslAndPadsTheLastBlockWithZeros)
{
    const std::string key = Hex("13 34 57 79 9B BC DF F1");
    const std::string plain = RandomBytes(40, 3);
    std::string out(40, '\0');
    CDES des;
    // The return value is the number of bytes written. Forty bytes are five whole blocks and get
    // no extra one.
    ASSERT_EQ(des.Encrypt(Bytes(key), Bytes(plain), reinterpret_cast<uint8_t*>(out.data()), 40), 40);
    EXPECT_EQ(ToHex(out), ToHex(Openssl({"-des-ecb", "-K", "133457799BBCDFF1"}, plain)));

    // Nine bytes: two blocks, the second the ninth byte and seven zeros.
    std::string nine = plain.substr(0, 9) + std::string(7, '\0');
    std::string out9(16, '\0');
    EXPECT_EQ(des.Encrypt(Bytes(key), Bytes(nine), reinterpret_cast<uint8_t*>(out9.data()), 9), 16);
    EXPECT_EQ(ToHex(out9), ToHex(Openssl({"-des-ecb", "-K", "133457799BBCDFF1"}, nine)));

    std::string back(16, '\0');
    EXPECT_EQ(des.Decrypt(Bytes(key), Bytes(out9), reinterpret_cast<uint8_t*>(back.data()), 16), 16);
    EXPECT_EQ(back, nine);
    EXPECT_EQ(des.Encrypt(Bytes(key), Bytes(plain), reinterpret_cast<uint8_t*>(out.data()), 0), 0);
    // 65544 modulo 65536 is 8, so one block is expected and the 40-byte buffers suffice.
    EXPECT_EQ(des.Encrypt(Bytes(key), Bytes(plain), reinterpret_cast<uint8_t*>(out.data()), 65536 + 8), 8)
        << "the length counts modulo 65536";
}

TEST(BlowFish, PublishedScheduleMatchesOpenssl)
{
    const std::string key = Hex("01 23 45 67 89 AB CD EF F0 E1 D2 C3 B4 A5 96 87");
    const std::string plain = RandomBytes(64, 11);
    const std::string expected = Openssl({"-bf-ecb", "-K", "0123456789ABCDEFF0E1D2C3B4A59687"}, plain);
    // The loop indexes expected by the size of plain, so a shorter output must end the test here.
    ASSERT_EQ(expected.size(), plain.size());
    CBlowFish fish(CBlowFish::Schedule::Published);
    fish.Initialize(Bytes(key), key.size());
    for (size_t at = 0; at < plain.size(); at += 8) {
        // openssl reads each block as two big-endian words.
        auto be = [](const std::string& s, size_t i) {
            // The step through uint8_t comes first because a signed char such as 80 would widen to
            // FFFFFF80 and overwrite the higher bytes of the word.
            return uint32_t(uint8_t(s[i])) << 24 | uint32_t(uint8_t(s[i + 1])) << 16 |
                   uint32_t(uint8_t(s[i + 2])) << 8 | uint32_t(uint8_t(s[i + 3]));
        };
        uint32_t l = be(plain, at), r = be(plain, at + 4);
        fish.EncryptBlock(l, r);
        EXPECT_EQ(l, be(expected, at)) << "block " << at / 8;
        EXPECT_EQ(r, be(expected, at + 4)) << "block " << at / 8;
        fish.DecryptBlock(l, r);
        EXPECT_EQ(l, be(plain, at));
        EXPECT_EQ(r, be(plain, at + 4));
    }
}

TEST(BlowFish, OwnFormMatchesTheReference)
{
    struct Case {
        const char* name;
        const char* keyHex;
    } cases[] = {
        {"printable eight", "6B 65 79 73 46 6F 72 31"},
        {"byte above 7F", "57 33 76 74 31 74 89"},
        {"all high bytes", "FF 80 90 A0 B0 C0 D0 E0 F0"},
        {"one byte", "41"},
    };
    const std::string plain = RandomBytes(35, 5); // four blocks and three bytes left as they are
    for (const Case& c : cases) {
        const std::string key = Hex(c.keyHex);
        CBlowFish fish;
        fish.Initialize(Bytes(key), key.size());
        // The buffer calls work in place, so each key starts from a fresh copy and plain stays as
        // the yardstick for the round trip.
        std::string data = plain;
        fish.EncryptBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size());
        // The reference gets all 35 bytes but is expected to answer with the four whole blocks,
        // hence the cut at 32.
        EXPECT_EQ(ToHex(data.substr(0, 32)), Reference(ToHex(key), ToHex(plain))) << c.name;
        EXPECT_EQ(data.substr(32), plain.substr(32)) << c.name;
        fish.DecryptBuffer(reinterpret_cast<uint8_t*>(data.data()), data.size());
        EXPECT_EQ(data, plain) << c.name;
    }
}

TEST(BlowFish, FirstByteOfEachKeyGroupDoesNotCount)
{
    const std::string key = "Abcdefgh";
    // Builds a new cipher for each key, so no schedule carries over, and joins both halves of one
    // fixed block into a single number to compare.
    auto encrypt = [](const std::string& k) {
        CBlowFish fish;
        fish.Initialize(Bytes(k), k.size());
        uint32_t l = 0x01234567, r = 0x89ABCDEF;
        fish.EncryptBlock(l, r);
        return uint64_t(l) << 32 | r;
    };
    const uint64_t base = encrypt(key);
    for (size_t i = 0; i < key.size(); ++i) {
        std::string changed = key;
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        // With eight key bytes these are positions 0 and 4, "A" and "e"; a flipped bit in one of
        // the other six must change the block.
        if (i % 4 == 0) {
            EXPECT_EQ(encrypt(changed), base) << "key byte " << i;
        } else {
            EXPECT_NE(encrypt(changed), base) << "key byte " << i;
        }
    }
}
