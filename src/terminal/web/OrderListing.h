#pragma once
// The arithmetic and texts of the order windows, without a window: pages of 32 orders, serial
// numbers and row indexes, the two trip texts, the list's row, the reminder of an order or of
// a host notice, the date rules of the query page and the scroll stepping that the query page
// and the reminder popup share. Texts are GBK.

#include "terminal/web/NoticeMessage.h"
#include "terminal/web/OrderQueryData.h"

#include <array>
#include <ctime>
#include <string>

constexpr int kOrdersPerPage = 32;

// Pages needed for `totalRecords` orders (0 for none).
int OrderPageCount(int totalRecords);
// The 0-based serial number over the whole result of order `index` of page `currentPage`.
int OrderSerial(int currentPage, int index);
// The row a serial number takes on its page.
int OrderRowOfSerial(int serial, int currentPage);
// The order's index in the page for the selected record (a 1-based serial number).
int OrderIndexOfSelected(int selectedRecord, int currentPage);

// The query list's trip: the first segment's two airports, "..." after them for more segments.
std::string OrderListTripText(const OrderRecord& order);
// The reminder's trip: first departure to last arrival, "..." for more segments.
std::string ReminderTripText(const OrderRecord& order);

constexpr int kOrderListColumns = 13;
// The 13 texts of the query list's row; `serial` is shown as it is.
std::array<std::string, kOrderListColumns> OrderListRow(const OrderRecord& order, int serial);

// One reminder of the popup's list.
struct ReminderItem {
    std::string title;      // first row
    std::string text;       // second row, plain part
    std::string link;       // the page the order-number part opens (notices only)
    std::string pnrPart;    // blue, typed as "RT:" when clicked (notices only)
    std::string orderPart;  // blue, after the label "订单号" (notices only)
};
ReminderItem ReminderFromOrder(const OrderRecord& order);
// `now` is the arrival time shown in the title.
ReminderItem ReminderFromNotice(const NoticeMessage& notice, std::time_t now);

// A civil date.
struct DayDate {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const DayDate&) const = default;
};
enum class DateVerdict {
    kKeep,            // the picked date stands
    kBackToNow,       // a year out of bounds: back to now without a word
    kStartAfterToday, // text 416, then now
    kEndBeforeStart,  // text 417, then now
    kEndAfterToday,   // text 418, then now
};
DateVerdict CheckStartDate(const DayDate& picked, const DayDate& today);
DateVerdict CheckEndDate(const DayDate& picked, const DayDate& start, const DayDate& today);

// Scrolling over a range R (content size - visible size).
struct ScrollSteps {
    int line = 0;
    int page = 0;
};
ScrollSteps ScrollStepsFor(int range);
enum class ScrollCode { kLineUp, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack, kOther };
// The new position; `thumb` is the position the thumb codes give.
int ScrollTo(ScrollCode code, int position, int range, int thumb = 0);
// The code of a scroll bar's action (a QAbstractSlider::SliderAction value).
ScrollCode ScrollCodeForBarAction(int action);
// One line step per wheel event: down for a negative delta, up for a positive one.
int WheelScroll(int delta, int position, int range);
