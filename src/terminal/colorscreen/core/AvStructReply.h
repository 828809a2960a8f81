#pragma once
// The web terminal's structured availability reply ("avStructResult") read into a record,
// and laid out as colour-screen objects: a header row, one row per flight (AV) or two
// (AVH), one clickable cell per bookable class and the page row. The TDE session document
// calls these on the user-interface thread; nothing is kept between calls.

#include "terminal/colorscreen/core/AvParseResult.h"
#include "terminal/colorscreen/core/ReplyColoring.h"

#include <string>
#include <string_view>
#include <vector>

struct cJSON;

namespace colorscreen {

class CommandNode;

// One flight: the availability flight and the twelve texts of the web terminal.
struct AvStructFlight : AvFlight {
    std::string routno;
    std::string subid;
    std::string pg;
    std::string stop;
    std::string asr;
    std::string link;
    std::string et;
    std::string cohost;
    std::string codeshare;
    std::string termdep;
    std::string termarr;
    std::string flytm;
};

struct AvStructReply {
    std::string dep;
    std::string arr;
    std::string dt;
    std::string week;
    std::string err; // trimmed; not empty when the service refused the request
    std::vector<AvStructFlight> flights;
};

// A field of a layout template: a record field by name, or literal text (empty name).
struct LayoutField {
    std::string name;
    std::string literal;
    int start = 1; // screen column, from 1
    int width = 0; // columns
};
using LayoutTemplate = std::vector<LayoutField>;

enum AvLayoutTemplateIndex : int {
    kAvTemplateRow = 0,          // AV, the whole flight row
    kAvhTemplateFirstLeft = 1,   // AVH first row, left of the classes
    kAvhTemplateFirstRight = 2,  // AVH first row, right of the classes
    kAvhTemplateSecondLeft = 3,  // AVH second row, code share
    kAvhTemplateSecondRight = 4, // AVH second row, terminals and flying time
    kAvLayoutTemplateCount
};
extern const char* const AvLayoutTemplates[kAvLayoutTemplateCount];

// The entry of the node (trimmed, ":" "/" and blanks removed, upper-cased) begins "AVH"
// (isAvh 1) or "AV" (isAvh 0); false, isAvh untouched, otherwise and for no node.
bool IsAvCommand(const CommandNode* node, int& isAvh);

// Element 0 of the "avStructResult" array; missing items leave their fields empty.
AvStructReply ParseAvStructResult(const cJSON* result);
void ParseAvStructSegs(AvStructReply& reply, const cJSON* segs);
// One "segs" element without its classes.
AvStructFlight ParseAvStructFlight(const cJSON* seg);

// Tokens "name,width" joined by "|"; "$name" names a record field, any other token is
// literal text. The first field starts at `firstCol`, each later one behind the previous.
LayoutTemplate ParseLayoutTemplate(std::string_view text, int firstCol = 1);
// The first field of that name, without regard to case.
bool FindLayoutField(const LayoutTemplate& layout, std::string_view name, LayoutField& out);
// The trimmed value cut or padded with blanks to exactly `width` columns (at least 1);
// a GBK pair that would straddle the end becomes a blank.
std::string FitToWidth(std::string_view value, int width);
// The flight's fixed-column text for the template.
std::string FormatLayoutFields(const LayoutTemplate& layout, const AvStructFlight& flight);

// dt "(" week ") " dep arr, at column 1 of `row`.
std::string MakeAvHeaderObject(const AvStructReply& reply, int row);
// A flight's row of template 0 and its class cells from the column behind "classes": ten
// at most, and a grey "*" at column 80 when there are more.
std::string MakeAvFlightRow(const IReplyColoringContext& context, const LayoutTemplate& layout,
                            const AvStructFlight& flight, int row);
// The class and its availability at `col` and `col` + 1: clickable with "AvStruct:SD "
// routno class "1" when it can be booked ("A" or a digit), else grey.
std::string MakeAvClassCell(const IReplyColoringContext& context, const AvClassEntry& entry, int row, int col,
                            std::string_view routno);

// The whole message of the AV and the AVH layout; "" for a reply without flights.
std::string RenderAvSingleRow(const IReplyColoringContext& context, const AvStructReply& reply);
std::string RenderAvDoubleRow(const IReplyColoringContext& context, const AvStructReply& reply);

} // namespace colorscreen
