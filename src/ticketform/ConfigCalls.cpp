#include "ticketform/ConfigCalls.h"

#include "outside/Config/ConfigLibrary.h"

#include <cstring>

namespace ticketform {

namespace {

ConfigLibrary& Library()
{
    static ConfigLibrary* library = [] {
        auto* l = new ConfigLibrary;  // stays loaded for the life of the process
        l->Load();
        return l;
    }();
    return *library;
}

} // namespace

std::string TicketFormatFileName(int printKind, const std::string& airline)
{
    auto* call = Library().getTicketFormatFileName;
    const char* path = call ? call(printKind, airline.c_str()) : nullptr;
    return path ? path : "";
}

std::string TicketPictureFileName(int printKind, const std::string& airline)
{
    auto* call = Library().getTicketPictureFileName;
    const char* path = call ? call(printKind, airline.c_str()) : nullptr;
    return path ? path : "";
}

bool GetPrinterConfig(int printKind, const std::string& airline, PrinterConfig& config)
{
    std::memset(&config, 0, sizeof config);
    auto* call = Library().getPrinterConfig;
    if (!call) {
        return false;
    }
    call(printKind, airline.c_str(), &config);
    // Each text ends inside its field whatever the library wrote.
    config.szIata[sizeof config.szIata - 1] = config.szIssuePlace[sizeof config.szIssuePlace - 1] = '\0';
    config.szOffice[sizeof config.szOffice - 1] = config.szDevice[sizeof config.szDevice - 1] = '\0';
    config.szAgent[sizeof config.szAgent - 1] = config.szPort[sizeof config.szPort - 1] = '\0';
    return true;
}

std::string AirlineInfo(const std::string& airline, int what)
{
    char out[kConfigTextSize] = {};
    if (auto* call = Library().findArilineInfo) {
        call(1, airline.c_str(), what, out);
    }
    out[sizeof out - 1] = '\0';
    return out;
}

std::string CityFullName(const std::string& city, bool chinese)
{
    char out[kConfigTextSize] = {};
    if (auto* call = Library().findCityFullName) {
        call(city.c_str(), out, chinese ? 1 : 0);
    }
    out[sizeof out - 1] = '\0';
    return out;
}

bool GetPrintMode(PrintMode& mode)
{
    auto* call = Library().getPrintMode;
    if (!call || call(&mode) != 0) {
        return false;
    }
    mode.szServer[sizeof mode.szServer - 1] = '\0';
    return true;
}

int AllocateTicketNumbers(int printKind, const std::string& airline, int count, TicketNumbers& numbers)
{
    auto* call = Library().allocateTktNo;
    if (!call) {
        return -1;
    }
    char first[kConfigTextSize] = {};
    char last[kConfigTextSize] = {};
    char prefix[kConfigTextSize] = {};
    const int result = call(printKind, airline.c_str(), count, first, last, prefix);
    first[sizeof first - 1] = last[sizeof last - 1] = prefix[sizeof prefix - 1] = '\0';
    numbers = {first, last, prefix};
    return result;
}

int AdvanceTicketNumber(int printKind, const std::string& airline)
{
    auto* call = Library().advanceTktNo;
    return call ? call(printKind, airline.c_str()) : -1;
}

int ShowConfigDialog(void* parent, int printKind, const std::string& airline, int flag)
{
    auto* call = Library().showConfigDlg;
    return call ? call(parent, printKind, airline.c_str(), flag) : -1;
}

} // namespace ticketform
