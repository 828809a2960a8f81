#include "terminal/common/HostDate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

int CurrentYear()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

constexpr int kThisYear = -2; // expected value: the current year's date with this month-day

struct ParseCase {
    const char* name;
    std::string text;
    int expected;
    int monthDay = 0;
};

class ParseHostDateTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseHostDateTest, GivesDayNumber)
{
    const ParseCase& c = GetParam();
    const int expected = c.expected == kThisYear ? CurrentYear() * 10000 + c.monthDay : c.expected;
    EXPECT_EQ(ParseHostDate(c.text), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseHostDateTest,
    testing::Values(ParseCase{"NoYear", "5MAR", kThisYear, 305},
                    ParseCase{"NoYearTwoDigitDay", "05MAY", kThisYear, 505},
                    ParseCase{"YearBelow13", "05MAR12", kNoDate},
                    ParseCase{"Year13", "05MAR13", 20130305},
                    ParseCase{"TwoDigitYear", "05MAR16", 20160305},
                    ParseCase{"YearAbove2050", "05MAR2051", kNoDate},
                    ParseCase{"Year2050", "05MAR2050", 20500305},
                    ParseCase{"ThreeDigitYear", "05MAR201", 20200305},
                    ParseCase{"TrimmedAnyCase", " 05mar2016 ", 20160305},
                    ParseCase{"DayNotCheckedAgainstMonth", "31FEB16", 20160231},
                    ParseCase{"DayZero", "00MAR16", 20160300},
                    ParseCase{"Day32", "32MAR16", kNoDate},
                    ParseCase{"NoDay", "MAR16", kNoDate},
                    ParseCase{"ShortMonth", "5MA", kNoDate},
                    ParseCase{"UnknownMonth", "05XYZ16", kNoDate},
                    ParseCase{"YearNotANumber", "05MARXX", kNoDate},
                    ParseCase{"FiveDigitYear", "5MAR20161", kNoDate},
                    ParseCase{"TooLong", "05MAR20161", kNoDate}),
    [](const auto& info) { return std::string(info.param.name); });

struct FormatCase {
    const char* name;
    int dayNumber;
    std::string full;
    std::string shortForm;
};

class FormatHostDateTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatHostDateTest, WritesHostDates)
{
    EXPECT_EQ(FormatHostDate(GetParam().dayNumber), GetParam().full);
    EXPECT_EQ(FormatHostDateShort(GetParam().dayNumber), GetParam().shortForm);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatHostDateTest,
    testing::Values(FormatCase{"March", 20160305, "05MAR16", "5MAR16"},
                    FormatCase{"January", 20210105, "05JAN21", "5JAN21"},
                    FormatCase{"LastShortlessDay", 20121221, "21DEC12", ""},
                    FormatCase{"FirstShortDay", 20121222, "22DEC12", "22DEC12"},
                    FormatCase{"Month13", 20161301, "", ""},
                    FormatCase{"Month0", 20160005, "", ""},
                    FormatCase{"Negative", -20160305, "", ""},
                    FormatCase{"Year2099", 20991231, "31DEC99", "31DEC99"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ConvertCase {
    const char* name;
    std::string in;
    bool ok;
    std::string out; // "unchanged" when nothing may be written
};

const std::string kUnchanged = "unchanged";

struct YmdCase : ConvertCase {
    char sep = '-';
};

class YmdToHostDateTest : public testing::TestWithParam<YmdCase> {};

TEST_P(YmdToHostDateTest, Converts)
{
    const YmdCase& c = GetParam();
    std::string out = kUnchanged;
    EXPECT_EQ(YmdToHostDate(c.in, out, c.sep), c.ok);
    EXPECT_EQ(out, c.ok ? c.out : kUnchanged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YmdToHostDateTest,
    testing::Values(YmdCase{{"LeapDay", "2016-02-29", true, "29FEB16"}},
                    YmdCase{{"NoLeapDay", "2015-02-29", false, ""}},
                    YmdCase{{"Century", "1900-02-29", false, ""}},
                    YmdCase{{"FourCenturies", "2000-02-29", true, "29FEB00"}},
                    YmdCase{{"April31", "2016-04-31", false, ""}},
                    YmdCase{{"Month13", "2016-13-01", false, ""}},
                    YmdCase{{"Month0", "2016-00-10", false, ""}},
                    YmdCase{{"ShortParts", "2016-3-5", true, "05MAR16"}},
                    YmdCase{{"ShortMonth", "2016-3-05", true, "05MAR16"}},
                    YmdCase{{"ShortDay", "2016-03-5", true, "05MAR16"}},
                    YmdCase{{"WithTime", "2016-03-05 08:00", true, "05MAR16"}},
                    YmdCase{{"EmptyDayReadsAsZero", "2016-03-", true, "00MAR16"}},
                    YmdCase{{"Slash", "2016/12/31", true, "31DEC16"}, '/'},
                    YmdCase{{"OtherSeparator", "2016-12-31", false, ""}, '/'},
                    YmdCase{{"TwoDigitYear", "16-03-05", false, ""}},
                    YmdCase{{"TooShort", "2016-3-", false, ""}},
                    YmdCase{{"OneSeparator", "2016-0305", false, ""}},
                    YmdCase{{"LetterInMonth", "2016-a3-05", false, ""}},
                    YmdCase{{"LongMonth", "2016-003-05", false, ""}}),
    [](const auto& info) { return std::string(info.param.name); });

class NormalizeHostDateTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(NormalizeHostDateTest, Rewrites)
{
    const ConvertCase& c = GetParam();
    std::string out = kUnchanged;
    EXPECT_EQ(NormalizeHostDate(c.in, out), c.ok);
    EXPECT_EQ(out, c.ok ? c.out : kUnchanged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeHostDateTest,
    testing::Values(ConvertCase{"OneDigitDay", "5MAR16", true, "05MAR16"},
                    ConvertCase{"OneDigitYear", "05MAR6", true, "05MAR06"},
                    ConvertCase{"April30", "30APR16", true, "30APR16"},
                    ConvertCase{"April31", "31APR16", false, ""},
                    ConvertCase{"May31", "31MAY16", true, "31MAY16"},
                    ConvertCase{"FourDigitYear", "05MAR2016", false, ""},
                    ConvertCase{"NoYear", "05MAR", false, ""},
                    ConvertCase{"TooShort", "5MAR", false, ""},
                    ConvertCase{"Blank", "5 MAR6", false, ""},
                    ConvertCase{"LowerCase", "5mar16", false, ""},
                    ConvertCase{"MonthFragment", "5AN16", false, ""},
                    ConvertCase{"LongMonth", "5MARCH", false, ""},
                    ConvertCase{"LetterAfterYear", "05MA1R", false, ""},
                    ConvertCase{"ThreeDigitDay", "123MAR", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

class ParseCompactDateTest : public testing::TestWithParam<ConvertCase> {};

TEST_P(ParseCompactDateTest, ChecksTheCalendar)
{
    const ConvertCase& c = GetParam();
    std::string out = kUnchanged;
    EXPECT_EQ(ParseCompactDate(c.in, out), c.ok);
    EXPECT_EQ(out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCompactDateTest,
    testing::Values(ConvertCase{"January31", "20160131", true, "2016-01-31"},
                    ConvertCase{"April31", "20160431", false, "2016-04-31"},
                    ConvertCase{"February30", "20160230", false, "2016-02-30"},
                    ConvertCase{"LeapDay", "20160229", true, "2016-02-29"},
                    ConvertCase{"NoLeapDay", "20150229", false, "2015-02-29"},
                    ConvertCase{"Trimmed", " 20160305\r\n", true, "2016-03-05"},
                    ConvertCase{"SevenDigits", "2016035", false, kUnchanged},
                    ConvertCase{"Month13", "20161301", false, kUnchanged},
                    ConvertCase{"Day0", "20160100", false, kUnchanged},
                    ConvertCase{"Day32", "20160132", false, kUnchanged},
                    ConvertCase{"Year0", "00000101", false, kUnchanged},
                    ConvertCase{"Letter", "2016O305", false, kUnchanged}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostDateToIsoDateTest, ReadsSevenAndFiveCharacterDates)
{
    EXPECT_EQ(HostDateToIsoDate("05MAR16"), "2016-03-05");
    EXPECT_EQ(HostDateToIsoDate("31DEC99"), "2099-12-31");
    char thisYear[16];
    std::snprintf(thisYear, sizeof thisYear, "20%02d-03-05", CurrentYear() % 100);
    EXPECT_EQ(HostDateToIsoDate("05MAR"), thisYear);
    EXPECT_EQ(HostDateToIsoDate("05mar16"), "");
    EXPECT_EQ(HostDateToIsoDate("5MAR16"), "");
    EXPECT_EQ(HostDateToIsoDate("05MA"), "");
}

TEST(MonthTableTest, AbbreviationsBothWays)
{
    EXPECT_EQ(MonthNumberFromAbbrev("mar"), 3);
    EXPECT_EQ(MonthNumberFromAbbrev("Dec"), 12);
    EXPECT_EQ(MonthNumberFromAbbrev("MARCH"), kNoDate);
    EXPECT_EQ(MonthNumberFromAbbrev(""), kNoDate);
    EXPECT_EQ(MonthAbbrev(0), "JAN");
    EXPECT_EQ(MonthAbbrev(11), "DEC");
    EXPECT_EQ(MonthAbbrev(12), "JAN");
    EXPECT_EQ(MonthAbbrev(-1), "JAN");
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(MonthNumberFromAbbrev(MonthAbbrev(m - 1)), m);
    }
}

TEST(SplitDateTimeTest, CutsAtSlashColonAndBlank)
{
    EXPECT_EQ(SplitDateTime("2016/03/05 10:20"),
              (std::vector<std::string>{"2016", "03", "05", "10", "20"}));
    EXPECT_EQ(SplitDateTime(" 2016/3/5  "), (std::vector<std::string>{"2016", "3", "5"}));
}

TEST(LeapYearTest, Gregorian)
{
    EXPECT_TRUE(IsLeapYear(2016));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2015));
}

} // namespace
