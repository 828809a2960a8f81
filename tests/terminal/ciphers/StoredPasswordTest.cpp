#include "terminal/ciphers/StoredPassword.h"

#include "terminal/ciphers/BuiltInKeys.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::Hex;

namespace {

bool IsUpperHex(const std::string& s)
{
    return s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

struct PasswordCase {
    const char* name;
    std::string plain;
    size_t hexLength;
};

class PasswordRoundTrip : public testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordRoundTrip, HexLengthAndBack)
{
    std::string hex = "stale", back = "stale";
    ASSERT_TRUE(EncryptPasswordToHex(GetParam().plain, hex));
    EXPECT_EQ(hex.size(), GetParam().hexLength);
    EXPECT_TRUE(IsUpperHex(hex)) << hex;
    ASSERT_TRUE(DecryptPasswordFromHex(hex, back));
    EXPECT_EQ(back, GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(StoredPassword, PasswordRoundTrip,
    testing::Values(
        PasswordCase{"Empty", "", 0},
        PasswordCase{"One", "a", 16},
        PasswordCase{"Seven", "abc1234", 16},
        PasswordCase{"Eight", "Pa55word", 16},
        PasswordCase{"Nine", "Pa55word!", 32},
        PasswordCase{"Sixteen", "0123456789abcdef", 32},
        PasswordCase{"Gbk", Hex("C3 DC C2 EB") + "x", 16},
        PasswordCase{"Long", std::string(300, 'k'), 608}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredPassword, MatchesOpensslCommandUnderDefaultKey)
{
    // Files written by earlier versions must keep reading: DES-CBC, zero IV, zero fill.
    const std::string plain = "agent01";
    auto run = testsupport::RunProgram({"openssl", "enc", "-des-cbc", "-nopad", "-provider", "legacy",
                                       "-provider", "default", "-K", "9C4E17B3A85D62F1", "-iv",
                                       "0000000000000000"},
                                      plain + '\0');
    ASSERT_EQ(run.exitCode, 0);
    std::string hex;
    ASSERT_TRUE(EncryptPasswordToHex(plain, hex));
    EXPECT_EQ(hex, BytesToHex(run.out));
}

TEST(StoredPassword, RoundTripsWhenACipherByteIsZero)
{
    // Find a password whose cipher text holds a zero byte: hex text must not stop there.
    int found = 0;
    for (int i = 0; i < 20000 && found < 3; ++i) {
        const std::string plain = "pw" + std::to_string(i);
        std::string hex, back;
        ASSERT_TRUE(EncryptPasswordToHex(plain, hex));
        if (HexToBytes(hex).find('\0') == std::string::npos) {
            continue;
        }
        ++found;
        ASSERT_TRUE(DecryptPasswordFromHex(hex, back));
        EXPECT_EQ(back, plain);
    }
    EXPECT_EQ(found, 3);
}

TEST(StoredPassword, RefusedTextsReadAsEmpty)
{
    std::string plain = "stale";
    EXPECT_FALSE(DecryptPasswordFromHex("ABC", plain)) << "two bytes, not a whole block";
    EXPECT_EQ(plain, "");
    plain = "stale";
    EXPECT_FALSE(DecryptPasswordFromHex(std::string(2 * 100008, 'A'), plain));
    EXPECT_EQ(plain, "");
    EXPECT_TRUE(DecryptPasswordFromHex("", plain));
    EXPECT_EQ(plain, "");
}

TEST(StoredPassword, LengthLimit)
{
    std::string hex = "stale", back;
    EXPECT_FALSE(EncryptPasswordToHex(std::string(100001, 'x'), hex));
    EXPECT_EQ(hex, "");
    ASSERT_TRUE(EncryptPasswordToHex(std::string(100000, 'x'), hex));
    EXPECT_EQ(hex.size(), 200000u);
    ASSERT_TRUE(DecryptPasswordFromHex(hex, back));
    EXPECT_EQ(back, std::string(100000, 'x'));
}

TEST(StoredPassword, ReplacedKey)
{
    std::string underDefault, underOther, back;
    ASSERT_TRUE(EncryptPasswordToHex("secret", underDefault));

    EXPECT_FALSE(builtinkeys::SetStoredPasswordKey("0123456789ABCDE")) << "15 digits";
    EXPECT_FALSE(builtinkeys::SetStoredPasswordKey("0123456789ABCDEG"));
    ASSERT_TRUE(EncryptPasswordToHex("secret", underOther));
    EXPECT_EQ(underOther, underDefault) << "a refused key changes nothing";

    ASSERT_TRUE(builtinkeys::SetStoredPasswordKey("0123456789abcdef"));
    ASSERT_TRUE(EncryptPasswordToHex("secret", underOther));
    EXPECT_NE(underOther, underDefault);
    ASSERT_TRUE(DecryptPasswordFromHex(underOther, back));
    EXPECT_EQ(back, "secret");

    ASSERT_TRUE(builtinkeys::SetStoredPasswordKey("9C4E17B3A85D62F1"));
    ASSERT_TRUE(DecryptPasswordFromHex(underDefault, back));
    EXPECT_EQ(back, "secret");
}

struct HexCase {
    const char* name;
    std::string hex;
    std::string bytes;
};

class HexToBytesCases : public testing::TestWithParam<HexCase> {};

TEST_P(HexToBytesCases, Bytes)
{
    EXPECT_EQ(testsupport::ToHex(HexToBytes(GetParam().hex)), testsupport::ToHex(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(StoredPassword, HexToBytesCases,
    testing::Values(
        HexCase{"Empty", "", ""},
        HexCase{"EitherCase", "aBcD09", Hex("AB CD 09")},
        HexCase{"LastSingleDigit", "ABC", Hex("AB 0C")},
        HexCase{"FirstNotHex", "zz1F", Hex("00 1F")},
        HexCase{"SecondNotHex", "7q", Hex("07")},
        HexCase{"BlankIsNotHex", " 1", Hex("00")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredPassword, BytesToHexUpperCase)
{
    EXPECT_EQ(BytesToHex(Hex("00 0A FF 9c")), "000AFF9C");
    EXPECT_EQ(BytesToHex(""), "");
}

} // namespace
