/*
 * Turns a ticket record into line-based text and back, and builds and reads the command line that
 * names such files. Writer and Reader handle single lines; FormatJobFile and ParseJobFile walk the
 * record in the same sequence: four numbers, the head texts, then the passengers and the segments,
 * each list behind its count. The lines carry no field names, so position alone ties a value to
 * its field and both walks must change together. ReadJobFile and WriteJobFile add the file access
 * around them.
 */
#include "ticketdata/JobFile.h"

#include "platform/Paths.h"
#include "ticketdata/LeadingNumber.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace ticketdata {
namespace {

constexpr std::string_view kNullText = "<NULL>";

// The head of the file after its four numbers, in file order.
template <class Record>
auto HeadTexts(Record& r)
{
    // The element type follows the constness of r: pointers to const texts when formatting, to
    // writable ones when parsing. One list thus serves both directions, and moving an entry
    // changes the file format for the writer and the reader alike.
    return std::vector<decltype(&r.strIssueDate)>{
        &r.strIssueDate, &r.strEndorsement, &r.strExchangeFor, &r.strExtra1, &r.strExtra2,
        &r.strOriginDest, &r.strOriginalIssue, &r.strPnrNo, &r.strTourCode, &r.strSellFlag,
        &r.fareCalc.strFareCalc, &r.fareCalc.strTax1, &r.fareCalc.strTax2, &r.fareCalc.strTax3,
        &r.fareCalc.strTaxTotal, &r.fare.strCashCollection, &r.fare.strFare, &r.fare.strEquivFare,
        &r.fare.strTotal, &r.fare.strCommission, &r.payment.strForm, &r.payment.strCurrency,
        &r.payment.strRemark, &r.ticketNo.strPrefix, &r.ticketNo.strFirst, &r.ticketNo.strLast,
        &r.ticketNo.strConjunction};
}

// A segment's texts after its two numbers, in file order.
template <class Segment>
auto SegmentTexts(Segment& s)
{
    // Shared by both directions like the head list; a text added here adds one line to every
    // segment in the file.
    return std::vector<decltype(&s.strKind)>{
        &s.strKind, &s.strOrigin, &s.strCarrier, &s.strFlight, &s.strClass, &s.strDate,
        &s.strActionCode, &s.strStatus, &s.strDest, &s.strFareBasis, &s.strDepTime,
        &s.strNotValidBefore, &s.strNotValidAfter, &s.strAllowance, &s.strPrice};
}

class Writer {
public:
    void Number(int value) { Line(std::to_string(value)); }
    void Text(const std::string& value)
    {
        // An empty value gets a marker of its own, so that no line is blank and Reader::Text can
        // turn it back into an empty text.
        if (value.empty()) {
            Line(std::string(kNullText));
            return;
        }
        std::string line = value;
        // Each CR and each LF becomes a blank of its own, so "A\r\nB" is written as "A", two
        // blanks, "B". A raw line break would push all later values one line down.
        std::replace(line.begin(), line.end(), '\r', ' ');
        std::replace(line.begin(), line.end(), '\n', ' ');
        Line(line);
    }
    // Moves the text out, so this is the last call on a Writer.
    std::string Take() { return std::move(m_text); }

private:
    void Line(const std::string& line)
    {
        m_text += line;
        m_text += "\r\n";
    }
    std::string m_text;
};

class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    int Number()
    {
        // Goes through 64 bits and clamps, so a number too large for int becomes the largest int
        // instead of wrapping. A line without digits gives 0.
        const int64_t value = ReadLeadingNumber(Line());
        return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max()));
    }
    std::string Text()
    {
        std::string line = Line();
        return line == kNullText ? std::string() : line;
    }
    // Only the upper end is limited: 5000 becomes 1000, while a negative count stays negative and
    // the loops in ParseJobFile then run zero times.
    int Count() { return std::min(Number(), kMaxJobFileEntries); }

private:
    std::string Line()
    {
        // Past the end each call gives an empty line, which Number reads as 0 and Text as empty.
        // The test is ">=" because m_pos stands one past the size after a last line without LF.
        if (m_pos >= m_text.size()) {
            return {};
        }
        size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos) {
            end = m_text.size();
        }
        std::string_view line = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        // The search stops at LF, so the CR of a CR LF pair is still on the line; a file with bare
        // LF ends reads the same.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        return std::string(line);
    }
    std::string_view m_text;
    size_t m_pos = 0;
};

