/*
 * Checks the conversion of Gregorian dates to the Chinese lunar calendar, the table behind it and
 * the names and festivals built on it. One test compares every day of two centuries with ICU,
 * others pin single dates and table rows, so an error shows both as a wrong day and as a wrong
 * row. The name tests feed SolarToLunar's record and leap flag on to the formatting and holiday
 * functions, which need the language module loaded first.
 */
#include "terminal/fares/core/LunarCalendar.h"

#include "platform/Resources.h"
#include "platform/Text.h"

#include <unicode/ucal.h>

#include <chrono>
#include <gtest/gtest.h>

namespace {

SystemTime Date(int year, int month, int day) {
    SystemTime t;
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    return t;
}

struct Lunar {
    int year, month, day;
    bool leap;
    bool operator==(const Lunar&) const = default;
};

// Lets a failed comparison print the date in readable form, such as "2017 leap 6/1".
std::ostream& operator<<(std::ostream& out, const Lunar& l) {
    return out << l.year << (l.leap ? " leap " : " ") << l.month << "/" << l.day;
}

// Returns nothing when SolarToLunar refuses the date, so a caller can compare a refusal and a
// result in one expression.
std::optional<Lunar> Convert(int year, int month, int day) {
    const SystemTime date = Date(year, month, day);
    SystemTime lunar;
    lunar.wHour = 7;  // the record is zeroed before it is filled
    int leap = 0;
    if (!SolarToLunar(&date, &lunar, &leap)) return std::nullopt;
    // The fields are unsigned, so a sum of zero means that each of them is zero, the hour set
    // above included.
    EXPECT_EQ(lunar.wDayOfWeek + lunar.wHour + lunar.wMinute + lunar.wSecond + lunar.wMilliseconds, 0);
    // `leap` has to start at 0: SolarToLunar sets it to 1 in a leap month and otherwise does not
    // touch it.
    return Lunar{lunar.wYear, lunar.wMonth, lunar.wDay, leap == 1};
}

// ICU's Chinese calendar, the independent oracle: noon UTC of each civil day.
class IcuChinese {
public:
    IcuChinese() {
        UErrorCode status = U_ZERO_ERROR;
        // The closing zero is needed because ucal_open gets -1 as the length and measures the name
        // itself.
        static const UChar kGmt[] = {'G', 'M', 'T', 0};
        m_cal = ucal_open(kGmt, -1, "en_US@calendar=chinese", UCAL_DEFAULT, &status);
        if (U_FAILURE(status)) m_cal = nullptr;
    }
    ~IcuChinese() { if (m_cal) ucal_close(m_cal); }
    bool ok() const { return m_cal != nullptr; }
    Lunar At(std::chrono::sys_days day) {
        UErrorCode status = U_ZERO_ERROR;
        // Whole days since 1970 become seconds, half a day is added for noon, and ICU takes
        // milliseconds: 2 January 1970 gives (86400 + 43200) * 1000 = 129600000.
        const double ms = (static_cast<double>(day.time_since_epoch().count()) * 86400.0 + 43200.0) * 1000.0;
        ucal_setMillis(m_cal, ms, &status);
        // ICU counts its extended year from another epoch, so 4661 becomes 4661 - 2637 = 2024. Its
        // months start at 0, hence the + 1.
        Lunar l{ucal_get(m_cal, UCAL_EXTENDED_YEAR, &status) - 2637, ucal_get(m_cal, UCAL_MONTH, &status) + 1,
                ucal_get(m_cal, UCAL_DATE, &status), ucal_get(m_cal, UCAL_IS_LEAP_MONTH, &status) == 1};
        EXPECT_FALSE(U_FAILURE(status));
        return l;
    }

private:
    UCalendar* m_cal = nullptr;
};

TEST(LunarCalendar, EveryDayFrom1900To2100IsWhatIcuSays)
{
    IcuChinese icu;
    ASSERT_TRUE(icu.ok());
    using namespace std::chrono;
    int wrong = 0;
    for (sys_days day = sys_days(year(1900) / January / 1); day <= sys_days(year(2100) / December / 31); day += days(1)) {
        const year_month_day ymd(day);
        const auto ours = Convert(int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
        const Lunar expected = icu.At(day);
        // A refused day counts as wrong too, and the result is only read once it is known to
        // exist.
        if (!ours || *ours != expected) {
            ADD_FAILURE() << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-" << unsigned(ymd.day()) << ": "
                          << (ours ? *ours : Lunar{}) << ", ICU " << expected;
            // One wrong table row spoils many days in a row, so the test gives up after twenty.
            if (++wrong == 20) return;
        }
    }
}

TEST(LunarCalendar, ConvertsTheKnownDatesAndNothingOutsideTheTable)
{
    struct Case { int y, m, d; Lunar lunar; };
    // The first case is the earliest day the table covers. The January 2034 cases cross the end of
    // leap month 11 of lunar 2033: 29 days, then month 12. Days before the lunar New Year belong
    // to the previous lunar year, as 4 February 2000 does.
    const Case cases[] = {
        {1899, 2, 10, {1899, 1, 1, false}},   {2000, 2, 5, {2000, 1, 1, false}},
        {2000, 2, 4, {1999, 12, 29, false}},  {2024, 9, 17, {2024, 8, 15, false}},
        {2017, 7, 23, {2017, 6, 1, true}},    {2034, 1, 18, {2033, 11, 28, true}},
        {2034, 1, 19, {2033, 11, 29, true}},  {2034, 1, 20, {2033, 12, 1, false}},
        {2001, 1, 1, {2000, 12, 7, false}},   {2100, 12, 31, {2100, 12, 1, false}},
        {2020, 5, 23, {2020, 4, 1, true}},    {2024, 2, 29, {2024, 1, 20, false}},
        {2022, 1, 31, {2021, 12, 29, false}}, {2033, 12, 22, {2033, 11, 1, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.y, c.m, c.d), c.lunar) << c.y << "-" << c.m << "-" << c.d;
    // One day before the first row's New Year, so no row holds it.
    EXPECT_FALSE(Convert(1899, 2, 9));
    EXPECT_FALSE(Convert(1899, 1, 1));
    EXPECT_FALSE(Convert(1898, 12, 31));
    // Refused although lunar year 2100 is still running then: 31 December 2100 is only the first
    // of its twelfth month.
    EXPECT_FALSE(Convert(2101, 1, 1));
    const SystemTime date = Date(2024, 1, 1);
    SystemTime lunar;
    int leap = 0;
    EXPECT_FALSE(SolarToLunar(nullptr, &lunar, &leap));
    EXPECT_FALSE(SolarToLunar(&date, nullptr, &leap));
    EXPECT_FALSE(SolarToLunar(&date, &lunar, nullptr));
    // Outside a leap month the flag is left as the caller set it.
    leap = 5;
    ASSERT_TRUE(SolarToLunar(&date, &lunar, &leap));
    // A caller that reuses the variable must therefore clear it before each call.
    EXPECT_EQ(leap, 5);
}

// Adds up a lunar year from its table row. Bits 27 down to 16 stand for months 1 to 12, set for 30
// days and clear for 29. Bits 8 to 11 hold the leap month's number, 0 for none, and a 1 in bits 12
// to 15 gives that month 30 days. Row 0x5171680 has six long months, 12 * 29 + 6 = 354, and a long
// leap month 6, so 384 days.
int MonthsLength(uint32_t row) {
    int days = (row >> 8) & 0xF ? (((row >> 12) & 0xF) == 1 ? 30 : 29) : 0;
    for (int m = 1; m <= 12; ++m) days += (row >> (28 - m)) & 1 ? 30 : 29;
    return days;
}

// The low byte is month * 100 + day of the lunar New Year: 0xd2 is 210, so 10 February.
std::chrono::sys_days NewYear(int lunarYear) {
    const uint32_t v = LunarYearTable[lunarYear - kLunarFirstYear] & 0xFF;
    using namespace std::chrono;
    return sys_days(year(lunarYear) / month(v / 100) / day(v % 100));
}

TEST(LunarCalendar, TableRowsAddUpAndHoldTheKnownYears)
{
    // Stops before the last year, because each length is checked against the New Year of the
    // following row.
    for (int y = kLunarFirstYear; y < kLunarLastYear; ++y)
        EXPECT_EQ(NewYear(y) + std::chrono::days(MonthsLength(LunarYearTable[y - kLunarFirstYear])), NewYear(y + 1))
            << "lunar year " << y;
    // Sums alone would not notice two months with their lengths swapped, so some rows are compared
    // bit for bit.
    const std::pair<int, uint32_t> known[] = {
        {1899, 0xab500d2}, {1900, 0x4bd0883}, {1901, 0x4ae00db}, {2000, 0xc9600cd}, {2001, 0xd95047c},
        {2017, 0x5171680}, {2024, 0x4b600d2}, {2033, 0x4af0b83}, {2034, 0x4ad00db}, {2100, 0xd5200d1},
    };
    for (const auto& [year, row] : known) EXPECT_EQ(LunarYearTable[year - kLunarFirstYear], row) << year;
    int leapYears = 0;
    for (int y = kLunarFirstYear; y <= kLunarLastYear; ++y) {
        const uint32_t row = LunarYearTable[y - kLunarFirstYear];
        const int leap = (row >> 8) & 0xF;
        leapYears += leap != 0;
        EXPECT_EQ(row >> 28, 0u) << y;
        // As month * 100 + day these limits are 21 January and 20 February, the range in which the
        // New Year falls.
        EXPECT_GE(row & 0xFF, 121u) << y;
        EXPECT_LE(row & 0xFF, 220u) << y;
        EXPECT_LT(leap, 12) << y;
        if (leap == 11) {
            EXPECT_EQ(y, 2033);
        }
    }
    EXPECT_EQ(leapYears, 74);
}

class LunarNames : public ::testing::Test {
protected:
    // The names come from the language module, so a failed load ends the test here with the
    // loader's own message.
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")) << platform::LanguageModuleError(); }
    static std::string Name(int y, int m, int d, bool withYear) {
        const SystemTime date = Date(y, m, d);
        SystemTime lunar;
        int leap = 0;
        EXPECT_TRUE(SolarToLunar(&date, &lunar, &leap));
        return platform::GbkToUtf8(FormatLunarDate(lunar, leap != 0, withYear));
    }
    // Joins the Gregorian and the lunar festival with a bar, so the side shows which function
    // named it and a lone "|" means neither did.
    static std::string Festivals(int y, int m, int d) {
        const SystemTime date = Date(y, m, d);
        SystemTime lunar;
        int leap = 0;
        EXPECT_TRUE(SolarToLunar(&date, &lunar, &leap));
        return platform::GbkToUtf8(GetSolarHoliday(date)) + "|" + platform::GbkToUtf8(GetLunarHoliday(date, lunar, leap != 0));
    }
};

TEST_F(LunarNames, FullAndCellForms)
{
    struct Case { int y, m, d; bool withYear; const char* text; };
    // The short form gives the month's name on its first day and the day's name on all others. The
    // long form names the lunar year, so 1 January 2001 still carries the dragon year that began
    // in 2000.
    const Case cases[] = {
        {2024, 9, 17, true, "龙(甲辰)年八月十五"},   {2024, 9, 17, false, "十五"},
        {2017, 7, 23, false, "闰六月"},              {2017, 7, 24, false, "初二"},
        {2020, 5, 23, false, "闰四月"},              {2024, 1, 11, false, "腊月"},
        {2024, 2, 10, false, "正月"},                {2001, 1, 1, true, "龙(庚辰)年腊月初七"},
        {2034, 1, 19, true, "牛(癸丑)年闰十一月廿九"}, {2033, 12, 22, false, "闰十一月"},
        {2024, 3, 10, false, "二月"},                {2024, 3, 11, false, "初二"},
        {2024, 2, 29, false, "二十"},                {2024, 2, 8, false, "廿九"},
        {1984, 2, 2, true, "鼠(甲子)年正月初一"},    {2100, 12, 31, true, "猴(庚申)年腊月初一"},
    };
    for (const Case& c : cases) EXPECT_EQ(Name(c.y, c.m, c.d, c.withYear), c.text) << c.y << "-" << c.m << "-" << c.d;
    SystemTime bad = Date(2024, 13, 1);
    EXPECT_EQ(FormatLunarDate(bad, false, true), "Error");
    // A lunar month has at most 30 days, so 31 is refused although it is a valid Gregorian day.
    bad = Date(2024, 1, 31);
    EXPECT_EQ(FormatLunarDate(bad, false, false), "Error");
}

TEST_F(LunarNames, FestivalsGregorianFirstThenLunar)
{
    struct Case { int y, m, d; const char* festivals; };
    // New Year's Eve has no fixed lunar day: it is 12/29 in the 2000 and 2022 cases and 12/30 on 9
    // February 2024. The day numbers of a festival do not count inside a leap month.
    const Case cases[] = {
        {2024, 1, 1, "元旦|"},     {2024, 5, 1, "五一|"},     {2020, 10, 1, "国庆|中秋"},
        {2024, 4, 4, "清明|"},     {2023, 4, 5, "清明|"},     {2023, 4, 4, "|"},
        {2100, 4, 5, "清明|"},     {2100, 4, 4, "|"},         {1950, 4, 5, "清明|"},
        {2022, 1, 31, "|除夕"},    {2024, 2, 9, "|除夕"},     {2024, 2, 10, "|春节"},
        {2024, 2, 24, "|元宵"},    {2024, 6, 10, "|端午"},    {2024, 9, 17, "|中秋"},
        {2000, 2, 4, "|除夕"},     {2024, 9, 16, "|"},
        // The fifteenth of leap month 6 of 2017 and the fifth of leap month 4 of 2020.
        {2017, 8, 6, "|"},         {2020, 5, 27, "|"},
    };
    for (const Case& c : cases) EXPECT_EQ(Festivals(c.y, c.m, c.d), c.festivals) << c.y << "-" << c.m << "-" << c.d;
    // The day after 2100-12-31 cannot be converted, so it is no New Year's Eve.
    EXPECT_EQ(Festivals(2100, 12, 31), "|");
}

TEST(LunarCalendar, QingmingByTheFormulaWith2100NoLeapYear)
{
    // 2100 divides by 4 but has no 29 February, which leaves the festival on the 5th.
    const std::pair<int, int> cases[] = {{2024, 4}, {2023, 5}, {2000, 4}, {2008, 4}, {2019, 5}, {1950, 5}, {1999, 5}, {2100, 5}};
    for (const auto& [year, day] : cases) EXPECT_EQ(QingmingDay(year), day) << year;
}

TEST(LunarCalendar, DaysInMonth)
{
    // 1900 and 2100 are centuries not divisible by 400 and get 28 days in February; 2000 is
    // divisible and gets 29.
    const std::tuple<int, int, int> cases[] = {{2024, 2, 29}, {2023, 2, 28}, {1900, 2, 28}, {2000, 2, 29}, {2100, 2, 28},
                                               {2024, 4, 30}, {2024, 6, 30}, {2024, 9, 30}, {2024, 11, 30},
                                               {2024, 1, 31}, {2024, 12, 31}, {2024, 7, 31}};
    for (const auto& [y, m, days] : cases) EXPECT_EQ(GetDaysInMonth(Date(y, m, 1)), days) << y << "-" << m;
}

}  // namespace
