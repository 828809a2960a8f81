#include "terminal/records/FileOpertor.h"

#include "ConfigHostStandIn.h"
#include "WriteSteps.h"
#include "terminal/records/RecordWalk.h"
#include "support/TestSupport.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

std::string Record(const std::string& name, const std::string& value)
{
    return "{{" + name + "," + std::to_string(value.size()) + "}}\r\n" + value;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

// A file of just over 11 MiB, so it is walked as a stream: junk in front, then small
// records around one large filler record.
std::string LargeFile(const std::string& first)
{
    return "junk before the first brace\r\n" + Record("VERSION", first) +
           Record("FILLER", std::string(11 * 1024 * 1024, 'f')) + Record("LANGINFO", "2");
}

class FileOpertorTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_files = FileOpertor::GetInstance();
        m_cfg = m_files->GetFilePath();
        FileOpertor::SetConfigHost(&m_host);
    }
    void TearDown() override { FileOpertor::SetConfigHost(nullptr); }

    FileOpertor* m_files = nullptr;
    std::string m_cfg;
    ConfigHostStandIn m_host;
};

TEST_F(FileOpertorTest, DefaultFileLivesInAPrivateDataFolder)
{
    std::string dataFolder;
    ASSERT_TRUE(GetDataFolder(dataFolder));
    EXPECT_EQ(FileOpertor::DataFolder(), dataFolder);
    EXPECT_EQ(m_cfg, dataFolder + "/kavlo.cfg");
    EXPECT_EQ(ModeOf(dataFolder), 0700u);
    EXPECT_EQ(getenv("XDG_CONFIG_HOME") + std::string("/Brimquell/Kavlo3.9"), dataFolder);
}

