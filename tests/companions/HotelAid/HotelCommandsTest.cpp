// The hotel commands as the panel and its forms build them: the worked examples, every
// check with its message, and the texts of the order dialogs.
#include "companions/HotelAid/HotelCommands.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

#include <functional>

using namespace hotelaid;
using namespace std::chrono;

namespace {

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

// Commands shown with their carriage returns as "\r", Chinese as UTF-8.
std::string Shown(const std::string& gbk)
{
    return platform::GbkToUtf8(gbk);
}

// The fields of the panel's worked example.
PanelFields Example()
{
    // Fields not set here keep their defaults. The low price is one of them, and it appears in the
    // query as the 0 of "r-0-500".
    PanelFields fields;
    fields.cityText = Gbk("北京BEIJINGPEK");
    fields.rooms = "2";
    fields.checkIn = year{2004} / March / 5;
    fields.checkOut = year{2004} / March / 7;
    fields.highPrice = "500";
    fields.starPosition = 8;  // "准四星级酒店"
    fields.landmark = Gbk("A01-天安门");
    return fields;
}

// The host form is a two-digit day, a three-letter month in capitals and a two-digit year. The
// next day has to carry over the end of a month, the end of a year and the 29th of February in a
// leap year such as 2028.
TEST(HotelDate, DayMonthAndYearInHostForm)
{
    EXPECT_EQ(FormatHotelDate(year{2004} / March / 5), "05MAR04");
    EXPECT_EQ(FormatHotelDate(year{2010} / December / 25), "25DEC10");
    EXPECT_EQ(FormatHotelDate(year{2009} / January / 1), "01JAN09");
    EXPECT_EQ(NextDay(year{2027} / January / 31), year{2027} / February / 1);
    EXPECT_EQ(NextDay(year{2027} / December / 31), year{2028} / January / 1);
    EXPECT_EQ(NextDay(year{2028} / February / 28), year{2028} / February / 29);
}

// The query takes PEK from the end of the city text, and A01 from the landmark text before its
// dash. Star position 8 is not sent as a number but becomes "4A". The choice and the information
// command name the hotel by its number and need no city.
TEST(HotelCommands, WorkedExamples)
{
    EXPECT_EQ(Shown(BuildHotelQuery(Example()).command), "OHHC:PEK/2/05MAR04/07MAR04/r-0-500/s-4A/l-A01");
    PanelFields choice = Example();
    choice.hotelNumber = "3";
    EXPECT_EQ(BuildHotelChoice(choice).command, "OHHA:3/05MAR04/07MAR04");
    EXPECT_EQ(BuildHotelInfo(choice).command, "HF:3");
}

// One row is one departure from a valid panel: `change` edits the fields, and `build` names the
// command that is then built from them.
struct CheckCase {
    const char* name;
    std::function<void(PanelFields&)> change;
    std::function<Built(const PanelFields&)> build;
    int message;           // expected refusal, or kMsgNone
    const char* contains;  // a part the command must hold (UTF-8) when it passes
};

class PanelCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(PanelCheck, RefusesWithItsMessageOrBuildsThePart)
{
    PanelFields fields = Example();
    // These values complete the example for the builders that need a hotel number, a room type or
    // a PNR. Without them a case could be refused for a field it does not mean to test.
    fields.hotelNumber = "1";
    fields.roomType = "1";
    fields.flightPnr = "ABC123";
    // The change comes after the values above, so that a case can empty or replace them too.
    GetParam().change(fields);
    const Built built = GetParam().build(fields);
    EXPECT_EQ(built.message, GetParam().message) << Shown(built.command);
    if (GetParam().message == kMsgNone) {
        // A passing case checks just a part of the command, so a row need not repeat the fields it
        // leaves alone.
        EXPECT_NE(Shown(built.command).find(GetParam().contains), std::string::npos) << Shown(built.command);
    } else {
        // A refusal must not carry a half-built command along with its message.
        EXPECT_EQ(built.command, "");
    }
}

// Naming a function in `const auto` gives a pointer to it, which then converts to the
// `std::function` in the table. This needs each builder to have a single overload.
const auto kQuery = BuildHotelQuery;
const auto kChoice = BuildHotelChoice;
const auto kInfo = BuildHotelInfo;
const auto kBooking = BuildBookingHead;
const auto kQuick = BuildQuickBookingHead;

// Numbers are compared by value: 90 to 100 passes, although "90" sorts after "100" as text, and
// "007" rooms are sent as 7. A blank inside a price is dropped, but the letter in "5O0" is
// refused. For equal dates the query sends the check-in alone, while the choice sends both. A
// quick booking without room type and PNR reports the room type, so that check comes first. System
// position 1 gives B, and -1, for typed text, gives C.
INSTANTIATE_TEST_SUITE_P(HotelCommands, PanelCheck, testing::Values(
    CheckCase{"RoomsZero", [](PanelFields& f) { f.rooms = "0"; }, kQuery, kMsgBadRooms, ""},
    CheckCase{"RoomsZeros", [](PanelFields& f) { f.rooms = "00"; }, kQuery, kMsgBadRooms, ""},
    CheckCase{"RoomsNotDigits", [](PanelFields& f) { f.rooms = "1x"; }, kQuery, kMsgBadRooms, ""},
    CheckCase{"RoomsEmpty", [](PanelFields& f) { f.rooms = ""; }, kQuery, kMsgBadRooms, ""},
    CheckCase{"RoomsLeadingZeros", [](PanelFields& f) { f.rooms = "007"; }, kQuery, kMsgNone, "/7/"},
    CheckCase{"NoCity", [](PanelFields& f) { f.cityText = ""; }, kQuery, kMsgNoCityCode, ""},
    CheckCase{"TypedCityKeepsItsCase", [](PanelFields& f) { f.cityText = "xy1"; f.rooms = "1"; f.highPrice = ""; f.starPosition = 0; f.landmark = ""; },
              kQuery, kMsgNone, "OHHC:xy1/1/05MAR04/07MAR04/r-0-"},
    CheckCase{"CheckOutSameDayGivesOnlyCheckIn", [](PanelFields& f) { f.checkOut = f.checkIn; f.highPrice = ""; },
              kQuery, kMsgNone, "/05MAR04/r-0-/"},
    CheckCase{"LowAboveHigh", [](PanelFields& f) { f.lowPrice = "300"; f.highPrice = "200"; }, kQuery, kMsgLowAboveHigh, ""},
    CheckCase{"LowAboveHighAsNumbers", [](PanelFields& f) { f.lowPrice = "90"; f.highPrice = "100"; }, kQuery, kMsgNone, "/r-90-100/"},
    CheckCase{"LowWithoutHigh", [](PanelFields& f) { f.lowPrice = "300"; f.highPrice = ""; }, kQuery, kMsgNone, "/r-300-/"},
    CheckCase{"PriceWithABlank", [](PanelFields& f) { f.lowPrice = "3 00"; f.highPrice = ""; }, kQuery, kMsgNone, "/r-300-/"},
    CheckCase{"PriceNotDigits", [](PanelFields& f) { f.highPrice = "5O0"; }, kQuery, kMsgBadPrice, ""},
    CheckCase{"FiveStars", [](PanelFields& f) { f.starPosition = 9; }, kQuery, kMsgNone, "/s-5/"},
    CheckCase{"AlmostThreeStars", [](PanelFields& f) { f.starPosition = 6; }, kQuery, kMsgNone, "/s-3A/"},
    CheckCase{"OneStar", [](PanelFields& f) { f.starPosition = 1; }, kQuery, kMsgNone, "/s-1/"},
    CheckCase{"LandmarkCodeBeforeTheFirstDash", [](PanelFields& f) { f.landmark = Gbk("B12-国贸-东"); },
              kQuery, kMsgNone, "/l-B12"},
    CheckCase{"AddressWithABlank", [](PanelFields& f) { f.address = Gbk("建国 路"); }, kQuery, kMsgNone, "/a-建国路"},
    CheckCase{"HotelNameAndNoAddressShown", [](PanelFields& f) { f.hotelName = Gbk("王府 饭店"); f.showAddress = false; },
              kQuery, kMsgNone, "/l-A01/王府饭店/d-B"},
    CheckCase{"HotelNumberEmpty", [](PanelFields& f) { f.hotelNumber = ""; }, kChoice, kMsgBadHotelNumber, ""},
    CheckCase{"HotelNumberZero", [](PanelFields& f) { f.hotelNumber = "0"; }, kInfo, kMsgBadHotelNumber, ""},
    CheckCase{"ChoiceCheckInAfterCheckOut", [](PanelFields& f) { f.checkIn = year{2004} / March / 8; },
              kChoice, kMsgCheckInAfterCheckOut, ""},
    CheckCase{"ChoiceOnTheSameDay", [](PanelFields& f) { f.checkOut = f.checkIn; }, kChoice, kMsgNone, "/05MAR04/05MAR04"},
    CheckCase{"RoomTypeEmpty", [](PanelFields& f) { f.roomType = ""; }, kBooking, kMsgNoRoomType, ""},
    CheckCase{"RoomTypeNotDigits", [](PanelFields& f) { f.roomType = "x"; }, kBooking, kMsgBadRoomType, ""},
    CheckCase{"RoomTypeZeros", [](PanelFields& f) { f.roomType = "00"; }, kQuick, kMsgBadRoomType, ""},
    CheckCase{"BookingCheckInAfterCheckOut", [](PanelFields& f) { f.checkIn = year{2004} / March / 8; },
              kBooking, kMsgCheckInAfterCheckOut, ""},
    CheckCase{"BookingRoomsZero", [](PanelFields& f) { f.rooms = "0"; }, kBooking, kMsgBadRooms, ""},
    CheckCase{"QuickWithoutPnr", [](PanelFields& f) { f.flightPnr = ""; }, kQuick, kMsgNoFlightPnr, ""},
    CheckCase{"QuickRoomTypeBeforePnr", [](PanelFields& f) { f.flightPnr = ""; f.roomType = ""; }, kQuick, kMsgNoRoomType, ""},
    CheckCase{"QuickSystemB", [](PanelFields& f) { f.systemPosition = 1; }, kQuick, kMsgNone, "/fl-ABC123/sys-B\r"},
    CheckCase{"QuickTypedSystemIsC", [](PanelFields& f) { f.systemPosition = -1; }, kQuick, kMsgNone, "/sys-C\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// These are the details that both booking forms accept: an arrival, a contact and the contact's
// mobile. The arrival is sent without its colon, "18:00" as "1800". The mobile is not checked for
// digits, so a letter will do here.
BookingDetails Details()
{
    BookingDetails details;
    details.arrival = "18:00";
    details.contact = Gbk("张三");
    details.contactMobile = "M";
    return details;
}

// The ticks are stored by position in the request list, not by id. Looking the position up keeps
// the tests valid when the list is reordered.
size_t RequestIndex(int id)
{
    const auto& requests = SpecialRequests();
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].id == id) {
            return i;
        }
    }
    // This marks the test as failed but lets it run on. The fatal form cannot be used in a
    // function that returns a value, so an index has to be returned even here.
    ADD_FAILURE() << "no request " << id;
    return 0;
}

// The whole booking is the head followed by the form's lines. Each part ends its lines with a
// carriage return, so the two are joined without anything between them. Both ticked requests share
// one OHSSR line, and "OH@" closes the booking.
TEST(HotelBooking, FullBookingOfTheExample)
{
    PanelFields fields = Example();
    fields.roomType = "2";
    fields.rooms = "1";
    // Four rows are always passed. The three left without a name add no OHNM line.
    std::array<GuestRow, 4> rows;
    rows[0].name = Gbk("张三");
    rows[0].mobile = "M";
    BookingDetails details = Details();
    details.flightAndDate = "ZZ123";
    details.ticked[RequestIndex(2085)] = true;
    details.ticked[RequestIndex(2090)] = true;
    const Built head = BuildBookingHead(fields);
    const Built lines = BuildGuestFormText(rows, details);
    // Both parts must have passed their checks, or the joined text below would compare an
    // incomplete booking.
    ASSERT_TRUE(head.Ok() && lines.Ok());
    EXPECT_EQ(Shown(head.command + lines.command),
              "OHHB:2/05MAR04/07MAR04/1\rOHNM:张三/MR/mob-M\rOHAT:1800/ZZ123\rOHCT:n-张三/mob-M\r"
              "OHSSR:大床房,较高楼层,\rOH@\r");
}

// A quick booking takes no guest rows, so no OHNM line is sent; the PNR in the head stands in
// their place. System C comes from the default position, as the example sets none.
TEST(HotelBooking, QuickBookingOfTheExample)
{
    PanelFields fields = Example();
    fields.roomType = "2";
    fields.rooms = "1";
    fields.flightPnr = "ABC123";
    BookingDetails details = Details();
    details.flightAndDate = "ZZ123";  // the quick form has no such box: never sent
    const Built head = BuildQuickBookingHead(fields);
    // With the flight emptied the arrival line ends after the time: "OHAT:1800" instead of
    // "OHAT:1800/ZZ123".
    details.flightAndDate.clear();
    const Built lines = BuildQuickFormText(details);
    ASSERT_TRUE(head.Ok() && lines.Ok());
    EXPECT_EQ(Shown(head.command + lines.command),
              "OHHB:2/05MAR04/07MAR04/1/fl-ABC123/sys-C\rOHAT:1800\rOHCT:n-张三/mob-M\rOH@\r");
}

// Unlike the panel's cases, these compare the complete text, so a line too many or in the wrong
// place also fails.
struct FormCase {
    const char* name;
    std::function<void(std::array<GuestRow, 4>&, BookingDetails&)> change;
    int message;
    const char* text;  // the whole form text when it passes (UTF-8)
};

class GuestForm : public testing::TestWithParam<FormCase> {};

TEST_P(GuestForm, ChecksAndLines)
{
    std::array<GuestRow, 4> rows;
    // One named guest and the contact details make the form valid, so that a case has to state
    // just what it alters.
    rows[0].name = Gbk("张三");
    BookingDetails details = Details();
    GetParam().change(rows, details);
    const Built built = BuildGuestFormText(rows, details);
    EXPECT_EQ(built.message, GetParam().message);
    // This is compared for refusals too; their expected text is empty.
    EXPECT_EQ(Shown(built.command), GetParam().text);
}

// The first row needs a name even if the second has one. Later rows count by their name alone: the
// third row with just a mobile is passed over, and the fourth is still sent. A foreign guest adds
// "/F", but the document "P1" is not sent. The request texts go out exactly as listed: one has no
// comma at its end, and another keeps a blank before it, so a common ending must not be added to
// them. Semicolons are removed, "1;2" becoming "12".
INSTANTIATE_TEST_SUITE_P(HotelBooking, GuestForm, testing::Values(
    FormCase{"ContactEmptied", [](auto&, BookingDetails& d) { d.contact.clear(); }, kMsgStarredFieldEmpty, ""},
    FormCase{"NoArrival", [](auto&, BookingDetails& d) { d.arrival.clear(); }, kMsgStarredFieldEmpty, ""},
    FormCase{"NoFirstName", [](auto& r, BookingDetails&) { r[0].name.clear(); r[1].name = "B"; }, kMsgStarredFieldEmpty, ""},
    FormCase{"ThirdNameBeginsWithADigit", [](auto& r, BookingDetails&) { r[2].name = "1A"; }, kMsgNameBeginsWithDigit, ""},
    FormCase{"FirstNameBeginsWithADigit", [](auto& r, BookingDetails&) { r[0].name = "9A"; }, kMsgNameBeginsWithDigit, ""},
    FormCase{"ContactBeginsWithADigit", [](auto&, BookingDetails& d) { d.contact = "1A"; }, kMsgNameBeginsWithDigit, ""},
    FormCase{"RowsOneTwoAndFour", [](auto& r, BookingDetails&) { r[1].name = "B"; r[2].mobile = "X"; r[3].name = "D"; r[3].phone = "T"; },
             kMsgNone, "OHNM:张三/MR\rOHNM:B/MR\rOHNM:D/MR/tel-T\rOHAT:1800\rOHCT:n-张三/mob-M\rOH@\r"},
    FormCase{"ForeignWoman", [](auto& r, BookingDetails&) { r[0].female = true; r[0].foreign = true; r[0].document = "P1"; },
             kMsgNone, "OHNM:张三/MS/F\rOHAT:1800\rOHCT:n-张三/mob-M\rOH@\r"},
    FormCase{"SpareMobileAndFlight", [](auto&, BookingDetails& d) { d.spareMobile = "S"; d.flightAndDate = "CA1/5MAR"; },
             kMsgNone, "OHNM:张三/MR\rOHAT:1800/CA1/5MAR\rOHCT:n-张三/mob-M/mob1-S\rOH@\r"},
    FormCase{"LateArrivalWithoutComma", [](auto&, BookingDetails& d) { d.ticked[RequestIndex(2097)] = true; },
             kMsgNone, "OHNM:张三/MR\rOHAT:1800\rOHCT:n-张三/mob-M\rOHSSR:客人到店较晚，请务必保留\rOH@\r"},
    FormCase{"EarlyArrivalWithComma", [](auto&, BookingDetails& d) { d.ticked[RequestIndex(2098)] = true; },
             kMsgNone, "OHNM:张三/MR\rOHAT:1800\rOHCT:n-张三/mob-M\rOHSSR:客人到店较早，请务必安排妥当,\rOH@\r"},
    FormCase{"TwinRoomKeepsItsBlank", [](auto&, BookingDetails& d) { d.ticked[RequestIndex(2091)] = true; },
             kMsgNone, "OHNM:张三/MR\rOHAT:1800\rOHCT:n-张三/mob-M\rOHSSR:双床房 ,\rOH@\r"},
    FormCase{"GroupsInOrderThenOther",
             [](auto&, BookingDetails& d) {
                 // Ticks are flags, so the order in which they are set cannot reach the builder.
                 // The lines follow the order of the request groups, each group on a line of its
                 // own.
                 d.ticked[RequestIndex(2089)] = true;
                 d.ticked[RequestIndex(2088)] = true;
                 d.ticked[RequestIndex(2086)] = true;
                 // The free text comes last on its own OHSSR line. It loses its semicolon and gets
                 // no comma at the end.
                 d.other = platform::Utf8ToGbk("无烟;安静");
             },
             kMsgNone, "OHNM:张三/MR\rOHAT:1800\rOHCT:n-张三/mob-M\rOHSSR:朝南的房子,\rOHSSR:相邻房间,请尽量安排,\rOHSSR:无烟安静\rOH@\r"},
    FormCase{"SemicolonsGoEverywhere", [](auto& r, BookingDetails& d) { r[0].mobile = "1;2"; d.contactMobile = "3;4"; },
             kMsgNone, "OHNM:张三/MR/mob-12\rOHAT:1800\rOHCT:n-张三/mob-34\rOH@\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HotelBooking, QuickFormChecks)
{
    BookingDetails details = Details();
    details.contactMobile.clear();
    EXPECT_EQ(BuildQuickFormText(details).message, kMsgStarredFieldEmpty);
    // Starting again from full details brings the mobile back; otherwise the empty field would
    // remain a second reason for refusal beside the digit.
    details = Details();
    details.contact = "7A";
    EXPECT_EQ(BuildQuickFormText(details).message, kMsgNameBeginsWithDigit);
}

// The builders return what follows the command word, beginning with a blank. The word is put in
// front here so that the expected text reads as the host gets it. An empty order number still
// leaves that blank.
TEST(HotelOrders, DialogTexts)
{
    EXPECT_EQ("OHHPT" + PrintItineraryText("123456"), "OHHPT 123456");
    EXPECT_EQ("OHHPT" + PrintItineraryText(""), "OHHPT ");
    EXPECT_EQ("Xe" + CancelOrderText("123456"), "Xe 123456\r@");
    EXPECT_EQ("SI" + SignInText("AB", "CD"), "SI AB/CD");

    OrderQuery query;
    // A query without any condition has no text at all, which is how the dialog can tell that it
    // must refuse.
    EXPECT_EQ(OrderQueryText(query), std::nullopt);
    query.orderNumber = "123456";
    // A condition standing alone ends with a slash if it is an order number or a start date. A
    // passenger's name has none after it.
    EXPECT_EQ("RT" + *OrderQueryText(query), "RT 123456/");
    // The fresh query drops the order number, so that the dates are tested without it.
    query = OrderQuery{};
    query.useStart = true;
    query.start = year{2004} / March / 1;
    // The end date is filled in but not yet switched on, so the next text holds the start alone.
    // The date counts once `useEnd` is set.
    query.end = year{2004} / March / 7;
    EXPECT_EQ("RT" + *OrderQueryText(query), "RT 01MAR04/");
    query.useEnd = true;
    query.passenger = Gbk("张三");
    EXPECT_EQ(Shown("RT" + *OrderQueryText(query)), "RT 01MAR04/07MAR04/张三");
    query.useStart = false;  // an end date alone is no condition of its own
    EXPECT_EQ(Shown("RT" + *OrderQueryText(query)), "RT 张三");
}

} // namespace
