#pragma once
// The job files the print console and the ticketing data program hand each other: one value a
// line, CR LF line ends, GBK bytes, an empty text written "<NULL>". And the ticketing data
// program's command line. No Qt.

#include "ticketdata/TicketRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ticketdata {

// Results of ReadJobFile.
constexpr int kJobFileRead = 0;
constexpr int kJobFileNoPath = -1;
constexpr int kJobFileUnreadable = -2;

// A passenger or segment count above this is read as this many: a damaged count must not make
// the reader fill memory with empty entries.
constexpr int kMaxJobFileEntries = 1000;

// The file's text for a record. CR and LF inside a value become blanks, so one value stays one
// line. nClientSlot and strSpare are not carried.
std::string FormatJobFile(const PnrRecord& record);

// Reads the file's text into record (which keeps its other fields). A text that ends early
// gives empty texts and zeros for the missing lines; "<NULL>" (exact case) reads as empty.
void ParseJobFile(std::string_view text, PnrRecord& record);

// Reads the job file at path: kJobFileRead, kJobFileNoPath (empty path) or
// kJobFileUnreadable; on a failure the record is left as it was.
int ReadJobFile(const std::string& path, PnrRecord& record);

// Writes the job file anew, private to the user (0600), replacing an existing one in one step.
// False for an empty path or a file that cannot be written.
bool WriteJobFile(const std::string& path, const PnrRecord& record);

// The ticketing data program's command line: /ID:job /I:input /O:output /H:token, each switch
// introduced by "/" or "-", its name in any case; the paths keep their case.
struct LedgerCommandLine {
    int nJob = -1;
    std::string strInputPath;
    std::string strOutputPath;
    uint32_t nNotifyToken = 0;
};

// Reads the arguments (without the program name). Arguments under three characters and
// unknown ones are ignored; a later switch of one kind replaces an earlier one; a number is
// read up to its first non-digit (none gives 0).
LedgerCommandLine ParseLedgerCommandLine(const std::vector<std::string>& args);

// Where the ticketing data program tells the console that a job's output file is written:
// LedgerDone(u token, i job) on the console's bus name.
constexpr const char* kLedgerNotifyService = "BrimquellPrinterServerConsole.BrimquellPrinterServer";
constexpr const char* kLedgerNotifyPath = "/BrimquellPrinterServer/LedgerNotify";
constexpr const char* kLedgerNotifyInterface = "BrimquellPrinterServerConsole.ILedgerNotify";
constexpr const char* kLedgerNotifyMethod = "LedgerDone";

// The argument vector that starts the ticketing data program for one job.
std::vector<std::string> LedgerArguments(int job, const std::string& inputPath,
                                         const std::string& outputPath, uint32_t token);

} // namespace ticketdata
