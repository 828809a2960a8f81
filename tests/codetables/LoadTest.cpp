// Loading the library in a program of its own: it starts, and reports a missing install key.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the probe with its own empty config folder.
testsupport::ProgramRun RunProbe(const std::string& home)
{
    return testsupport::RunProgram({GLYPH_LOAD_PROBE}, {},
                                   {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config"});
}

TEST(LibraryLoad, MissingInstallKeyIsReportedAndTheProgramRuns)
{
    const testsupport::ProgramRun run = RunProbe(testsupport::MakeTempFolder("probe"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "B0DA\n");
    EXPECT_EQ(run.err, "无法打开相关的键！\n无法打开相关的键！/city-pinyin.txt not found!\n");
}

} // namespace
