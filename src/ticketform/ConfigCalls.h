#pragma once
// What CouponForm asks of the print configuration library "Config", loaded once by name.
// Without the library every answer is empty.

#include "outside/Config/Config.h"

#include <string>

namespace ticketform {

std::string TicketFormatFileName(int printKind, const std::string& airline);
// The picture of the blank ticket stock for (kind, airline).
std::string TicketPictureFileName(int printKind, const std::string& airline);
// Cleared, then filled; false without the library.
bool GetPrinterConfig(int printKind, const std::string& airline, PrinterConfig& config);
// what 3: the airline's name, 2: its accounting code; "" when unknown.
std::string AirlineInfo(const std::string& airline, int what);
std::string CityFullName(const std::string& city, bool chinese);

// The print mode (1 local printer, 2 shared print server); false without the library.
bool GetPrintMode(PrintMode& mode);

struct TicketNumbers {
    std::string strFirst;
    std::string strLast;
    std::string strPrefix;
};
// Reserves `count` numbers of the stock for (kind, airline): 0 when granted; nonzero when the
// stock is short, and -1 without the library.
int AllocateTicketNumbers(int printKind, const std::string& airline, int count, TicketNumbers& numbers);
// One number of the stock was printed: 0 when the stock moved on, -1 without the library.
int AdvanceTicketNumber(int printKind, const std::string& airline);
// The library's modal configuration dialog: 1 saved, 0 cancelled, -1 without the library or
// a GUI.
int ShowConfigDialog(void* parent, int printKind, const std::string& airline, int flag);

} // namespace ticketform
