/*
 * Converts Gregorian dates to lunar ones by counting days, and turns the results into display text
 * and festival names. SolarToLunar is the base: it finds the day's position within a lunar year
 * and walks that year's months, taking every length from the packed table row through the small
 * bit helpers. FormatLunarDate and GetLunarHoliday work on the record it fills, so a caller
 * converts first and passes on both the record and the leap flag. The Gregorian side,
 * GetSolarHoliday with QingmingDay, needs no conversion.
 */
#include "LunarCalendar.h"

#include <array>

#include "platform/Resources.h"

namespace {

// Counts for a common year. SolarToLunar adds the leap day itself, and NewYearDayOfYear needs none
// because the lunar new year falls in January or February.
constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kStemCount = 10;
constexpr int kBranchCount = 12;
constexpr int kCycleYears = 60;

bool IsGregorianLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

uint32_t Row(int lunarYear) { return LunarYearTable[lunarYear - kLunarFirstYear]; }
int LeapMonth(uint32_t row) { return static_cast<int>((row >> 8) & 0xF); }
int LeapMonthDays(uint32_t row) { return ((row >> 12) & 0xF) == 1 ? 30 : 29; }
// Month 1 is read from bit 27 and month 12 from bit 16, hence the shift by 28 - month.
int MonthDays(uint32_t row, int month) { return (row >> (28 - month)) & 1 ? 30 : 29; }

// A stored date of 210 means 10 February and gives 31 + 10 = 41.
int NewYearDayOfYear(uint32_t row) {
    const int date = static_cast<int>(row & 0xFF);
    return kDaysBeforeMonth[date / 100 - 1] + date % 100;
}

int LunarYearDays(uint32_t row) {
    int days = LeapMonth(row) ? LeapMonthDays(row) : 0;
    for (int month = 1; month <= 12; ++month) days += MonthDays(row, month);
    return days;
}

// Month and day names are listed from 1; 0, which no converted date holds, is named "*".
std::string MonthName(int month) { return month == 0 ? "*" : platform::LoadString(kLunarMonthFirst + month - 1); }
std::string DayName(int day) { return day == 0 ? "*" : platform::LoadString(kLunarDayFirst + day - 1); }

}  // namespace

