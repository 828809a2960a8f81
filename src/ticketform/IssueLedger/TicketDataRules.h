#pragma once
// What the ticket data dialog computes from its fields, without a window: the segment grid
// to and from the record's segments, origin and destination, totals, the fare from segment
// prices, the domestic fare calculation, the print checks and the ticket numbers shown in the
// samples. Texts are GBK. No Qt; plain functions.

#include "ticketdata/PnrXmlParser.h"
#include "ticketdata/TicketRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace issueledger {

constexpr int kGridRows = 16;
constexpr int kGridColumns = 12;
constexpr int kVisibleRows = 5;

// The grid's columns, in cell order.
enum GridColumn {
    kColAirport,
    kColCarrier,
    kColFlight,
    kColClass,
    kColDate,
    kColTime,
    kColStatus,
    kColFareBasis,
    kColNotBefore,
    kColNotAfter,
    kColAllowance,
    kColPrice,
};

struct GridColumnLayout {
    int width;            // pixels
    int maxBytes;         // 0: no limit
    const char* section;  // history section; null: none
};
extern const std::array<GridColumnLayout, kGridColumns> kGridLayout;

// One point of the journey: its airport (cell 0) and the segment that leaves it.
struct GridRow {
    bool stopover = false;
    std::array<std::string, kGridColumns> cells;
};
using SegmentGrid = std::array<GridRow, kGridRows>;

// The grid of a record's segments: row i takes segment i, the row after the last segment its
// destination. Segments past the grid's last point are not shown.
SegmentGrid GridFromSegments(const std::vector<ticketdata::SegmentRecord>& segments);

// The segments of the leading run of rows with an airport: rows 0 .. n-1 when rows 0 .. n
// have one. A row after the first empty airport is not looked at.
std::vector<ticketdata::SegmentRecord> SegmentsFromGrid(const SegmentGrid& grid);

// Airport of row 0, "/", the last airport among rows 1-15 (empty when none).
std::string OriginDestination(const SegmentGrid& grid);

// A decimal number at the start of text (blanks skipped); 0 when there is none.
double ReadAmount(std::string_view text);
// "%.2f" without regard to the locale.
std::string TwoDecimals(double value);

struct FareFields {
    std::string fare;   // 3011, may start with a currency
    std::string equiv;  // 3014
    std::string tax1, tax2, tax3;
};
// The amount (equivalent fare, else the fare from its first digit on) plus the three taxes.
std::string TotalText(const FareFields& fields);

// The sum of the grid's prices in two decimals; empty when it is not above 0.01.
std::string FareFromPrices(const SegmentGrid& grid);

// The domestic fare calculation for the grid and the fare text (3011), in capitals.
std::string DomesticFareCalc(const SegmentGrid& grid, const std::string& fareText,
                             const ticketdata::CivilDate& today = ticketdata::LocalToday());

// A check that failed before printing: its message and the control that takes the focus
// (0: none).
struct PrintProblem {
    std::string message;  // GBK
    int focusId = 0;
};
constexpr int kFareId = 3011;
constexpr int kSellFlagId = 3028;
// The checks of the saved record, in the order they are told; the grid check comes last and
// is also true when rows 0 and 1 have an airport.
std::vector<PrintProblem> PrintProblems(const ticketdata::PnrRecord& record, int kind, bool gridHasTwoPoints);

// serial + offset on decimal texts as 64-bit integers, without leading zeros.
std::string AddToSerial(const std::string& serial, int64_t offset);

// Tickets a passenger needs: segments / segmentsPerTicket rounded up (a format below 1 per
// ticket counts as 2).
int TicketsFor(size_t segments, int segmentsPerTicket);

} // namespace issueledger
