#pragma once
// The print programs' ticket chain without a window: the ticket-data queue (one record per
// passenger), the ticket queue (one passenger's samples and its end-of-passenger marker, plus
// finished ticket images), the printed ticket-data list; generating the next passenger's
// samples, the print call, and what a print completion or a cancelled airline ticket does to
// the queues. The caller owns the queues and runs all of this on its UI thread; it posts the
// commands each step asks for. No Qt.

#include "outside/Config/Config.h"
#include "outside/SpoolWatch/SpoolWatch.h"
#include "printserver/common/PrintReport.h"
#include "ticketdata/TicketRecords.h"
#include "ticketdata/TicketSample.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace printserver {

using ticketdata::Brimquell_Ticket_Sample;
using ticketdata::TicketRecord;

struct TicketQueues {
    std::deque<TicketRecord> ticketData;
    std::deque<Brimquell_Ticket_Sample> tickets;
    std::vector<TicketRecord> printed;  // never trimmed; its last record is being printed
};

// Kinds 1 and 3 are BSP tickets; every other kind prints as an airline ticket.
inline bool IsBspKind(int kind)
{
    return kind == 1 || kind == 3;
}

// The end-of-passenger marker: a new sample with job -1 and the given client slot.
Brimquell_Ticket_Sample EndOfPassengerMarker(int clientSlot);

enum class Generation {
    Idle,       // no passenger waits: the chain stops
    Generated,  // samples and marker queued: print the head next
    Stopped,    // numbers short and the caller gave up: the record stays at the head
    Skipped,    // the head record had no segments and was dropped
};

// Asked when the stock for (kind, airline) is short; true retries the allocation (after the
// operator loaded numbers), false stops.
using ShortageHandler = std::function<bool(int kind, const std::string& airline)>;

// The head passenger's tickets: as many numbers as its segments need at the format's segments
// per ticket (a format of 0 or less counts as 2), that many samples, then the marker carrying
// markerClientSlot; the record, with its numbers, moves to the printed list.
Generation GenerateNextPassenger(TicketQueues& queues, int markerClientSlot, const ShortageHandler& onShortage);

// The ticket text as lines of 80 characters, each followed by "\n" (160 characters give two
// lines and an empty third).
std::string TicketLines(const std::string& text);
// "\n" + 74 dashes + "\n", and 74 dashes + "\n".
std::string ClosingDashLine();
std::string OpeningDashLine();

// The text with trailing white space removed.
std::string TrimRight(std::string text);

// The print call's own failures.
constexpr int kPrinterNotReady = -8;
constexpr int kNoPrinterBytes = -1000;
constexpr int kNoPrintLibrary = -1;

// Prints text on the port: the port is asked first (not free: kPrinterNotReady), the text,
// cut at its end and closed with a form feed, goes through BspSpool (no bytes:
// kNoPrinterBytes), then to SV_TicketPrint, whose result is returned (0: `done` is called once,
// on SpoolWatch's thread). kNoPrintLibrary when a library or call is missing.
int PrintTicketText(const std::string& text, const PrinterConfig& config, SV_JobCallback done);

// SpoolWatch's driver check: 1 when ports can be watched here, 0 when not or without it.
int CheckPrinterDriver();

// The report entry of the passenger being printed (the printed list's last record).
ReportEntry MakeReportEntry(const TicketRecord& record);

// What the caller does after a step on the queues.
struct ChainStep {
    bool printNext = false;       // post the print command
    bool nextPassenger = false;   // post the generation command
    bool generateNow = false;     // run the generation at once
    bool fireEvent = false;       // report job/status/text to the clients
    int clientSlot = -1;          // whose result it is: the BSP ticket's or the marker's desk
    uint32_t clientSerial = 0;
    int job = 0;
    int status = 0;
    std::string text;
};

// A print completion with completion value `status` for the head ticket. BSP tickets report
// "BSPOK" each; an airline ticket advances its stock through `advance` and reports its
// passenger's print report after the passenger's last ticket.
ChainStep CompletePrint(TicketQueues& queues, int status,
                        const std::function<void(int kind, const std::string& airline)>& advance);

// The operator refused to retry the head airline ticket: it is dropped and the chain goes on.
ChainStep DropHeadAirlineTicket(TicketQueues& queues);

// The standard test ticket: 20 lines of 80 columns, ruler digits, the letters of line 11, two
// captions, each line's last digit in column 0, ending in form feed, CR, LF and NUL.
std::string BuildTestGrid();

// The test print: the standard test ticket on the printer of kind 2, with `done` as its
// completion. While the print cannot start, `retry` is asked; false gives up. True once started.
bool PrintTestTicket(SV_JobCallback done, const std::function<bool()>& retry);

} // namespace printserver
