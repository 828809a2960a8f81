// The job log: 80-byte lines that keep double-byte characters whole, CR LF, the 10,000,000
// byte roll-over, and a log that cannot be opened.
#include "printserver/common/JobLog.h"

#include "platform/Notice.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <unistd.h>

namespace {

using namespace printserver;

class JobLog : public testing::Test {
protected:
    void SetUp() override { m_folder = testsupport::UseTempProgramFolder(); }
    std::string Log() const { return testsupport::ReadFile(JobLogPath()); }
    std::string m_folder;
};

TEST_F(JobLog, LivesBesideTheProgramFileWithLogAppended)
{
    EXPECT_EQ(JobLogPath(), m_folder + "/PrintServerCommonTests.log");
}

struct WrapCase {
    const char* name;
    std::string text;
    std::string expected;
};

class JobLogWrap : public JobLog, public testing::WithParamInterface<WrapCase> {};

TEST_P(JobLogWrap, WritesLinesOfEightyBytes)
{
    WriteLog(GetParam().text, true);
    EXPECT_EQ(Log(), GetParam().expected);
}

const std::string kZhong = testsupport::Hex("D6 D0");  // 中

INSTANTIATE_TEST_SUITE_P(JobLog, JobLogWrap,
    testing::Values(
        WrapCase{"TwoHundredBytes", std::string(200, 'a'),
                 std::string(80, 'a') + "\r\n" + std::string(80, 'a') + "\r\n" + std::string(40, 'a') + "\r\n"},
        WrapCase{"LineFeedsRemoved", "A\nB", "AB\r\n"},
        WrapCase{"OneCharacter", "A", "A\r\n"},
        WrapCase{"OneLineFeed", "\n", "\r\n"},
        WrapCase{"Empty", "", ""},
        WrapCase{"ExactlyEighty", std::string(80, 'b'), std::string(80, 'b') + "\r\n"},
        // 79 ASCII bytes, then a character on bytes 80-81: it moves whole to the next line.
        WrapCase{"DoubleByteAtEightyMoves", std::string(79, 'c') + kZhong + "d",
                 std::string(79, 'c') + "\r\n" + kZhong + "d\r\n"},
        WrapCase{"DoubleByteEndingAtEightyStays", std::string(78, 'c') + kZhong + "d",
                 std::string(78, 'c') + kZhong + "\r\nd\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobLog, CompanionsWriteStampTagAndText)
{
    WriteLogTimeStamp();
    WriteLogJobTag(12);
    WriteLogText("done");
    WriteLog("raw\n", false);
    const std::string log = Log();
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\[\d{6}-\d\d:\d\d:\d\d\]\r\n<12>\r\ndone\r\nraw\r\n)"))) << log;
}

TEST_F(JobLog, RollsOverOnlyPastTenMillionBytes)
{
    const std::string path = JobLogPath();
    testsupport::WriteFile(path + ".old", "previous old log");
    testsupport::WriteFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), 10000000), 0);
    WriteLog("kept", true);
    EXPECT_EQ(std::filesystem::file_size(path), 10000000u + 6u);
    EXPECT_EQ(testsupport::ReadFile(path + ".old"), "previous old log");

    ASSERT_EQ(truncate(path.c_str(), 10000001), 0);
    WriteLog("fresh", true);
    EXPECT_EQ(Log(), "fresh\r\n");
    EXPECT_EQ(std::filesystem::file_size(path + ".old"), 10000001u);
}

TEST_F(JobLog, UnopenableLogShowsItsPathAndTheCallerGoesOn)
{
    std::vector<std::string> notices;
    platform::SetNoticeSink([&](std::string_view text, std::string_view) { notices.emplace_back(text); });
    std::filesystem::create_directories(JobLogPath());  // a folder where the file should be
    WriteLogText("lost");
    WriteLogJobTag(1);
    platform::SetNoticeSink({});
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0], testsupport::Hex("CE DE B7 A8 B4 F2 BF AA") + "LOG" + testsupport::Hex("CE C4 BC FE") + JobLogPath());
}

TEST_F(JobLog, FailedRenameKeepsWritingToTheCurrentLog)
{
    const std::string path = JobLogPath();
    // A non-empty folder in the old log's place: it can be neither deleted nor renamed over.
    testsupport::WriteFile(path + ".old/keep", "x");
    testsupport::WriteFile(path, "");
    ASSERT_EQ(truncate(path.c_str(), 10000001), 0);
    WriteLog("still here", true);
    EXPECT_EQ(std::filesystem::file_size(path), 10000001u + 12u);
    EXPECT_EQ(testsupport::ReadFile(path + ".old/keep"), "x");
}

TEST_F(JobLog, ThreadsWriteWholeLines)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                WriteLog(std::string(120, static_cast<char>('a' + t)), true);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string log = Log();
    // Each write is one block of its own letter, never mixed with another (checked block by
    // block: a regular expression over the whole log recurses once per block).
    constexpr size_t kBlock = 80 + 2 + 40 + 2;
    ASSERT_EQ(log.size(), 4u * 50u * kBlock);
    for (size_t at = 0; at < log.size(); at += kBlock) {
        const char letter = log[at];
        EXPECT_TRUE(letter >= 'a' && letter <= 'd') << at;
        EXPECT_EQ(log.substr(at, kBlock), std::string(80, letter) + "\r\n" + std::string(40, letter) + "\r\n") << at;
    }
}

} // namespace
