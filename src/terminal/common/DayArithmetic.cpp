#include "terminal/common/DayArithmetic.h"

#include <cstdint>

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a proleptic Gregorian date; month 1-12.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int DayNumberFromDays(int64_t days)
{
    days += 719468;
    const int64_t era = FloorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2);
    return static_cast<int>(year * 10000 + month * 100 + day);
}

// The day number as a count of days; month and day parts out of range carry over.
int64_t DaysOf(int dayNumber)
{
    int64_t year = dayNumber / 10000;
    const int64_t monthIndex = dayNumber / 100 % 100 - 1;
    const int64_t day = dayNumber % 100;
    year += FloorDiv(monthIndex, 12);
    const int64_t month = monthIndex - FloorDiv(monthIndex, 12) * 12 + 1;
    return DaysFromCivil(year, month, 1) + day - 1;
}

} // namespace

int AddDays(int dayNumber, int days)
{
    return DayNumberFromDays(DaysOf(dayNumber) + days);
}

int DaysBetween(int a, int b)
{
    return static_cast<int>(DaysOf(a) - DaysOf(b));
}

void AddDaysToTime(std::time_t& out, std::time_t time, int days)
{
    out = time + static_cast<std::time_t>(days) * kSecondsPerDay;
}

int CompareDates(std::time_t a, std::time_t b)
{
    const int64_t wholeDays = (static_cast<int64_t>(a) - static_cast<int64_t>(b)) / kSecondsPerDay;
    return wholeDays > 0 ? 1 : wholeDays < 0 ? -1 : 0;
}

int MakeYmd(int year, int monthDay)
{
    return year * 10000 + monthDay;
}
