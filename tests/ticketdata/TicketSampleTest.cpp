// The ticket sample's 4,130-byte stored form, checked by offsets and read back by Python's
// struct module.
#include "ticketdata/TicketSample.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ticketdata;

Brimquell_Ticket_Sample Example()
{
    Brimquell_Ticket_Sample s;
    s.nJob = 17;
    s.nKind = 2;
    s.nPassengerNo = 3;
    std::strcpy(s.szTicketNo, "999-1234567890");
    std::strcpy(s.szPnrNo, "ABC123");
    std::strcpy(s.szAirline, "CA");
    s.grid[0] = 'X';
    return s;
}

TEST(TicketSample, NewSampleStoresMinusOneSlotAndZeros)
{
    const std::string bytes = Brimquell_Ticket_Sample().Serialize();
    ASSERT_EQ(bytes.size(), 4130u);
    EXPECT_EQ(bytes.substr(0, 8), testsupport::Hex("00 00 00 00 FF FF FF FF"));
    EXPECT_EQ(bytes.substr(8), std::string(4122, '\0'));
}

TEST(TicketSample, ExampleSitsAtItsOffsets)
{
    const std::string bytes = Example().Serialize();
    ASSERT_EQ(bytes.size(), 4130u);
    EXPECT_EQ(bytes.substr(8, 4), testsupport::Hex("11 00 00 00"));
    EXPECT_EQ(bytes.substr(12, 4), testsupport::Hex("02 00 00 00"));
    EXPECT_EQ(bytes.substr(16, 4), testsupport::Hex("03 00 00 00"));
    EXPECT_EQ(bytes.substr(20, 14), "999-1234567890");
    EXPECT_EQ(bytes.substr(34, 36), std::string(36, '\0'));
    EXPECT_EQ(bytes.substr(70, 6), "ABC123");
    EXPECT_EQ(bytes.substr(120, 2), "CA");
    EXPECT_EQ(bytes[130], 'X');
    EXPECT_EQ(bytes.substr(131), std::string(3999, '\0'));
}

TEST(TicketSample, LoadGivesTheSameBytesAndKeepsBytesAfterTheNul)
{
    Brimquell_Ticket_Sample stored = Example();
    std::memcpy(stored.szPnrNo + 10, "tail", 4);  // after the terminating 0
    stored.grid[3999] = 'Z';
    stored.nReserved = -7;
    Brimquell_Ticket_Sample loaded;
    ASSERT_TRUE(loaded.Serialize(stored.Serialize()));
    EXPECT_TRUE(loaded == stored);
    EXPECT_EQ(loaded.Serialize(), stored.Serialize());
}

TEST(TicketSample, ShortPayloadIsRefusedAndChangesNothing)
{
    const std::string bytes = Example().Serialize();
    Brimquell_Ticket_Sample target;
    EXPECT_FALSE(target.Serialize(std::string_view(bytes).substr(0, 4129)));
    EXPECT_FALSE(target.Serialize(std::string_view()));
    EXPECT_TRUE(target == Brimquell_Ticket_Sample());
}

TEST(TicketSample, PythonStructReadsTheStoredForm)
{
    const std::string path = testsupport::MakeTempFolder("sample") + "/sample.bin";
    testsupport::WriteFile(path, Example().Serialize());
    const std::string script =
        "import struct,sys\n"
        "data=open(sys.argv[1],'rb').read()\n"
        "assert len(data)==struct.calcsize('<5i50s50s10s4000s')==4130\n"
        "r,slot,job,kind,pax,tkt,pnr,al,grid=struct.unpack('<5i50s50s10s4000s',data)\n"
        "print(r,slot,job,kind,pax,tkt.rstrip(b'\\0').decode(),pnr.rstrip(b'\\0').decode(),"
        "al.rstrip(b'\\0').decode(),grid[:1].decode())\n";
    const auto run = testsupport::RunProgram({"python3", "-c", script, path});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "0 -1 17 2 3 999-1234567890 ABC123 CA X\n");
}

struct CutCase {
    const char* name;
    std::string text;
    size_t size;
    std::string expected;
};

class SampleText : public testing::TestWithParam<CutCase> {};

TEST_P(SampleText, CutsAtACharacterBoundary)
{
    char field[50];
    std::memset(field, 'x', sizeof field);
    SetSampleText(field, GetParam().size, GetParam().text);
    EXPECT_EQ(std::string(field), GetParam().expected);
    EXPECT_EQ(field[GetParam().size - 1], '\0');
}

INSTANTIATE_TEST_SUITE_P(TicketSample, SampleText,
    testing::Values(CutCase{"Fits", "CA", 10, "CA"},
                    CutCase{"AsciiCutAtNine", "ABCDEFGHIJKL", 10, "ABCDEFGHI"},
                    // 4 ASCII then 3 characters: the fourth byte pair would end past byte 9.
                    CutCase{"DoubleByteKeptWhole", "ABCD" + testsupport::Hex("D6D0 B9FA D6D0"), 10,
                            "ABCD" + testsupport::Hex("D6D0 B9FA")},
                    CutCase{"DoubleByteEndsExactly", "ABC" + testsupport::Hex("D6D0 B9FA D6D0"), 10,
                            "ABC" + testsupport::Hex("D6D0 B9FA D6D0")},
                    CutCase{"FortyNineOfFifty", std::string(60, 'N'), 50, std::string(49, 'N')}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
