// The engine library in a program of its own: the tables it fills while it loads.
#include "platform/Registry.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

struct ProbeRun {
    int status = -1;
    std::string out;
    std::string err;
};

ProbeRun RunProbe(const std::string& home)
{
    const std::string errPath = home + "/stderr";
    int outPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    const pid_t child = fork();
    if (child == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(outPipe[0]);
        execl(KAVLO_LOAD_PROBE, KAVLO_LOAD_PROBE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outPipe[1]);
    ProbeRun run;
    char buffer[4096];
    for (ssize_t n; (n = read(outPipe[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, size_t(n));
    close(outPipe[0]);
    waitpid(child, &run.status, 0);
    run.err = testsupport::ReadFile(errPath);
    return run;
}

// 张 D5C5 with its pinyin from the block the load filled.
const char* kFrame = "frame 010000000220227A68616E671B0ED5C51B0F03\n";

TEST(EngineLoad, MissingCityFileIsReportedAndTheKeysStillWork)
{
    const std::string home = testsupport::MakeTempFolder("nocity");
    const ProbeRun run = RunProbe(home);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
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
    const ProbeRun run = RunProbe(home);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(run.out, "city table 1\ncity key 1: " + platform::Utf8ToGbk("北京") + "\n" + kFrame);
    EXPECT_EQ(run.err, "");
}

} // namespace
