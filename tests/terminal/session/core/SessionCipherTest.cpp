/*
 * Checks the decryption of host frames against cipher text made by the openssl program, so that an
 * error in our own cipher code cannot cancel itself out. PlainBlock builds the inner layout,
 * OpensslEncrypt turns it into cipher text, Framed adds STX and ETX, and DecryptHostFrame must
 * undo these steps in place. Damaged variants come from shifting the length or the check byte
 * before encryption. The last test covers the shared encryption state.
 */
#include "terminal/session/core/SessionCipher.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Sixteen hex digits are 8 bytes, the DES key and block size. The program gets the digits and
// OnState the bytes, so both sides use the same values.
const char* kKeyHex = "0123456789ABCDEF";
const char* kIvHex = "1122334455667788";

SessionEncryptionState OnState()
{
    SessionEncryptionState state;
    state.on = true;
    std::string key = testsupport::Hex(kKeyHex), iv = testsupport::Hex(kIvHex);
    std::memcpy(state.key, key.data(), 8);
    std::memcpy(state.iv, iv.data(), 8);
    return state;
}

// DES-CBC by the openssl program, not by our cipher code.
std::string OpensslEncrypt(const std::string& plain)
{
    // The input is already padded to whole blocks, and without -nopad the program would add
    // padding of its own. Single DES is in the legacy provider. Naming a provider stops the
    // automatic loading of the default one, so that is named too.
    testsupport::ProgramRun run = testsupport::RunProgram(
        {"openssl", "enc", "-des-cbc", "-nopad", "-provider", "legacy", "-provider", "default",
         "-K", kKeyHex, "-iv", kIvHex},
        plain);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns a string.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// The plain block of a text, [N][text][check], padded with zeros to whole blocks.
std::string PlainBlock(const std::string& text, int lengthDelta = 0, int checkDelta = 0)
{
    // The length counts itself (2 bytes), the text and the check byte: "HELLO" gives 5 + 3 = 8.
    const int n = static_cast<int>(text.size()) + 3 + lengthDelta;
    std::string block;
    // High byte first. The text of 300 letters gives 303, which is 01 2F, so this byte matters
    // there.
    block += static_cast<char>((n >> 8) & 0xFF);
    block += static_cast<char>(n & 0xFF);
    block += text;
    // The check covers the text alone, not the two length bytes.
    block += static_cast<char>(ComputeXorCheck(reinterpret_cast<const uint8_t*>(text.data()),
                                               static_cast<uint32_t>(text.size())) + checkDelta);
    // Rounds up to a multiple of 8: 8 bytes stay 8 with no padding, and 303 become 304.
    block.resize((block.size() + 7) / 8 * 8, '\0');
    return block;
}

std::string Framed(const std::string& cipher) { return "\x02" + cipher + "\x03"; }

TEST(ComputeXorCheckTest, XorOfAllBytes)
{
    // 0F xor F0 is FF, and FF xor 33 is CC. No bytes at all give 0.
    const uint8_t bytes[] = {0x0F, 0xF0, 0x33};
    EXPECT_EQ(ComputeXorCheck(bytes, 3), 0xCC);
    EXPECT_EQ(ComputeXorCheck(bytes, 0), 0);
}

TEST(DecryptHostFrameTest, AFrameMadeByOpensslComesOutAsItsText)
{
    SessionEncryptionState state = OnState();
    // The second text contains ETX and STX bytes, which must come through as text. The third needs
    // both length bytes and many chained blocks.
    for (std::string text : {std::string("HELLO"), std::string(" 1. ZHANG/SAN HX7K2M\r\n\x03\x02"),
                             std::string(300, 'A')}) {
        std::string frame = Framed(OpensslEncrypt(PlainBlock(text)));
        ASSERT_EQ(DecryptHostFrame(0, frame, state), FrameDecryption::kDecrypted) << text;
        EXPECT_EQ(frame, "\x02" + text + "\x03");
    }
}

TEST(DecryptHostFrameTest, OnlyEncryptedSessionFramesAreTouched)
{
    SessionEncryptionState state = OnState();
    std::string cipher = Framed(OpensslEncrypt(PlainBlock("HELLO")));
    std::string frame = cipher;
    // Any one of three conditions leaves a frame alone: a nonzero first argument, a first byte
    // other than STX, or encryption switched off.
    EXPECT_EQ(DecryptHostFrame(1, frame, state), FrameDecryption::kPlain);
    frame[0] = '\x10';
    EXPECT_EQ(DecryptHostFrame(0, frame, state), FrameDecryption::kPlain);
    state.on = false;
    // Restores the STX overwritten above, so that the switched-off state is the sole reason left.
    frame = cipher;
    EXPECT_EQ(DecryptHostFrame(0, frame, state), FrameDecryption::kPlain);
    EXPECT_EQ(frame, cipher);
}

struct BadCase {
    const char* name;
    std::string frame;
    FrameDecryption result;
};

class BadFrameTest : public testing::TestWithParam<BadCase> {};

// A refused frame must keep its bytes, since decryption works on the caller's own string.
TEST_P(BadFrameTest, IsLeftAsItCame)
{
    std::string frame = GetParam().frame;
    EXPECT_EQ(DecryptHostFrame(0, frame, OnState()), GetParam().result);
    EXPECT_EQ(frame, GetParam().frame);
}

// "HELLO" has length 8 in an 8-byte block. Adding 9 claims 17 bytes, past the end, and taking 6
// leaves 2, below the minimum of 3. "HE" needs 5 bytes and so one block, which makes a second
// block of zeros too much padding. The check is compared after the length has passed.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadFrameTest,
    testing::Values(
        BadCase{"WrongCheckByte", Framed(OpensslEncrypt(PlainBlock("HELLO", 0, 1))),
                FrameDecryption::kBadCheck},
        BadCase{"LengthPastTheBlock", Framed(OpensslEncrypt(PlainBlock("HELLO", 9))),
                FrameDecryption::kBadLength},
        BadCase{"LengthBelowThree", Framed(OpensslEncrypt(PlainBlock("HELLO", -6))),
                FrameDecryption::kBadLength},
        BadCase{"AWholeBlockOfPadding", Framed(OpensslEncrypt(PlainBlock("HE") + std::string(8, '\0'))),
                FrameDecryption::kBadLength},
        BadCase{"NotWholeBlocks", Framed(OpensslEncrypt(PlainBlock("HELLO")).substr(0, 7)),
                FrameDecryption::kBadLength},
        BadCase{"NoEtx", "\x02" + OpensslEncrypt(PlainBlock("HELLO")), FrameDecryption::kBadLength},
        BadCase{"StxAlone", "\x02", FrameDecryption::kBadLength}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SessionEncryptionTest, StartsOffWithTheKeyPending)
{
    // Both values are set against the expected ones first, so the reset has to change them. The
    // accessor returns the shared state itself, which is why these writes are visible to the
    // reset.
    SessionEncryption().on = true;
    SessionEncryption().verificationKeyPending = false;
    ResetSessionEncryption();
    EXPECT_FALSE(SessionEncryption().on);
    EXPECT_TRUE(SessionEncryption().verificationKeyPending);
    EXPECT_FALSE(SessionEncryption().challengeAnswered);
}

} // namespace
