#pragma once
// Arithmetic on day numbers (year * 10000 + month * 100 + day) and on time values.
// Day numbers count calendar days, so a daylight-saving change never moves a result to the
// wrong day. No state; safe from any thread.

#include <ctime>

// The date `days` later (earlier when negative). Out-of-range parts carry over, as in
// mktime: 20160230 reads as 1 March 2016.
int AddDays(int dayNumber, int days);

// Calendar days from b to a (a - b).
int DaysBetween(int a, int b);

// out = time + days * 24 hours.
void AddDaysToTime(std::time_t& out, std::time_t time, int days);

// Sign of the whole days of a - b (seconds / 86400, truncated toward zero): two times less
// than 24 hours apart compare equal even across midnight.
int CompareDates(std::time_t a, std::time_t b);

// year * 10000 + monthDay.
int MakeYmd(int year, int monthDay);
