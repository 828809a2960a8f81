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

} // namespace ticketform
