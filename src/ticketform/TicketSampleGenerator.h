#pragma once
// Ticket samples from a ticket record: one sample per printed ticket, each datum placed in
// the grid where the ticket format puts its name. A record with more segments than one
// ticket holds gets conjunction tickets with consecutive numbers. Part of CouponForm; no Qt;
// called on the caller's thread, no shared state.

#include "ticketdata/TicketRecords.h"
#include "ticketdata/TicketSample.h"
#include "ticketform/TicketFormat.h"

#include <string>

namespace ticketform {

constexpr int kNoSegments = -2;
constexpr int kGridTooSmall = -1;

// kNoSegments for a record without segments; the number of samples needed when capacity is
// smaller; else 0 after filling `capacity` samples (also 0, with a notice and nothing
// written, when the format's grid is larger than 4,000 cells).
int GenerateTicketSample(ticketdata::TicketRecord* record, ticketdata::Brimquell_Ticket_Sample* samples,
                         int capacity);

// Writes one named datum into a grid of spaces: kGridTooSmall (and *gridSize set to 4,000)
// when the grid is smaller than that, else 0.
int FixTicket(const std::string& value, int printKind, const std::string& airline, bool segmentLine,
              int segmentIndex, const std::string& name, char* grid, int* gridSize);

// Places value for the format's first item called name, rowShift rows lower; bytes that
// would fall past byte 3,998 (or before the grid) are left out.
void PlaceDatum(char* grid, const TicketFormatDef& format, const std::string& name, const std::string& value,
                int rowShift);

} // namespace ticketform
