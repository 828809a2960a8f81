#pragma once
// The desktop's printers: CUPS destinations, through libcups. The header needs no Qt; the
// functions live in KavloPlatformQt beside the rest of the printing support.

#include <string>
#include <vector>

namespace platform {

// Names of the print queues the desktop knows, and its default one ("" when none). The
// default honours PRINTER and LPDEST as lp does.
std::vector<std::string> PrinterNames();
std::string DefaultPrinter();

} // namespace platform