TEST_F(FileOpertorTest, NoDataFolderWithoutAHome)
{
    std::string home = getenv("HOME");
    std::string config = getenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    std::string folder = "unchanged";
    EXPECT_FALSE(GetDataFolder(folder));
    EXPECT_EQ(folder, "unchanged");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TEST_F(FileOpertorTest, VersionIntoAMissingFileAndAgainUnchanged)
{
    m_host.version = "3.9.0.0";
    ASSERT_TRUE(m_files->WriteVersion(nullptr));
    EXPECT_EQ(ReadFile(m_cfg), "{{VERSION,7}}\r\n3.9.0.0");
    EXPECT_EQ(ReadFile(m_cfg).size(), 22u);
    EXPECT_EQ(ModeOf(m_cfg), 0600u);

    struct stat before {};
    stat(m_cfg.c_str(), &before);
    ASSERT_TRUE(m_files->WriteVersion(nullptr));
    struct stat after {};
    stat(m_cfg.c_str(), &after);
    EXPECT_EQ(ReadFile(m_cfg), "{{VERSION,7}}\r\n3.9.0.0");
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_TRUE(recordtest::TemporariesOf(m_cfg).empty());
    EXPECT_EQ(m_files->ReadVersion(), "3.9.0.0");
}

TEST_F(FileOpertorTest, ChangedRecordMovesBehindTheOthers)
{
    WriteFile(m_cfg, Record("VERSION", "3.9.0.0") + Record("LANGINFO", "1") + Record("PI", "p"));
    ASSERT_TRUE(m_files->ReplaceRecord("version", "3.9.8.10"));
    EXPECT_EQ(ReadFile(m_cfg), Record("LANGINFO", "1") + Record("PI", "p") +
                                   Record("version", "3.9.8.10"));
    EXPECT_EQ(m_files->ReadRecordText("VERSION"), "3.9.8.10");

    WriteFile(m_cfg, Record("ONLY", "a"));
    ASSERT_TRUE(m_files->ReplaceRecord("ONLY", "b"));
    EXPECT_EQ(ReadFile(m_cfg), Record("ONLY", "b"));
    EXPECT_TRUE(recordtest::TemporariesOf(m_cfg).empty());
}

TEST_F(FileOpertorTest, EveryCopyOfANameIsReplaced)
{
    WriteFile(m_cfg, Record("PI", "old1") + Record("X", "x") + Record("pi", "old2"));
    EXPECT_EQ(m_files->ReadRecordText("PI"), "old1");
    ASSERT_TRUE(m_files->ReplaceRecord("PI", "new"));
    EXPECT_EQ(ReadFile(m_cfg), Record("X", "x") + Record("PI", "new"));
}

TEST_F(FileOpertorTest, ReplaceInADamagedFileKeepsTheTailBehindTheNewRecord)
{
    const std::string tail = "{{BROKEN,x}}\r\nstuff" + Record("LATE", "late");
    WriteFile(m_cfg, Record("A", "a") + tail);
    ASSERT_TRUE(m_files->ReplaceRecord("LATE", "now"));
    EXPECT_EQ(ReadFile(m_cfg), Record("A", "a") + Record("LATE", "now") + tail);
    EXPECT_EQ(m_files->ReadRecordText("LATE"), "now");
}

TEST_F(FileOpertorTest, ValuesReadWholeOrCutAtZero)
{
    const std::string withZero("ab\0cd", 5);
    const std::string large(5000, 'v');
    ASSERT_TRUE(m_files->ReplaceRecord("BIN", withZero));
    ASSERT_TRUE(m_files->ReplaceRecord("LARGE", large));
    std::string value;
    ASSERT_TRUE(m_files->ReadRecord("bin", value));
    EXPECT_EQ(value, withZero);
    EXPECT_EQ(m_files->ReadRecordText("BIN"), "ab");
    ASSERT_TRUE(m_files->ReadRecord("LARGE", value));
    EXPECT_EQ(value, large);
    EXPECT_EQ(m_files->ReadRecordText("LARGE"), large);
    EXPECT_FALSE(m_files->ReadRecord("MISSING", value));
    EXPECT_EQ(value, "");
    EXPECT_EQ(m_files->ReadRecordString("MISSING", "dflt"), "dflt");
    EXPECT_FALSE(m_files->ReplaceRecord("", "x"));
    EXPECT_FALSE(m_files->ReplaceRecord("EMPTY", ""));
}

TEST_F(FileOpertorTest, ItemsReadBackByPosition)
{
    const std::string items = records::MakeItem("a", "x") + records::MakeItem("b", "") +
                              records::MakeItem("c", "yz");
    EXPECT_EQ(items, "[a,1]\nx\n[b,0]\n[c,2]\nyz\n");
    EXPECT_EQ(records::ReadItems(items, 3), (std::vector<std::string>{"x", "", "yz"}));
    EXPECT_EQ(records::ReadItems(items, 2), (std::vector<std::string>{"x", ""}));
    const std::string lines = records::MakeItem("list", "a\nb\n");
    EXPECT_EQ(records::ReadItems(lines + items, 9),
              (std::vector<std::string>{"a\nb\n", "x", "", "yz"}));
    EXPECT_EQ(records::ReadItems("[a,9]\nshort\n", 1), std::vector<std::string>{});
}

struct WalkCase {
    const char* name;
    std::string file;   // followed by the record GOAL, which the walk must not reach
};

class WalkEndTest : public FileOpertorTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(WalkEndTest, DamageEndsTheWalk)
{
    WriteFile(m_cfg, GetParam().file + Record("GOAL", "g"));
    EXPECT_EQ(m_files->ReadRecordText("GOAL"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Headers, WalkEndTest,
    testing::Values(WalkCase{"NegativeLength", "{{A,-1}}\r\n"},
                    WalkCase{"NonNumericLength", "{{A,1x}}\r\nz"},
                    WalkCase{"ZeroLength", "{{A,0}}\r\n"},
                    WalkCase{"NoComma", "{{A1}}\r\nz"},
                    WalkCase{"EmptyName", "{{,1}}\r\nz"},
                    WalkCase{"LoneBrace", "{A,1}}\r\nz"},
                    WalkCase{"JunkInFront", "x"},
                    WalkCase{"PastTheEnd", "{{A,99999}}\r\n"}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST_F(FileOpertorTest, PastTheEndLengthHidesNothingInFront)
{
    WriteFile(m_cfg, Record("A", "a") + "{{B,500}}\r\nshort");
    EXPECT_EQ(m_files->ReadRecordText("A"), "a");
    EXPECT_EQ(m_files->ReadRecordText("B"), "");
}

TEST_F(FileOpertorTest, LargeFileReadsAndReplacesAsAStream)
{
    const std::string file = LargeFile("3.9.0.0");
    WriteFile(m_cfg, file);
    EXPECT_EQ(m_files->ReadRecordText("version"), "3.9.0.0");
    EXPECT_EQ(m_files->ReadRecordText("LANGINFO"), "2");

    ASSERT_TRUE(m_files->ReplaceRecord("VERSION", "3.9.8.10"));
    EXPECT_EQ(ReadFile(m_cfg), Record("FILLER", std::string(11 * 1024 * 1024, 'f')) +
                                   Record("LANGINFO", "2") + Record("VERSION", "3.9.8.10"));
    EXPECT_TRUE(recordtest::TemporariesOf(m_cfg).empty());

    // A lone "{" ends the walk; what stands behind it is kept behind the new record.
    const std::string tail = "{x" + Record("LATE", "l");
    WriteFile(m_cfg, file + tail);
    EXPECT_EQ(m_files->ReadRecordText("LATE"), "");
    ASSERT_TRUE(m_files->ReplaceRecord("LANGINFO", "0"));
    EXPECT_EQ(ReadFile(m_cfg), Record("VERSION", "3.9.0.0") +
                                   Record("FILLER", std::string(11 * 1024 * 1024, 'f')) +
                                   Record("LANGINFO", "0") + tail);
}

TEST_F(FileOpertorTest, KilledReplaceLeavesTheOldOrTheNewFile)
{
    const std::string oldFile = LargeFile("3.9.0.0");
    const std::string newFile = Record("FILLER", std::string(11 * 1024 * 1024, 'f')) +
                                Record("LANGINFO", "2") + Record("VERSION", "3.9.8.10");
    auto replace = [] { FileOpertor::GetInstance()->ReplaceRecord("VERSION", "3.9.8.10"); };
    for (auto step : recordtest::kStepsBeforeRename) {
        WriteFile(m_cfg, oldFile);
        ASSERT_TRUE(recordtest::KilledAt(step, m_cfg, replace)) << static_cast<int>(step);
        ASSERT_TRUE(Exists(m_cfg)) << "killed at step " << static_cast<int>(step);
        EXPECT_EQ(ReadFile(m_cfg), oldFile) << "killed at step " << static_cast<int>(step);
        // Killed before its rename, the temporary file stays, private: it holds passwords too.
        for (const std::string& temp : recordtest::TemporariesOf(m_cfg)) {
            EXPECT_EQ(ModeOf(temp), 0600u);
        }
    }
    WriteFile(m_cfg, oldFile);
    ASSERT_TRUE(recordtest::KilledAt(platform::AtomicStep::Renamed, m_cfg, replace));
    EXPECT_EQ(ReadFile(m_cfg), newFile);
    // The next replace clears what killed writers left.
    ASSERT_TRUE(m_files->ReplaceRecord("VERSION", "3.9.0.0"));
    EXPECT_TRUE(recordtest::TemporariesOf(m_cfg).empty());
}

TEST_F(FileOpertorTest, FailedWriteFailsTheReplace)
{
    const std::string file = Record("VERSION", "3.9.0.0");
    WriteFile(m_cfg, file);
    for (auto step : {platform::AtomicStep::Created, platform::AtomicStep::Written,
                      platform::AtomicStep::Synced}) {
        recordtest::FailingWrites failing(step);
        EXPECT_FALSE(m_files->ReplaceRecord("VERSION", "3.9.8.10"));
        EXPECT_EQ(ReadFile(m_cfg), file);
        EXPECT_FALSE(m_files->WriteVersion(nullptr));
        EXPECT_TRUE(recordtest::TemporariesOf(m_cfg).empty());
    }
}

TEST_F(FileOpertorTest, SelectedFileAndAppendedRecords)
{
    const std::string folder = testsupport::MakeTempFolder("export");
    const std::string path = folder + "/mine.cfg";
    std::string built;
    ASSERT_TRUE(FileOpertor::AppendRecord("VERSION", "3.9.0.0", built));
    EXPECT_FALSE(FileOpertor::AppendRecord("EMPTY", "", built));
    WriteFile(path, built);
    EXPECT_EQ(m_files->ReadRecordText("VERSION", path.c_str()), "3.9.0.0");
    EXPECT_EQ(m_files->GetFilePath(), path);
    ASSERT_TRUE(m_files->ReplaceRecord("LANGINFO", "1", path.c_str()));
    EXPECT_EQ(ReadFile(path), built + Record("LANGINFO", "1"));
    EXPECT_FALSE(Exists(m_cfg));
    m_files->ResetToDefault();
    EXPECT_EQ(m_files->GetFilePath(), m_cfg);
}

} // namespace
