#pragma once
// The records of one pipe print run, held by the main frame's run lists.

#include <string>

// One ticket of a pipe job.
struct TicketJob {
    std::string ticketNo;  // empty for a PNR-only item
    std::string pnr;       // a domestic item given as a short code
    std::string fare;      // fare of an international receipt
    std::string result;    // "Succeed", else the host's reason
    bool printed = false;  // the document was produced and accepted
    std::string document;  // the document made for it (to reprint)
    std::string receiptNo; // printed on, or to be voided
};

// The other form of a ticket number: 13 characters gain "-" after the airline code
// (7811234567890 -> 781-1234567890), 14 lose the character there; any other length gives "".
inline std::string OtherTicketForm(const std::string& ticketNo)
{
    if (ticketNo.size() == 13) {
        return ticketNo.substr(0, 3) + "-" + ticketNo.substr(3);
    }
    if (ticketNo.size() == 14) {
        return ticketNo.substr(0, 3) + ticketNo.substr(4);
    }
    return {};
}

// A receipt number handed over by a pipe job.
struct ReceiptSlot {
    std::string receiptNo;
    std::string result; // set when the slot is used
};
