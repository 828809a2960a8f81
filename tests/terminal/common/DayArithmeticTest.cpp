#include "terminal/common/DayArithmetic.h"
#include "terminal/common/HostDate.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Zone {
    const char* name;
    const char* tz;
};

// The process's zone is set inside the test (setenv + tzset); `date` inherits it.
class ZoneTest : public testing::TestWithParam<Zone> {
protected:
    void SetUp() override
    {
        setenv("TZ", GetParam().tz, 1);
        tzset();
    }
    void TearDown() override
    {
        unsetenv("TZ");
        tzset();
    }

    static std::time_t Local(int year, int month, int day, int hour, int minute)
    {
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = hour;
        tm.tm_min = minute;
        tm.tm_isdst = -1;
        return std::mktime(&tm);
    }
};

const auto kZones = testing::Values(Zone{"Shanghai", "Asia/Shanghai"},
                                    Zone{"NewYork", "America/New_York"});
const auto kZoneName = [](const auto& info) { return std::string(info.param.name); };

TEST_P(ZoneTest, AddDaysAcrossDaylightSavingChanges)
{
    struct Case {
        int day, offset, expected;
    };
    // 2016-03-13 and 2016-11-06 are New York's changes; Shanghai keeps no daylight saving.
    const Case cases[] = {
        {20161106, 1, 20161107},  {20161107, -1, 20161106}, {20161105, 2, 20161107},
        {20160312, 1, 20160313},  {20160313, 1, 20160314},  {20160314, -1, 20160313},
        {20160312, 240, 20161107}, {20161107, -240, 20160312}, {20161231, 1, 20170101},
        {20160228, 1, 20160229},  {20160301, -1, 20160229}, {20160230, 0, 20160301},
        {20160300, 0, 20160229},  {20161301, 0, 20170101},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddDays(c.day, c.offset), c.expected) << c.day << " + " << c.offset;
    }
}

TEST_P(ZoneTest, DaysBetweenAcrossDaylightSavingChanges)
{
    EXPECT_EQ(DaysBetween(20161107, 20161106), 1);
    EXPECT_EQ(DaysBetween(20160314, 20160313), 1);
    EXPECT_EQ(DaysBetween(20161107, 20160312), 240);
    EXPECT_EQ(DaysBetween(20160312, 20161107), -240);
    EXPECT_EQ(DaysBetween(20160305, 20160305), 0);
}

TEST_P(ZoneTest, AgreesWithGnuDate)
{
    std::mt19937 random(20161106);
    std::uniform_int_distribution<int> year(1971, 2099), month(1, 12), day(1, 28);
    std::uniform_int_distribution<int> farOffset(-5000, 5000), nearOffset(-3, 3);
    const int nearChanges[] = {20160313, 20161106, 20160312, 20161105};
    std::vector<std::pair<int, int>> cases;
    for (int i = 0; i < 400; ++i) {
        const int start = i % 4 == 0 ? nearChanges[i / 4 % 4]
                                     : year(random) * 10000 + month(random) * 100 + day(random);
        cases.emplace_back(start, i % 4 == 0 ? nearOffset(random) : farOffset(random));
    }
    std::string lines;
    for (const auto& [start, offset] : cases) {
        char line[64];
        std::snprintf(line, sizeof line, "%04d-%02d-%02d %+d days\n", start / 10000,
                      start / 100 % 100, start % 100, offset);
        lines += line;
    }
    const std::string input = testsupport::MakeTempFolder("date") + "/dates.txt";
    testsupport::WriteFile(input, lines);

    const testsupport::ProgramRun run = testsupport::RunProgram({"date", "-f", input, "+%Y%m%d"});
    const std::string& out = run.out;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<int> oracle;
    for (size_t pos = 0; pos < out.size();) {
        const size_t end = out.find('\n', pos);
        oracle.push_back(std::atoi(out.substr(pos, end - pos).c_str()));
        pos = end == std::string::npos ? out.size() : end + 1;
    }
    ASSERT_EQ(oracle.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto [start, offset] = cases[i];
        EXPECT_EQ(AddDays(start, offset), oracle[i]) << start << " " << offset;
        EXPECT_EQ(DaysBetween(oracle[i], start), offset) << start << " " << offset;
    }
}

TEST_P(ZoneTest, CompareDatesCountsWholeDays)
{
    const std::time_t lateEvening = Local(2016, 11, 5, 23, 50);
    const std::time_t afterMidnight = Local(2016, 11, 6, 0, 10);
    EXPECT_EQ(CompareDates(lateEvening, afterMidnight), 0);
    EXPECT_EQ(CompareDates(afterMidnight, lateEvening), 0);
    EXPECT_EQ(CompareDates(Local(2016, 11, 8, 0, 10), lateEvening), 1);
    EXPECT_EQ(CompareDates(lateEvening, Local(2016, 11, 8, 0, 10)), -1);

    std::time_t later = 0;
    AddDaysToTime(later, lateEvening, 3);
    EXPECT_EQ(later - lateEvening, 3 * 86400);
    AddDaysToTime(later, lateEvening, -1);
    EXPECT_EQ(later - lateEvening, -86400);
}

TEST_P(ZoneTest, FormatIsoDateUsesLocalTime)
{
    // 2016-03-05 16:30 UTC is already the 6th in Shanghai and still the 5th in New York.
    const std::time_t instant = 1457195400;
    const std::string expected = std::string(GetParam().tz) == "Asia/Shanghai" ? "2016-03-06"
                                                                               : "2016-03-05";
    EXPECT_EQ(FormatIsoDate(instant), expected);
}

INSTANTIATE_TEST_SUITE_P(Zones, ZoneTest, kZones, kZoneName);

TEST(MakeYmdTest, JoinsYearAndMonthDay)
{
    EXPECT_EQ(MakeYmd(2016, 305), 20160305);
    EXPECT_EQ(MakeYmd(2016, 1231), 20161231);
}

} // namespace
