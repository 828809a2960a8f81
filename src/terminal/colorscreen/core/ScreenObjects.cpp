/*
 * Writes screen objects as XML strings and fits GBK text to columns. Each object is put together
 * from an opening tag, an escaped text child and an ending, which for clickable objects holds the
 * escaped payload. The width functions work in bytes, because a GBK character has as many bytes as
 * it takes columns, and step by whole characters so that no pair is cut.
 */
#include "terminal/colorscreen/core/ScreenObjects.h"

#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace colorscreen {

namespace {

std::string ObjectHead(int row, int col)
{
    return "<Object Row=\"" + std::to_string(row) + "\" Col=\"" + std::to_string(col) + "\"";
}

std::string TextChild(std::string_view text)
{
    return "<Text>" + XmlEscaped(text) + "</Text>";
}

std::string SelectableHead(int row, int col, const ColorText& color, bool tight = false)
{
    // Both literals start with the quote that closes the Color value, and they differ only in the
    // blank after "=".
    return ObjectHead(row, col) + " Color=\"" + color.Text() + (tight ? "\" Selectable =\"1\">" : "\" Selectable = \"1\">");
}

std::string ClickTail(std::string_view payload)
{
    return "<ItsEvents><Click>" + XmlEscaped(payload) + "</Click></ItsEvents></Object>";
}

} // namespace

ColorText ColorText::FromColorRef(ColorRef color)
{
    // Holds "0x", six hex digits and the terminating zero. Red 185, green 2 and blue 28 give
    // "0xB9021C".
    char text[9];
    std::snprintf(text, sizeof text, "0x%02X%02X%02X", color.Red(), color.Green(), color.Blue());
    return ColorText(text);
}

std::string MakePlainObject(int row, int col, std::string_view text)
{
    return ObjectHead(row, col) + ">" + TextChild(text) + "</Object>";
}

std::string MakeRedObject(int row, int col, std::string_view text)
{
    return ObjectHead(row, col) + " Color=\"0xFF0000\">" + TextChild(text) + "</Object>";
}

std::string MakeSelectableObject(int row, int col, const ColorText& color, std::string_view text)
{
    return SelectableHead(row, col, color) + TextChild(text) + "</Object>";
}

std::string MakeSelectableClickObject(int row, int col, const ColorText& color, std::string_view text,
                                      std::string_view payload)
{
    return SelectableHead(row, col, color) + TextChild(text) + ClickTail(payload);
}

std::string MakeTightSelectableClickObject(int row, int col, const ColorText& color, std::string_view text,
                                           std::string_view payload)
{
    return SelectableHead(row, col, color, true) + TextChild(text) + ClickTail(payload);
}

int GbkDisplayWidth(std::string_view text)
{
    // Limited to INT_MAX so that the conversion to int cannot turn a huge length negative.
    return static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(INT_MAX)));
}

std::string PadToColumns(std::string_view text, int width, bool pad)
{
    // Tested before the conversion to size_t, where a negative width would become a huge limit.
    if (width <= 0) {
        return {};
    }
    const size_t limit = static_cast<size_t>(width);
    size_t end = 0;
    while (end < text.size()) {
        const size_t len = CharacterLength(text, end);
        // Stops before the character that would pass the limit. Two pairs at width 3 keep the
        // first pair, 2 bytes long; padding then adds one blank, and without it the result stays
        // at 2.
        if (end + len > limit) {
            break;
        }
        end += len;
    }
    std::string out(text.substr(0, end));
    if (pad && out.size() < limit) {
        out.append(limit - out.size(), ' ');
    }
    return out;
}

std::string FitTextToWidth(std::string_view text, int width)
{
    if (text.empty()) {
        return {};
    }
    std::string out;
    int remaining = width;
    // A width of 0 or less never enters the loop. Two pairs at width 3 give the first pair and a
    // blank, while "AB" at width 5 stays "AB", since only a straddling pair is made up for with a
    // blank.
    for (size_t pos = 0; pos < text.size() && remaining > 0;) {
        const size_t len = CharacterLength(text, pos);
        if (static_cast<int>(len) > remaining) {
            out += ' '; // the pair would straddle the width: a blank keeps the width exact
            break;
        }
        out.append(text.substr(pos, len));
        remaining -= static_cast<int>(len);
        pos += len;
    }
    return out;
}

std::vector<std::string> SplitBlankFields(std::string_view text)
{
    // The colons are replaced in a copy, because the view's text belongs to the caller. "CA:1234
    // Y" gives "CA", "1234" and "Y".
    std::string blanks(text);
    std::replace(blanks.begin(), blanks.end(), ':', ' ');
    std::vector<std::string> parts;
    SplitString(blanks, " ", parts, true);
    // Empty parts are removed so that a field's index counts words only, however many blanks lie
    // between them.
    std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    return parts;
}

} // namespace colorscreen
