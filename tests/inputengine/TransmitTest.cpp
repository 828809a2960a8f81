/*
 * Checks how a typed entry becomes a transmit frame, what the engine locks meanwhile, and how a
 * reply is painted and the lock released. Most tests play a key script into a fresh screen set and
 * then look at the frame, the output block and the state. The size limit is tested on
 * WriteTransmitFrame directly, without a screen.
 */
#include "ScreenDump.h"

#include "inputengine/FunctionCodes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace inputengine;
using enginetest::RunKeys;
using enginetest::ScreenSetHolder;
using testsupport::Hex;
using testsupport::ToHex;

namespace {

std::string FrameBytes(const TransmitFrame& frame)
{
    // The length is passed because the frame can hold zero bytes, as with a did of 0.
    return std::string(reinterpret_cast<const char*>(frame.frame), frame.length);
}

struct FrameCase {
    const char* name;
    const char* keys;
    uint16_t did;
    const char* frame;  // hex
    const char* output; // the plain entry kept in the output block
};

class GoldenFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(GoldenFrame, BytesAsSent)
{
    ScreenSetHolder set;
    set->state.rid = 0x1A;
    set->state.sid = 0x03;
    set->state.did = GetParam().did;
    auto frame = std::make_unique<TransmitFrame>();
    // Nonzero values make a write to the address words visible below.
    frame->address1 = 0xBEEF;
    frame->address2 = 0x1234;
    ASSERT_EQ(RunKeys(*set, GetParam().keys, frame.get(), EngineTables{}), 1);
    // Both sides pass through ToHex, so spacing in the table does not matter and a mismatch prints
    // as hex.
    EXPECT_EQ(ToHex(FrameBytes(*frame)), ToHex(Hex(GetParam().frame)));
    EXPECT_EQ(std::string(set->output.text, size_t(set->output.length)), GetParam().output);
    EXPECT_EQ(frame->address1, 0xBEEF); // the document's address words stay
    EXPECT_EQ(frame->address2, 0x1234);
    EXPECT_EQ(set->state.transmitRequest, 1);
    EXPECT_EQ(set->state.lockReasons, uint32_t(kLockAwaitingReply));
}

// Each frame repeats the rid 1A, the sid 03 and the did of its case after the first byte. The last
// string is split after \x7F because the B would otherwise be read as a further hex digit. The
// names become test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Transmit, GoldenFrame, testing::Values(
    FrameCase{"AsciiEntry", "{331}AV PEK{381}", 0,
              "01 1A 03 00 02 20 27 41 56 20 50 45 4B 03", "AV PEK"},
    FrameCase{"DidOfLastHeader", "{331}RT{381}", 0x21, "01 1A 03 21 02 20 23 52 54 03", "RT"},
    FrameCase{"TwoRowsJoinedByCrLf", "{331}SS CA1234{372}NM1ZHANG{381}", 0,
              "01 1A 03 00 02 21 28 53 53 20 43 41 31 32 33 34 0D 0A 4E 4D 31 5A 48 41 4E 47 03",
              "SS CA1234\r\nNM1ZHANG"},
    FrameCase{"FromLastMarkOnly", "{331}OLD{372}{331}PN{381}", 0, "01 1A 03 00 02 21 23 50 4E 03", "PN"},
    FrameCase{"NoMarkFromScreenStart", "XY{372}  Z{381}", 0,
              "01 1A 03 00 02 21 23 58 59 0D 0A 20 20 5A 03", "XY\r\n  Z"},
    FrameCase{"BlanksBeforeCursorKept", "{331}A  {381}", 0, "01 1A 03 00 02 20 24 41 20 20 03", "A  "},
    FrameCase{"MarksTravelAsTheyStand", "{331}A{330}B{381}", 0, "01 1A 03 00 02 20 24 41 7F 42 03", "A\x7F" "B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TransmitLimit, LongerThanTheLinkCarriesIsRefusedAndNothingWritten)
{
    ScreenState state{};
    auto frame = std::make_unique<TransmitFrame>();
    // The fill pattern shows whether the refused call wrote anything; the length reads back as
    // 0xAAAA.
    std::memset(frame.get(), 0xAA, sizeof *frame);
    // 8 bytes of framing around the text: 65520 fills the link's 65528 exactly.
    EXPECT_FALSE(WriteTransmitFrame(state, std::string(65521, 'x'), *frame));
    EXPECT_EQ(frame->length, 0xAAAA);
    EXPECT_EQ(frame->frame[0], 0xAA);
    ASSERT_TRUE(WriteTransmitFrame(state, std::string(65520, 'x'), *frame));
    EXPECT_EQ(frame->length, 65528);
    // 65520 bytes of text plus 8 of framing end at index 65527, which holds the closing 03.
    EXPECT_EQ(frame->frame[65527], 0x03);
}

TEST(TransmitLimit, WithoutATransmitBlockNothingIsLocked)
{
    ScreenSetHolder set;
    EXPECT_EQ(RunKeys(*set, "{331}AV{381}", nullptr, EngineTables{}), 0);
    EXPECT_EQ(set->state.lockReasons, 0u);
    EXPECT_EQ(set->state.transmitRequest, 0);
}

TEST(TransmitReply, ReplyPaintsBelowTheEntryAndUnlocks)
{
    ScreenSetHolder set;
    auto frame = std::make_unique<TransmitFrame>();
    std::string trace;
    // The trace lambda captures nothing, so it reaches the local string through a static pointer,
    // set again on each run.
    static std::string* traceOut;
    traceOut = &trace;
    EngineTables tables;
    tables.trace = [](std::string_view line) { *traceOut += std::string(line) + "\n"; };
    ASSERT_EQ(RunKeys(*set, "{372}{331}AV{381}", frame.get(), tables), 1);
    const std::string reply = Hex("02") + "1CA 2100" + Hex("03");
    ASSERT_EQ(PaintHostFrame(*set, reinterpret_cast<const unsigned char*>(reply.data()),
                             int(reply.size()), tables), 1);
    // The first {372} leaves row 0 empty and puts the entry on row 1. The reply's eight characters
    // fill row 2 from column 0, so the cursor stops at 2,8.
    EXPECT_EQ(enginetest::ToString(*set), "00|\n01|<SOE>AV\n02|1CA 2100\ncursor 2,8 overwrite lock 0");
    EXPECT_EQ(trace, "lock set 1: entry transmitted\nlock cleared 1: reply painted\n");
}

} // namespace
