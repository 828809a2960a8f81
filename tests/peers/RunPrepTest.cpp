#include "platform/Registry.h"
#include "settings/SetupStore.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

int RunPrep(const std::string& option, const std::string& value)
{
    return testsupport::RunProgram({testsupport::BinDir() + "/KavloRunPrep", option, value}).exitCode;
}

MUL_KAVLO_INFO FirstAccount()
{
    setUserIndex(0);
    MUL_KAVLO_INFO account;
    GetMulKavloInfo(&account);
    return account;
}

TEST(RunPrep, PointsAnUntouchedFirstAccountAtTheSimulator)
{
    ASSERT_EQ(RunPrep("--first-account", "127.0.0.1:3350"), 0);
    MUL_KAVLO_INFO account = FirstAccount();
    EXPECT_STREQ(account.ServerName[0], "127.0.0.1");
    EXPECT_EQ(account.ServerPort, 3350);
    setUserIndex(1);
    MUL_KAVLO_INFO second;
    GetMulKavloInfo(&second);
    EXPECT_EQ(second.ServerPort, 350) << "only the first account";
}

TEST(RunPrep, KeepsAHostTheUserChose)
{
    MUL_KAVLO_INFO account = FirstAccount();
    std::strcpy(account.ServerName[0], "host.example.test");
    account.ServerPort = 350;
    SetKavloInfo(&account);
    ASSERT_EQ(RunPrep("--first-account", "127.0.0.1:3350"), 0);
    account = FirstAccount();
    EXPECT_STREQ(account.ServerName[0], "host.example.test");
    EXPECT_EQ(account.ServerPort, 350);
}

TEST(RunPrep, RefusesBadArguments)
{
    EXPECT_EQ(RunPrep("--first-account", "3350"), 2);
    EXPECT_EQ(RunPrep("--first-account", "127.0.0.1:99999"), 2);
    EXPECT_EQ(RunPrep("--other", "x"), 2);
    EXPECT_EQ(FirstAccount().ServerPort, 350);
}

TEST(RunPrep, TellsWhetherTheFolderIsRegistered)
{
    EXPECT_EQ(RunPrep("--is-registered", "/opt/kavlo"), 3) << "nothing recorded";
    platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD", "path",
                           "/opt/kavlo");
    EXPECT_EQ(RunPrep("--is-registered", "/opt/kavlo"), 0);
    EXPECT_EQ(RunPrep("--is-registered", "/opt/Kavlo"), 1) << "paths compare exactly";
    EXPECT_EQ(RunPrep("--register", "/opt/Kavlo"), 0);
    EXPECT_EQ(RunPrep("--is-registered", "/opt/Kavlo"), 0);
}

// Without a desktop the run command says so in one line before it installs or builds
// anything (the build folder named here does not exist, and stays so).
TEST(RunCommand, WithoutADesktopSaysWhatIsNeededAndFails)
{
    const std::string build = testsupport::TempRoot() + "/no-build";
    const testsupport::ProgramRun run =
        testsupport::RunProgram({"bash", testsupport::SourceDir() + "/scripts/run"}, {},
                                {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "KAVLO_BUILD_DIR=" + build});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("scripts/run: the terminal needs a desktop")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(build));
}

} // namespace
