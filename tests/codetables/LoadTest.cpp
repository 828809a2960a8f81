// Loading the library in a program of its own: it starts, and reports a missing install key.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

struct ProbeRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    close(fd);
    return text;
}

// Runs the probe with its own empty config folder; stderr goes to a file.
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
        execl(GLYPH_LOAD_PROBE, GLYPH_LOAD_PROBE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(outPipe[1]);
    ProbeRun run;
    run.out = ReadAll(outPipe[0]);
    waitpid(child, &run.status, 0);
    run.err = testsupport::ReadFile(errPath);
    return run;
}

TEST(LibraryLoad, MissingInstallKeyIsReportedAndTheProgramRuns)
{
    const ProbeRun run = RunProbe(testsupport::MakeTempFolder("probe"));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.out, "B0DA\n");
    EXPECT_EQ(run.err, "无法打开相关的键！\n无法打开相关的键！/city-pinyin.txt not found!\n");
}

} // namespace
