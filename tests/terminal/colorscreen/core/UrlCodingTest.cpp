/*
 * Checks the coding of form values for a URL in both directions. The encoder and decoder tables
 * share one struct of plain and coded text, but the decoder has cases of its own because it also
 * accepts malformed escapes and lower-case digits. The hex digit helpers are tested alone. A last
 * test encodes all 256 byte values, compares the result with Python's and decodes it again.
 */
#include "terminal/colorscreen/core/UrlCoding.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::Hex;

namespace colorscreen {
namespace {

// The encoder must turn text into coded and the decoder coded into text; the name becomes the
// test's name, so it has to be unique within its table.
struct CodingCase {
    const char* name;
    std::string text;
    std::string coded;
};

class UrlEncodeCases : public ::testing::TestWithParam<CodingCase> {};

TEST_P(UrlEncodeCases, Encodes)
{
    EXPECT_EQ(UrlEncode(GetParam().text), GetParam().coded);
}

// A blank is coded as a plus sign, so a real plus must become %2B or it would be read back as a
// blank.
INSTANTIATE_TEST_SUITE_P(
    UrlCoding, UrlEncodeCases,
    ::testing::Values(CodingCase{"MarksKeptBlankPlusSlashAndEquals", "a b-_.~/=", "a+b-_.~%2F%3D"},
                      CodingCase{"GbkPairTwoEscapes", Hex("D6 D0"), "%D6%D0"},
                      CodingCase{"FieldSeparatorsEscaped", "&=+%", "%26%3D%2B%25"},
                      CodingCase{"Base64Marks", "ab+/cd==", "ab%2B%2Fcd%3D%3D"},
                      CodingCase{"ControlAndHighBytes", Hex("00 0D 0A 7F 80 FF"), "%00%0D%0A%7F%80%FF"},
                      CodingCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class UrlDecodeCases : public ::testing::TestWithParam<CodingCase> {};

TEST_P(UrlDecodeCases, Decodes)
{
    // Both sides are compared as hex, so control bytes and halves of GBK pairs can be read in a
    // failure.
    EXPECT_EQ(testsupport::ToHex(UrlDecode(GetParam().coded)), testsupport::ToHex(GetParam().text));
}

// An escape needs two characters after the percent sign; with fewer, as in "a%" or "%4", the text
// is copied. Those characters need not be hex digits: in "%-A" the minus counts 0 and A counts 10,
// which gives the byte 0x0A.
INSTANTIATE_TEST_SUITE_P(
    UrlCoding, UrlDecodeCases,
    ::testing::Values(CodingCase{"LowerCaseEscape", "/", "%2f"}, CodingCase{"UpperCaseEscape", "/", "%2F"},
                      CodingCase{"PlusIsBlank", " ", "+"},
                      // Z counts 35: 35 * 16 + 35 = 595, kept to 8 bits.
                      CodingCase{"LettersPastFTakenAsTheyCome", "\x53", "%ZZ"},
                      CodingCase{"NonDigitCountsZero", "\x0A", "%-A"},
                      CodingCase{"GbkPair", Hex("D6 D0"), "%D6%d0"},
                      CodingCase{"LonePercentAtEnd", "a%", "a%"},
                      CodingCase{"PercentAndOneDigitAtEnd", "%4", "%4"},
                      CodingCase{"PercentBeforeLastTwo", "x" + Hex("41"), "x%41"},
                      CodingCase{"OtherBytesCopied", "a=b&c", "a=b&c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlCoding, HexDigits)
{
    std::string chars;
    for (unsigned v = 0; v < 16; ++v) {
        chars.push_back(HexDigitChar(v));
    }
    EXPECT_EQ(chars, "0123456789ABCDEF");

    struct Digit {
        char c;
        int value;
    };
    // Letters go on counting past F, so G is 16 and Z is 35 in either case, and anything that is
    // no letter or digit counts 0. The byte 0xD6 is negative where char is signed and must count 0
    // too.
    for (const Digit d : {Digit{'0', 0}, Digit{'9', 9}, Digit{'A', 10}, Digit{'a', 10}, Digit{'F', 15},
                          Digit{'f', 15}, Digit{'G', 16}, Digit{'z', 35}, Digit{'Z', 35}, Digit{'%', 0},
                          Digit{' ', 0}, Digit{'\xD6', 0}}) {
        EXPECT_EQ(HexDigitValue(d.c), d.value) << "digit " << d.c;
    }
}

// Every byte value: Python's quote_plus (no safe marks) codes exactly as the service
// expects, and decoding gives the bytes back.
TEST(UrlCoding, AllBytesMatchPythonAndRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    // The bytes go in on standard input, since an argument could not carry the NUL.
    const auto run = testsupport::RunProgram(
        {"/usr/bin/python3", "-c",
         "import sys, urllib.parse; sys.stdout.write(urllib.parse.quote_plus(sys.stdin.buffer.read(), safe=''))"},
        all);
    // Without a successful run there is no reference output, so the test stops here and shows the
    // program's error text.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(UrlEncode(all), run.out);
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

} // namespace
} // namespace colorscreen
