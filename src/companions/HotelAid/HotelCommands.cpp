/*
 * Checks entered values and assembles the host command texts from them, keeping no state between
 * calls. A builder returns at its first failing check with a message number and an empty command,
 * so the order of checks decides which message the user sees. Numbers pass through NumberRuleValue
 * and dates through FormatHotelDate, which gives the commands one spelling of both. A booking
 * comes in two parts: a head from the panel fields, closed by a carriage return, and the guest or
 * request lines from a form.
 */
#include "companions/HotelAid/HotelCommands.h"

#include "platform/Text.h"

#include <cstdio>

namespace hotelaid {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool BeginsWithDigit(std::string_view text)
{
    return !text.empty() && IsDigit(text.front());
}

// Compares two digit strings without leading zeros ("" counts as 0) as numbers.
bool NumberBelow(std::string_view a, std::string_view b)
{
    // Zero may arrive as "0" or as an empty string; making both empty lets it rank below any other
    // number by length alone.
    if (a == "0") {
        a = {};
    }
    if (b == "0") {
        b = {};
    }
    // Without leading zeros the longer number is the larger, so "900" is below "1000" by 3 digits
    // against 4. Equal lengths compare as text, and no conversion can overflow however long the
    // input is.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A price box: blanks dropped, empty or "0" is "0" where `emptyIsZero`, else the number
// rule (a box of zeros only gives an empty value).
std::optional<std::string> PriceValue(std::string_view text, bool emptyIsZero)
{
    std::string price = RemoveSpaces(text);
    if (price.empty()) {
        return emptyIsZero ? std::string("0") : std::string();
    }
    // Kept apart because NumberRuleValue would strip a single "0" to an empty value.
    if (price == "0") {
        return price;
    }
    return NumberRuleValue(price);
}

// A number the panel requires: not digits, empty or zeros only fail.
std::optional<std::string> RequiredNumber(std::string_view text)
{
    // "007" passes as "7", while "000" strips to nothing and fails like an empty box.
    std::optional<std::string> value = NumberRuleValue(text);
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return value;
}

Built Refused(int message)
{
    return Built{{}, message};
}

// "OHHB:" + room type + dates + rooms: the part both booking heads share.
Built BookingHeadStart(const PanelFields& fields)
{
    // An empty room type has its own message, so it is tested before the number rule, which would
    // report it as a bad one.
    if (fields.roomType.empty()) {
        return Refused(kMsgNoRoomType);
    }
    std::optional<std::string> roomType = RequiredNumber(fields.roomType);
    if (!roomType) {
        return Refused(kMsgBadRoomType);
    }
    // Equal dates pass here; only a check-in later than the check-out is refused.
    if (fields.checkIn > fields.checkOut) {
        return Refused(kMsgCheckInAfterCheckOut);
    }
    std::optional<std::string> rooms = RequiredNumber(fields.rooms);
    if (!rooms) {
        return Refused(kMsgBadRooms);
    }
    // Room type "02", 5 to 7 March 2004 and one room give "OHHB:2/05MAR04/07MAR04/1". The line
    // stays open so that the quick form can add its flight part.
    return Built{"OHHB:" + *roomType + "/" + FormatHotelDate(fields.checkIn) + "/" +
                 FormatHotelDate(fields.checkOut) + "/" + *rooms};
}

// The lines after the guest lines, common to both forms.
std::string RequestLines(const BookingDetails& details, bool withFlight)
{
    // The arrival loses its colon: "18:00" is sent as "1800".
    std::string text = "OHAT:";
    for (char c : details.arrival) {
        if (c != ':') {
            text += c;
        }
    }
    if (withFlight && !details.flightAndDate.empty()) {
        text += "/" + details.flightAndDate;
    }
    text += "\r";
    text += "OHCT:n-" + details.contact + "/mob-" + details.contactMobile;
    if (!details.spareMobile.empty()) {
        text += "/mob1-" + details.spareMobile;
    }
    text += "\r";
    const auto& requests = SpecialRequests();
    // Ticked requests of one group share a single OHSSR line, and a group without ticks gives no
    // line.
    for (int group = 1; group <= 4; ++group) {
        std::string joined;
        for (int i = 0; i < kSpecialRequestCount; ++i) {
            if (requests[i].group != group || !details.ticked[i]) {
                continue;
            }
            // The captions are stored as UTF-8, while the rest of the command is GBK.
            joined += platform::Utf8ToGbk(requests[i].caption);
            // The late-arrival request closes its line without a comma.
            if (requests[i].id != 2097) {
                joined += ",";
            }
        }
        if (!joined.empty()) {
            text += "OHSSR:" + joined + "\r";
        }
    }
    if (!details.other.empty()) {
        text += "OHSSR:" + details.other + "\r";
    }
    text += "OH@\r";
    // A ";" would split the command on the host.
    std::erase(text, ';');
    return text;
}

} // namespace

std::string FormatHotelDate(const Date& date)
{
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    const unsigned month = static_cast<unsigned>(date.month());
    const int year = static_cast<int>(date.year());
    char text[16];
    std::snprintf(text, sizeof text, "%02u%s%02d", static_cast<unsigned>(date.day()),
                  month >= 1 && month <= 12 ? kMonths[month - 1] : "???", ((year % 100) + 100) % 100);
    return text;
}

Date NextDay(const Date& date)
{
    // The addition is done on a day count, so the calendar conversion handles month lengths and
    // leap years: 28 February 2004 gives 29 February, and 31 December gives 1 January.
    return Date{std::chrono::sys_days{date} + std::chrono::days{1}};
}

std::optional<std::string> NumberRuleValue(std::string_view text)
{
    std::string value;
    for (char c : text) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
        // A zero is dropped only while nothing has been kept: "0050" gives "50" and "000" gives an
        // empty value, which callers must tell apart from nullopt.
        if (c != '0' || !value.empty()) {
            value += c;
        }
    }
    return value;
}

