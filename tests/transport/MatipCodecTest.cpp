#include "transport/MatipCodec.h"
#include "transport/MatipVendor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testsupport::Hex;
using testsupport::ToHex;

namespace {

struct GoldenCase {
    const char* name;
    std::string built;
    const char* expected;
};

matip::SessionParams PresetParams()
{
    return matip::SessionParams{}; // ASCII, conversational, one ASCU
}

class GoldenPacket : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenPacket, BytesAsLaidOut)
{
    EXPECT_EQ(ToHex(GetParam().built), ToHex(Hex(GetParam().expected)));
}

INSTANTIATE_TEST_SUITE_P(Codec, GoldenPacket, testing::Values(
    GoldenCase{"DataAbcFlag1", *matip::BuildData("ABC", 0, 1), "01 00 00 0A 00 10 00 41 42 43"},
    GoldenCase{"DataIdAndHighFlag", *matip::BuildData("\x01", 0x1A, 0x0F), "01 00 00 08 1A F0 00 01"},
    GoldenCase{"DataEmptyFrame", *matip::BuildData("", 3, 0), "01 00 00 07 03 00 00"},
    // Type A: CD, STYP, RFU, MPX HDR PRES, H1, H2, RFU, Reserved, RFU, ASCU count at 15-16.
    GoldenCase{"SessionOpenPreset", matip::BuildSessionOpen(PresetParams()),
               "01 FE 00 11 14 10 00 A1 00 00 00 00 00 00 00 00 00"},
    GoldenCase{"SessionOpenEbcdicFourByteAscus", matip::BuildSessionOpen({6, 1, 0, 1, 3, 0x21, 0x22, Hex("21 22 41 42")}),
               "01 FE 00 15 16 10 00 13 21 22 00 00 00 00 00 00 01 21 22 41 42"},
    GoldenCase{"SessionOpenTwoByteAscus", matip::BuildSessionOpen({4, 1, 1, 1, 2, 0, 0, Hex("41 01 41 02 41")}),
               "01 FE 00 15 14 10 00 52 00 00 00 00 00 00 00 00 02 41 01 41 02"},
    GoldenCase{"OpenConfirmRefused", matip::BuildOpenConfirm(7), "01 FD 00 05 07"},
    GoldenCase{"OpenConfirmWithTable", matip::BuildOpenConfirm(0, Hex("00 00 00 1A 83")),
               "01 FD 00 0A 00 00 00 00 1A 83"},
    GoldenCase{"SessionClose", matip::BuildSessionClose(), "01 FC 00 04"},
    GoldenCase{"KeepAlive", *matip::BuildPacket(matip::kVendorKeepAlive, ""), "01 F3 00 04"},
    GoldenCase{"NewsQuery", *matip::BuildPacket(matip::kVendorNews, Hex("01 1B 01")), "01 F5 00 07 01 1B 01"},
    GoldenCase{"HostLinkUp", *matip::BuildHostBlock(matip::kHostLinkState, "\x01"), "00 04 03 01"},
    GoldenCase{"HostLogMark", *matip::BuildHostBlock(matip::kHostLogText, std::string(1, '\0')), "00 04 05 00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, FrameSizeLimitKeepsTheLengthField)
{
    EXPECT_TRUE(matip::BuildData(std::string(matip::kMaxFrameSize, 'x'), 0, 0).has_value());
    EXPECT_EQ(matip::BuildData(std::string(matip::kMaxFrameSize, 'x'), 0, 0)->size(), 65535u);
    EXPECT_FALSE(matip::BuildData(std::string(matip::kMaxFrameSize + 1, 'x'), 0, 0).has_value());
    EXPECT_FALSE(matip::BuildHostBlock(1, std::string(65533, 'x')).has_value());
}

TEST(Codec, DataPacketBecomesHostBlockFromItsFifthByte)
{
    std::string wire = Hex("01 00 00 0F 1A 10 00 01 1A 03 21 02 48 49 03");
    std::vector<std::string> blocks;
    matip::Reassembler r;
    ASSERT_EQ(r.Feed(wire, [&](const matip::Packet& p) { blocks.push_back(matip::HostDataBlock(p)); }),
              matip::Reassembler::Result::Ok);
    ASSERT_EQ(blocks.size(), 1u);
    // type 1: A = id, B = flag byte, 5 = zero, 6 = SOH, 7-9 RID SID DID, 10.. from STX
    EXPECT_EQ(ToHex(blocks[0]), "00 0E 01 1A 10 00 01 1A 03 21 02 48 49 03");
}

TEST(Codec, ParsersRefusePacketsShorterThanTheirFields)
{
    struct Short {
        const char* name;
        const char* wire;
    };
    for (const Short& s : {Short{"data without ident", "01 00 00 06 00 10"},
                           Short{"confirm without cause", "01 FD 00 04"},
                           Short{"open without fields", "01 FE 00 0A 14 10 00 A1 00 00"},
                           Short{"open of the short form", "01 FE 00 0C 14 10 00 A1 00 00 00 00"},
                           Short{"open with missing ASCU list", "01 FE 00 11 14 10 00 A1 00 00 00 00 00 00 00 00 02"},
                           Short{"open with a list longer than its count",
                                 "01 FE 00 13 14 10 00 A1 00 00 00 00 00 00 00 00 00 41 01"},
                           Short{"open missing half a four-byte ASCU",
                                 "01 FE 00 13 14 10 00 21 00 00 00 00 00 00 00 00 01 41 01"}}) {
        SCOPED_TRACE(s.name);
        int seen = 0;
        matip::Reassembler r;
        ASSERT_EQ(r.Feed(Hex(s.wire), [&](const matip::Packet& p) {
            ++seen;
            EXPECT_FALSE(matip::ParseData(p));
            EXPECT_FALSE(matip::ParseOpenConfirm(p));
            EXPECT_FALSE(matip::ParseSessionOpen(p));
        }), matip::Reassembler::Result::Ok);
        EXPECT_EQ(seen, 1);
    }
    matip::Reassembler r;
    int opens = 0;
    r.Feed(matip::BuildSessionOpen(PresetParams()) + Hex("01 FE 00 15 16 10 00 13 21 22 00 00 00 00 00 00 01 21 22 41 42"),
           [&](const matip::Packet& p) {
               auto params = matip::ParseSessionOpen(p);
               ASSERT_TRUE(params);
               EXPECT_EQ(params->styp, 1);
               if (opens++ == 0) {
                   EXPECT_EQ(params->coding, 4);
                   EXPECT_EQ(params->mpx, 2);
                   EXPECT_EQ(params->hdr, 2);
                   EXPECT_EQ(params->pres, 1);
                   EXPECT_EQ(params->ascus, "");
               } else {
                   EXPECT_EQ(params->coding, 6);
                   EXPECT_EQ(params->mpx, 0);
                   EXPECT_EQ(params->pres, 3);
                   EXPECT_EQ(ToHex(params->ascus), "21 22 41 42");
               }
           });
    EXPECT_EQ(opens, 2);
}

struct MalformedCase {
    const char* name;
    const char* wire;
    size_t packetsBefore;
};

class MalformedStream : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedStream, BreaksAndReadsNothingBehind)
{
    matip::Reassembler r;
    size_t packets = 0;
    std::string wire = Hex(GetParam().wire);
    EXPECT_EQ(r.Feed(wire, [&](const matip::Packet&) { ++packets; }), matip::Reassembler::Result::Malformed);
    EXPECT_EQ(packets, GetParam().packetsBefore);
    EXPECT_TRUE(r.Broken());
    // Nothing after the fault is trusted, even a good packet.
    EXPECT_EQ(r.Feed(matip::BuildSessionClose(), [&](const matip::Packet&) { ++packets; }),
              matip::Reassembler::Result::Malformed);
    EXPECT_EQ(packets, GetParam().packetsBefore);
}

INSTANTIATE_TEST_SUITE_P(Codec, MalformedStream, testing::Values(
    MalformedCase{"Length0", "01 00 00 00 41 42", 0},
    MalformedCase{"Length1", "01 00 00 01", 0},
    MalformedCase{"Length2", "01 00 00 02", 0},
    MalformedCase{"Length3", "01 00 00 03 00 00", 0},
    MalformedCase{"WrongVersion", "02 FC 00 04", 0},
    MalformedCase{"AfterAGoodPacket", "01 FC 00 04 01 F3 00 02", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, LengthBeyondTheStreamWaitsForTheRest)
{
    matip::Reassembler r;
    int packets = 0;
    auto count = [&](const matip::Packet&) { ++packets; };
    std::string data = *matip::BuildData("HELLO", 0, 0);
    EXPECT_EQ(r.Feed(data.substr(0, data.size() - 1), count), matip::Reassembler::Result::Ok);
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(r.Pending(), data.size() - 1);
    EXPECT_EQ(r.Feed(data.substr(data.size() - 1), count), matip::Reassembler::Result::Ok);
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(r.Pending(), 0u);
}

TEST(Codec, StreamSplitAtEveryByteOrCoalescedGivesTheSamePackets)
{
    std::string stream = matip::BuildOpenConfirm(0, Hex("00 00 00 1A 83 00 00 00 1A 84")) +
                         *matip::BuildData(Hex("01 1A 03 21 02 C4 E3 03"), 0x1A, 1) +
                         *matip::BuildPacket(matip::kVendorServerText, "NEWS") +
                         *matip::BuildData(std::string(300, 'x'), 0, 0) + matip::BuildSessionClose();
    auto collect = [](const std::vector<std::string>& pieces) {
        matip::Reassembler r;
        std::vector<std::string> out;
        for (const std::string& piece : pieces) {
            EXPECT_EQ(r.Feed(piece, [&](const matip::Packet& p) { out.emplace_back(p.bytes); }),
                      matip::Reassembler::Result::Ok);
        }
        EXPECT_EQ(r.Pending(), 0u);
        return out;
    };
    std::vector<std::string> whole = collect({stream});
    ASSERT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole[2], *matip::BuildPacket(matip::kVendorServerText, "NEWS"));
    for (size_t cut = 1; cut < stream.size(); ++cut) {
        ASSERT_EQ(collect({stream.substr(0, cut), stream.substr(cut)}), whole) << "cut at " << cut;
    }
    std::vector<std::string> bytes;
    for (char c : stream) {
        bytes.emplace_back(1, c);
    }
    EXPECT_EQ(collect(bytes), whole);
}

TEST(Codec, OneReadHoldingManyPacketsGivesThemAllInPlaceAndInOrder)
{
    std::vector<std::string> packets;
    std::string read;
    for (int i = 0; i < 500; ++i) {
        packets.push_back(i % 50 == 7 ? *matip::BuildPacket(matip::kVendorType9, "T" + std::to_string(i))
                                      : *matip::BuildData(std::to_string(i) + std::string(i % 37, 'x'), i & 0xFF, i % 16));
        read += packets.back();
    }
    const std::string next = *matip::BuildData("NEXT", 0, 0);
    read += next.substr(0, 5);
    matip::Reassembler r;
    std::vector<std::string> blocks;
    std::vector<std::string_view> inPlace;
    ASSERT_EQ(r.Feed(read, [&](const matip::Packet& p) {
        EXPECT_EQ(p.bytes, packets[blocks.size()]);
        blocks.push_back(*matip::BuildHostBlock(p.IsControl() ? matip::kHostType9 : matip::kHostData, p.body));
        inPlace.push_back(matip::HostBlockInPlace(p, p.IsControl() ? matip::kHostType9 : matip::kHostData));
    }), matip::Reassembler::Result::Ok);
    ASSERT_EQ(blocks.size(), 500u);
    EXPECT_EQ(r.Pending(), 5u);
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(inPlace[i], blocks[i]) << "block " << i << " made in place, still there after the read";
    }
    std::vector<std::string> after;
    r.Feed(next.substr(5), [&](const matip::Packet& p) { after.emplace_back(p.bytes); });
    EXPECT_EQ(after, std::vector<std::string>{next});
    EXPECT_EQ(r.Pending(), 0u);
}

TEST(Codec, SignInBlockLayout)
{
    uint8_t info[matip::kClientInfoSize] = {};
    std::memcpy(info, "pass0123456789ABCDEF", 20);           // 0-15 password, 16.. address
    std::memcpy(info + 16, "127.0.0.1      ", 15);
    std::memcpy(info + 31, "3901", 4);
    info[46] = 'Z';
    info[47] = 'X'; // beyond the copied range
    matip::MacAddress mac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    matip::SignInBlock block = matip::BuildSignInBlock("AGENT01234567890TOOLONG", info, mac);
    std::string b(reinterpret_cast<const char*>(block.data()), block.size());
    EXPECT_EQ(ToHex(b.substr(0, 2)), "00 A2");
    EXPECT_EQ(b.substr(2, 16), "AGENT01234567890");
    EXPECT_EQ(b.substr(18, 16), "pass0123456789AB");
    EXPECT_EQ(ToHex(b.substr(34, 6)), "02 11 22 33 44 55");
    EXPECT_EQ(b.substr(40, 22), std::string(22, '\0'));
    EXPECT_EQ(b.substr(62, 31), std::string(reinterpret_cast<const char*>(info) + 16, 31));
    EXPECT_EQ(b[92], 'Z');
    EXPECT_EQ(b.substr(93), std::string(162 - 93, '\0'));

    auto parsed = matip::ParseSignInBlock(b);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->user, "AGENT01234567890");
    EXPECT_EQ(parsed->password, "pass0123456789AB");
    EXPECT_EQ(parsed->mac, mac);
    EXPECT_FALSE(matip::ParseSignInBlock(b.substr(1)));
    b[1] = 0x10;
    EXPECT_FALSE(matip::ParseSignInBlock(b));
}

} // namespace
