/*
 * Turns order records and host notices into the texts of the order list and the reminder list, and
 * holds the arithmetic for paging, date limits and scrolling. The functions keep no state: the
 * current page, today's date and the scroll position come in as arguments, and the result goes
 * back for the caller to apply. Serial numbers run on across pages, and the paging functions
 * convert between them and places on one page.
 */
#include "terminal/web/OrderListing.h"

#include "platform/Text.h"

#include <QAbstractSlider>

#include <algorithm>

namespace {

// Indexes of the texts the model gives (OrderQueryData.h).
constexpr int kPnr = 1;
constexpr int kBookDate = 2;
constexpr int kUpdateTime = 3;
constexpr int kTicketType = 7;
// These index a passenger's texts and the next group a segment's, so equal numbers are different
// fields: kPnr and kPassengerName are both 1.
constexpr int kPassengerName = 1;
constexpr int kTicketNos = 4;
constexpr int kTakeoffStn = 2;
constexpr int kArriveStn = 4;
constexpr int kTakeoffDate = 7;

std::string TripText(const std::string& from, const std::string& to, bool more)
{
    return from + "-" + to + (more ? "..." : "");
}

const char* kBlanks = " \t\r\n";

std::string TrimRight(std::string text)
{
    // For a text of blanks only the search gives npos, and npos + 1 wraps to 0, so the whole text
    // is erased.
    text.erase(text.find_last_not_of(kBlanks) + 1);
    return text;
}

std::string Trim(const std::string& text)
{
    // The npos test is needed because substr throws for a start beyond the end.
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string::npos ? std::string() : TrimRight(text.substr(first));
}

// Years a picker may hold: none after 2038, none before last year.
bool YearInBounds(int year, int currentYear) { return year <= 2038 && year >= currentYear - 1; }

} // namespace

int OrderPageCount(int totalRecords)
{
    if (totalRecords <= 0)
        return 0;
    // A started page counts in full: with 10 orders a page, 20 records give 2 pages and 21 give 3.
    return totalRecords / kOrdersPerPage + (totalRecords % kOrdersPerPage ? 1 : 0);
}

// Pages count from 1, so on page 1 the serial equals the index. With 10 a page, index 3 on page 2
// is serial 13, and OrderRowOfSerial turns 13 back into 3.
int OrderSerial(int currentPage, int index) { return (currentPage - 1) * kOrdersPerPage + index; }

int OrderRowOfSerial(int serial, int currentPage) { return serial - (currentPage - 1) * kOrdersPerPage; }

int OrderIndexOfSelected(int selectedRecord, int currentPage)
{
    // Gives a zero-based index, one less than OrderRowOfSerial: with 10 a page, record 13 on page
    // 2 gives 13 - 20 + 10 - 1 = 2.
    return selectedRecord - currentPage * kOrdersPerPage + kOrdersPerPage - 1;
}

std::string OrderListTripText(const OrderRecord& order)
{
    if (order.segments.empty())
        return {};
    // Shows the first segment alone, with dots for the rest: PEK-SHA followed by SHA-CAN gives
    // "PEK-SHA...".
    const SegmentRecord& first = order.segments.front();
    return TripText(first.text[kTakeoffStn], first.text[kArriveStn], order.segments.size() > 1);
}

std::string ReminderTripText(const OrderRecord& order)
{
    if (order.segments.empty())
        return {};
    // Spans the whole trip, unlike the list's text: PEK-SHA followed by SHA-CAN gives
    // "PEK-CAN...".
    return TripText(order.segments.front().text[kTakeoffStn], order.segments.back().text[kArriveStn],
                    order.segments.size() > 1);
}

std::array<std::string, kOrderListColumns> OrderListRow(const OrderRecord& order, int serial)
{
    std::string names;
    for (const PassengerRecord& passenger : order.passengers) {
        if (!names.empty())
            names += ", ";
        names += passenger.text[kPassengerName];
    }
    // The position in this array is the column, so the order must match the list's headers. Date
    // and ticket numbers come from the first segment and passenger, with an empty text when there
    // is none. The last four columns are fixed texts; the Chinese one is converted because the
    // list's texts are GBK.
    return {std::to_string(serial),
            order.text[kPnr],
            names,
            OrderListTripText(order),
            order.segments.empty() ? std::string() : order.segments.front().text[kTakeoffDate],
            order.text[kBookDate],
            order.text[kUpdateTime],
            order.passengers.empty() ? std::string() : order.passengers.front().text[kTicketNos],
            order.text[kTicketType],
            "--",
            "--/--",
            "--",
            platform::Utf8ToGbk("无政策")};
}

