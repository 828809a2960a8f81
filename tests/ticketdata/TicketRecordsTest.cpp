// Ticket records: new-record values, full copies, one ticket record per passenger.
#include "ticketdata/TicketRecords.h"

#include <gtest/gtest.h>

namespace {

using namespace ticketdata;

PnrRecord ThreePassengers()
{
    PnrRecord pnr;
    pnr.nValid = 1;
    pnr.nKind = 2;
    pnr.nJob = 17;
    pnr.strPnrNo = "NX8Q2";
    pnr.ticketNo = {"999", "1234567890", "1234567891", ""};
    pnr.fare.strFare = "CNY1000.00";
    pnr.fareCalc.strTax1 = "50.00CN";
    pnr.payment = {"CHECK", "USD", "R1"};
    pnr.nFuelSurcharge = 0;
    pnr.strTourCode = "IT01";
    pnr.passengers = {{1, "ZHANG/SAN"}, {2, "LI/SI CHD"}, {1, "ZHANG/XIAO INF(12JAN05)"}};
    SegmentRecord a;
    a.nElementNo = 3;
    a.strOrigin = "PEK";
    a.strDest = "SHA";
    SegmentRecord b = a;
    b.nElementNo = 4;
    b.strOrigin = "SHA";
    b.strDest = "CAN";
    pnr.segments = {a, b};
    return pnr;
}

TEST(TicketRecords, NewRecordsHoldTheirDefaults)
{
    const TicketRecord t;
    EXPECT_EQ(t.nJob, 1234);
    EXPECT_EQ(t.payment.strForm, "CASH");
    EXPECT_EQ(t.payment.strCurrency, "CNY");
    EXPECT_EQ(t.payment.strRemark, "");
    EXPECT_EQ(t.passenger.nElementNo, 0);
    EXPECT_TRUE(t.passenger.strName.empty());
    EXPECT_TRUE(t.segments.empty());

    const PnrRecord p;
    EXPECT_EQ(p.nValid, 0);
    EXPECT_EQ(p.nClientSlot, -1);
    EXPECT_EQ(p.nJob, 0);
    EXPECT_EQ(p.nFuelSurcharge, 1);
    EXPECT_EQ(p.payment.strForm, "CASH");

    const SegmentRecord s;
    EXPECT_EQ(s.nElementNo, 0);
    EXPECT_EQ(s.nStopover, 0);
    EXPECT_TRUE(s.strKind.empty() && s.strPrice.empty());
}

TEST(TicketRecords, OneTicketPerPassengerInOrder)
{
    const PnrRecord pnr = ThreePassengers();
    const std::vector<TicketRecord> tickets = CutTicketRecords(pnr);
    ASSERT_EQ(tickets.size(), 3u);
    for (size_t i = 0; i < tickets.size(); ++i) {
        const TicketRecord& t = tickets[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(t.passenger.strName, pnr.passengers[i].strName);
        EXPECT_EQ(t.passenger.nElementNo, pnr.passengers[i].nElementNo);
        ASSERT_EQ(t.segments.size(), 2u);
        EXPECT_EQ(t.segments[1].strDest, "CAN");
        EXPECT_EQ(t.fare.strFare, "CNY1000.00");
        EXPECT_EQ(t.fareCalc.strTax1, "50.00CN");
        EXPECT_EQ(t.payment.strForm, "CHECK");
        EXPECT_EQ(t.payment.strRemark, "R1");
        EXPECT_EQ(t.nJob, 17);
        EXPECT_EQ(t.nKind, 2);
        EXPECT_EQ(t.nValid, 1);
        EXPECT_EQ(t.nClientSlot, -1);
        EXPECT_EQ(t.nFuelSurcharge, 0);
        EXPECT_EQ(t.strPnrNo, "NX8Q2");
        EXPECT_EQ(t.strTourCode, "IT01");
        EXPECT_EQ(t.ticketNo.strLast, "1234567891");
        EXPECT_TRUE(t.strSpare.empty());
    }
}

TEST(TicketRecords, NoPassengersNoTickets)
{
    PnrRecord pnr = ThreePassengers();
    pnr.passengers.clear();
    EXPECT_TRUE(CutTicketRecords(pnr).empty());
}

TEST(TicketRecords, CopiesAreDeep)
{
    const TicketRecord source = CutTicketRecords(ThreePassengers()).front();
    TicketRecord copy = source;
    copy.segments[0].strOrigin = "XXX";
    copy.segments.push_back({});
    copy.passenger.strName = "OTHER";
    copy.payment.strCurrency = "EUR";
    EXPECT_EQ(source.segments[0].strOrigin, "PEK");
    EXPECT_EQ(source.segments.size(), 2u);
    EXPECT_EQ(source.passenger.strName, "ZHANG/SAN");
    EXPECT_EQ(source.payment.strCurrency, "USD");
    TicketRecord assigned;
    assigned = source;
    assigned.segments[1].strDest = "YYY";
    EXPECT_EQ(source.segments[1].strDest, "CAN");
}

TEST(TicketRecords, SetElementGrowsOnlyAtTheEnd)
{
    std::vector<PassengerEntry> passengers;
    EXPECT_TRUE(SetElementAt(passengers, 0, PassengerEntry{1, "A/B"}));
    EXPECT_TRUE(SetElementAt(passengers, 1, PassengerEntry{2, "C/D"}));
    EXPECT_TRUE(SetElementAt(passengers, 0, PassengerEntry{3, "E/F"}));
    EXPECT_FALSE(SetElementAt(passengers, 3, PassengerEntry{4, "G/H"}));
    ASSERT_EQ(passengers.size(), 2u);
    EXPECT_EQ(passengers[0].strName, "E/F");
    EXPECT_EQ(passengers[1].nElementNo, 2);
}

} // namespace
