#include "printserver/common/NetMessages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace printserver {
namespace {

constexpr size_t kNumberWidth = 4;

void AppendNumber(std::string& out, int value)
{
    char field[16];
    std::snprintf(field, sizeof field, "%04d", std::clamp(value, -999, 9999));
    out += field;
}

int ReadNumber(const uint8_t* field)
{
    size_t at = 0;
    while (at < kNumberWidth && (field[at] == ' ' || field[at] == '\t')) {
        ++at;
    }
    bool negative = false;
    if (at < kNumberWidth && (field[at] == '-' || field[at] == '+')) {
        negative = field[at] == '-';
        ++at;
    }
    int value = 0;
    while (at < kNumberWidth && std::isdigit(field[at])) {
        value = value * 10 + (field[at] - '0');
        ++at;
    }
    return negative ? -value : value;
}

} // namespace

std::string WriteResultPayload(int slot, int job, int status, int kind, const std::string& text)
{
    std::string out;
    out.reserve(kResultNumbersBytes + text.size());
    for (const int value : {slot, job, status, kind}) {
        AppendNumber(out, value);
    }
    return out + text;
}

std::optional<ResultPayload> ReadResultPayload(const uint8_t* data, size_t size)
{
    if (!data || size < kResultNumbersBytes) {
        return std::nullopt;
    }
    ResultPayload result;
    result.nSlot = ReadNumber(data);
    result.nJob = ReadNumber(data + 4);
    result.nStatus = ReadNumber(data + 8);
    result.nKind = ReadNumber(data + 12);
    result.text.assign(reinterpret_cast<const char*>(data) + kResultNumbersBytes, size - kResultNumbersBytes);
    return result;
}

JobText ReadJobFileText(const std::string& path, std::string& text)
{
    text.clear();
    if (path.empty()) {
        return JobText::NoFileName;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return JobText::CannotOpen;
    }
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        text += line;
        text += "\r\n";
    }
    return JobText::Read;
}

} // namespace printserver