// Reduces the date to k, its 1-based day within a lunar year, then subtracts month lengths until k
// drops to 0 or below. The output record is written only on success.
bool SolarToLunar(const SystemTime* date, SystemTime* lunar, int* isLeap) {
    if (!date || !lunar || !isLeap) return false;
    const int year = date->wYear;
    const int month = date->wMonth;
    const int day = date->wDay;
    // These bounds also protect the lookups below: the year indexes the lunar table and the month
    // indexes kDaysBeforeMonth.
    if (year < kLunarFirstYear || year > kLunarLastYear || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    const int dayOfYear = kDaysBeforeMonth[month - 1] + day + (IsGregorianLeapYear(year) && month > 2 ? 1 : 0);
    int lunarYear = year;
    // On the new-year day itself k is 1. With new year on day 41, day 41 gives 1 and day 40 gives
    // 0, which belongs to the lunar year before.
    int k = dayOfYear - NewYearDayOfYear(Row(year)) + 1;
    if (k <= 0) {
        // Adding the whole length of the previous lunar year turns 0 into that year's last day.
        // The year 1898 has no row, so early 1899 has to stop here before Row is called.
        lunarYear = year - 1;
        if (lunarYear < kLunarFirstYear) return false;
        k += LunarYearDays(Row(lunarYear));
    }
    const uint32_t row = Row(lunarYear);
    const int leapMonth = LeapMonth(row);
    for (int m = 1; m <= 12; ++m) {
        // A leap month follows the regular month of the same number, so that month is walked
        // twice. A leap month of 0 matches no m, and the inner loop then runs once.
        for (int leap = 0; leap <= (m == leapMonth ? 1 : 0); ++leap) {
            const int length = leap ? LeapMonthDays(row) : MonthDays(row, m);
            k -= length;
            if (k <= 0) {
                *lunar = SystemTime{};
                lunar->wYear = static_cast<uint16_t>(lunarYear);
                lunar->wMonth = static_cast<uint16_t>(m);
                // k has already lost this month's length, so adding it back gives the day: k = 1
                // in a 29-day month becomes -28, and -28 + 29 = 1.
                lunar->wDay = static_cast<uint16_t>(k + length);
                if (leap) *isLeap = 1;
                return true;
            }
        }
    }
    return false;  // only a date past a year's last month, which the table's rows never leave
}

std::string FormatLunarDate(const SystemTime& lunar, bool isLeap, bool withYear) {
    if (lunar.wMonth > 12 || lunar.wDay > 30) return "Error";
    std::string monthText = MonthName(lunar.wMonth);
    if (isLeap) monthText = platform::FormatLoadedString(kLunarLeapFormat, std::array{monthText});
    monthText += platform::LoadString(kLunarMonthWord);
    if (!withYear) return lunar.wDay == 1 ? monthText : DayName(lunar.wDay);
    // Year 4 starts a sixty-year cycle. For 2024, 2020 % 60 = 40, which picks stem 0 (40 % 10) and
    // branch and animal 4 (40 % 12). The second modulo keeps the index from going negative for
    // years below 4.
    const int cycle = ((lunar.wYear - 4) % kCycleYears + kCycleYears) % kCycleYears;
    const std::string yearText = platform::FormatLoadedString(
        kLunarYearFormat, std::array{platform::LoadString(kLunarAnimalFirst + cycle % kBranchCount),
                                     platform::LoadString(kLunarStemFirst + cycle % kStemCount),
                                     platform::LoadString(kLunarBranchFirst + cycle % kBranchCount)});
    return yearText + monthText + DayName(lunar.wDay);
}

int GetDaysInMonth(const SystemTime& date) {
    switch (date.wMonth) {
    case 2: return IsGregorianLeapYear(date.wYear) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    default: return 31;
    }
}

// A linear estimate cut down to a whole day. For 2024: 24 * 0.2422 + 4.81 - 6 = 4.62, so 4 April.
int QingmingDay(int year) {
    const int t = year >= 2000 ? year - 2000 : year - 1900;
    const double k = year > 1999 ? 4.81 : 5.59;
    // t / 4 counts the leap days since the base year; a century year after 2000 that is not
    // divisible by 400 (2100) has none.
    int leapDays = t / 4;
    for (int century = 2100; century <= year; century += 100)
        if (century % 400 != 0) --leapDays;
    return static_cast<int>(t * 0.2422 + k - leapDays);
}

std::string GetSolarHoliday(const SystemTime& date) {
    if (date.wMonth == 1 && date.wDay == 1) return platform::LoadString(kSolarFestivalFirst);
    if (date.wMonth == 4 && date.wDay == QingmingDay(date.wYear)) return platform::LoadString(kSolarFestivalFirst + 1);
    if (date.wMonth == 5 && date.wDay == 1) return platform::LoadString(kSolarFestivalFirst + 2);
    if (date.wMonth == 10 && date.wDay == 1) return platform::LoadString(kSolarFestivalFirst + 3);
    return {};
}

// New Year's Eve has no fixed lunar day, because the last month can have 29 or 30 days. It is
// recognised by converting the following Gregorian day and checking for day 1 of month 1.
std::string GetLunarHoliday(const SystemTime& date, const SystemTime& lunar, bool isLeap) {
    if (isLeap) return {};
    SystemTime next{};
    next.wYear = date.wYear;
    next.wMonth = date.wMonth;
    next.wDay = static_cast<uint16_t>(date.wDay + 1);
    if (next.wDay > GetDaysInMonth(date)) {
        next.wDay = 1;
        if (++next.wMonth > 12) {
            next.wMonth = 1;
            ++next.wYear;
        }
    }
    SystemTime nextLunar;
    // Must start at 0, since SolarToLunar writes the flag only for a leap month.
    int nextLeap = 0;
    // After 31 December 2100 the next day lies outside the table; the conversion fails and the
    // fixed festivals below are still checked.
    if (SolarToLunar(&next, &nextLunar, &nextLeap) && !nextLeap && nextLunar.wMonth == 1 && nextLunar.wDay == 1)
        return platform::LoadString(kLunarFestivalFirst + 4);
    struct Festival { int month, day; uint32_t id; };
    static constexpr Festival kFestivals[] = {
        {1, 1, kLunarFestivalFirst}, {1, 15, kLunarFestivalFirst + 1}, {5, 5, kLunarFestivalFirst + 2},
        {8, 15, kLunarFestivalFirst + 3}};
    for (const Festival& f : kFestivals)
        if (lunar.wMonth == f.month && lunar.wDay == f.day) return platform::LoadString(f.id);
    return {};
}
