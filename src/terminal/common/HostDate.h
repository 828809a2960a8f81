#pragma once
// Dates as the reservation host writes them: day, three-letter upper-case month and two-digit
// year run together ("05MAR16"), some without the year ("05MAR") or with a one-digit day.
// A day number is year * 10000 + month * 100 + day (20160305). Failure shows only in the
// result (false, -1 or ""). No state beyond a constant table; safe from any thread.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// Sentinel of ParseHostDate and MonthNumberFromAbbrev.
constexpr int kNoDate = -1;

// Gregorian: divisible by 4 and not by 100, or by 400.
bool IsLeapYear(int year);

// "2016-3-5" or "2016-03-05 08:00" (with sep '-') -> "05MAR16". The year must have four
// digits, the month one or two and be 1-12, the day must fit the month (day 0 passes).
// On failure `out` is left as it was.
bool YmdToHostDate(std::string_view date, std::string& out, char sep);

// A typed host date of 5 to 7 letters and digits, day digits, month, year digits ("5MAR16")
// -> "05MAR16". The month must be one of the upper-case abbreviations, day and year one or
// two digits, the day at most 30 or 31 by the month. On failure `out` is left as it was.
bool NormalizeHostDate(std::string_view in, std::string& out);

// Eight digits "20160305" -> "2016-03-05". `out` is written once the parts are in range
// (year above 0, month 1-12, day 1-31); the result says whether it is a real calendar date.
bool ParseCompactDate(std::string_view in, std::string& out);

// "5MAR", "05MAR16", "05mar2016" -> day number, or kNoDate. No year: the current local year.
// A year below 13 or above 2050 fails; 100-999 reads as 2000 + y / 10. The day is not
// checked against the month.
int ParseHostDate(std::string_view text);

// "05MAR16" (or "05MAR" in the current year) -> "2016-03-05"; "" when it is not one.
std::string HostDateToIsoDate(std::string_view text);

// 20160305 -> "05MAR16"; "" when the month part is not 1-12.
std::string FormatHostDate(int dayNumber);

// 20160305 -> "5MAR16"; "" for day numbers up to 20121221 and for a month part not 1-12.
std::string FormatHostDateShort(int dayNumber);

// "%Y-%m-%d" in local time.
std::string FormatIsoDate(std::time_t time);

// "mar" -> 3; kNoDate when the upper-cased text is not a whole abbreviation.
int MonthNumberFromAbbrev(std::string_view text);

// Index 0-11 -> "JAN".."DEC"; any other index gives "JAN".
std::string MonthAbbrev(int index);

// "2016/03/05 10:20" -> "2016", "03", "05", "10", "20".
std::vector<std::string> SplitDateTime(std::string_view text);
