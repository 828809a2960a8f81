#pragma once
// Screen objects of the terminal control: the `Object` forms the colourings, the control
// host and full-screen forms write, their colour text, and column arithmetic on GBK text
// (a single-byte character takes one column, a GBK pair two). Rows and columns count from
// 1. Texts and payloads go in raw and are XML-escaped here; control bytes are left for
// the sender (EscapeTdeControlChars). No state; safe from any thread.

#include "terminal/colorscreen/core/ColorRef.h"

#include <string>
#include <string_view>
#include <vector>

namespace colorscreen {

// The colour of an object as the control reads it: "0x" and two upper-case hex digits
// each of red, green and blue, red first. Made only from a ColorRef (red in its low byte),
// so the two byte orders cannot be confused.
class ColorText {
public:
    static ColorText FromColorRef(ColorRef color);
    const std::string& Text() const { return m_text; }
    friend bool operator==(const ColorText&, const ColorText&) = default;

private:
    explicit ColorText(std::string text) : m_text(std::move(text)) {}
    std::string m_text;
};

// "<Object Row=".." Col=".."><Text>..</Text></Object>": no colour, not selectable.
std::string MakePlainObject(int row, int col, std::string_view text);
// The same in "0xFF0000", for a run the host marked.
std::string MakeRedObject(int row, int col, std::string_view text);
// `Selectable = "1"` (a blank on each side of "=", as the colourings write it).
std::string MakeSelectableObject(int row, int col, const ColorText& color, std::string_view text);
// And its Click event, whose payload comes back when the user clicks the object.
std::string MakeSelectableClickObject(int row, int col, const ColorText& color, std::string_view text,
                                      std::string_view payload);

// The same written `Selectable ="1"` (no blank after "="), which reads alike; the pricing
// button of a sell reply is written so.
std::string MakeTightSelectableClickObject(int row, int col, const ColorText& color, std::string_view text,
                                           std::string_view payload);

// Columns of a GBK text: its length in bytes.
int GbkDisplayWidth(std::string_view text);

// At most `width` bytes from the start, never half a GBK pair: a pair that would straddle
// the width is left out. With `pad` the result is filled with blanks to `width`. A width
// of 0 or less gives "".
std::string PadToColumns(std::string_view text, int width, bool pad);

// The text cut to `width` columns by whole characters; when a GBK pair would straddle the
// width it is replaced by one blank, so the result is exactly `width` wide. A narrower
// text comes back whole; a width of 0 or less gives "".
std::string FitTextToWidth(std::string_view text, int width);

// ":" read as a blank, then the non-empty trimmed parts between blanks.
std::vector<std::string> SplitBlankFields(std::string_view text);

} // namespace colorscreen
