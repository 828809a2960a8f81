/*
 * Turns the grid of journey points into record segments and back, and derives origin and
 * destination, the fare and the domestic fare calculation from the same grid. A segment's
 * destination is the airport of the following row, so both conversions and the fare calculation
 * look one row ahead. Amounts to be summed enter through ReadAmount and leave through TwoDecimals,
 * so the locale's decimal sign plays no part. Nothing is kept between calls.
 */
#include "ticketform/IssueLedger/TicketDataRules.h"

#include "platform/Text.h"
#include "ticketdata/LeadingNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace issueledger {

// Entries stand in GridColumn order, so a new column needs its entry at the same position; a
// missing last entry would still compile, as zeros.
const std::array<GridColumnLayout, kGridColumns> kGridLayout = {{
    {32, 3, nullptr},
    {25, 2, nullptr},
    {52, 5, nullptr},
    {15, 3, nullptr},
    {52, 5, nullptr},
    {43, 4, nullptr},
    {25, 2, nullptr},
    {132, 0, "SEGMENT_FAREBASIS"},
    {53, 5, "SEGMENT_NOTBEFORE"},
    {53, 5, "SEGMENT_NOTAFTER"},
    {33, 3, "SEGMENT_ALLOW"},
    {83, 0, nullptr},
}};

namespace {

std::string Upper(std::string text)
{
    platform::UpperAsciiLetters(text);
    return text;
}

std::string Gbk(std::string_view utf8)
{
    return platform::Utf8ToGbk(utf8);
}

} // namespace

SegmentGrid GridFromSegments(const std::vector<ticketdata::SegmentRecord>& segments)
{
    SegmentGrid grid;
    const size_t shown = std::min<size_t>(segments.size(), kGridRows);
    for (size_t i = 0; i < shown; ++i) {
        const ticketdata::SegmentRecord& s = segments[i];
        GridRow& row = grid[i];
        row.stopover = s.nStopover != 0;
        row.cells = {s.strOrigin,    s.strCarrier,        s.strFlight,         s.strClass,
                     s.strDate,      s.strDepTime,        s.strStatus,         s.strFareBasis,
                     s.strNotValidBefore, s.strNotValidAfter, s.strAllowance, s.strPrice};
    }
    // The last destination needs a row of its own: 15 segments put it in row 15, while 16 or more
    // use every row as an origin and leave it out.
    if (!segments.empty() && segments.size() < kGridRows) {
        grid[segments.size()].cells[kColAirport] = segments.back().strDest;
    }
    return grid;
}

// The last row of the run only supplies a destination, so its other cells are not saved. Airports
// in rows 0, 1 and 2 give two segments; an airport in row 0 alone gives none.
std::vector<ticketdata::SegmentRecord> SegmentsFromGrid(const SegmentGrid& grid)
{
    int last = 0;
    while (last + 1 < kGridRows && !grid[last + 1].cells[kColAirport].empty()) {
        ++last;
    }
    // The loop above starts at row 1, so an empty first airport has to cancel the run here.
    if (grid[0].cells[kColAirport].empty()) {
        last = 0;
    }
    std::vector<ticketdata::SegmentRecord> segments;
    for (int i = 0; i < last; ++i) {
        const auto& c = grid[i].cells;
        ticketdata::SegmentRecord s;
        s.nElementNo = 0;
        s.nStopover = grid[i].stopover ? 1 : 0;
        s.strOrigin = c[kColAirport];
        s.strDest = grid[i + 1].cells[kColAirport];
        s.strCarrier = c[kColCarrier];
        s.strFlight = Upper(c[kColFlight]);
        s.strClass = c[kColClass];
        s.strDate = Upper(c[kColDate]);
        s.strDepTime = c[kColTime];
        s.strStatus = c[kColStatus];
        s.strFareBasis = c[kColFareBasis];
        s.strNotValidBefore = Upper(c[kColNotBefore]);
        s.strNotValidAfter = c[kColNotAfter];
        s.strAllowance = c[kColAllowance];
        s.strPrice = c[kColPrice];
        s.strActionCode.clear();
        // The flight was put in capitals above, so "open" typed in the grid also gets 'O'; an
        // empty flight counts as 'N'.
        const char kind = s.strFlight == "VOID" ? 'A' : s.strFlight == "OPEN" ? 'O' : 'N';
        s.strKind.assign(1, kind);
        segments.push_back(std::move(s));
    }
    return segments;
}

// Unlike SegmentsFromGrid this looks past gaps: airports in rows 0, 1 and 4 give row 0 and row 4.
std::string OriginDestination(const SegmentGrid& grid)
{
    std::string last;
    for (int r = 1; r < kGridRows; ++r) {
        if (!grid[r].cells[kColAirport].empty()) {
            last = grid[r].cells[kColAirport];
        }
    }
    return grid[0].cells[kColAirport] + "/" + last;
}

