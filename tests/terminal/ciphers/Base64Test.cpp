#include "terminal/ciphers/Base64.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using testsupport::Hex;
using testsupport::ToHex;

namespace {

struct EncodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

class Base64Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Base64Encoding, BothEncodersAgree)
{
    EXPECT_EQ(CBase64().Encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(Base64Encode(GetParam().bytes.data(), GetParam().bytes.size()), GetParam().text);
    EXPECT_EQ(Base64EncodeString(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Base64, Base64Encoding,
    testing::Values(
        EncodeCase{"OneByte", "A", "QQ=="},
        EncodeCase{"TwoBytes", "AB", "QUI="},
        EncodeCase{"ThreeBytes", "ABC", "QUJD"},
        EncodeCase{"Empty", "", ""},
        EncodeCase{"ZeroBytesKept", Hex("00 00 41 00"), "AABBAA=="},
        EncodeCase{"HighAlphabet", Hex("FB FF BF"), "+/+/"}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeCase {
    const char* name;
    std::string text;
    std::string strict;         // CBase64::Decode, trailing zeros kept
    std::string strictDropped;  // CBase64::Decode with dropTrailingZeros
    std::string tolerant;       // Base64Decode
};

class Base64Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decoding, StrictAndTolerant)
{
    const DecodeCase& c = GetParam();
    CBase64 strict;
    EXPECT_EQ(ToHex(strict.Decode(c.text, false)), ToHex(c.strict));
    EXPECT_EQ(ToHex(strict.Decode(c.text, true)), ToHex(c.strictDropped)) << "table reused";
    EXPECT_EQ(ToHex(Base64Decode(c.text)), ToHex(c.tolerant));
}

INSTANTIATE_TEST_SUITE_P(Base64, Base64Decoding,
    testing::Values(
        DecodeCase{"PaddedOneByte", "QQ==", Hex("41 00 00"), "A", "A"},
        DecodeCase{"LeftOverIgnoredByStrict", "QUJDRA", "ABC", "ABC", "ABCD"},
        DecodeCase{"ShortGroup", "QQ", "", "", "A"},
        DecodeCase{"SingleCharacter", "Q", "", "", ""},
        DecodeCase{"LineBreak", "QU\nJD", Hex("41 40 09"), Hex("41 40 09"), "ABC"},
        DecodeCase{"PaddingEndsTolerant", "QQ=x", Hex("41 00 31"), Hex("41 00 31"), "A"},
        DecodeCase{"DataZerosDropped", "AAAA", Hex("00 00 00"), "", Hex("00 00 00")},
        // URL-safe "-" and "_" are not 62 and 63: zero bits for the strict decoder, skipped
        // by the tolerant one.
        DecodeCase{"UrlSafeMinus", "-_-_", Hex("00 00 00"), "", ""},
        DecodeCase{"UrlSafeInsideData", "Q-U_JD", Hex("40 05 00"), Hex("40 05"), "ABC"},
        DecodeCase{"HighBytesInvalid", "Q\xC1Q", "", "", "A"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, RandomBytesMatchBase64Command)
{
    std::mt19937 random(4648);
    for (size_t length : {1u, 2u, 3u, 57u, 1000u, 65537u}) {
        std::string bytes(length, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random() & 0xFF);
        }
        auto run = testsupport::RunProgram({"base64", "-w0"}, bytes);
        ASSERT_EQ(run.exitCode, 0);
        const std::string text = Base64EncodeString(bytes);
        EXPECT_EQ(text, run.out) << length << " bytes";
        EXPECT_EQ(Base64Decode(text), bytes);
        CBase64 strict;
        EXPECT_EQ(strict.Decode(text, false).substr(0, length), bytes);
    }
}

} // namespace
