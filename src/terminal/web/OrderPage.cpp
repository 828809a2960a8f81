/*
 * Turns one order into a single XHTML string and stores it in the application-data folder.
 * BuildOrderPage lays out a head table, a flight table and a passenger table, taking labels from
 * the string library by number and values from the records' text arrays by index. Labels and
 * values are escaped on the way in, by Text, ValueRow or the value lambda; only the tags are raw
 * literals. WriteOrderPageFile prepares the folder first and then writes the finished page.
 */
#include "terminal/web/OrderPage.h"

#include "platform/Paths.h"
#include "platform/Resources.h"

#include <initializer_list>

namespace {

// Labels of the head table and the two blocks.
constexpr uint32_t kOrderNoLabel = 310;
// The head table uses 310 plus offsets 0 to 6, so 310 to 316 are taken and the block titles
// follow.
constexpr uint32_t kFlightLabel = 317;
constexpr uint32_t kPassengerLabel = 318;

std::string Text(uint32_t id) { return EscapeMarkup(platform::LoadString(id)); }

// Content goes in as it is, so the caller escapes it. `open` must be a complete opening tag,
// because only the closing one is added here.
std::string Cell(const char* open, const std::string& content) { return std::string(open) + content + "</td>"; }

std::string HeadingRow(std::initializer_list<uint32_t> ids)
{
    std::string row = "<tr>";
    for (uint32_t id : ids)
        row += Cell("<td bgcolor=\"LightSalmon\">", Text(id) + " &nbsp;");
    return row + "</tr>\n";
}

// Takes the raw texts and escapes them itself. The pointers avoid copies; they must not be null
// and need to stay valid only during the call.
std::string ValueRow(const char* open, std::initializer_list<const std::string*> values)
{
    std::string row = "<tr>";
    for (const std::string* value : values)
        row += Cell(open, " " + EscapeMarkup(*value) + "<br />&nbsp;");
    return row + "</tr>\n";
}

} // namespace

// Works byte by byte, which suits GBK: the trail byte of a two-byte character is 0x40 or higher,
// while the four replaced characters lie below that (0x22, 0x26, 0x3C, 0x3E), so no character is
// split.
std::string EscapeMarkup(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string BuildOrderPage(const OrderRecord& order)
{
    const auto& t = order.text;
    const auto label = [](uint32_t offset) { return Text(kOrderNoLabel + offset); };
    const auto value = [](const std::string& v) { return EscapeMarkup(v); };
    std::string page =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
        "<head><title>Detail OrderInfo</title></head>\n"
        "<body style=\"margin-left:auto; margin-right:auto\">\n"
        "<div align=\"center\" style=\" border: thin solid #C0C0C0; text-align:center; margin-left:auto; "
        "margin-right:auto;    background-color: #FFFFFF; width: 900px\" >\n"
        "<table style = \"width:100%\">\n";
    const char* firstLabel = "<td style = \"width:13%\" bgcolor=\"SeaShell\">";
    const char* firstValue = "<td align=\"left\" style = \"width:37%\" bgcolor=\"Beige\">";
    const char* labelCell = "<td bgcolor=\"SeaShell\">";
    const char* valueCell = "<td align=\"left\" bgcolor=\"Beige\">";
    page += "<tr>" + Cell(firstLabel, label(0)) + Cell(firstValue, value(t[0])) + Cell(firstLabel, label(1)) +
            Cell(firstValue, value(t[1])) + "</tr>\n";
    // The cells follow the layout, not the array: after orderNo and pnr come destine (4), remitter
    // (6), the state text (5) and ticketType (7).
    page += "<tr>" + Cell(labelCell, label(2)) + Cell(valueCell, value(t[4])) + Cell(labelCell, label(3)) +
            Cell(valueCell, value(t[6])) + "</tr>\n";
    page += "<tr>" + Cell(labelCell, label(4)) + Cell(valueCell, value(t[5])) + "</tr>\n";
    page += "<tr>" + Cell(labelCell, label(5)) + Cell(valueCell, value(t[7])) + Cell(labelCell, label(6)) +
            Cell(valueCell, "") + "</tr>\n";
    page += "</table>\n<div><br />" + Text(kFlightLabel) + "<br />\n<table style=\"width:100%;\">\n";
    page += HeadingRow({286, 92, 287, 93, 288, 289, 290});
    for (const SegmentRecord& segment : order.segments) {
        const auto& s = segment.text;
        // Seven values for the seven headings above, in the same order; the departure date is slot
        // 7 and so comes last. The segid in slot 0 is not shown.
        page += ValueRow("<td bgcolor=\"SeaShell\">", {&s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]});
    }
    page += "</table>\n</div>\n<div><br />" + Text(kPassengerLabel) + "<br />\n<table style=\"width:100%;\">\n";
    page += HeadingRow({291, 57, 292, 62, 293});
    for (const PassengerRecord& passenger : order.passengers) {
        const auto& p = passenger.text;
        // Slots 5 and 6, psgid and remark, stay off the page.
        page += ValueRow("<td bgcolor=\"Beige\">", {&p[0], &p[1], &p[2], &p[3], &p[4]});
    }
    page += "</table>\n</div>\n</div>\n</body>\n</html>\n";
    return page;
}

std::string OrderPagePath() { return platform::JoinPath(platform::AppDataFolder(), "order.htm"); }

bool WriteOrderPageFile(const OrderRecord& order)
{
    // The folder has to exist before the write; the write alone decides the returned result.
    platform::MakeFolders(platform::AppDataFolder(), 0700);
    return platform::WriteFileAtomic(OrderPagePath(), BuildOrderPage(order), 0600);
}
