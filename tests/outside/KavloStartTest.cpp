// The launcher started for real, against a terminal stand-in that records what it got.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

int RunProgram(const std::vector<std::string>& args, const std::string& cwd)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::string here = std::filesystem::current_path();
    std::filesystem::current_path(cwd);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    std::filesystem::current_path(here);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KavloStart, StartsTheTerminalFromTheProgramFolderWithTheSwitchFirst)
{
    const std::string folder = testsupport::UseTempProgramFolder();
    testsupport::WriteFile(folder + "/Kavlo3",
                           "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; } > \"" +
                               folder + "/got.txt\"\nexit 3\n");
    std::filesystem::permissions(folder + "/Kavlo3", std::filesystem::perms::owner_all);
    const std::string elsewhere = testsupport::MakeTempFolder("elsewhere");
    EXPECT_EQ(RunProgram({testsupport::BinDir() + "/KavloStart", "-Hide", "a b"}, elsewhere), 3);
    EXPECT_EQ(testsupport::ReadFile(folder + "/got.txt"),
              "cwd=" + folder + "\narg=-KavloStartOuter\narg=-Hide\narg=a b\n");
}

TEST(KavloStart, MissingTerminalIsAnError)
{
    testsupport::UseTempProgramFolder();
    EXPECT_EQ(RunProgram({testsupport::BinDir() + "/KavloStart"}, testsupport::TempRoot()), 127);
}

} // namespace
