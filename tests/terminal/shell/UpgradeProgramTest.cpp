// The upgrade program started for real on a cache a real download left, with a recording
// launcher in the program folder.
#include "UpdateFixture.h"

#include "terminal/shell/UpdateManager.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace updatetest;
namespace fs = std::filesystem;

// Runs the upgrade program as a separate process on a cache filled by a real download, then checks
// the program folder, the installed ini and what the recording launcher noted. SetUp publishes the
// update, plants the launcher and an old program file, and downloads, so the cache is complete
// before a test begins. Upgrade returns the exit code and the error output of the finished run.
// One test lets the upgrade through; the other changes a cached file between download and upgrade.
class UpgradeProgram : public UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        PublishStandard();
        shelltest::InstallRecordingLauncher();
        // The installed program, executable, that the upgrade replaces.
        testsupport::WriteFile(Folder() + "/Kavlo3", "old program");
        fs::permissions(Folder() + "/Kavlo3", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        CUpdateManager manager;
        ASSERT_TRUE(manager.DownloadUpdate());
    }
    static std::string Folder() { return shelltest::ProgramFolder(); }
    static testsupport::ProgramRun Upgrade() { return testsupport::RunProgram({testsupport::BinDir() + "/KavloUpdate"}); }
};

TEST_F(UpgradeProgram, CopiesTheListedFilesRecordsTheVersionAndStartsTheLauncher)
{
    const testsupport::ProgramRun run = Upgrade();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(testsupport::ReadFile(Folder() + "/Kavlo3"), kBinary);
    // Replacing the content must not cost the program its execute bit, or it could no longer be
    // started.
    EXPECT_EQ(fs::status(Folder() + "/Kavlo3").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(testsupport::ReadFile(Folder() + "/data/airports.txt"), "PEK,Beijing\r\n");
    // The length is given because a string built from the bare literal would end at its first zero
    // byte and be empty.
    EXPECT_EQ(testsupport::ReadFile(Folder() + "/libKavlo.so"), std::string("\0\0\0", 3));
    // The manifest guides the copying but isn't itself copied into the program folder.
    EXPECT_FALSE(fs::exists(Folder() + "/UpdateManifest.txt"));
    EXPECT_EQ(Value("Version", "ClientVersion", Installed()), "3.9.9.0");
    EXPECT_EQ(Value("Version", "BuildDate", Installed()), "20261201");
    EXPECT_EQ(shelltest::Launches(), "cwd=" + Folder() + "\n");
}

TEST_F(UpgradeProgram, AFileChangedInTheCacheRefusesTheWholeUpgradeAndTheTerminalStartsAsItWas)
{
    // Changed after the download, so the file no longer has the digest the manifest lists for it.
    testsupport::WriteFile(CacheFolder() + "/data/airports.txt", "PEK,Peking\r\n");
    const testsupport::ProgramRun run = Upgrade();
    EXPECT_NE(run.err.find("/data/airports.txt: its digest does not match the manifest"), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::ReadFile(Folder() + "/Kavlo3"), "old program");
    // Refusal is all or nothing: the unchanged files aren't copied either and the recorded version
    // stays, yet the launcher is still started.
    EXPECT_FALSE(fs::exists(Folder() + "/data/airports.txt"));
    EXPECT_EQ(Value("Version", "ClientVersion", Installed()), "3.9.8.10");
    EXPECT_EQ(shelltest::Launches(), "cwd=" + Folder() + "\n");
}

} // namespace
