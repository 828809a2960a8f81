#pragma once
// The Chinese lunar calendar of the month calendar: the packed lunar years 1899-2100, the
// conversion of a Gregorian date into a lunar date, the texts that name a lunar date and the
// Gregorian and lunar festivals. Names are string resources of the current language module
// (GBK). No state; called from the calendar's painting and mouse handling.

#include <cstdint>
#include <string>

// A date laid out like the platform's 16-byte system time record; the calendar uses year,
// month and day, and a lunar date record keeps every other field 0.
struct SystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};
static_assert(sizeof(SystemTime) == 16);

constexpr int kLunarFirstYear = 1899;
constexpr int kLunarLastYear = 2100;
constexpr int kLunarYearCount = kLunarLastYear - kLunarFirstYear + 1;

// One row per lunar year from 1899: bits 0-7 the new-year date as month * 100 + day, bits 8-11
// the leap month (0: none), bits 12-15 1 when the leap month has 30 days, bits 16-27 the
// regular months 1 (bit 27) to 12 (bit 16), set for 30 days. Generated: LunarYearTable.cpp.
extern const uint32_t LunarYearTable[kLunarYearCount];

// String ids of the calendar's names.
enum LunarText : uint32_t {
    kLunarMonthWord = 66,       // "月"
    kLunarStemFirst = 456,      // ten heavenly stems
    kLunarBranchFirst = 566,    // twelve earthly branches
    kLunarAnimalFirst = 578,    // twelve zodiac animals
    kLunarDayFirst = 590,       // day names 1-30
    kLunarMonthFirst = 620,     // month names 1-12
    kLunarYearFormat = 632,     // "%s(%s%s)年"
    kLunarLeapFormat = 633,     // "闰%s"
    kSolarFestivalFirst = 636,  // "元旦" "清明" "五一" "国庆"
    kLunarFestivalFirst = 640,  // "春节" "元宵" "端午" "中秋" "除夕"
};

// Gregorian year, month and day of `date` (other fields ignored) into `lunar` (zeroed first:
// lunar year, month 1-12, day 1-30). False for a null pointer or a date the table cannot
// convert (before 1899-02-10 or after 2100). Sets *isLeap to 1 in a leap month and leaves it
// as it was otherwise.
bool SolarToLunar(const SystemTime* date, SystemTime* lunar, int* isLeap);

// The name of a lunar date: with `withYear` the full form 龙(甲辰)年八月十五, without it the
// day cell's form (the month text on a month's first day, the day name otherwise). "Error"
// for a month above 12 or a day above 30.
std::string FormatLunarDate(const SystemTime& lunar, bool isLeap, bool withYear);

// The lunar festival on Gregorian `date`, whose lunar date is `lunar`; empty when none and
// always in a leap month.
std::string GetLunarHoliday(const SystemTime& date, const SystemTime& lunar, bool isLeap);

// The Gregorian festival on `date`, or empty.
std::string GetSolarHoliday(const SystemTime& date);

// Days of the Gregorian month of `date`.
int GetDaysInMonth(const SystemTime& date);

// The day of April of Qingming in Gregorian year `year`.
int QingmingDay(int year);
