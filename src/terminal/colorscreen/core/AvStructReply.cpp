/*
 * Reads a structured availability reply from JSON and draws it as text and clickable objects for
 * the terminal. ParseAvStructResult fills an AvStructReply through the segment and flight readers;
 * the two render functions then lay it out, with one row per flight for AV and at least two for
 * AVH. Both take their columns from the templates, which are parsed into fields with a start and a
 * width, filled from a flight and padded to a fixed length. Screen rows and columns count from 1
 * here. A reply without flights renders as an empty string.
 */
#include "terminal/colorscreen/core/AvStructReply.h"

#include "terminal/colorscreen/core/CommandNode.h"
#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/colorscreen/core/WebReplyItems.h"
#include "terminal/common/TextHelpers.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdlib>

namespace colorscreen {

// Each field is a name and a width, separated by "|"; "$" marks a name to look up, and other text
// is printed as it stands. The renderers pick templates by index constant, so the order matters. A
// changed width moves all fields behind it, and the class columns with them: the widths before
// $classes add up to 49, which puts that field in column 50.
const char* const AvLayoutTemplates[kAvLayoutTemplateCount] = {
    "$routno,1|$pg,1|$space,1|$cohost,1|$flightno,6|$space,2|$depairport,3|$arrairport,3|$space,1|$deptime,4|"
    "$space,3|$arrtime,4|$space,3|$planetype,3|$space,1|$stop,1|$asr,1|$meal,1|$space,2|$et,1|$space,3|$link,3|"
    "$classes,1",
    "$routno,1|$pg,1|$space,1|$cohost,1|$flightno,6|$space,2|$link,3|$space,1",
    "$space,1|$depairport,3|$arrairport,3|$space,1|$deptime,4|$space,3|$arrtime,4|$space,3|$planetype,3|"
    "$space,1|$stop,1|$asr,1|$meal,1|$space,2|$et,1|$space,1",
    ">,1|$space,3|$codeshare,6|$space,6",
    "$termdep,2|$space,1|$termarr,2|$space,2|$flytm,4",
};

namespace {

// Classes on the first row of a flight, and on each AVH continuation row (columns 17-79).
constexpr int kFirstRowClasses = 10;
constexpr int kAvhContinuationClasses = 21;
constexpr int kClassCellColumns = 3;
// Room for the ten first-row classes of three columns each, so it must follow those two constants.
constexpr int kAvhRightPartOffset = 30;

bool HasItem(const cJSON* object, const char* name)
{
    return object && cJSON_GetObjectItem(object, name) != nullptr;
}

// An integer item written in decimal; a missing one leaves `out` alone.
void GetJsonDecimal(const cJSON* object, const char* name, std::string& out)
{
    // The test keeps a missing item apart from a zero: "stop": 0 gives "0", while no "stop" leaves
    // the text empty.
    if (HasItem(object, name)) {
        int value = 0;
        GetJsonInt(object, name, value);
        out = std::to_string(value);
    }
}

// "airline" followed by "fltno"; each missing part adds nothing.
std::string FlightNumberOf(const cJSON* object)
{
    std::string airline;
    std::string number;
    GetJsonString(object, "airline", airline);
    GetJsonString(object, "fltno", number);
    return airline + number;
}

std::vector<std::string> SplitTrimmedNonEmpty(std::string_view text, char delimiter)
{
    std::vector<std::string> pieces;
    size_t from = 0;
    // "<=" lets the piece behind a final delimiter be looked at too; being empty, it is then
    // dropped, as are pieces of blanks only. This is why templates need $space for a gap.
    while (from <= text.size()) {
        size_t to = text.find(delimiter, from);
        if (to == std::string_view::npos) {
            to = text.size();
        }
        std::string piece(text.substr(from, to - from));
        TrimBoth(piece);
        if (!piece.empty()) {
            pieces.push_back(std::move(piece));
        }
        from = to + 1;
    }
    return pieces;
}

// Finds the flight's text for a template name through a table of member pointers, or gives null
// for names that need other handling: "space", "meal", "classes" and the empty name of a literal.
// The match is case-sensitive. The pointer leads into `flight` and is good only as long as that
// lives.
const std::string* FlightText(const AvStructFlight& flight, std::string_view name)
{
    static const struct {
        const char* name;
        const std::string AvStructFlight::*field;
    } kFields[] = {
        {"routno", &AvStructFlight::routno},        {"pg", &AvStructFlight::pg},
        {"cohost", &AvStructFlight::cohost},        {"flightno", &AvStructFlight::flightNo},
        {"link", &AvStructFlight::link},            {"depairport", &AvStructFlight::departure},
        {"arrairport", &AvStructFlight::arrival},   {"deptime", &AvStructFlight::departureTime},
        {"arrtime", &AvStructFlight::arrivalTime},  {"planetype", &AvStructFlight::planeType},
        {"stop", &AvStructFlight::stop},            {"asr", &AvStructFlight::asr},
        {"et", &AvStructFlight::et},                {"termdep", &AvStructFlight::termdep},
        {"termarr", &AvStructFlight::termarr},      {"flytm", &AvStructFlight::flytm},
        {"codeshare", &AvStructFlight::codeshare},
    };
    for (const auto& field : kFields) {
        if (name == field.name) {
            return &(flight.*field.field);
        }
    }
    return nullptr;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The column behind a template's last field.
int EndColumn(const LayoutTemplate& layout, int firstCol)
{
    return layout.empty() ? firstCol : layout.back().start + layout.back().width;
}

} // namespace

bool IsAvCommand(const CommandNode* node, int& isAvh)
{
    if (!node) {
        return false;
    }
    std::string entry = node->GetCommand();
    TrimBoth(entry);
    // Separators are removed throughout, so "av h/pek" becomes "AVHPEK" and is recognised as AVH.
    entry.erase(std::remove_if(entry.begin(), entry.end(), [](char c) { return c == ':' || c == '/' || c == ' '; }),
                entry.end());
    entry = UpperAscii(entry);
    // Must come before the "AV" test, which every AVH entry would pass as well. On any other entry
    // isAvh keeps its old value.
    if (StartsWith(entry, "AVH")) {
        isAvh = 1;
        return true;
    }
    if (StartsWith(entry, "AV")) {
        isAvh = 0;
        return true;
    }
    return false;
}

AvStructReply ParseAvStructResult(const cJSON* result)
{
    AvStructReply reply;
    // Only the first element of the array is read. Anything else gives an empty reply, and so does
    // a missing "data" or "out1" further down.
    const cJSON* element = cJSON_IsArray(result) ? cJSON_GetArrayItem(result, 0) : nullptr;
    if (!element) {
        return reply;
    }
    GetJsonString(element, "err", reply.err);
    TrimBoth(reply.err);
    // With an error text the rest is not read, so a reply holds either an error or data.
    if (!reply.err.empty()) {
        return reply;
    }
    const cJSON* data = cJSON_GetObjectItem(element, "data");
    const cJSON* out1 = data ? cJSON_GetObjectItem(data, "out1") : nullptr;
    if (!out1) {
        return reply;
    }
    GetJsonString(out1, "dt", reply.dt);
    GetJsonString(out1, "dep", reply.dep);
    GetJsonString(out1, "arr", reply.arr);
    GetJsonString(out1, "week", reply.week);
    ParseAvStructSegs(reply, cJSON_GetObjectItem(out1, "segs"));
    return reply;
}

// Appends one flight per segment, in reply order, to those already in `reply`. Without an array
// nothing is added.
void ParseAvStructSegs(AvStructReply& reply, const cJSON* segs)
{
    if (!cJSON_IsArray(segs)) {
        return;
    }
    const cJSON* seg = nullptr;
    cJSON_ArrayForEach(seg, segs)
    {
        AvStructFlight flight = ParseAvStructFlight(seg);
        const cJSON* classes = cJSON_GetObjectItem(seg, "classes");
        if (cJSON_IsArray(classes)) {
            const cJSON* item = nullptr;
            cJSON_ArrayForEach(item, classes)
            {
                AvClassEntry entry{};
                GetJsonString(item, "name", entry.cls);
                std::string availability;
                GetJsonString(item, "av", availability);
                // Only the first character counts. The zero stands for a missing or empty "av" and
                // makes MakeAvClassCell leave the availability blank.
                entry.availability = availability.empty() ? '\0' : availability[0];
                flight.classes.push_back(std::move(entry));
            }
        }
        reply.flights.push_back(std::move(flight));
    }
}

AvStructFlight ParseAvStructFlight(const cJSON* seg)
{
    AvStructFlight flight;
    if (!seg) {
        return flight;
    }
    flight.flightNo = FlightNumberOf(seg);
    GetJsonString(seg, "dep", flight.departure);
    GetJsonString(seg, "arr", flight.arrival);
    GetJsonString(seg, "dt", flight.flightDate);
    GetJsonString(seg, "deptm", flight.departureTime);
    GetJsonString(seg, "arrtm", flight.arrivalTime);
    GetJsonString(seg, "dev", flight.planeType);
    std::string meal;
    GetJsonString(seg, "meal", meal);
    flight.meal = meal.empty() ? ' ' : meal[0];
    GetJsonDecimal(seg, "routno", flight.routno);
    GetJsonDecimal(seg, "subid", flight.subid);
    GetJsonString(seg, "pgind", flight.pg);
    GetJsonDecimal(seg, "stop", flight.stop);
    GetJsonString(seg, "asr", flight.asr);
    GetJsonString(seg, "lnk", flight.link);
    GetJsonString(seg, "et", flight.et);
    GetJsonString(seg, "cohost", flight.cohost);
    GetJsonString(seg, "flytm", flight.flytm);
    // The operating details are nested: "codeshare" holds its own airline and number, and "term"
    // the two terminals. Without them the texts stay empty and print as blanks.
    if (const cJSON* codeshare = cJSON_GetObjectItem(seg, "codeshare")) {
        flight.codeshare = FlightNumberOf(codeshare);
    }
    if (const cJSON* term = cJSON_GetObjectItem(seg, "term")) {
        GetJsonString(term, "dep", flight.termdep);
        GetJsonString(term, "arr", flight.termarr);
    }
    return flight;
}

// Places the fields one behind another from firstCol.
// "$routno,1|$pg,1|$space,1|$cohost,1|$flightno,6" from column 1 puts flightno at 5 and the next
// field at 11. Widths must be at least 1: FitToWidth never prints less, so a zero would shift the
// printed text against the stored starts.
LayoutTemplate ParseLayoutTemplate(std::string_view text, int firstCol)
{
    LayoutTemplate layout;
    int start = firstCol;
    for (const std::string& token : SplitTrimmedNonEmpty(text, '|')) {
        const std::vector<std::string> pieces = SplitTrimmedNonEmpty(token, ',');
        // A token that is not exactly a name and a width is skipped and takes up no columns.
        if (pieces.size() != 2) {
            continue;
        }
        LayoutField field;
        if (pieces[0][0] == '$') {
            field.name = pieces[0].substr(1);
        } else {
            field.literal = pieces[0];
        }
        field.width = std::atoi(pieces[1].c_str());
        field.start = start;
        start += field.width;
        layout.push_back(std::move(field));
    }
    return layout;
}

// Copies out the first field of that name, ignoring case; `out` is left alone when there is none.
bool FindLayoutField(const LayoutTemplate& layout, std::string_view name, LayoutField& out)
{
    const std::string wanted = ToLowerGbk(name);
    for (const LayoutField& field : layout) {
        if (ToLowerGbk(field.name) == wanted) {
            out = field;
            return true;
        }
    }
    return false;
}

std::string FitToWidth(std::string_view value, int width)
{
    const int columns = std::max(width, 1);
    std::string trimmed(value);
    TrimBoth(trimmed);
    std::string fitted = FitTextToWidth(trimmed, columns);
    // Brings the result to exactly the field's width, so that the fields behind it stay in their
    // columns: "738" in a width of 6 gets three blanks.
    fitted.resize(static_cast<size_t>(columns), ' ');
    return fitted;
}

std::string FormatLayoutFields(const LayoutTemplate& layout, const AvStructFlight& flight)
{
    std::string text;
    for (const LayoutField& field : layout) {
        std::string value;
        if (const std::string* flightText = FlightText(flight, field.name)) {
            value = *flightText;
        } else if (field.name == "space") {
            // Fitting pads it to the width with blanks.
        } else if (field.name == "meal") {
            value.assign(1, IsAsciiLetter(flight.meal) ? flight.meal : ' ');
        } else {
            // Literals such as ">" end up here. "classes" does too, and having no literal it
            // prints one blank; the classes themselves are drawn separately.
            value = field.literal;
        }
        text += FitToWidth(value, field.width);
    }
    return text;
}

std::string MakeAvHeaderObject(const AvStructReply& reply, int row)
{
    // With 22JUL, FRI, PEK and SHA this reads "22JUL(FRI) PEKSHA".
    return MakeTextObject(reply.dt + "(" + reply.week + ") " + reply.dep + reply.arr, row, 1);
}

std::string MakeAvClassCell(const IReplyColoringContext& context, const AvClassEntry& entry, int row, int col,
                            std::string_view routno)
{
    const char availability = entry.availability;
    // A class without "av" shows no availability character.
    const std::string availabilityText = availability == '\0' ? std::string() : std::string(1, availability);
    if (availability == 'A' || IsDigitChar(availability)) {
        // The comparison is between texts, which puts two single digits in number order: "2" with
        // 3 adults is short of seats, "3" is not. Such a class changes colour but stays clickable.
        const bool shortOfSeats = IsDigitChar(availability) && availabilityText < context.GetAdultCountText();
        const ColorText color = ColorRefToHex(shortOfSeats ? kShortOfSeatsColor : ReplyLinkColor);
        // Option 3 and class Y give "AvStruct:SD 3Y1", a sale of one seat. Letter and availability
        // are separate objects with the same payload, so a click on either does the same.
        const std::string payload = "AvStruct:SD " + std::string(routno) + entry.cls + "1";
        return MakeSelectableClickObject(row, col, color, entry.cls, payload) +
               MakeSelectableClickObject(row, col + 1, color, availabilityText, payload);
    }
    const ColorText grey = ColorRefToHex(kNotBookableColor);
    return MakeSelectableObject(row, col, grey, entry.cls) + MakeSelectableObject(row, col + 1, grey, availabilityText);
}

std::string MakeAvFlightRow(const IReplyColoringContext& context, const LayoutTemplate& layout,
                            const AvStructFlight& flight, int row)
{
    std::string objects = MakeTextObject(FormatLayoutFields(layout, flight), row, 1);
    LayoutField classes;
    // The classes start one column behind their field, at 51 with the AV template. Ten of them at
    // three columns each reach column 80.
    int col = FindLayoutField(layout, "classes", classes) ? classes.start + 1 : 1;
    int placed = 0;
    for (const AvClassEntry& entry : flight.classes) {
        // Tested before drawing, so exactly ten classes show no "*". With an eleventh, col stands
        // at 81 and the "*" goes into column 80, the blank behind the tenth class.
        if (placed == kFirstRowClasses) {
            objects += MakeSelectableObject(row, col - 1, ColorRefToHex(kNotBookableColor), "*");
            break;
        }
        objects += MakeAvClassCell(context, entry, row, col, flight.routno);
        col += kClassCellColumns;
        ++placed;
    }
    return objects;
}

std::string RenderAvSingleRow(const IReplyColoringContext& context, const AvStructReply& reply)
{
    if (reply.flights.empty()) {
        return {};
    }
    const LayoutTemplate layout = ParseLayoutTemplate(AvLayoutTemplates[kAvTemplateRow], 1);
    std::string objects = MakeAvHeaderObject(reply, 1);
    int row = 2;
    for (const AvStructFlight& flight : reply.flights) {
        // Flights follow the header from row 2 without gaps, and the page row comes right below
        // the last one.
        objects += MakeAvFlightRow(context, layout, flight, row++);
    }
    objects += MakePageRow(context, row);
    return WrapTdeXmlData(objects);
}

std::string RenderAvDoubleRow(const IReplyColoringContext& context, const AvStructReply& reply)
{
    if (reply.flights.empty()) {
        return {};
    }
    const LayoutTemplate firstLeft = ParseLayoutTemplate(AvLayoutTemplates[kAvhTemplateFirstLeft], 1);
    // The left template is 16 columns wide, so the classes start at 17 and the right part at 47,
    // directly behind the tenth class.
    const int classCol = EndColumn(firstLeft, 1);
    const int rightCol = classCol + kAvhRightPartOffset;
    const LayoutTemplate firstRight = ParseLayoutTemplate(AvLayoutTemplates[kAvhTemplateFirstRight], rightCol);
    const LayoutTemplate secondLeft = ParseLayoutTemplate(AvLayoutTemplates[kAvhTemplateSecondLeft], 1);
    LayoutTemplate secondRight;
    LayoutField planeType;
    if (!secondLeft.empty() && FindLayoutField(firstRight, "planetype", planeType)) {
        // Starting at the plane type's column, 69 with these templates, lines the terminals and
        // the flying time up below it.
        secondRight = ParseLayoutTemplate(AvLayoutTemplates[kAvhTemplateSecondRight], planeType.start);
    }

    std::string objects = MakeAvHeaderObject(reply, 1);
    int row = 2;
    for (const AvStructFlight& flight : reply.flights) {
        objects += MakeTextObject(FormatLayoutFields(firstLeft, flight), row, 1);
        objects += MakeTextObject(FormatLayoutFields(firstRight, flight), row, rightCol);
        int classRow = row;
        int col = classCol;
        int limit = kFirstRowClasses;
        int count = 0;
        for (const AvClassEntry& entry : flight.classes) {
            // Tested before drawing, so a new row opens only when there is a class to put on it.
            // The first row takes 10, and each later one up to 21, starting again at the first
            // class column.
            if (count == limit) {
                ++classRow;
                col = classCol;
                count = 0;
                limit = kAvhContinuationClasses;
            }
            objects += MakeAvClassCell(context, entry, classRow, col, flight.routno);
            col += kClassCellColumns;
            ++count;
        }
        // The left part fills columns 1 to 16 and so stays clear of classes continued on this row.
        // It is drawn even when ten or fewer classes leave the row otherwise empty.
        objects += MakeTextObject(FormatLayoutFields(secondLeft, flight), row + 1, 1);
        if (!secondRight.empty()) {
            objects += MakeTextObject(FormatLayoutFields(secondRight, flight), row + 1, secondRight.front().start);
        }
        // A flight takes two rows, or more when its classes run further. From row 2, 12 classes
        // end on row 3 and the next flight starts at 4; 35 classes split into 10, 21 and 4, and it
        // starts at 5.
        row = std::max(row + 1, classRow) + 1;
    }
    // One empty row before the page row.
    objects += MakePageRow(context, row + 1);
    return WrapTdeXmlData(objects);
}

} // namespace colorscreen