ReminderItem ReminderFromOrder(const OrderRecord& order)
{
    ReminderItem item;
    const std::string trip = ReminderTripText(order);
    item.text = "  PNR:  " + order.text[kPnr];
    if (!trip.empty())
        item.text += ",  " + trip;
    // An order without an update time shows its booking date instead.
    item.title = order.text[kUpdateTime].empty() ? order.text[kBookDate] : order.text[kUpdateTime];
    return item;
}

ReminderItem ReminderFromNotice(const NoticeMessage& notice, std::time_t now)
{
    std::tm local{};
    // The reentrant form fills a local struct, so no shared buffer is involved. The stamp is in
    // the machine's local time.
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d  %H:%M:%S", &local);
    ReminderItem item;
    item.title = std::string(stamp) + " :";
    // Only the end is trimmed, so the notice's own indentation stays behind the two added blanks;
    // the tags below lose blanks on both sides.
    item.text = "  " + TrimRight(notice.text);
    item.link = notice.page;
    item.pnrPart = Trim(notice.tag);
    item.orderPart = Trim(notice.tag2);
    return item;
}

DateVerdict CheckStartDate(const DayDate& picked, const DayDate& today)
{
    // The year is tested first, so 2039 gives kBackToNow and not kStartAfterToday. Today itself is
    // accepted.
    if (!YearInBounds(picked.year, today.year))
        return DateVerdict::kBackToNow;
    return picked > today ? DateVerdict::kStartAfterToday : DateVerdict::kKeep;
}

DateVerdict CheckEndDate(const DayDate& picked, const DayDate& start, const DayDate& today)
{
    if (!YearInBounds(picked.year, today.year))
        return DateVerdict::kBackToNow;
    if (picked < start)
        return DateVerdict::kEndBeforeStart;
    // An end equal to the start is kept even when both lie after today; this test must stay ahead
    // of the one against today.
    if (picked == start)
        return DateVerdict::kKeep;
    return picked > today ? DateVerdict::kEndAfterToday : DateVerdict::kKeep;
}

ScrollSteps ScrollStepsFor(int range)
{
    // Steps below 6 become 5, so short ranges still move: range 100 gives 10 and 20, range 40
    // gives 5 and 8.
    const auto atLeastFive = [](int step) { return step < 6 ? 5 : step; };
    return {atLeastFive(range / 10), atLeastFive(range / 5)};
}

ScrollCode ScrollCodeForBarAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCode::kLineUp;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::kLineDown;
    case QAbstractSlider::SliderPageStepSub: return ScrollCode::kPageUp;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCode::kPageDown;
    case QAbstractSlider::SliderMove: return ScrollCode::kThumbTrack;
    // Other actions, such as the jumps to either end, become kOther, for which ScrollTo keeps the
    // position.
    default: return ScrollCode::kOther;
    }
}

int ScrollTo(ScrollCode code, int position, int range, int thumb)
{
    const ScrollSteps steps = ScrollStepsFor(range);
    switch (code) {
    // The step is cut to what is left above: from 3 in a range of 100, a line up moves 3 and ends
    // at 0.
    case ScrollCode::kLineUp: return position - std::min(steps.line, position);
    case ScrollCode::kPageUp: return position - std::min(steps.page, position);
    // From 95 of 100 a line down moves 5, not 10. If the range has shrunk below the position, the
    // rest is negative and max keeps the position where it is.
    case ScrollCode::kLineDown: return position + std::max(0, std::min(steps.line, range - position));
    case ScrollCode::kPageDown: return position + std::max(0, std::min(steps.page, range - position));
    case ScrollCode::kThumbPosition:
    // The thumb's value is returned as given, without a check against the range.
    case ScrollCode::kThumbTrack: return thumb;
    case ScrollCode::kOther: return position;
    }
    return position;
}

int WheelScroll(int delta, int position, int range)
{
    // Only the sign of delta counts: each call moves one line step, however far the wheel turned.
    if (delta < 0)
        return ScrollTo(ScrollCode::kLineDown, position, range);
    if (delta > 0)
        return ScrollTo(ScrollCode::kLineUp, position, range);
    return position;
}
