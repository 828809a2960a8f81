#include "platform/Printer.h"

#include <cups/cups.h>

#include <cstdlib>

namespace platform {

std::vector<std::string> PrinterNames()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.emplace_back(dests[i].name);
    }
    cupsFreeDests(count, dests);
    return names;
}

std::string DefaultPrinter()
{
    for (const char* variable : {"PRINTER", "LPDEST"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return value;
        }
    }
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::string name;
    if (cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests)) {
        name = dest->name;
    }
    cupsFreeDests(count, dests);
    return name;
}

} // namespace platform
