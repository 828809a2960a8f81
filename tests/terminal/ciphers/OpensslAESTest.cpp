#include "terminal/ciphers/OpensslAES.h"

#include "terminal/ciphers/Base64.h"
#include "terminal/ciphers/StoredPassword.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::Hex;
using testsupport::ToHex;

namespace {

// NIST SP 800-38A, F.2.1 and F.2.2 (CBC-AES128).
const std::string kNistKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kNistIv = Hex("000102030405060708090a0b0c0d0e0f");
const std::string kNistPlain = Hex(
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
const std::string kNistCipher = Hex(
    "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7");

// A key text whose 32 bytes hold no zero byte, as both wrappers accept.
const std::string kKey = Hex("8d 4f a1 17 3c e2 59 b0 71 c6 2a 9e 55 13 f8 6b");
const std::string kIv = Hex("e9 04 b7 3a 62 d5 1c 8f 47 a3 2e 91 7b c8 36 5d");
const std::string kKeyText = Base64EncodeString(kKey + kIv);

std::string Text(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(static_cast<char>('a' + i % 26));
    }
    return s;
}

TEST(OpensslAES, NistVectorsThroughPaddingWrapper)
{
    const std::string keyText = Base64EncodeString(kNistKey + kNistIv);
    OpensslAesEx aes(keyText);
    const std::string cipher = Base64Decode(aes.EncryptToBase64(kNistPlain));
    ASSERT_EQ(cipher.size(), 80u) << "four blocks and one block of padding";
    EXPECT_EQ(ToHex(cipher.substr(0, 64)), ToHex(kNistCipher));
    EXPECT_EQ(ToHex(aes.DecryptFromBase64(Base64EncodeString(cipher))), ToHex(kNistPlain));

    // The IV begins with a zero byte: the base wrapper refuses the key text.
    OpensslAES strict(keyText);
    EXPECT_FALSE(strict.LoadKey(keyText, true));
    EXPECT_EQ(strict.EncryptToBase64(kNistPlain), "");
}

TEST(OpensslAES, MatchesOpensslCommand)
{
    for (size_t length : {1u, 15u, 16u, 33u, 500u}) {
        const std::string plain = Text(length);
        auto run = testsupport::RunProgram({"openssl", "enc", "-aes-128-cbc", "-K", BytesToHex(kKey), "-iv",
                                           BytesToHex(kIv), "-base64", "-A"},
                                          plain);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(OpensslAesEx(kKeyText).EncryptToBase64(plain), run.out) << length << " bytes";
    }
}

struct SizeCase {
    const char* name;
    size_t plainBytes;
    size_t exBase64Chars;   // OpensslAesEx, always padded
    size_t baseCipherBytes; // OpensslAES, padded only to a whole block
};

class CipherSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(CipherSizes, LengthsAndRoundTrip)
{
    const SizeCase& c = GetParam();
    const std::string plain = Text(c.plainBytes);
    OpensslAesEx ex(kKeyText);
    const std::string text = ex.EncryptToBase64(plain);
    EXPECT_EQ(text.size(), c.exBase64Chars);
    EXPECT_EQ(ex.DecryptFromBase64(text), plain);
    EXPECT_EQ(ex.EncryptToBase64(plain), text) << "every call starts from the same IV";

    OpensslAES base(kKeyText);
    const std::string baseCipher = Base64Decode(base.EncryptToBase64(plain));
    EXPECT_EQ(baseCipher.size(), c.baseCipherBytes);
    if (c.plainBytes % 16 != 0) {
        // Both fill the last block alike, so their first blocks agree.
        EXPECT_EQ(ToHex(baseCipher.substr(0, 16)), ToHex(Base64Decode(text).substr(0, 16)));
    }
}

INSTANTIATE_TEST_SUITE_P(OpensslAES, CipherSizes,
    testing::Values(
        SizeCase{"Fifteen", 15, 24, 16},
        SizeCase{"Sixteen", 16, 44, 16},
        SizeCase{"Seventeen", 17, 44, 32},
        SizeCase{"Twenty", 20, 44, 32},
        SizeCase{"PastOldBuffer", 300, 408, 304}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlainCase {
    const char* name;
    std::string plain;
};

class PlainKeptWhole : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainKeptWhole, RoundTrip)
{
    OpensslAesEx aes(kKeyText);
    EXPECT_EQ(ToHex(aes.DecryptFromBase64(aes.EncryptToBase64(GetParam().plain))), ToHex(GetParam().plain));
}

INSTANTIATE_TEST_SUITE_P(OpensslAES, PlainKeptWhole,
    testing::Values(
        PlainCase{"RepeatedLastCharacter", "abcc"},
        PlainCase{"OneCharacter", "x"},
        PlainCase{"EndsLikePadding", "ab" + Hex("02 02")},
        PlainCase{"InnerZeroByte", std::string("abc\0def", 7)},
        PlainCase{"AllOneCharacter", std::string(16, 'z')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpensslAES, RefusedInputsDecryptToEmpty)
{
    OpensslAesEx aes(kKeyText);
    EXPECT_EQ(aes.EncryptToBase64(""), "");
    EXPECT_EQ(aes.DecryptFromBase64(""), "");
    const std::string good = Base64Decode(aes.EncryptToBase64("ticket 999-1234567890"));
    EXPECT_EQ(aes.DecryptFromBase64(Base64EncodeString(good.substr(0, 20))), "") << "not whole blocks";

    // A last block whose padding is not n bytes of value n.
    std::string tampered = good;
    tampered[tampered.size() - 17] ^= 0x5A; // changes the last plain byte through CBC
    EXPECT_EQ(aes.DecryptFromBase64(Base64EncodeString(tampered)), "");
}

TEST(OpensslAES, KeyTextNotThirtyTwoBytesIsRefused)
{
    for (const std::string& keyText : {std::string(""), Base64EncodeString(kKey),
                                       Base64EncodeString(kKey + kIv + "x")}) {
        SCOPED_TRACE(keyText);
        OpensslAesEx ex(keyText);
        OpensslAES base(keyText);
        EXPECT_FALSE(ex.LoadKey(keyText, true));
        EXPECT_FALSE(base.LoadKey(keyText, true));
        EXPECT_EQ(ex.EncryptToBase64("abc"), "");
        EXPECT_EQ(base.EncryptToBase64("abc"), "");
        EXPECT_EQ(ex.DecryptFromBase64(OpensslAesEx(kKeyText).EncryptToBase64("abc")), "");
    }
}

} // namespace
