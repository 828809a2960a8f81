#!/usr/bin/env python3
"""Makes LunarYearTable.cpp: the packed Chinese lunar years 1899 to 2100 of the month calendar.

One 32-bit row per lunar year, numbered like the Gregorian year of its new year: bits 0-7 the
new-year date as month * 100 + day, bits 8-11 the leap month (0: none), bits 12-15 1 when the
leap month has 30 days, bits 16-27 the regular months 1 (bit 27) to 12 (bit 16), set for 30 days.

Data: ICU's Chinese calendar (python3-icu), extended year = lunar year + 2637. The script checks
the rows itself (each year's months end where the next year begins, 74 leap years, the rows the
calendar is known by) and fails rather than write a table that does not add up.

    lunar_year_table.py              rewrite src/terminal/fares/core/LunarYearTable.cpp
    lunar_year_table.py --out DIR    write DIR/LunarYearTable.cpp
    lunar_year_table.py --check      make it again and compare with the committed file
Exit status 77 when python3-icu is not installed.
"""

import datetime
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import generated_source  # noqa: E402

TARGET = os.path.normpath(os.path.join(HERE, "..", "..", "src", "terminal", "fares", "core"))
OUTPUT = "LunarYearTable.cpp"
FIRST_YEAR = 1899
LAST_YEAR = 2100
EXTENDED_YEAR_OFFSET = 2637
# UCAL_IS_LEAP_MONTH, which PyICU's field list leaves out.
IS_LEAP_MONTH = 22

# Rows the calendar is known by; 2033 holds its leap eleventh month of 30 days.
KNOWN_ROWS = {
    1899: 0xAB500D2, 1900: 0x4BD0883, 1901: 0x4AE00DB, 2000: 0xC9600CD, 2001: 0xD95047C,
    2017: 0x5171680, 2024: 0x4B600D2, 2033: 0x4AF0B83, 2034: 0x4AD00DB, 2100: 0xD5200D1,
}
LEAP_YEARS = 74


class TableError(Exception):
    pass


class IcuMissing(Exception):
    pass


def chinese_calendar():
    try:
        import icu
    except ImportError as e:
        raise IcuMissing("python3-icu is not installed") from e
    zone = icu.TimeZone.getGMT()
    cal = icu.Calendar.createInstance(zone, icu.Locale("en_US@calendar=chinese"))
    greg = icu.GregorianCalendar(zone)
    return icu, cal, greg


def lunar_of(icu, cal, greg, day):
    # Noon UTC of the day: ICU's Chinese calendar works in China's time of its era, so any
    # hour of the civil day lands on the same lunar day.
    greg.clear()
    greg.set(day.year, day.month - 1, day.day, 12, 0, 0)
    cal.setTime(greg.getTime())
    F = icu.UCalendarDateFields
    return (cal.get(F.EXTENDED_YEAR) - EXTENDED_YEAR_OFFSET, cal.get(F.MONTH) + 1,
            cal.get(IS_LEAP_MONTH) == 1, cal.get(F.DATE))


def lunar_years():
    """Each lunar year from FIRST_YEAR - 1 on: its new-year date and its months in order as
    (number, leap, length)."""
    icu, cal, greg = chinese_calendar()
    years = {}
    day = datetime.date(FIRST_YEAR - 1, 12, 1)
    end = datetime.date(LAST_YEAR + 1, 3, 1)
    while day < end:
        year, month, leap, date = lunar_of(icu, cal, greg, day)
        entry = years.setdefault(year, {"new_year": None, "months": []})
        if date == 1:
            if month == 1 and not leap:
                entry["new_year"] = day
            entry["months"].append([month, leap, 0])
        if entry["months"]:
            entry["months"][-1][2] += 1
        day += datetime.timedelta(days=1)
    return years


def pack(year, entry):
    new_year = entry["new_year"]
    months = entry["months"]
    if new_year is None or new_year.month > 2 or new_year.year != year:
        raise TableError(f"lunar {year}: new year {new_year} is not in January or February")
    order = [(m, leap) for m, leap, _ in months]
    leaps = [m for m, leap, _ in months if leap]
    if len(leaps) > 1:
        raise TableError(f"lunar {year}: more than one leap month")
    expected = []
    for m in range(1, 13):
        expected.append((m, False))
        if leaps and m == leaps[0]:
            expected.append((m, True))
    if order != expected:
        raise TableError(f"lunar {year}: months out of order {order}")
    row = new_year.month * 100 + new_year.day
    for m, leap, length in months:
        if length not in (29, 30):
            raise TableError(f"lunar {year}: month {m} has {length} days")
        if leap:
            row |= m << 8
            if length == 30:
                row |= 1 << 12
        elif length == 30:
            row |= 1 << (28 - m)
    return row


def rows():
    years = lunar_years()
    table = [pack(y, years[y]) for y in range(FIRST_YEAR, LAST_YEAR + 1)]
    for year, row in KNOWN_ROWS.items():
        if table[year - FIRST_YEAR] != row:
            raise TableError(f"lunar {year}: 0x{table[year - FIRST_YEAR]:x}, known as 0x{row:x}")
    for y in range(FIRST_YEAR, LAST_YEAR):
        length = sum(length for _, _, length in years[y]["months"])
        if years[y]["new_year"] + datetime.timedelta(days=length) != years[y + 1]["new_year"]:
            raise TableError(f"lunar {y}: its months do not end at the next new year")
    leap_years = sum(1 for row in table if (row >> 8) & 0xF)
    if leap_years != LEAP_YEARS:
        raise TableError(f"{leap_years} leap years, expected {LEAP_YEARS}")
    return table


def make_text():
    table = rows()
    lines = [
        "// Generated by scripts/gen/lunar_year_table.py from ICU's Chinese calendar; do not edit.",
        "#include \"LunarCalendar.h\"",
        "",
        f"const uint32_t LunarYearTable[kLunarYearCount] = {{",
    ]
    for i in range(0, len(table), 6):
        chunk = table[i:i + 6]
        first = FIRST_YEAR + i
        values = ", ".join(f"0x{row:07x}" for row in chunk)
        lines.append(f"    {values},  // {first}-{first + len(chunk) - 1}")
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    try:
        return generated_source.main(__doc__, TARGET, {OUTPUT: make_text}, (TableError,))
    except IcuMissing as e:
        print(f"skipped: {e}", file=sys.stderr)
        return generated_source.EXIT_NO_DATA


if __name__ == "__main__":
    sys.exit(main())
