#pragma once
// What the print console does with a submitted job before any window is involved: the job
// type's ticket kind, the decoding of RT replies, finished ticket images, the PNR text handed
// to the parser, the record written for the ticketing data program, the job files' private
// folder and their table, manual jobs. No Qt; UI thread only, no shared state.

#include "ticketdata/PnrXmlParser.h"
#include "ticketdata/TicketRecords.h"
#include "ticketdata/TicketSample.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace printconsole {

// Job types of SubmitPrintJob.
constexpr int kImageType = 2;
constexpr int kDomesticAirlineType = 1234;
constexpr int kIntlAirlineType = 5678;
constexpr int kDomesticBspType = 7777;
constexpr int kIntlBspType = 8888;
constexpr int kCheckedType = 7788;
// A type above this is an RT reply to decode first; its rest is the type.
constexpr int kDecodeTypeBase = 10000;

// Ticket kinds.
constexpr int kNoKind = -1;
constexpr int kIntlAirline = 0;
constexpr int kIntlBsp = 1;
constexpr int kDomesticAirline = 2;
constexpr int kDomesticBsp = 3;

// Bytes of text a finished ticket image keeps (its grid's size less the terminator).
constexpr size_t kImageTextLimit = ticketdata::kGridSize - 1;

struct PrintJob {
    int nJob = 0;
    int nKind = kNoKind;
    std::string strPnr;  // GBK
};

// The kind a type gives. 7788 asks the domestic-itinerary checker about the PNR; an unknown
// type, or a checker that cannot be made or fails, gives kNoKind with the message to show
// (GBK) in `message`. The checker is made by its CLSID: register it once at start.
int TicketKindForType(int type, const std::string& pnr, std::string& message);

// Decodes the PNR of a type above 10000 through the PNR decoder (its failures shown as
// notices, the text then kept) and returns the rest of the type; other types come back as
// they are.
int DecodeJobText(int type, std::string& pnr);

// A finished ticket image (type 2) for job: kind 3, the text in its grid cut at a character
// boundary to kImageTextLimit bytes; `cut` tells whether it was.
ticketdata::Brimquell_Ticket_Sample MakeImageSample(int job, const std::string& text, bool& cut);

// The PNR text as the parser takes it: white space at its end and every line feed removed.
std::string PnrTextForParser(std::string text);

// The record for the ticketing data program's input file: the parse (also a failed one), the
// job number, no fuel surcharge on international kinds.
ticketdata::PnrRecord InputRecord(const PrintJob& job, const ticketdata::CivilDate& today = ticketdata::LocalToday());

// A manual job's record: valid, "*****", today's date ("%d%b%y" upper-cased), one passenger
// (element 1) of the given name.
ticketdata::PnrRecord ManualRecord(int job, int kind, const std::string& passenger,
                                   const ticketdata::CivilDate& today = ticketdata::LocalToday());

// The job files' folder: "Brimquell/PrintServerConsole" in the user's config folder, made
// private (0700) when missing or open to others. Empty when it cannot be had.
std::string JobFolder();

// The input and output job files of each job handed out, for the life of the process.
class JobFileTable {
public:
    struct Paths {
        std::string input;
        std::string output;
    };
    explicit JobFileTable(std::string folder) : m_folder(std::move(folder)) {}

    // Enters (or replaces) job's paths: "<folder>/job.origin.<n>", "<folder>/job.completed.<n>".
    const Paths& Enter(int job);
    // Empty paths for a job never handed out.
    Paths Find(int job) const;
    // Removes every job file entered (at exit).
    void RemoveFiles();

private:
    std::string m_folder;
    std::map<int, Paths> m_paths;
};

} // namespace printconsole
