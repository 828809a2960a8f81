#pragma once
// The records that carry one PNR and the tickets cut from it through the print console, the
// network print server, the ticket-form library, the ticketing data program and the preview
// control. They cross those libraries by address, so every one of them is built from this one
// header: texts are std::string holding GBK bytes, arrays are std::vector, records copy by
// value (texts, arrays and sub-records included). No Qt; plain values, no shared state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ticketdata {

struct PassengerEntry {
    int nElementNo = -1;  // PNR element number; -1 when the PNR gave none
    std::string strName;  // as printed; children end in " CHD", infants in " INF(birth)"
};

struct TicketNumberSet {
    std::string strPrefix;       // "000": the printed ticket takes the accounting code instead
    std::string strFirst;        // first serial number, decimal digits
    std::string strLast;         // last serial number
    std::string strConjunction;  // replaces the printed conjunction text when set
};

struct FareCalcSet {
    std::string strFareCalc;
    std::string strTax1;  // amount and country run together: 50.00CN
    std::string strTax2;
    std::string strTax3;
    std::string strTaxTotal;  // "%.2f"
};

struct FareSet {
    std::string strFare;  // currency and amount run together (CNY1000.00), or a fare text
    std::string strTotal;
    std::string strCommission;
    std::string strCashCollection;
    std::string strEquivFare;
};

struct PaymentSet {
    std::string strForm = "CASH";
    std::string strCurrency = "CNY";
    std::string strRemark;
};

struct SegmentRecord {
    int nElementNo = 0;  // 0 for a surface segment the parser inserted
    int nStopover = 0;   // non-zero: the origin is a stopover, printed "X"
    std::string strKind;  // upper-case element name of the segment's data, or "ARNK"
    std::string strOrigin;
    std::string strCarrier;
    std::string strFlight;  // "OPEN" for an open segment, "VOID" for a surface segment
    std::string strClass;
    std::string strDate;  // 12MAR
    std::string strActionCode;
    std::string strStatus;  // "OK", "OP" or empty
    std::string strDest;
    std::string strFareBasis;
    std::string strDepTime;
    std::string strNotValidBefore;
    std::string strNotValidAfter;
    std::string strAllowance;  // 20K
    std::string strPrice;
};

struct PnrRecord {
    int nValid = 0;        // 1 after a successful parse or job-file read
    int nClientSlot = -1;  // -1 for every record made in this system
    int nJob = 0;
    int nKind = 0;  // TicketKind; -1 for a job type that matches no kind
    TicketNumberSet ticketNo;
    std::string strIssueDate;  // 12APR05
    std::string strEndorsement;
    std::string strExchangeFor;
    std::string strSellFlag;
    std::string strSpare;
    FareCalcSet fareCalc;
    FareSet fare;
    PaymentSet payment;
    std::string strExtra1;
    std::string strExtra2;
    int nFuelSurcharge = 1;
    std::string strOriginDest;  // PEK/SHA
    std::string strOriginalIssue;
    std::string strPnrNo;
    std::string strTourCode;
    std::vector<PassengerEntry> passengers;  // adults and children first, then infants
    std::vector<SegmentRecord> segments;     // itinerary order, surface segments included
};

// Value of a new ticket record's fields that every producer sets before use.
constexpr int kUnsetTicketField = 0;
// Job number of a new ticket record until it is filled.
constexpr int kNewTicketJob = 1234;

struct TicketRecord {
    int nValid = kUnsetTicketField;
    int nKind = kUnsetTicketField;
    std::string strSpare;
    int nClientSlot = kUnsetTicketField;
    int nJob = kNewTicketJob;
    std::string strIssueDate;
    TicketNumberSet ticketNo;
    std::string strExtra1;
    std::string strPnrNo;
    std::string strExtra2;
    std::string strOriginDest;
    std::string strEndorsement;
    std::string strExchangeFor;
    std::string strOriginalIssue;
    std::string strTourCode;
    int nFuelSurcharge = kUnsetTicketField;
    std::string strSellFlag;
    PassengerEntry passenger{0, {}};
    std::vector<SegmentRecord> segments;
    PaymentSet payment;
    FareCalcSet fareCalc;
    FareSet fare;
    uint32_t nClientSerial = 0;  // the network print server's desk serial, as the sample's
};

// Sets the element at index; an index equal to the size appends. False (nothing changed)
// for an index past the end.
template <class T>
bool SetElementAt(std::vector<T>& array, size_t index, T value)
{
    if (index > array.size()) {
        return false;
    }
    if (index == array.size()) {
        array.push_back(std::move(value));
    } else {
        array[index] = std::move(value);
    }
    return true;
}

// One ticket record per passenger, in passenger order; none for a PNR without passengers.
std::vector<TicketRecord> CutTicketRecords(const PnrRecord& pnr);

} // namespace ticketdata
