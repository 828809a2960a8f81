// The airline and city code files of the program folder that the settings pages edit.
#include "settings/SetupStore.h"

#include "settings/SetupStoreState.h"

#include "platform/Paths.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace setupstore;

namespace {

constexpr const char* kAirLineFile = "AirLine.txt";
constexpr const char* kCityFile = "city-pinyin.txt";

std::vector<std::string> Lines(const std::string& content)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        std::string line = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
        while (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end == std::string::npos ? content.size() : end + 1;
    }
    return lines;
}

bool IsUpperOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool HoldsLineEnd(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

} // namespace

std::vector<AirlineCode> ReadAirLineFile()
{
    std::lock_guard lock(StoreMutex());
    std::string content;
    std::vector<AirlineCode> codes;
    if (!platform::ReadWholeFile(platform::ProgramFile(kAirLineFile), content)) {
        return codes;
    }
    for (const std::string& line : Lines(content)) {
        AirlineCode code;
        size_t first = line.find(',');
        size_t second = first == std::string::npos ? std::string::npos : line.find(',', first + 1);
        code.code = line.substr(0, first);
        if (first != std::string::npos) {
            code.name = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                            : second - first - 1);
        }
        if (second != std::string::npos) {
            code.secondName = line.substr(second + 1);
        }
        codes.push_back(std::move(code));
    }
    return codes;
}

const char* AirlineCodeError(const AirlineCode& code)
{
    if (code.code.size() != 2 || !IsUpperOrDigit(code.code[0]) || !IsUpperOrDigit(code.code[1])) {
        return "code";
    }
    if (code.name.empty() || code.name.find(',') != std::string::npos || HoldsLineEnd(code.name)) {
        return "name";
    }
    // The second name is the rest of the line: a comma is kept, a line end is not.
    if (HoldsLineEnd(code.secondName)) {
        return "second name";
    }
    return nullptr;
}

bool WriteAirLineFile(const std::vector<AirlineCode>& codes)
{
    std::string content;
    for (const AirlineCode& code : codes) {
        if (AirlineCodeError(code)) {
            return false;
        }
        content += code.code + "," + code.name + "," + code.secondName + "\r\n";
    }
    std::lock_guard lock(StoreMutex());
    return platform::WriteFileAtomic(platform::ProgramFile(kAirLineFile), content, 0644);
}

std::vector<CityCode> ReadCityPinyinFile()
{
    std::lock_guard lock(StoreMutex());
    std::string content;
    std::vector<CityCode> codes;
    if (!platform::ReadWholeFile(platform::ProgramFile(kCityFile), content)) {
        return codes;
    }
    for (const std::string& line : Lines(content)) {
        size_t space = line.find(' ');
        size_t open = line.rfind('(');
        size_t close = line.rfind(')');
        if (space == std::string::npos || open == std::string::npos || close == std::string::npos ||
            open < space || close < open) {
            continue;
        }
        codes.push_back({line.substr(0, space), line.substr(space + 1, open - space - 1),
                         line.substr(open + 1, close - open - 1)});
    }
    return codes;
}

const char* CityCodeError(const CityCode& code)
{
    if (code.code.size() != 3 ||
        !std::all_of(code.code.begin(), code.code.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return "code";
    }
    if (code.pinyin.empty() || !std::all_of(code.pinyin.begin(), code.pinyin.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        })) {
        return "pinyin";
    }
    // The reader takes the name up to "(" and keeps 45 bytes of it.
    if (code.name.empty() || code.name.size() > 45 ||
        code.name.find_first_of("() \r\n") != std::string::npos) {
        return "name";
    }
    return nullptr;
}

bool WriteCityPinyinFile(std::vector<CityCode> codes)
{
    if (codes.size() > static_cast<size_t>(kMaxCityCodes)) {
        return false;
    }
    for (const CityCode& code : codes) {
        if (CityCodeError(code)) {
            return false;
        }
    }
    // Sorted by code: the reader indexes the records by the code's first letter.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const CityCode& a, const CityCode& b) { return a.code < b.code; });
    std::string content;
    for (const CityCode& code : codes) {
        content += code.pinyin + " " + code.name + "(" + code.code + ")\r\n";
    }
    std::lock_guard lock(StoreMutex());
    return platform::WriteFileAtomic(platform::ProgramFile(kCityFile), content, 0644);
}
