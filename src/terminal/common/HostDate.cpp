#include "terminal/common/HostDate.h"

#include "terminal/common/TextHelpers.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<const char*, 12> kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                 "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Day limit by month name: 30 for APR, JUN, SEP and NOV, else 31.
int LongestDayOf(std::string_view month)
{
    return month == "APR" || month == "JUN" || month == "SEP" || month == "NOV" ? 30 : 31;
}

// Decimal value of a text of digits only; 0 for "".
int DigitsValue(std::string_view digits)
{
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

int CurrentLocalYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool SplitDayNumber(int dayNumber, int& year, int& month, int& day)
{
    year = dayNumber / 10000;
    month = dayNumber / 100 % 100;
    day = dayNumber % 100;
    return month >= 1 && month <= 12;
}

std::string Format(const char* format, int a, const char* month, int b)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, format, a, month, b);
    return buffer;
}

} // namespace

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool YmdToHostDate(std::string_view date, std::string& out, char sep)
{
    if (date.size() <= 7) {
        return false;
    }
    const size_t first = date.find(sep);
    if (first != 4) {
        return false;
    }
    const size_t second = date.find(sep, first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    const std::string_view year = date.substr(0, first);
    const std::string_view month = date.substr(first + 1, second - first - 1);
    if (month.size() > 2) {
        return false;
    }
    // The day's width follows from the whole length: "2016-3-5", "2016-3-05", "2016-03-5".
    size_t dayLength = 2;
    if (date.size() == 8) {
        dayLength = 1;
    } else if (date.size() == 9) {
        dayLength = month.size() == 1 ? 2 : 1;
    }
    const std::string_view day = date.substr(second + 1, dayLength);
    if (!IsAllDigits(year) || !IsAllDigits(month) || !IsAllDigits(day)) {
        return false;
    }
    const int monthNumber = DigitsValue(month);
    if (monthNumber < 1 || monthNumber > 12) {
        return false;
    }
    const int dayNumber = DigitsValue(day);
    if (dayNumber > DaysInMonth(DigitsValue(year), monthNumber)) {
        return false;
    }
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d%s%.2s", dayNumber, kMonths[monthNumber - 1],
                  year.data() + 2);
    out = buffer;
    return true;
}

bool NormalizeHostDate(std::string_view in, std::string& out)
{
    if (in.size() < 5 || in.size() > 7 || !IsLettersOrDigits(in)) {
        return false;
    }
    size_t pos = 0;
    while (pos < in.size() && IsDigitChar(in[pos])) {
        ++pos;
    }
    const std::string_view day = in.substr(0, pos);
    const size_t monthBegin = pos;
    while (pos < in.size() && IsLetterChar(in[pos])) {
        ++pos;
    }
    const std::string_view month = in.substr(monthBegin, pos - monthBegin);
    const std::string_view year = in.substr(pos);
    // Letters after the year ("05MA1R") are no host date.
    if (!IsAllDigits(year)) {
        return false;
    }
    bool knownMonth = false;
    for (const char* name : kMonths) {
        knownMonth = knownMonth || month == name;
    }
    if (!knownMonth || day.empty() || day.size() > 2 || year.empty() || year.size() > 2) {
        return false;
    }
    const int dayValue = DigitsValue(day);
    if (dayValue > LongestDayOf(month)) {
        return false;
    }
    out = Format("%02d%s%02d", dayValue, std::string(month).c_str(), DigitsValue(year));
    return true;
}

bool ParseCompactDate(std::string_view in, std::string& out)
{
    std::string text(in);
    TrimBoth(text);
    if (text.size() != 8 || !IsAllDigits(text)) {
        return false;
    }
    const int year = DigitsValue(text.substr(0, 4));
    const int month = DigitsValue(text.substr(4, 2));
    const int day = DigitsValue(text.substr(6, 2));
    if (year <= 0 || month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    out = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6, 2);
    return day <= DaysInMonth(year, month);
}

int ParseHostDate(std::string_view text)
{
    std::string trimmed(text);
    TrimBoth(trimmed);
    const std::string_view s = trimmed;
    if (s.size() < 4 || s.size() > 9 || !IsDigitChar(s[0])) {
        return kNoDate;
    }
    size_t dayLength = 1;
    int day = s[0] - '0';
    if (IsDigitChar(s[1])) {
        dayLength = 2;
        day = day * 10 + (s[1] - '0');
        if (day > 31) {
            return kNoDate;
        }
    }
    if (s.size() < dayLength + 3) {
        return kNoDate;
    }
    const int month = MonthNumberFromAbbrev(s.substr(dayLength, 3));
    if (month == kNoDate) {
        return kNoDate;
    }
    const std::string_view rest = s.substr(dayLength + 3);
    int year = 0;
    if (rest.empty()) {
        year = CurrentLocalYear();
    } else {
        size_t digits = 0;
        while (digits < rest.size() && IsDigitChar(rest[digits])) {
            ++digits;
        }
        const int y = DigitsValue(rest.substr(0, digits));
        if (y < 13 || y > 2050) {
            return kNoDate;
        }
        year = y < 100 ? 2000 + y : y < 1000 ? 2000 + y / 10 : y;
    }
    return year * 10000 + month * 100 + day;
}

std::string HostDateToIsoDate(std::string_view text)
{
    if (text.size() <= 4) {
        return {};
    }
    std::string year;
    if (text.size() == 7) {
        year = text.substr(5, 2);
    } else if (text.size() == 5) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "%02d", CurrentLocalYear() % 100);
        year = buffer;
    } else {
        return {};
    }
    const std::string_view month = text.substr(2, 3);
    for (int m = 1; m <= 12; ++m) {
        if (month == kMonths[m - 1]) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "%02d", m);
            return "20" + year + "-" + buffer + "-" + std::string(text.substr(0, 2));
        }
    }
    return {};
}

std::string FormatHostDate(int dayNumber)
{
    int year = 0, month = 0, day = 0;
    if (!SplitDayNumber(dayNumber, year, month, day)) {
        return {};
    }
    return Format("%02d%s%02d", day, kMonths[month - 1], year % 100);
}

std::string FormatHostDateShort(int dayNumber)
{
    int year = 0, month = 0, day = 0;
    if (dayNumber <= 20121221 || !SplitDayNumber(dayNumber, year, month, day)) {
        return {};
    }
    return Format("%d%s%d", day, kMonths[month - 1], year % 100);
}

std::string FormatIsoDate(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return buffer;
}

int MonthNumberFromAbbrev(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    for (int m = 1; m <= 12; ++m) {
        if (upper == kMonths[m - 1]) {
            return m;
        }
    }
    return kNoDate;
}

std::string MonthAbbrev(int index)
{
    return index >= 0 && index < 12 ? kMonths[index] : kMonths[0];
}

std::vector<std::string> SplitDateTime(std::string_view text)
{
    std::string spaced(text);
    for (char& c : spaced) {
        if (c == '/' || c == ':') {
            c = ' ';
        }
    }
    std::vector<std::string> parts;
    SplitString(spaced, " ", parts, true);
    return parts;
}
