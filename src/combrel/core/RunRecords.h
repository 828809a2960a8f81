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

// A receipt number handed over by a pipe job.
struct ReceiptSlot {
    std::string receiptNo;
    std::string result; // set when the slot is used
};
