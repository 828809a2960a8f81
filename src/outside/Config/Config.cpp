// The calls of "Config" over "PrintConfig.ini" (see PrintConfigFile.h for its sections).
#include "outside/Config/Config.h"
#include "outside/Config/ConfigStore.h"
#include "outside/Config/PrintConfigFile.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace configstore {

namespace {

// A default no ini value can hold, to tell a missing key from an empty one.
constexpr const char* kMissing = "\n";

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

bool HasSection(const std::string& section)
{
    const std::string wanted = Upper(section);
    for (const std::string& s : platform::ReadProfileSections(PrintConfigPath())) {
        if (Upper(s) == wanted) {
            return true;
        }
    }
    return false;
}

// Serialises the stock's read-check-write between threads and processes.
class StockLock {
public:
    StockLock() : m_guard(Mutex())
    {
        platform::MakeFolders(PrintConfigFolder(), 0700);
        m_fd = open((PrintConfigPath() + ".stock.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~StockLock()
    {
        if (m_fd >= 0) {
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    StockLock(const StockLock&) = delete;
    StockLock& operator=(const StockLock&) = delete;

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    std::lock_guard<std::mutex> m_guard;
    int m_fd = -1;
};

// A serial of decimal digits; false for anything else (or more than 18 digits).
bool ParseSerial(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return false;
    }
    value = std::stoull(text);
    return true;
}

// The serial written with at least the width of the stored text (its leading zeros kept).
std::string FormatSerial(uint64_t value, size_t width)
{
    std::string digits = std::to_string(value);
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

} // namespace

std::vector<std::string> PrinterSections(int kind, const std::string& airline)
{
    std::vector<std::string> chain;
    const std::string k = "Printer." + std::to_string(kind);
    if (!airline.empty()) {
        chain.push_back(k + "." + Upper(airline));
    }
    chain.push_back(k);
    chain.push_back("Printer");
    return chain;
}

std::string ReadPrinterValue(int kind, const std::string& airline, const std::string& key,
                             const std::string& fallback)
{
    for (const std::string& section : PrinterSections(kind, airline)) {
        std::string value = platform::ReadProfileString(section, key, kMissing, PrintConfigPath());
        if (value != kMissing) {
            return value;
        }
    }
    return fallback;
}

std::string StockSection(int kind, const std::string& airline, bool forWriting)
{
    const std::string k = "Stock." + std::to_string(kind);
    const std::string specific = airline.empty() ? k : k + "." + Upper(airline);
    if (HasSection(specific)) {
        return specific;
    }
    if (HasSection(k)) {
        return k;
    }
    return forWriting ? specific : std::string();
}

Stock ReadStock(int kind, const std::string& airline)
{
    Stock stock;
    stock.section = StockSection(kind, airline, false);
    if (!stock.section.empty()) {
        const std::string& file = PrintConfigPath();
        stock.prefix = platform::ReadProfileString(stock.section, "Prefix", "", file);
        stock.next = platform::ReadProfileString(stock.section, "Next", "", file);
        stock.last = platform::ReadProfileString(stock.section, "Last", "", file);
    }
    return stock;
}

bool WriteValue(const std::string& section, const std::string& key, const std::string& value)
{
    platform::MakeFolders(PrintConfigFolder(), 0700);
    return platform::WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(),
                                               PrintConfigPath().c_str());
}

void CopyText(char* out, size_t size, const std::string& text)
{
    if (!out || size == 0) {
        return;
    }
    size_t length = 0;
    while (length < text.size()) {
        const auto c = static_cast<unsigned char>(text[length]);
        const size_t step = platform::IsGbkLeadByte(c) && length + 1 < text.size() ? 2 : 1;
        if (length + step > size - 1) {
            break;
        }
        length += step;
    }
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

std::string ResolveFile(const std::string& value)
{
    if (value.empty()) {
        return {};
    }
    const std::string path = platform::ToLinuxPath(value);
    return path.front() == '/' ? path : platform::JoinPath(PrintConfigFolder(), path);
}

} // namespace configstore

using namespace configstore;

namespace {

std::string AirlineText(const char* airline) { return airline ? airline : ""; }

// "a,b" -> the part at index (0 or 1), trimmed.
std::string ListPart(const std::string& value, size_t index)
{
    size_t begin = 0;
    for (size_t i = 0; i < index; ++i) {
        begin = value.find(',', begin);
        if (begin == std::string::npos) {
            return {};
        }
        ++begin;
    }
    std::string part = value.substr(begin, value.find(',', begin) - begin);
    const auto first = part.find_first_not_of(" \t");
    const auto last = part.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : part.substr(first, last - first + 1);
}

int LookUp(const char* section, const char* code, size_t index, char* out)
{
    if (out) {
        out[0] = '\0';
    }
    if (!code || !*code || !out) {
        return 1;
    }
    const std::string value = platform::ReadProfileString(section, code, "", PrintConfigPath());
    const std::string part = ListPart(value, index);
    CopyText(out, kConfigTextSize, part);
    return part.empty() ? 1 : 0;
}

} // namespace

extern "C" int QRB_GetPrintMode(PrintMode* mode)
{
    if (!mode) {
        return -1;
    }
    const std::string& file = PrintConfigPath();
    mode->nMode = static_cast<int32_t>(platform::GetPrivateProfileInt("PrintMode", "Mode", 1, file.c_str()));
    CopyText(mode->szServer, sizeof mode->szServer, platform::ReadProfileString("PrintMode", "Server", "", file));
    return 0;
}

extern "C" int QRB_GetPrinterConfig(int kind, const char* airline, PrinterConfig* config)
{
    if (!config) {
        return -1;
    }
    const std::string al = AirlineText(airline);
    auto text = [&](char* out, size_t size, const char* key, const char* fallback = "") {
        CopyText(out, size, ReadPrinterValue(kind, al, key, fallback));
    };
    text(config->szIata, sizeof config->szIata, "IATA");
    text(config->szIssuePlace, sizeof config->szIssuePlace, "IssuePlace");
    text(config->szOffice, sizeof config->szOffice, "Office");
    text(config->szDevice, sizeof config->szDevice, "Device");
    text(config->szAgent, sizeof config->szAgent, "Agent");
    text(config->szPort, sizeof config->szPort, "Port", kDefaultPort);
    config->nPrintOption = std::atoi(ReadPrinterValue(kind, al, "PrintOption", std::to_string(kDefaultPrintOption)).c_str());
    config->nConvertOption =
        std::atoi(ReadPrinterValue(kind, al, "ConvertOption", std::to_string(kDefaultConvertOption)).c_str());
    const Stock stock = ReadStock(kind, al);
    CopyText(config->szTicketPrefix, sizeof config->szTicketPrefix, stock.prefix);
    CopyText(config->szTicketSerial, sizeof config->szTicketSerial, stock.next);
    return 0;
}

extern "C" int QRB_AllocateTktNo(int kind, const char* airline, int count, char* first, char* last, char* prefix)
{
    for (char* out : {first, last, prefix}) {
        if (out) {
            out[0] = '\0';
        }
    }
    if (count <= 0 || !first || !last || !prefix) {
        return 1;
    }
    StockLock lock;
    const Stock stock = ReadStock(kind, AirlineText(airline));
    uint64_t next = 0, end = 0;
    if (stock.section.empty() || !ParseSerial(stock.next, next) || !ParseSerial(stock.last, end) || next > end ||
        end - next < static_cast<uint64_t>(count) - 1) {
        return 1;
    }
    CopyText(first, kConfigTextSize, FormatSerial(next, stock.next.size()));
    CopyText(last, kConfigTextSize, FormatSerial(next + static_cast<uint64_t>(count) - 1, stock.next.size()));
    CopyText(prefix, kConfigTextSize, stock.prefix);
    return 0;
}

extern "C" int QRB_AdvanceTktNo(int kind, const char* airline)
{
    StockLock lock;
    const Stock stock = ReadStock(kind, AirlineText(airline));
    uint64_t next = 0, end = 0;
    if (stock.section.empty() || !ParseSerial(stock.next, next) || !ParseSerial(stock.last, end) || next > end) {
        return 1;
    }
    return WriteValue(stock.section, "Next", FormatSerial(next + 1, stock.next.size())) ? 0 : 1;
}

extern "C" const char* QRB_GetTicketFormatFileName(int kind, const char* airline)
{
    thread_local std::string path;
    path = ResolveFile(ReadPrinterValue(kind, AirlineText(airline), "FormatFile", ""));
    return path.c_str();
}

extern "C" const char* QRB_GetTicketPictureFileName(int kind, const char* airline)
{
    thread_local std::string path;
    path = ResolveFile(ReadPrinterValue(kind, AirlineText(airline), "PictureFile", ""));
    return path.c_str();
}

extern "C" int QRB_FindArilineInfo(int, const char* airline, int what, char* out)
{
    const size_t index = what == 2 ? 1 : 0;
    if (what != 2 && what != 3) {
        if (out) {
            out[0] = '\0';
        }
        return 1;
    }
    return LookUp("Airlines", airline, index, out);
}

extern "C" int QRB_FindCityFullName(const char* city, char* out, int chinese)
{
    return LookUp("Cities", city, chinese ? 0 : 1, out);
}
