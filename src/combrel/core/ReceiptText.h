#pragma once
// The receipt printer's page text: the receipt lines taken out of the document engine's
// text and laid out as the printer's fixed 80-column records.

#include <cstddef>
#include <string>
#include <string_view>

namespace combrel {

// Bytes per printed line.
constexpr size_t kReceiptColumns = 80;

// The content of the first element `name` at or after `position`: 0 when found (position
// then stands behind its end tag), -1 when not (content empty). An empty element
// "<name/>" anywhere after the first byte counts as found with empty content.
int ExtractElement(std::string_view text, std::string_view name, size_t& position, std::string& content);

// The receipt lines as printer records: the text "\r\n" (backslash, r, backslash, n) counts
// as a line end; the first `dropLines` lines are left out (moving the print up); each line
// ended by CR LF becomes exactly 80 bytes, cut or padded with spaces, and what follows the
// last CR LF is not printed; a form feed ends the page. A GBK character cut by the 80th
// column leaves a space, never half a character.
std::string FormatReceiptText(std::string_view text, int dropLines);

} // namespace combrel
