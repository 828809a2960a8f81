// The test support's program runner: tests start helper programs from threads while other
// threads of the test run, so the child must start whatever those threads hold at the fork.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

TEST(RunProgram, StartsEveryChildWhileOtherThreadsAllocate)
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> churn;
    for (int t = 0; t < 4; ++t) {
        churn.emplace_back([&stop] {
            std::vector<std::unique_ptr<std::string>> kept(64);
            for (size_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                kept[i % kept.size()] = std::make_unique<std::string>(100 + i % 4000, 'x');
            }
        });
    }
    int started = 0;
    for (int i = 0; i < 200; ++i) {
        const testsupport::ProgramRun run = testsupport::RunProgram({"echo", std::to_string(i)});
        EXPECT_EQ(run.exitCode, 0) << "child " << i;
        started += run.out == std::to_string(i) + "\n";
    }
    stop = true;
    for (std::thread& t : churn) {
        t.join();
    }
    EXPECT_EQ(started, 200);
}

TEST(RunProgram, TheChildGetsTheGivenEnvironmentAndPath)
{
    const std::string folder = testsupport::MakeTempFolder("run-path");
    const std::string script = folder + "/kavlo-run-probe";
    testsupport::WriteFile(script,
                           "#!/bin/sh\n"
                           "printf '%s|%s|%s|' \"$KAVLO_RUN_PROBE\" \"$PATH\" \"$KAVLO_RUN_KEPT\"\n"
                           "/bin/cat\n"
                           "echo oops >&2\n"
                           "exit 3\n");
    chmod(script.c_str(), 0755);
    setenv("KAVLO_RUN_KEPT", "kept", 1);
    setenv("KAVLO_RUN_PROBE", "replaced", 1);

    // A bare name is looked up on the PATH the child is given, not the test's own.
    testsupport::ProgramRun run = testsupport::RunProgram(
        {"kavlo-run-probe"}, "input bytes", {"KAVLO_RUN_PROBE=one two", "PATH=/nowhere:" + folder});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "one two|/nowhere:" + folder + "|kept|input bytes");
    EXPECT_EQ(run.err, "oops\n");

    // Not on the test's PATH: the run reports the exec failure as 127.
    run = testsupport::RunProgram({"kavlo-run-probe"});
    EXPECT_EQ(run.exitCode, 127);
    EXPECT_EQ(run.out, "");
    unsetenv("KAVLO_RUN_KEPT");
    unsetenv("KAVLO_RUN_PROBE");
}

} // namespace
