#pragma once
// The process-wide state of collecting one PNR display over its pages: the airline lists the
// PNR page parser fills and the state an assistant sets and polls while a session document
// asks for the pages. One object for the whole program, reached through ThePnrCollect().
// User-interface thread only; no lock.

#include <string>

namespace colorscreen {

// Values of PnrCollect::PnrCollectState.
enum PnrCollectStateValue : int {
    kPnrCollectIdle = -2,
    kPnrCollectNoPnr = -1,
    kPnrCollectCollecting = 0, // set by an assistant that wants a whole PNR
    kPnrCollectComplete = 1,
};

struct PnrCollect {
    // Two-character airline codes of the segments joined by "|" ("CA|MU|CA"), page after
    // page; read and emptied by the ticketing assistants.
    std::string PnrCarrierList;
    // The same for the EMD flows; read by EmdCarriersDiffer and GetFirstEmdCarrier.
    std::string EmdCarrierList;
    int PnrCollectState = kPnrCollectIdle;
    // Set with state kPnrCollectCollecting: the next reply asks for the first page.
    bool PnrCollectFirstPagePending = false;
};

PnrCollect& ThePnrCollect();

// Back to the start state of a fresh process.
void ResetPnrCollectForTests();

} // namespace colorscreen
