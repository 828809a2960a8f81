// The engine library in a program of its own: the tables it fills while it loads.
#include "platform/Registry.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Runs the probe with its own empty config folder.
testsupport::ProgramRun RunProbe(const std::string& home)
{
    return testsupport::RunProgram({KAVLO_LOAD_PROBE}, {},
                                   {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config"});
}

// 张 D5C5 with its pinyin from the block the load filled.
const char* kFrame = "frame 010000000220227A68616E671B0ED5C51B0F03\n";

TEST(EngineLoad, MissingCityFileIsReportedAndTheKeysStillWork)
{
    const std::string home = testsupport::MakeTempFolder("nocity");
    const testsupport::ProgramRun run = RunProbe(home);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::string("city table 0\ncity key 0: PEK \n") + kFrame);
    EXPECT_NE(run.err.find("/city-pinyin.txt not found!"), std::string::npos) << run.err;
}

TEST(EngineLoad, CityFileOfTheInstallFolderIsReadOnce)
{
    const std::string home = testsupport::MakeTempFolder("withcity");
    const std::string install = testsupport::MakeTempFolder("install");
    testsupport::WriteFile(install + "/city-pinyin.txt",
                           platform::Utf8ToGbk("anqing 安庆(AQG)\r\nbeijing 北京(PEK)\r\n"));
    const std::string saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, "SOFTWARE\\Brimquell\\Kavlo3\\PWD",
                                       "path", install));
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    const testsupport::ProgramRun run = RunProbe(home);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "city table 1\ncity key 1: " + platform::Utf8ToGbk("北京") + "\n" + kFrame);
    EXPECT_EQ(run.err, "");
}

} // namespace
