#pragma once
// Host reply text as the terminal control is handed it: plain text in the raw-text form,
// or, when the host marked runs in it (bytes 28 ... 29), a screen of objects with the
// marked runs in red. GBK byte strings; no state; safe from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace colorscreen {

// Screen rows of the given lines: CR and LF bytes removed, the full-width comma, full stop,
// quotes, exclamation and question marks written as their ASCII mark and a blank (same
// width, so the columns after them keep their places), then cut into rows of at most 80
// columns. A row never ends inside a GBK pair: the pair starts the next row. An empty line
// gives one empty row.
std::vector<std::string> WrapLines(const std::vector<std::string>& lines);

// The text cut at CR (no empty pieces), wrapped, and written as a screen of objects: each
// marked run, marks included, as a red object; the bytes around the runs as plain objects.
// A mark without its end after it stays in plain text. Control bytes are left for the
// sender (EscapeTdeControlChars).
std::string BuildMarkedTextXml(std::string_view text);

// The message for reply text: BuildMarkedTextXml when it holds both marks, else the
// raw-text form; control bytes escaped either way.
std::string MakeHostOutputMessage(std::string_view text);

} // namespace colorscreen
