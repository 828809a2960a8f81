/*
 * Checks the text helpers that work on terminal lines: hiding sign-in fields in log entries, a
 * reversible hex coding that depends on byte position, tests for alphanumeric codes, the search
 * for such a code in a host reply, and the splitting of AV entries. Most cases sit in tables that
 * feed one parameterized test per helper. The helpers are called directly and share no state
 * between cases. Outputs passed in by the caller start with a known value, so a test can tell
 * untouched from overwritten.
 */
#include "terminal/session/core/SessionText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct MaskCase {
    const char* name;
    std::string entry;
    std::string expected;
};

class MaskLogEntryTest : public testing::TestWithParam<MaskCase> {};

TEST_P(MaskLogEntryTest, HidesTheFieldsAfterTheFirst)
{
    EXPECT_EQ(MaskLogEntry(GetParam().entry), GetParam().expected);
}

// Masking needs the leading > and one of the sign-in forms shown; the first field stays readable.
// The mask has six stars whatever the field held, so even the empty fields of ">SI:1//" become
// stars and the length is not given away.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskLogEntryTest,
    testing::Values(
        MaskCase{"SignIn", ">SI:12345/PASS1/81", ">SI:12345/******/******"},
        MaskCase{"Agent", ">AN 7788/SECRET", ">AN 7788/******"},
        MaskCase{"AirlineSignIn", ">AI AIRLINE CA/PWD/X", ">AI AIRLINE CA/******/******"},
        MaskCase{"AiWithoutAirline", ">AI PEK/123", ">AI PEK/123"},
        MaskCase{"LowerCaseIsStillASignIn", ">si:12345/pass", ">si:12345/******"},
        MaskCase{"OtherEntry", ">AV:PEKSHA/12DEC", ">AV:PEKSHA/12DEC"},
        MaskCase{"NoMarkNoMask", "SI:12345/PASS", "SI:12345/PASS"},
        MaskCase{"NoSlash", ">SI:12345", ">SI:12345"},
        MaskCase{"EmptyFieldsMaskedToo", ">SI:1//", ">SI:1/******/******"},
        MaskCase{"EachLineOnItsOwn", ">RT\r\n>SI:1/P\r\n>PN", ">RT\r\n>SI:1/******\r\n>PN"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScrambleTextTest, EncodesEachByteWithItsPosition)
{
    // 'A' (0x41) ^ 0x5C = 0x1D; + 0, + 1, + 2.
    EXPECT_EQ(ScrambleText("AAA", true), "1D1E1F");
    // 0xFF ^ 0x5C = 0xA3, + 0x5D at index 0x5D wraps past 256.
    std::string text(0x5E, '\xFF');
    std::string coded = ScrambleText(text, true);
    EXPECT_EQ(coded.substr(0, 2), "A3");
    // A coded byte takes two digits, so index 0x5D starts at character 2 * 0x5D. It is the last
    // byte, and 0xA3 + 0x5D = 0x100 keeps just 00.
    EXPECT_EQ(coded.substr(2 * 0x5D), "00");
}

TEST(ScrambleTextTest, DecodesWhatItEncodedAndRefusesBadHex)
{
    const std::string line = "\xD6\xD0\xCE\xC4 >RT ABC123\x10\x01";
    EXPECT_EQ(ScrambleText(ScrambleText(line, true), false), line);
    EXPECT_EQ(ScrambleText("1d1e1f", false), "AAA");
    // An odd digit count or a non-hex digit refuses the whole text: "1DZZ" gives nothing, not the
    // A that its first pair stands for.
    EXPECT_EQ(ScrambleText("1D1", false), "");
    EXPECT_EQ(ScrambleText("1DZZ", false), "");
    EXPECT_EQ(ScrambleText("", false), "");
}

TEST(AlnumCodeTest, UpperCasesInPlaceAndTestsTheFirstCharacters)
{
    // The helpers write upper case into the caller's buffer, so these are arrays and not literals.
    // Characters after the sixth do not count, which is why the full stop does no harm.
    char a[] = "abc12x.";
    EXPECT_TRUE(IsAlnumCode6(a));
    EXPECT_STREQ(a, "ABC12X.");
    char b[] = "abc1";
    EXPECT_FALSE(IsAlnumCode5(b));
    char c[] = "AB C12";
    EXPECT_FALSE(IsAlnumCode5(c));
    char d[] = "ABC12";
    EXPECT_TRUE(IsAlnumCode5(d));
    EXPECT_FALSE(IsAlnumCode6(d));
}

// 80 cells and CR LF per line.
std::string Line(std::string text)
{
    // Pads short text and would cut longer text, so a line is 82 bytes with its CR LF.
    text.resize(80, ' ');
    return text + "\r\n";
}

struct PnrCase {
    const char* name;
    std::string reply;
    bool found;
    std::string code;
};

class FindPnrCodeTest : public testing::TestWithParam<PnrCase> {};

TEST_P(FindPnrCodeTest, ReadsTheCodeThatStartsALine)
{
    const PnrCase& c = GetParam();
    // Filled beforehand to show that a failed search leaves the buffer as it was.
    char out[7] = "keep";
    EXPECT_EQ(FindPnrCodeInReply(c.reply.c_str(), out), c.found);
    EXPECT_STREQ(out, c.found ? c.code.c_str() : "keep");
}

// Six characters anywhere beat five on an earlier line: "ABCDE FIVE" loses to "jk89qz", which
// comes back in upper case. A code after two blanks is passed over. "PEK12 X" counts as five
// because its sixth cell is blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindPnrCodeTest,
    testing::Values(
        PnrCase{"SixOnTheFirstLine", Line("HX7K2M -EOT SUCCESSFUL") + Line(""), true, "HX7K2M"},
        PnrCase{"SixOnALaterLineBeatsFiveBefore", Line("ABCDE FIVE") + Line("jk89qz six"),
                true, "JK89QZ"},
        PnrCase{"FiveWhenNoLineHasSix", Line("1.ZHANG") + Line("PEK12 X"), true, "PEK12"},
        PnrCase{"TwoBlankLinesSkipped", Line("  HX7K2M") + Line("- NONE"), false, ""},
        PnrCase{"OneBlankStillCounts", Line(" ") + Line("QQ1234"), true, "QQ1234"},
        PnrCase{"LinesAre82Bytes", std::string(80, '.') + "\r\nABCDEF", true, "ABCDEF"},
        PnrCase{"ShortLastLine", Line("") + "AB1", false, ""},
        PnrCase{"Empty", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct AvCase {
    const char* name;
    std::string entry;
    std::vector<std::string> tokens;
};

class SplitAvCommandTest : public testing::TestWithParam<AvCase> {};

TEST_P(SplitAvCommandTest, CutsAtTheSeparators)
{
    // A leftover token shows that the vector is emptied first, even for an empty entry.
    std::vector<std::string> tokens = {"left over"};
    SplitAvCommand(tokens, GetParam().entry);
    EXPECT_EQ(tokens, GetParam().tokens);
}

// Runs of separators and those at either end make no empty tokens. The colon \xA3\xBA is matched
// as a pair, so \xA3\xAC, which shares its first byte, stays text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitAvCommandTest,
    testing::Values(
        AvCase{"Colon", "AV:PEKSHA/12DEC/CA", {"AV", "PEKSHA", "12DEC", "CA"}},
        AvCase{"FullWidthColon", "AV\xA3\xBAPEKSHA/12DEC", {"AV", "PEKSHA", "12DEC"}},
        AvCase{"Blanks", "AVRA  PEK SHA ", {"AVRA", "PEK", "SHA"}},
        AvCase{"MarkAndRuns", "\x10" "AV:/PEKSHA//D", {"AV", "PEKSHA", "D"}},
        // Only the full-width colon separates; the full-width comma is text.
        AvCase{"OtherFullWidthKept", "AV \xA3\xAC", {"AV", "\xA3\xAC"}},
        AvCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
