// Ticket samples from ticket records, checked as golden grids of text rows.
#include "ticketform/TicketSampleGenerator.h"

#include "TicketFormTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace ticketform;
using namespace ticketformtest;
using ticketdata::Brimquell_Ticket_Sample;
using ticketdata::SegmentRecord;
using ticketdata::TicketRecord;

SegmentRecord Segment(const char* origin, const char* dest, const char* flight, const char* date, int stopover = 0)
{
    SegmentRecord s;
    s.strOrigin = origin;
    s.strDest = dest;
    s.strCarrier = "CA";
    s.strFlight = flight;
    s.strClass = "Y";
    s.strDate = date;
    s.strStatus = "OK";
    s.strAllowance = "20K";
    s.nStopover = stopover;
    return s;
}

TicketRecord Record(int segments)
{
    TicketRecord r;
    r.nKind = 2;
    r.nJob = 41;
    r.nClientSlot = -1;
    r.strPnrNo = "NX8Q2";
    r.passenger = {1, "ZHANG/SAN"};
    r.ticketNo = {"999", "1234567890", "1234567890", ""};
    const SegmentRecord all[] = {Segment("PEK", "SHA", "1501", "12MAR"), Segment("SHA", "CAN", "1502", "13MAR"),
                                 Segment("CAN", "PEK", "1503", "14MAR", 1), Segment("PEK", "SHA", "1504", "15MAR")};
    r.segments.assign(all, all + segments);
    return r;
}

std::vector<Brimquell_Ticket_Sample> Generate(TicketRecord record, int expected)
{
    EXPECT_EQ(GenerateTicketSample(&record, nullptr, 0), expected);
    std::vector<Brimquell_Ticket_Sample> samples(static_cast<size_t>(expected));
    EXPECT_EQ(GenerateTicketSample(&record, samples.data(), expected), 0);
    return samples;
}

TEST(TicketSampleGenerator, ThreeSegmentsOnTwoTickets)
{
    UseFormat("segments");
    const auto samples = Generate(Record(3), 2);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(Rows(samples[0].grid, 40, 6),
              "ZHANG/SAN                             ==\n"
              "\n"
              " PEK 北京   CA 1501 Y 12MAR OK 20K\n"
              " SHA 上海   CA 1502 Y 13MAR OK 20K\n"
              "XCAN 广州\n");
    EXPECT_EQ(Rows(samples[1].grid, 40, 6),
              "ZHANG/SAN                             ==\n"
              "\n"
              "XCAN 广州   CA 1503 Y 14MAR OK 20K\n"
              " PEK 北京      VOID\n"
              "     VOID\n");
    EXPECT_STREQ(samples[0].szTicketNo, "999-1234567890");
    EXPECT_STREQ(samples[1].szTicketNo, "999-1234567891");
    for (const auto& s : samples) {
        EXPECT_EQ(s.nJob, 41);
        EXPECT_EQ(s.nKind, 2);
        EXPECT_EQ(s.nClientSlot, -1);
        EXPECT_EQ(s.nPassengerNo, 1);
        EXPECT_STREQ(s.szPnrNo, "NX8Q2");
        EXPECT_STREQ(s.szAirline, "CA");
        EXPECT_EQ(s.grid[3999], '\0');
    }
    // The grid's text ends after its last non-space byte.
    EXPECT_EQ(std::strlen(samples[1].grid), 4u * 40 + 9);
}

TEST(TicketSampleGenerator, OneSegmentClosesWithVoid)
{
    UseFormat("segments");
    const auto samples = Generate(Record(1), 1);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(Rows(samples[0].grid, 40, 6),
              "ZHANG/SAN                             ==\n"
              "\n"
              " PEK 北京   CA 1501 Y 12MAR OK 20K\n"
              " SHA 上海      VOID\n"
              "     VOID\n");
}