double ReadAmount(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    if (i < text.size() && text[i] == '+') {
        ++i;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    // Text after the number is ignored, so "120.50CNY" reads as 120.5. A number out of range,
    // "inf" and "nan" all count as 0, which keeps them out of the sums.
    return error == std::errc() && std::isfinite(value) ? value : 0;
}

std::string TwoDecimals(double value)
{
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // A value too long for the buffer gives an error, not cut digits, and becomes "0.00".
    return error == std::errc() ? std::string(buffer, end) : std::string("0.00");
}

// A filled equivalent fare replaces the fare even if it reads as 0. Fare "USD100.00", equivalent
// "830.00" and taxes "50", "20" and "" give "900.00"; without the equivalent the result is
// "170.00".
std::string TotalText(const FareFields& fields)
{
    double amount = 0;
    if (!fields.equiv.empty()) {
        amount = ReadAmount(fields.equiv);
    } else {
        const size_t digit = fields.fare.find_first_of("0123456789");
        amount = ReadAmount(digit == std::string::npos ? std::string_view(fields.fare)
                                                       : std::string_view(fields.fare).substr(digit));
    }
    return TwoDecimals(amount + ReadAmount(fields.tax1) + ReadAmount(fields.tax2) + ReadAmount(fields.tax3));
}

std::string FareFromPrices(const SegmentGrid& grid)
{
    float sum = 0;  // single precision, as the fare was always summed
    for (const GridRow& row : grid) {
        sum += static_cast<float>(ReadAmount(row.cells[kColPrice]));
    }
    return sum > 0.01f ? TwoDecimals(sum) : std::string();
}

// Rows are taken up to the first empty flight. With PEK, CA, a flight number, price 500 and fare
// basis Y in row 0, SHA in row 1 and fare text 500.00, the expanded date is followed by "PEK CA
// SHA 500Y CNY500.00END".
std::string DomesticFareCalc(const SegmentGrid& grid, const std::string& fareText, const ticketdata::CivilDate& today)
{
    std::string text = ticketdata::ExpandTravelDate(grid[0].cells[kColDate], today) + grid[0].cells[kColAirport];
    for (int r = 0; r < kGridRows && !grid[r].cells[kColFlight].empty(); ++r) {
        const auto& c = grid[r].cells;
        const std::string next = r + 1 < kGridRows ? grid[r + 1].cells[kColAirport] : std::string();
        // A VOID row adds only its destination; its carrier, price and fare basis stay out.
        if (c[kColFlight] == "VOID") {
            text.append(" /-").append(next);
            continue;
        }
        if (c[kColAllowance].find("PC") != std::string::npos) {
            text.append(" F-").append(c[kColAllowance]);
        }
        if (!c[kColNotBefore].empty()) {
            text.append(" B-").append(c[kColNotBefore]);
        }
        if (!c[kColNotAfter].empty()) {
            text.append(" A-").append(c[kColNotAfter]);
        }
        text.append(" ").append(c[kColCarrier]).append(" ").append(next).append(" ").append(c[kColPrice]).append(c[kColFareBasis]);
    }
    text.append(" CNY").append(fareText).append("END");
    return Upper(std::move(text));
}

// Failures are collected, not stopped at the first, so one call can return several. The sell flag
// is looked at only once the fare of kind 0 or 1 starts with a letter.
std::vector<PrintProblem> PrintProblems(const ticketdata::PnrRecord& record, int kind, bool gridHasTwoPoints)
{
    std::vector<PrintProblem> problems;
    if (record.strPnrNo.empty()) {
        problems.push_back({Gbk("出票时订座记录号不能空白")});
    }
    if (record.passengers.empty()) {
        problems.push_back({Gbk("没有选定出票旅客")});
    }
    const std::string& fare = record.fare.strFare;
    if (fare.empty()) {
        problems.push_back({Gbk("出票时应该填写票价"), kFareId});
    } else if (kind == 0 || kind == 1) {
        const unsigned char first = static_cast<unsigned char>(fare[0]);
        const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
        if (!letter) {
            problems.push_back({Gbk("国际票票价必须输入货币代码"), kFareId});
        } else if (record.strSellFlag.empty()) {
            problems.push_back({Gbk("国际票必须输入销售标志"), kSellFlagId});
        }
    }
    if (!gridHasTwoPoints) {
        problems.push_back({Gbk("请检查航段信息")});
    }
    return problems;
}

std::string AddToSerial(const std::string& serial, int64_t offset)
{
    const int64_t value = ticketdata::ReadLeadingNumber(serial);
    // Comparing with the maximum less the offset tests for overflow without causing it; a sum that
    // would pass the limit stays at the largest 64-bit value.
    const int64_t sum = offset > 0 && value > std::numeric_limits<int64_t>::max() - offset
                            ? std::numeric_limits<int64_t>::max()
                            : value + offset;
    return std::to_string(sum);
}

int TicketsFor(size_t segments, int segmentsPerTicket)
{
    // Replacing a format below 1 also prevents a division by zero. Five segments at two per ticket
    // give (5 + 1) / 2 = 3 tickets, and no segments give 0.
    const size_t perTicket = segmentsPerTicket < 1 ? 2 : static_cast<size_t>(segmentsPerTicket);
    return static_cast<int>((segments + perTicket - 1) / perTicket);
}

} // namespace issueledger
