#include "ticketdata/TicketRecords.h"

namespace ticketdata {

std::vector<TicketRecord> CutTicketRecords(const PnrRecord& pnr)
{
    std::vector<TicketRecord> tickets;
    tickets.reserve(pnr.passengers.size());
    for (const PassengerEntry& passenger : pnr.passengers) {
        TicketRecord t;
        t.nValid = pnr.nValid;
        t.nKind = pnr.nKind;
        t.nClientSlot = pnr.nClientSlot;
        t.nJob = pnr.nJob;
        t.strIssueDate = pnr.strIssueDate;
        t.ticketNo = pnr.ticketNo;
        t.strExtra1 = pnr.strExtra1;
        t.strPnrNo = pnr.strPnrNo;
        t.strExtra2 = pnr.strExtra2;
        t.strOriginDest = pnr.strOriginDest;
        t.strEndorsement = pnr.strEndorsement;
        t.strExchangeFor = pnr.strExchangeFor;
        t.strOriginalIssue = pnr.strOriginalIssue;
        t.strTourCode = pnr.strTourCode;
        t.nFuelSurcharge = pnr.nFuelSurcharge;
        t.strSellFlag = pnr.strSellFlag;
        t.payment = pnr.payment;
        t.fareCalc = pnr.fareCalc;
        t.fare = pnr.fare;
        t.passenger = passenger;
        t.segments = pnr.segments;
        tickets.push_back(std::move(t));
    }
    return tickets;
}

} // namespace ticketdata
