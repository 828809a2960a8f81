#pragma once
// What the copy-print tool does without a window: its settings from "cp_config.xml" and the
// text one copy sends to the printer. No Qt; plain functions.

#include <string>
#include <string_view>

namespace dupticket {

constexpr std::string_view kConfigFileName = "cp_config.xml";
// Columns of the ticket printer: each pasted line starts at a multiple of them.
constexpr size_t kPrinterColumns = 80;
constexpr char kFormFeed = '\f';

struct CopyPrintSettings {
    std::string port = "LPT1";  // handed to SpoolWatch
    int type = 5;               // the conversion option handed to BspSpool
    int speed = 5000;           // the time bound handed to SV_TicketPrint
};

// Reads PORT, TYPE and SPEED under CONFIG from the file; a node that is missing leaves its
// setting as it is, a number without digits reads as 0. False (settings untouched) when the
// file does not load as XML.
bool ReadCopyPrintSettings(const std::string& path, CopyPrintSettings& settings);

// The message shown when the file does not load (GBK).
std::string MissingConfigMessage(std::string_view fileName);

// The printer text of one copy: every line ending in CR LF padded with blanks to 80
// columns (longer lines kept whole), the lines run together, the last line also when it has
// no CR LF, blanks at the end cut and a form feed appended. Empty when nothing but blanks
// is left.
std::string ComposeCopyText(std::string_view text);

} // namespace dupticket