std::string RemoveSpaces(std::string_view text)
{
    std::string kept;
    for (char c : text) {
        // Only the ASCII blank is dropped; tabs and full-width blanks stay. Its value lies below
        // the GBK trail bytes, so a bytewise pass cannot split a character.
        if (c != ' ') {
            kept += c;
        }
    }
    return kept;
}

std::string CityCodeOf(std::string_view cityText)
{
    if (cityText.size() <= 3) {
        return std::string(cityText);
    }
    // Walk the characters so the cut falls between two of them.
    size_t at = 0;
    // Stops once three bytes or fewer remain. If a character straddles that point the result is
    // shorter: one letter followed by two 2-byte characters leaves positions 5, 4, then 2 bytes.
    // At most two bytes are taken while more than three remain, so the subtraction cannot wrap.
    while (cityText.size() - at > 3) {
        const bool pair = platform::IsGbkLeadByte(static_cast<unsigned char>(cityText[at])) &&
                          at + 1 < cityText.size();
        at += pair ? 2 : 1;
    }
    return std::string(cityText.substr(at));
}

Built BuildHotelQuery(const PanelFields& fields)
{
    std::optional<std::string> rooms = RequiredNumber(fields.rooms);
    if (!rooms) {
        return Refused(kMsgBadRooms);
    }
    const std::string city = CityCodeOf(fields.cityText);
    if (city.empty()) {
        return Refused(kMsgNoCityCode);
    }
    std::string command = "OHHC:" + city + "/" + *rooms + "/" + FormatHotelDate(fields.checkIn);
    // A check-out on or before the check-in is left out of the query, not refused as in the choice
    // and booking commands.
    if (fields.checkOut > fields.checkIn) {
        command += "/" + FormatHotelDate(fields.checkOut);
    }

    // An empty low price means 0, while an empty high price stays empty for no upper limit: both
    // boxes empty give "/r-0-", and a high price of 500 gives "/r-0-500".
    std::optional<std::string> low = PriceValue(fields.lowPrice, true);
    std::optional<std::string> high = PriceValue(fields.highPrice, false);
    if (!low || !high) {
        return Refused(kMsgBadPrice);
    }
    // Looks at the box text, not at `high`, because both an empty box and "00" give an empty
    // value. Only the empty box means no limit; "00" counts as zero, so a low price of 100 is
    // refused against it.
    if (!RemoveSpaces(fields.highPrice).empty() && NumberBelow(*high, *low)) {
        return Refused(kMsgLowAboveHigh);
    }
    command += "/r-" + *low + "-" + *high;

    const int k = fields.starPosition;
    // Odd positions are the plain classes and even ones the same class with "A": 3 gives (3 + 1) /
    // 2 = "2", 4 gives 4 / 2 = "2A", and 10 gives "5A". Position 0 or one out of range sends no
    // class.
    if (k >= 1 && k <= 10) {
        command += "/s-" + (k % 2 == 1 ? std::to_string((k + 1) / 2) : std::to_string(k / 2) + "A");
    }
    const std::string landmark = RemoveSpaces(fields.landmark);
    if (!landmark.empty()) {
        // Landmark entries read "code-name" and only the code is sent. Text without a "-" goes out
        // whole, since substr accepts the npos that find returns.
        command += "/l-" + landmark.substr(0, landmark.find('-'));
    }
    const std::string name = RemoveSpaces(fields.hotelName);
    if (!name.empty()) {
        command += "/" + name;
    }
    const std::string address = RemoveSpaces(fields.address);
    if (!address.empty()) {
        command += "/a-" + address;
    }
    if (!fields.showAddress) {
        command += "/d-B";
    }
    return Built{command};
}

Built BuildHotelChoice(const PanelFields& fields)
{
    std::optional<std::string> hotel = RequiredNumber(fields.hotelNumber);
    if (!hotel) {
        return Refused(kMsgBadHotelNumber);
    }
    if (fields.checkIn > fields.checkOut) {
        return Refused(kMsgCheckInAfterCheckOut);
    }
    return Built{"OHHA:" + *hotel + "/" + FormatHotelDate(fields.checkIn) + "/" + FormatHotelDate(fields.checkOut)};
}