// The argument after its switch character, or empty when it has none.
std::string_view SwitchBody(const std::string& arg)
{
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) {
        return {};
    }
    // The result points into arg, which has to outlive it.
    return std::string_view(arg).substr(1);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Only the text is upper-cased, so prefix must be given in capitals.
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

std::string Unquoted(std::string_view path)
{
    // Quotes are taken off only as a pair; a lone '"' has size 1 and stays.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
        path = path.substr(1, path.size() - 2);
    }
    return std::string(path);
}

} // namespace

std::string FormatJobFile(const PnrRecord& record)
{
    Writer w;
    w.Number(record.nKind);
    w.Number(record.nValid);
    w.Number(record.nJob);
    w.Number(record.nFuelSurcharge);
    for (const std::string* text : HeadTexts(record)) {
        w.Text(*text);
    }
    // The count comes before its entries because the reader has no other sign of where the
    // passengers stop and the segments begin.
    w.Number(static_cast<int>(record.passengers.size()));
    for (const PassengerEntry& p : record.passengers) {
        w.Number(p.nElementNo);
        w.Text(p.strName);
    }
    w.Number(static_cast<int>(record.segments.size()));
    for (const SegmentRecord& s : record.segments) {
        w.Number(s.nElementNo);
        w.Number(s.nStopover);
        for (const std::string* text : SegmentTexts(s)) {
            w.Text(*text);
        }
    }
    return w.Take();
}

void ParseJobFile(std::string_view text, PnrRecord& record)
{
    Reader r(text);
    record.nKind = r.Number();
    record.nValid = r.Number();
    record.nJob = r.Number();
    record.nFuelSurcharge = r.Number();
    for (std::string* field : HeadTexts(record)) {
        *field = r.Text();
    }
    // Entries are appended to what the record already holds, so a caller who wants just the file's
    // entries passes a record with empty lists.
    const int passengers = r.Count();
    for (int i = 0; i < passengers; ++i) {
        PassengerEntry p;
        p.nElementNo = r.Number();
        p.strName = r.Text();
        record.passengers.push_back(std::move(p));
    }
    const int segments = r.Count();
    for (int i = 0; i < segments; ++i) {
        SegmentRecord s;
        s.nElementNo = r.Number();
        s.nStopover = r.Number();
        for (std::string* field : SegmentTexts(s)) {
            *field = r.Text();
        }
        record.segments.push_back(std::move(s));
    }
}

int ReadJobFile(const std::string& path, PnrRecord& record)
{
    if (path.empty()) {
        return kJobFileNoPath;
    }
    std::string text;
    // The file is read completely before parsing touches the record, which is why a failed read
    // leaves it unchanged.
    if (!platform::ReadWholeFile(path, text)) {
        return kJobFileUnreadable;
    }
    ParseJobFile(text, record);
    return kJobFileRead;
}

bool WriteJobFile(const std::string& path, const PnrRecord& record)
{
    return !path.empty() && platform::WriteFileAtomic(path, FormatJobFile(record), 0600);
}

LedgerCommandLine ParseLedgerCommandLine(const std::vector<std::string>& args)
{
    LedgerCommandLine line;
    for (const std::string& arg : args) {
        const std::string_view body = SwitchBody(arg);
        // The length is counted without the switch character. "/O:" has a body of two and is
        // skipped, keeping an earlier path; "/ID:" has three and sets the job to 0.
        if (body.size() < 3) {
            continue;
        }
        if (StartsWithNoCase(body, "ID:")) {
            const int64_t job = ReadLeadingNumber(std::string(body.substr(3)));
            line.nJob = static_cast<int>(std::clamp<int64_t>(
                job, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        } else if (StartsWithNoCase(body, "I:")) {
            line.strInputPath = Unquoted(body.substr(2));
        } else if (StartsWithNoCase(body, "O:")) {
            line.strOutputPath = Unquoted(body.substr(2));
        } else if (StartsWithNoCase(body, "H:")) {
            line.nNotifyToken =
                static_cast<uint32_t>(ReadLeadingNumber(std::string(body.substr(2))));
        }
    }
    return line;
}

std::vector<std::string> LedgerArguments(int job, const std::string& inputPath,
                                         const std::string& outputPath, uint32_t token)
{
    // Paths go in without quotes, since each element is an argument of its own;
    // ParseLedgerCommandLine takes them with or without.
    return {"/ID:" + std::to_string(job), "/I:" + inputPath, "/O:" + outputPath,
            "/H:" + std::to_string(token)};
}

} // namespace ticketdata