TEST(TicketSampleGenerator, OneSegmentPerTicketPutsEachDestinationOnTheCityLine)
{
    // The segments fixture with one segment line per ticket.
    const std::string single = testsupport::MakeTempFolder("single") + "/single.xml";
    std::string xml = testsupport::ReadFile(Fixture("segments"));
    xml.replace(xml.find("<SEGMENTS>2"), 11, "<SEGMENTS>1");
    testsupport::WriteFile(single, xml);
    testsupport::WriteFile(PrintConfigPath(), "[Printer.2]\nFormatFile=" + single + "\n[Cities]\nPEK=P\nSHA=S\n");
    const auto samples = Generate(Record(2), 2);
    EXPECT_EQ(Rows(samples[0].grid, 40, 6),
              "ZHANG/SAN                             ==\n\n PEK P      CA 1501 Y 12MAR OK 20K\n SHA S\n");
    EXPECT_EQ(Rows(samples[1].grid, 40, 6),
              "ZHANG/SAN                             ==\n\n SHA S      CA 1502 Y 13MAR OK 20K\n CAN\n");
}

struct PlacementCase {
    const char* name;
    const char* fixture;
    std::string value;
    std::string rows;
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, CutsLongValuesByTheFormat)
{
    UseFormat(GetParam().fixture);
    TicketRecord record = Record(1);
    record.strEndorsement = GetParam().value;
    const auto samples = Generate(record, 1);
    EXPECT_EQ(Rows(samples[0].grid, 30, 4), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(TicketSampleGenerator, Placement,
    testing::Values(
        PlacementCase{"RecurrencyTwoMaxTen", "recurrency2", "ABCDEFGHIJKLMNOPQRSTUVWXY", "\n  ABCDEFGHIJ\n  KLMNOPQRST\n"},
        PlacementCase{"RecurrencyThreeMaxTen", "recurrency3", "ABCDEFGHIJKLMNOPQRSTUVWXY",
                      "\n  ABCDEFGHIJ\n  KLMNOPQRST\n  UVWXY\n"},
        PlacementCase{"MaxZeroWritesAll", "max0", "ABCDEFGHIJKLMNOPQRSTUVWXY", "\n  ABCDEFGHIJKLMNOPQRSTUVWXY\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TicketSampleGenerator, FaresTakeTheCurrencyWhenTheyStartWithADigit)
{
    UseFormat("fare");
    TicketRecord record = Record(1);
    record.fare.strFare = "1200.00";
    record.fare.strTotal = "1250.00";
    record.fareCalc.strTax1 = "50.00CN";
    record.payment = {"CHECK", "CNY", "123"};
    EXPECT_EQ(Rows(Generate(record, 1)[0].grid, 30, 3),
              "CNY1200.00     CNY1250.00\nCNY50.00CN\nCHECK(CNY)/123\n");

    record.fare.strFare = "IT";
    record.fare.strTotal = "";
    record.fareCalc.strTax1 = "";
    record.payment = {};
    EXPECT_EQ(Rows(Generate(record, 1)[0].grid, 30, 3), "IT\n\nCASH(CNY)\n");
}

TEST(TicketSampleGenerator, ConjunctionTicketsAndControlNumbers)
{
    UseFormat("ticketnumbers");
    TicketRecord record = Record(4);
    record.ticketNo = {"999", "1234567890", "1234567891", ""};
    const auto samples = Generate(record, 2);
    EXPECT_EQ(Rows(samples[0].grid, 30, 3), "999-1234567890-91\n7890\n999  中国国际航空公司\n");
    EXPECT_EQ(Rows(samples[1].grid, 30, 3), "999-1234567890-91\n7891\n999  中国国际航空公司\n");
    EXPECT_STREQ(samples[1].szTicketNo, "999-1234567891");

    // "000" takes the accounting code; a conjunction remark replaces the text.
    record.ticketNo = {"000", "1234567890", "1234567891", ""};
    EXPECT_EQ(Rows(Generate(record, 2)[0].grid, 30, 1), "999-1234567890-91\n");
    record.ticketNo = {"999", "1234567890", "1234567891", "SEE REMARK"};
    EXPECT_EQ(Rows(Generate(record, 2)[0].grid, 30, 1), "SEE REMARK\n");
    record.ticketNo = {"999", "1234567890", "1234567890", ""};
    EXPECT_EQ(Rows(Generate(record, 2)[0].grid, 30, 2), "\n7890\n");
}

TEST(TicketSampleGenerator, CapacityAndSegmentChecks)
{
    UseFormat("segments");
    TicketRecord record = Record(3);
    Brimquell_Ticket_Sample one;
    EXPECT_EQ(GenerateTicketSample(&record, &one, 0), 2);
    EXPECT_EQ(GenerateTicketSample(&record, &one, 1), 2);
    EXPECT_TRUE(one == Brimquell_Ticket_Sample());
    record.segments.clear();
    EXPECT_EQ(GenerateTicketSample(&record, &one, 1), kNoSegments);
    EXPECT_TRUE(one == Brimquell_Ticket_Sample());
}

TEST(TicketSampleGenerator, GridLargerThanTheSampleShowsItsNoticeAndWritesNothing)
{
    UseFormat("too_large");
    Notices notices;
    TicketRecord record = Record(1);
    Brimquell_Ticket_Sample sample;
    EXPECT_EQ(GenerateTicketSample(&record, &sample, 1), 0);
    EXPECT_TRUE(sample == Brimquell_Ticket_Sample());
    EXPECT_EQ(notices.texts, std::vector<std::string>{"请重新定义SINGLE_TICKET_SAMPLE_DATA_COUNT大小"});
}

TEST(TicketSampleGenerator, PlacementsPastTheGridStopBeforeItsLastByte)
{
    UseFormat("past_grid");
    TicketRecord record = Record(1);
    record.strEndorsement = "ABCDEFGHIJKLMNOPQRST";
    record.strTourCode = "TC";
    record.strPnrNo = "0123456789abcdefghij";
    // Two samples side by side: the first one's placements must not reach the second.
    std::vector<Brimquell_Ticket_Sample> samples(2);
    ASSERT_EQ(GenerateTicketSample(&record, samples.data(), 2), 0);
    EXPECT_EQ(samples[1].nReserved, 0);
    EXPECT_EQ(samples[1].nClientSlot, -1);
    EXPECT_EQ(samples[1].nJob, 41);
    const char* grid = samples[0].grid;
    // BOOKINGREF from row 48 column 75 runs on into row 49; its second piece and EI are cut
    // at byte 3,998, and TC, which would start at byte 3,999, is left out.
    EXPECT_EQ(std::string(grid + 3915, 10), "0123456789");
    EXPECT_EQ(std::string(grid + 3990, 9), "ABCDEabcd");
    EXPECT_EQ(grid[3999], '\0');
}

TEST(TicketSampleGenerator, FixTicketNeedsAWholeGrid)
{
    UseFormat("fixticket");
    std::vector<char> grid(4000, 'x');
    int size = 3999;
    EXPECT_EQ(FixTicket("CA1501", 2, "CA", true, 1, "FLIGHT", grid.data(), &size), kGridTooSmall);
    EXPECT_EQ(size, 4000);
    EXPECT_EQ(grid[0], 'x');

    // Segment line 1 of a domestic ticket, ASCII value: row 1 + 1 x 2 + 1.
    EXPECT_EQ(FixTicket("CA1501", 2, "CA", true, 1, "FLIGHT", grid.data(), &size), 0);
    EXPECT_EQ(Rows(grid.data(), 20, 6), "\n\n\n\n   CA1501\n");
    EXPECT_EQ(grid[3998], ' ');
    EXPECT_EQ(grid[3999], '\0');
    // Not a segment line: the item's own row.
    EXPECT_EQ(FixTicket("X", 2, "CA", false, 1, "FLIGHT", grid.data(), &size), 0);
    EXPECT_EQ(Rows(grid.data(), 20, 6), "\n   X\n");
}

} // namespace

namespace {

TEST(TicketSampleGenerator, FcInColumnsIsNotReadyOncePerSample)
{
    UseFormat("fc_columns");
    Notices notices;
    TicketRecord record = Record(2);
    record.fareCalc.strFareCalc = "M12MAR05 PEK CA SHA";
    record.nFuelSurcharge = 1;
    const auto samples = Generate(record, 2);
    EXPECT_EQ(notices.texts, (std::vector<std::string>{"FC竖式正在开发中", "FC竖式正在开发中"}));
    EXPECT_EQ(Rows(samples[0].grid, 30, 3), "\n燃油附加\n");
    record.nFuelSurcharge = 0;
    EXPECT_EQ(Rows(Generate(record, 2)[1].grid, 30, 3), "");
}

} // namespace
