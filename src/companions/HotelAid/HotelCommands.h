#pragma once
// The host hotel commands the panel and its forms build, as plain functions over the
// values the user entered: every check, its message number and the exact command text.
// Texts are GBK. No Qt; called on the UI thread by the panel and directly by tests.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace hotelaid {

using Date = std::chrono::year_month_day;

// Numbers of the messages in the library's string table.
enum HotelMessage : int {
    kMsgNone = 0,
    kMsgNoCityCode = 1,
    kMsgLowAboveHigh = 2,
    kMsgCheckInAfterCheckOut = 4,
    kMsgNoRoomType = 5,
    kMsgStarredFieldEmpty = 7,
    kMsgNoFlightPnr = 8,
    kMsgCaption = 9,
    kMsgBadHotelNumber = 13,
    kMsgBadRoomType = 14,
    kMsgBadRooms = 15,
    kMsgCheckInBeforeToday = 17,
    kMsgCheckOutBeforeToday = 18,
    kMsgBadPrice = 19,
    kMsgCheckOutNotAfterCheckIn = 20,
    kMsgNameBeginsWithDigit = 21,
};

// A command, or the message that refused it.
struct Built {
    std::string command;
    int message = kMsgNone;
    bool Ok() const { return message == kMsgNone; }
};

// 5 March 2004 -> "05MAR04".
std::string FormatHotelDate(const Date& date);
// The day after `date`, across month and year ends.
Date NextDay(const Date& date);

// The digits of `text` after its leading zeros (possibly none); nullopt when any character
// is not a digit.
std::optional<std::string> NumberRuleValue(std::string_view text);

// `text` without its blanks.
std::string RemoveSpaces(std::string_view text);

// The city code of a city box text: its last three bytes, the whole text when shorter; a
// character is never cut in two (a code is three letters).
std::string CityCodeOf(std::string_view cityText);

// What the panel's fields hold when a button reads them.
struct PanelFields {
    std::string cityText;
    int starPosition = 0;  // 0 "所有", 1..10 the classes in list order
    Date checkIn{};
    Date checkOut{};
    std::string lowPrice, highPrice;
    std::string rooms = "1";
    std::string hotelName;
    bool showAddress = true;
    std::string address;
    std::string landmark;
    std::string hotelNumber;
    std::string roomType;
    std::string flightPnr;
    int systemPosition = 0;  // the chosen system entry; anything but 1 ("B系统") sends C
};

Built BuildHotelQuery(const PanelFields& fields);        // "OHHC:", kind 1
Built BuildHotelChoice(const PanelFields& fields);       // "OHHA:", kind 2
Built BuildHotelInfo(const PanelFields& fields);         // "HF:", kind 2
Built BuildBookingHead(const PanelFields& fields);       // "OHHB:" head of the guest form
Built BuildQuickBookingHead(const PanelFields& fields);  // "OHHB:" head of the quick form

// The fourteen special requests in the order they are read, four groups.
struct SpecialRequest {
    int id;               // check box id on both forms
    int group;            // 1..4
    const char* caption;  // UTF-8, as the box shows it
};
constexpr int kSpecialRequestCount = 14;
const std::array<SpecialRequest, kSpecialRequestCount>& SpecialRequests();

struct GuestRow {
    std::string name, mobile, phone, document;
    bool foreign = false;  // "外宾"
    bool female = false;   // "女"
};

struct BookingDetails {
    std::string arrival;        // "18:00", empty when the empty entry is chosen
    std::string flightAndDate;  // guest form only
    std::string contact, contactMobile, spareMobile;
    std::array<bool, kSpecialRequestCount> ticked{};  // in SpecialRequests() order
    std::string other;
};

// The lines of the guest form and of the quick form that follow the head.
Built BuildGuestFormText(const std::array<GuestRow, 4>& rows, const BookingDetails& details);
Built BuildQuickFormText(const BookingDetails& details);

// The texts the order dialogs hand to the panel (each begins with a blank).
std::string PrintItineraryText(std::string_view bookingNumber);
std::string CancelOrderText(std::string_view orderNumber);
std::string SignInText(std::string_view user, std::string_view password);

struct OrderQuery {
    std::string orderNumber;
    bool useStart = false;
    Date start{};
    bool useEnd = false;
    Date end{};
    std::string passenger;
};
// Nullopt when the query has no condition at all.
std::optional<std::string> OrderQueryText(const OrderQuery& query);

} // namespace hotelaid
