#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct PathCase {
    const char* name;
    const char* in;
    const char* out;
};

class ToLinuxPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(ToLinuxPathTest, Converts)
{
    EXPECT_EQ(platform::ToLinuxPath(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(Paths, ToLinuxPathTest,
    testing::Values(
        PathCase{"LeadingBackslash", "\\Kavlo3.ini", "/Kavlo3.ini"},
        PathCase{"NestedFolders", "%s\\HistoryLog\\ErrLog.txt", "%s/HistoryLog/ErrLog.txt"},
        PathCase{"DriveLetter", "C:\\Program Files\\Kavlo3", "/Program Files/Kavlo3"},
        PathCase{"DoubledSeparators", "a\\\\b//c", "a/b/c"},
        PathCase{"AlreadyLinux", "/opt/kavlo/bin", "/opt/kavlo/bin"},
        PathCase{"KeepsSpelling", "Batch\\Ctrl+F10.e3b", "Batch/Ctrl+F10.e3b"},
        PathCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Paths, JoinFoldsSeparators)
{
    EXPECT_EQ(platform::JoinPath("/opt/k/", "\\Kavlo3.ini"), "/opt/k/Kavlo3.ini");
    EXPECT_EQ(platform::JoinPath("/opt/k", "HistoryLog\\paspt.log"), "/opt/k/HistoryLog/paspt.log");
    EXPECT_EQ(platform::JoinPath("/", "x"), "/x");
    EXPECT_EQ(platform::JoinPath("", "x"), "x");
}

TEST(Paths, ProgramFolderFollowsKavloHome)
{
    unsetenv("KAVLO_HOME");
    std::string exeFolder = platform::ProgramFolder();
    EXPECT_EQ(exeFolder.back() == '/', false);
    EXPECT_NE(exeFolder.find("tests"), std::string::npos) << exeFolder;

    std::string home = testsupport::UseTempProgramFolder();
    EXPECT_EQ(platform::ProgramFolder(), home);
    EXPECT_EQ(platform::ProgramFile("\\Kavlo3.ini"), home + "/Kavlo3.ini");
}

TEST(Paths, AppDataFolderFromEnvironment)
{
    std::string config = std::getenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::AppDataFolder(), config);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::AppDataFolder(), std::string(std::getenv("HOME")) + "/.config");
    std::string home = std::getenv("HOME");
    unsetenv("HOME");
    EXPECT_EQ(platform::AppDataFolder(), "");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
}

TEST(Paths, WriteFileAtomicReplacesWholeAndSetsMode)
{
    std::string folder = testsupport::MakeTempFolder("atomic");
    std::string file = folder + "/a.cfg";
    ASSERT_TRUE(platform::WriteFileAtomic(file, "old", 0600));
    ASSERT_TRUE(platform::WriteFileAtomic(file, std::string("new\0data", 8), 0600));
    std::string content;
    ASSERT_TRUE(platform::ReadWholeFile(file, content));
    EXPECT_EQ(content, std::string("new\0data", 8));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(platform::WriteFileAtomic(folder + "/missing/x", "y"));
}

TEST(Paths, MakeFoldersCreatesParents)
{
    std::string base = testsupport::MakeTempFolder("mk");
    EXPECT_TRUE(platform::MakeFolders(base + "/a/b/c", 0700));
    struct stat st {};
    ASSERT_EQ(stat((base + "/a/b/c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
