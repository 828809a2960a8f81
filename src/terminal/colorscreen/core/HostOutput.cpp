/*
 * Picks the form in which reply text goes to the terminal control and builds the object form.
 * MakeHostOutputMessage sends text holding both marks through BuildMarkedTextXml, which cuts it
 * into lines, wraps them to screen rows and turns each row into plain and red objects. Columns are
 * byte offsets plus one, so every replacement made on the way has to keep the byte count of what
 * it replaces.
 */
#include "terminal/colorscreen/core/HostOutput.h"

#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/ScreenObjects.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"

namespace colorscreen {

namespace {

constexpr int kScreenColumns = 80;

struct WideMark {
    std::string_view gbk;   // the full-width mark's two bytes
    std::string_view ascii; // what the screen shows in its two columns
};
constexpr WideMark kWideMarks[] = {
    {"\xA3\xAC", ", "},  {"\xA1\xA3", ". "},  {"\xA1\xB0", "\" "},
    {"\xA1\xB1", "\" "}, {"\xA3\xA1", "! "},  {"\xA3\xBF", "? "},
};

// CR and LF dropped and the wide marks replaced, walking whole characters so a trail byte
// is never read as the start of a mark.
std::string ScreenLine(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (size_t pos = 0; pos < line.size();) {
        const size_t len = CharacterLength(line, pos);
        const std::string_view character = line.substr(pos, len);
        pos += len;
        if (character == "\r" || character == "\n") {
            continue;
        }
        std::string_view shown = character;
        for (const WideMark& mark : kWideMarks) {
            if (character == mark.gbk) {
                shown = mark.ascii;
                break;
            }
        }
        out += shown;
    }
    return out;
}

// `p` is the first byte not yet written and `m` the next start mark. For "AB", 28, "CD", 29, "EF"
// this gives plain "AB" in column 1, a red object of 4 bytes in column 3 and plain "EF" in column
// 7. Marks are paired within one row only.
void AppendLineObjects(int row, std::string_view line, std::string& objects)
{
    size_t p = 0;
    for (size_t m = line.find(kMarkedRunStart); m != std::string_view::npos; m = line.find(kMarkedRunStart, p)) {
        if (m > p) {
            objects += MakePlainObject(row, static_cast<int>(p) + 1, line.substr(p, m - p));
            // Moves up to the mark, so that if no end follows, the final plain piece starts with
            // the mark itself.
            p = m;
        }
        const size_t e = line.find(kMarkedRunEnd, m + 1);
        if (e == std::string_view::npos) {
            break;
        }
        objects += MakeRedObject(row, static_cast<int>(m) + 1, line.substr(m, e - m + 1));
        p = e + 1;
    }
    if (p < line.size()) {
        objects += MakePlainObject(row, static_cast<int>(p) + 1, line.substr(p));
    }
}

} // namespace

std::vector<std::string> WrapLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> rows;
    for (const std::string& raw : lines) {
        std::string_view rest;
        const std::string line = ScreenLine(raw);
        rest = line;
        // A rest of exactly 80 columns leaves the loop and becomes the last row, so 160 columns
        // give two rows and no empty third.
        while (GbkDisplayWidth(rest) > kScreenColumns) {
            const std::string row = PadToColumns(rest, kScreenColumns, false);
            rows.push_back(row);
            // Relies on `row` being an unpadded prefix of `rest`, as its size is what gets
            // removed.
            rest.remove_prefix(row.size());
        }
        rows.emplace_back(rest);
    }
    return rows;
}

std::string BuildMarkedTextXml(std::string_view text)
{
    std::vector<std::string> pieces;
    SplitString(text, "\r", pieces, false);
    const std::vector<std::string> rows = WrapLines(pieces);
    std::string objects;
    for (size_t i = 0; i < rows.size(); ++i) {
        // An empty row writes no object but still uses up its number, which keeps the rows below
        // in place.
        AppendLineObjects(static_cast<int>(i) + 1, rows[i], objects);
    }
    return WrapTdeXmlData(objects);
}

std::string MakeHostOutputMessage(std::string_view text)
{
    if (text.find(kMarkedRunStart) != std::string_view::npos && text.find(kMarkedRunEnd) != std::string_view::npos) {
        std::string message = BuildMarkedTextXml(text);
        // Escaping comes last because the run search above needs the raw mark bytes.
        EscapeTdeControlChars(message);
        return message;
    }
    return MakeTdeRawDataMessage(text);
}

} // namespace colorscreen
