/*
 * Turns what a client submits into the data the console works with: a ticket kind, a PNR record, a
 * sample for a ticket image and the names of the job's two files. The kind has to be settled
 * before InputRecord runs, because the parser and the surcharge rule both depend on it. Apart from
 * JobFileTable, which remembers names by job number, the functions keep no state between calls.
 */
#include "printserver/console/core/ConsoleJobs.h"

#include "printserver/common/JobLog.h"

#include "platform/Component.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "ticketdata/RTDecodeBinding.h"
#include "ticketform/InlandRecord/DomesticChecker.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace printconsole {
namespace {

constexpr const char* kCheckerMissing = "dll domestic checker: missing";

std::string UnknownTypeMessage(int type)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "传入的机票类型对吗？\n国内本票：TYPE=%d\n国际本票：TYPE=%d\nBSP国内：TYPE=%d\nBSP国际：TYPE=%d\n你传的啥？%d",
                  kDomesticAirlineType, kIntlAirlineType, kDomesticBspType, kIntlBspType, type);
    return platform::Utf8ToGbk(text);
}

int AskDomesticChecker(const std::string& pnr, std::string& message)
{
    auto checker = platform::CreateComponent<inlandrecord::IDomesticChecker>(inlandrecord::kClsid);
    int32_t domestic = 0;
    // A checker that can't be created and one whose call fails end the same way, with kNoKind and
    // the message set.
    if (!checker || platform::FAILED(checker->IsInlandRecord(pnr, &domestic))) {
        message = kCheckerMissing;
        return kNoKind;
    }
    return domestic ? kDomesticAirline : kIntlAirline;
}

} // namespace

// The message is emptied first, so text in it afterwards goes with a kNoKind result. Four types
// map straight to a kind; kCheckedType lets the checker decide, which can give just the two
// airline kinds, not BSP.
int TicketKindForType(int type, const std::string& pnr, std::string& message)
{
    message.clear();
    switch (type) {
    case kDomesticAirlineType:
        return kDomesticAirline;
    case kIntlAirlineType:
        return kIntlAirline;
    case kDomesticBspType:
        return kDomesticBsp;
    case kIntlBspType:
        return kIntlBsp;
    case kCheckedType:
        return AskDomesticChecker(pnr, message);
    default:
        message = UnknownTypeMessage(type);
        return kNoKind;
    }
}

// A type above kDecodeTypeBase says that the text needs decoding first, and the remainder is the
// real type: kDecodeTypeBase + 1 returns 1. If decoding fails, pnr keeps the text as it came and
// the remainder is returned all the same.
int DecodeJobText(int type, std::string& pnr)
{
    if (type <= kDecodeTypeBase) {
        return type;
    }
    std::string xml;
    if (ticketdata::DecodeRtReply(pnr, "", xml) == ticketdata::kRTDecodeOk) {
        pnr = std::move(xml);
    }
    return type % kDecodeTypeBase;
}

ticketdata::Brimquell_Ticket_Sample MakeImageSample(int job, const std::string& text, bool& cut)
{
    ticketdata::Brimquell_Ticket_Sample sample;
    sample.nJob = job;
    sample.nKind = kDomesticBsp;
    sample.nReserved = 0;
    sample.nClientSlot = -1;
    sample.nPassengerNo = 0;
    ticketdata::SetSampleText(sample.grid, sizeof sample.grid, text);
    // Compares what arrived in the fixed grid with what was given: if 8 of 10 bytes fit, cut is
    // true.
    cut = std::string_view(sample.grid).size() < text.size();
    return sample;
}

std::string PnrTextForParser(std::string text)
{
    // isspace needs a non-negative value, and GBK bytes can be negative as plain char, hence the
    // cast.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    // Inner line breaks are removed without a space in their place: "<a>\n<b>\r\n" loses its tail
    // first and then becomes "<a><b>".
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

ticketdata::PnrRecord InputRecord(const PrintJob& job, const ticketdata::CivilDate& today)
{
    const std::string text = PnrTextForParser(job.strPnr);
    ticketdata::PnrRecord record = ticketdata::ParsePnrXml(text.c_str(), job.nKind, today);
    // The job number comes from the queue entry, not from the parsed text.
    record.nJob = job.nJob;
    if (job.nKind == kIntlAirline || job.nKind == kIntlBsp) {
        record.nFuelSurcharge = 0;
    }
    return record;
}

ticketdata::PnrRecord ManualRecord(int job, int kind, const std::string& passenger, const ticketdata::CivilDate& today)
{
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    ticketdata::PnrRecord record;
    record.nValid = 1;
    record.nJob = job;
    record.nKind = kind;
    record.strPnrNo = "*****";
    char date[16];
    // 5 March 2024 gives "05MAR24". The clamp keeps the table index between 0 and 11, so a month
    // of 0 reads as JAN.
    std::snprintf(date, sizeof date, "%02d%s%02d", today.day, kMonths[std::clamp(today.month, 1, 12) - 1],
                  today.year % 100);
    record.strIssueDate = date;
    record.passengers = {{1, passenger}};
    return record;
}

std::string JobFolder()
{
    return printserver::PrivateFolder("PrintServerConsole");
}

// Records names only and creates no file. Job 7 gets "job.origin.7" and "job.completed.7" in the
// folder; entering the same number again gives the same names.
const JobFileTable::Paths& JobFileTable::Enter(int job)
{
    const std::string stem = m_folder + "/job";
    Paths& paths = m_paths[job];
    paths = {stem + ".origin." + std::to_string(job), stem + ".completed." + std::to_string(job)};
    return paths;
}

// An unknown job gives two empty paths, so the caller can test for that.
JobFileTable::Paths JobFileTable::Find(int job) const
{
    const auto found = m_paths.find(job);
    return found == m_paths.end() ? Paths{} : found->second;
}

// A file that was never written just makes unlink fail, and the loop goes on. The entries stay in
// the table, so Find still returns their names.
void JobFileTable::RemoveFiles()
{
    for (const auto& [job, paths] : m_paths) {
        unlink(paths.input.c_str());
        unlink(paths.output.c_str());
    }
}

} // namespace printconsole