Built BuildHotelInfo(const PanelFields& fields)
{
    std::optional<std::string> hotel = RequiredNumber(fields.hotelNumber);
    if (!hotel) {
        return Refused(kMsgBadHotelNumber);
    }
    return Built{"HF:" + *hotel};
}

Built BuildBookingHead(const PanelFields& fields)
{
    Built head = BookingHeadStart(fields);
    if (head.Ok()) {
        // Ends the head's line, so the guest form's lines can be appended directly.
        head.command += "\r";
    }
    return head;
}

Built BuildQuickBookingHead(const PanelFields& fields)
{
    Built head = BookingHeadStart(fields);
    if (!head.Ok()) {
        return head;
    }
    // Checked after the shared part, so a bad room type, date or room count is reported before a
    // missing PNR.
    if (fields.flightPnr.empty()) {
        return Refused(kMsgNoFlightPnr);
    }
    head.command += "/fl-" + fields.flightPnr + "/sys-" + (fields.systemPosition == 1 ? "B" : "C") + "\r";
    return head;
}

// The array order is also the index order of BookingDetails::ticked, so the code that reads the
// boxes and RequestLines must both go through this table. Request 2097 has to stay last in its
// group, because it writes no comma after itself.
const std::array<SpecialRequest, kSpecialRequestCount>& SpecialRequests()
{
    static const std::array<SpecialRequest, kSpecialRequestCount> kRequests = {{
        {2085, 1, "大床房"},
        {2091, 1, "双床房 "},
        {2087, 1, "海景房"},
        {2090, 1, "较高楼层"},
        {2094, 2, "较好的房间"},
        {2095, 2, "面湖的房间"},
        {2096, 2, "临街的房间"},
        {2086, 2, "朝南的房子"},
        {2088, 3, "相邻房间"},
        {2093, 3, "同一楼层"},
        {2099, 3, "请务必安排"},
        {2089, 3, "请尽量安排"},
        {2098, 4, "客人到店较早，请务必安排妥当"},
        {2097, 4, "客人到店较晚，请务必保留"},
    }};
    return kRequests;
}

Built BuildGuestFormText(const std::array<GuestRow, 4>& rows, const BookingDetails& details)
{
    // The first guest is required; rows two to four may stay empty.
    if (rows[0].name.empty() || details.arrival.empty() || details.contact.empty() ||
        details.contactMobile.empty()) {
        return Refused(kMsgStarredFieldEmpty);
    }
    std::string text;
    for (size_t i = 0; i < rows.size(); ++i) {
        const GuestRow& row = rows[i];
        // A row without a name is skipped whole, including any phone numbers typed in it.
        if (row.name.empty()) {
            continue;
        }
        // Covers the later rows only; the first name is tested together with the contact after the
        // loop, with the same message.
        if (i > 0 && BeginsWithDigit(row.name)) {
            return Refused(kMsgNameBeginsWithDigit);
        }
        // A foreign male guest "LI" with no numbers gives "OHNM:LI/MR/F" and a carriage return.
        text += "OHNM:" + row.name + (row.female ? "/MS" : "/MR");
        if (row.foreign) {
            text += "/F";
        }
        if (!row.mobile.empty()) {
            text += "/mob-" + row.mobile;
        }
        if (!row.phone.empty()) {
            text += "/tel-" + row.phone;
        }
        text += "\r";
    }
    if (BeginsWithDigit(rows[0].name) || BeginsWithDigit(details.contact)) {
        return Refused(kMsgNameBeginsWithDigit);
    }
    // Removes semicolons from the guest lines, as RequestLines does for its own part. The byte is
    // below the range of GBK trail bytes, so no character is damaged.
    std::erase(text, ';');
    return Built{text + RequestLines(details, true)};
}

Built BuildQuickFormText(const BookingDetails& details)
{
    if (details.contact.empty() || details.arrival.empty() || details.contactMobile.empty()) {
        return Refused(kMsgStarredFieldEmpty);
    }
    if (BeginsWithDigit(details.contact)) {
        return Refused(kMsgNameBeginsWithDigit);
    }
    return Built{RequestLines(details, false)};
}

std::string PrintItineraryText(std::string_view bookingNumber)
{
    return " " + std::string(bookingNumber);
}

std::string CancelOrderText(std::string_view orderNumber)
{
    return " " + std::string(orderNumber) + "\r@";
}

std::string SignInText(std::string_view user, std::string_view password)
{
    return " " + std::string(user) + "/" + std::string(password);
}

std::optional<std::string> OrderQueryText(const OrderQuery& query)
{
    // An end date alone is no condition, since it is used only together with a start date.
    if (query.orderNumber.empty() && !query.useStart && query.passenger.empty()) {
        return std::nullopt;
    }
    std::string text;
    if (!query.orderNumber.empty()) {
        text += query.orderNumber + "/";
    }
    if (query.useStart) {
        text += FormatHotelDate(query.start) + "/";
        if (query.useEnd) {
            text += FormatHotelDate(query.end) + "/";
        }
    }
    // The passenger comes last without a slash, so order "123" with a start of 5 March 2004 and no
    // passenger gives " 123/05MAR04/".
    text += query.passenger;
    return " " + text;
}

} // namespace hotelaid
