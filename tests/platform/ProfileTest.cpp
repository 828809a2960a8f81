#include "platform/Profile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::literals;

namespace {

// A file name written the way callers write it, with "\" separators.
std::string IniPath(const std::string& folderName)
{
    std::string folder = testsupport::MakeTempFolder(folderName);
    return folder + "\\Kavlo3.ini";
}

std::string LinuxPath(const std::string& iniPath)
{
    return iniPath.substr(0, iniPath.rfind('\\')) + "/Kavlo3.ini";
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

struct ReadCase {
    const char* name;
    const char* file;          // nullptr: no file
    const char* section;
    const char* key;
    const char* defaultValue;
    uint32_t size;
    std::string_view expected; // buffer bytes up to and including the closing NUL(s)
    uint32_t returned;
};

class ProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FillsBufferAndReturnsLength)
{
    const ReadCase& c = GetParam();
    std::string path = IniPath(c.name);
    if (c.file) {
        testsupport::WriteFile(LinuxPath(path), c.file);
    }
    std::vector<char> buffer(c.size + 8, '\x7f');
    uint32_t n = platform::GetPrivateProfileString(c.section, c.key, c.defaultValue, buffer.data(), c.size,
                                                   path.c_str());
    EXPECT_EQ(n, c.returned);
    ASSERT_LE(c.expected.size(), c.size);
    EXPECT_EQ(testsupport::ToHex(std::string_view(buffer.data(), c.expected.size())), testsupport::ToHex(c.expected));
    for (size_t i = c.size; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], '\x7f') << "written past the buffer at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Profile, ProfileRead,
    testing::Values(
        ReadCase{"CrlfValue", "[Net]\r\nHost=1.2.3.4\r\nPort=350\r\n", "Net", "Host", "x", 64, "1.2.3.4\0"sv, 7},
        ReadCase{"LfValue", "[Net]\nHost=a\nPort=350\n", "Net", "Port", "x", 64, "350\0"sv, 3},
        ReadCase{"LastLineWithoutEnding", "[a]\r\nk=v", "a", "k", "", 64, "v\0"sv, 1},
        ReadCase{"NamesIgnoreCase", "[NeT]\nhOsT=a\n", "net", "HOST", "", 64, "a\0"sv, 1},
        ReadCase{"SectionNameTrimmed", "  [ Net ]  \n  k=a\n", "Net", "k", "", 64, "a\0"sv, 1},
        ReadCase{"DefaultLosesTrailingBlanks", "[a]\nk=v\n", "a", "missing", "  abc \t ", 64, "  abc\0"sv, 5},
        ReadCase{"NullDefaultIsEmpty", "[a]\nk=v\n", "a", "missing", nullptr, 64, "\0"sv, 0},
        ReadCase{"MissingFileGivesDefault", nullptr, "a", "k", "dflt", 64, "dflt\0"sv, 4},
        ReadCase{"MissingSectionGivesDefault", "[a]\nk=v\n", "b", "k", "d", 64, "d\0"sv, 1},
        ReadCase{"EmptyValueIsNotDefault", "[a]\nk=\n", "a", "k", "d", 64, "\0"sv, 0},
        ReadCase{"ValueTrimmed", "[s]\n  k  =   v  v \t\r\n", "s", "k", "", 64, "v  v\0"sv, 4},
        ReadCase{"DoubleQuotesRemoved", "[s]\nk=\"  a b \"\n", "s", "k", "", 64, "  a b \0"sv, 6},
        ReadCase{"SingleQuotesRemoved", "[s]\nk= 'x' \n", "s", "k", "", 64, "x\0"sv, 1},
        ReadCase{"MismatchedQuotesKept", "[s]\nk=\"x'\n", "s", "k", "", 64, "\"x'\0"sv, 3},
        ReadCase{"LoneQuoteKept", "[s]\nk=\"\n", "s", "k", "", 64, "\"\0"sv, 1},
        ReadCase{"InnerQuotesKept", "[s]\nk=\"a\" \"b\"\n", "s", "k", "", 64, "a\" \"b\0"sv, 5},
        ReadCase{"ValueCutToBuffer", "[s]\nk=abcdef\n", "s", "k", "", 4, "abc\0"sv, 3},
        ReadCase{"DefaultCutToBuffer", nullptr, "s", "k", "abcdef", 3, "ab\0"sv, 2},
        ReadCase{"CommentIsNoKey", "[a]\n;k=x\n  ; k=y\nk=z\n", "a", "k", "", 64, "z\0"sv, 1},
        ReadCase{"KeyBeforeFirstSectionIgnored", "k=x\n[a]\nj=y\n", "a", "k", "none", 64, "none\0"sv, 4},
        ReadCase{"FirstKeyOfDuplicatesWins", "[a]\nk=1\nK=2\n", "a", "k", "", 64, "1\0"sv, 1},
        ReadCase{"GbkValueBytesKept", "[s]\nk=\xC4\xE3\xBA\xC3\n", "s", "k", "", 64, "\xC4\xE3\xBA\xC3\0"sv, 4},
        ReadCase{"GbkTrailBracketInSection", "[\xB0\x5D\x95\x5C]\nk=v\n", "\xB0\x5D\x95\x5C", "k", "", 64, "v\0"sv, 1},
        // 0x81 0x41 and 0x81 0x61 are two characters; the trail byte is no letter to fold.
        ReadCase{"GbkTrailLetterNotFolded", "[s]\n\x81\x61=lower\n", "s", "\x81\x41", "none", 64, "none\0"sv, 4},
        ReadCase{"GbkKeyMatches", "[s]\n\x81\x61=x\n", "s", "\x81\x61", "", 64, "x\0"sv, 1},
        ReadCase{"SectionList", "[a]\nk=1\n[Bb]\n[A]\n[\xB0\x5D]\n", nullptr, nullptr, "d", 64,
                 "a\0Bb\0\xB0\x5D\0\0"sv, 8},
        ReadCase{"SectionListExactFit", "[abc]\n[def]\n", nullptr, nullptr, "", 9, "abc\0def\0\0"sv, 8},
        ReadCase{"SectionListCut", "[abc]\n[def]\n", nullptr, nullptr, "", 8, "abc\0de\0\0"sv, 6},
        ReadCase{"SectionListCutAtSeparator", "[abc]\n[def]\n", nullptr, nullptr, "", 6, "abc\0\0\0"sv, 4},
        ReadCase{"SectionListTwoBytes", "[abc]\n", nullptr, nullptr, "", 2, "\0\0"sv, 0},
        ReadCase{"SectionListEmpty", nullptr, nullptr, nullptr, "d", 8, "\0\0"sv, 0},
        ReadCase{"KeyList", "[s]\nA=1\nb=2\n;c=3\na=9\nnot a key\n[t]\nx=1\n", "S", nullptr, "", 64, "A\0b\0\0"sv, 4},
        ReadCase{"KeyListCut", "[s]\nalpha=1\nbeta=2\n", "s", nullptr, "", 9, "alpha\0b\0\0"sv, 7},
        ReadCase{"KeyListOfMissingSection", "[s]\nA=1\n", "t", nullptr, "", 8, "\0\0"sv, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntCase {
    const char* name;
    const char* value; // nullptr: key missing
    int defaultValue;
    uint32_t expected;
};

class ProfileInt : public testing::TestWithParam<IntCase> {};

TEST_P(ProfileInt, ReadsLeadingNumber)
{
    const IntCase& c = GetParam();
    std::string path = IniPath(c.name);
    std::string file = "[s]\r\n";
    if (c.value) {
        file += "k="s + c.value + "\r\n";
    }
    testsupport::WriteFile(LinuxPath(path), file);
    EXPECT_EQ(platform::GetPrivateProfileInt("s", "K", c.defaultValue, path.c_str()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Profile, ProfileInt,
    testing::Values(
        IntCase{"Plain", "350", 7, 350},
        IntCase{"Negative", "-5", 7, static_cast<uint32_t>(-5)},
        IntCase{"PlusSign", " +8 ", 7, 8},
        IntCase{"LeadingDigitsOnly", "12abc", 7, 12},
        IntCase{"NotANumber", "abc", 7, 0},
        IntCase{"Quoted", "\"42\"", 7, 42},
        IntCase{"EmptyGivesDefault", "", 7, 7},
        IntCase{"MissingGivesDefault", nullptr, -1, static_cast<uint32_t>(-1)}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    const char* before; // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    bool returned;
    const char* after;  // nullptr: still no file
};

class ProfileWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, RewritesFile)
{
    const WriteCase& c = GetParam();
    std::string path = IniPath(c.name);
    std::string onDisk = LinuxPath(path);
    if (c.before) {
        testsupport::WriteFile(onDisk, c.before);
    }
    EXPECT_EQ(platform::WritePrivateProfileString(c.section, c.key, c.value, path.c_str()), c.returned);
    if (!c.after) {
        EXPECT_FALSE(Exists(onDisk));
        return;
    }
    ASSERT_TRUE(Exists(onDisk));
    EXPECT_EQ(testsupport::ReadFile(onDisk), c.after);
    if (c.key && c.value && c.returned) {
        EXPECT_EQ(platform::ReadProfileString(c.section, c.key, "", path), c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Profile, ProfileWrite,
    testing::Values(
        WriteCase{"NewFileIsCrlf", nullptr, "Net", "Host", "a", true, "[Net]\r\nHost=a\r\n"},
        WriteCase{"NewSectionKeepsLf", "[a]\nk=1\n", "b", "x", "2", true, "[a]\nk=1\n[b]\nx=2\n"},
        WriteCase{"ReplaceKeepsEverythingElse",
                  "; top\r\n[Net]\r\n; c\r\nHOST = old ; part of the value\r\n\r\n[Other]\r\nz=1\r\n",
                  "net", "host", "new", true,
                  "; top\r\n[Net]\r\n; c\r\nHOST = new\r\n\r\n[Other]\r\nz=1\r\n"},
        WriteCase{"NewKeyAfterLastEntry", "[a]\nk=1\n\n; about b\n[b]\n", "A", "m", "2", true,
                  "[a]\nk=1\nm=2\n\n; about b\n[b]\n"},
        WriteCase{"NewKeyUnderBareHeader", "[a]\n; note\n[b]\n", "a", "m", "2", true, "[a]\nm=2\n; note\n[b]\n"},
        WriteCase{"LastLineGetsEnding", "[a]\r\nk=1", "a", "m", "2", true, "[a]\r\nk=1\r\nm=2\r\n"},
        WriteCase{"GbkBytesWrittenAsTheyAre", "[\xB0\x5D]\n", "\xB0\x5D", "\xC4\xE3", "\x95\x5C\xBA\xC3", true,
                  "[\xB0\x5D]\n\xC4\xE3=\x95\x5C\xBA\xC3\n"},
        WriteCase{"NullValueDeletesKey", "[a]\r\nk=1\r\n;k=c\r\nK=2\r\nj=3\r\n", "A", "k", nullptr, true,
                  "[a]\r\n;k=c\r\nj=3\r\n"},
        WriteCase{"NullKeyDeletesSection", "[a]\nk=1\n[B]\nx=1\n[a]\nq=1\n[c]\n", "b", nullptr, nullptr, true,
                  "[a]\nk=1\n[a]\nq=1\n[c]\n"},
        WriteCase{"NullKeyDeletesEveryCopy", "[a]\nk=1\n[B]\nx=1\n[a]\nq=1\n", "A", nullptr, nullptr, true,
                  "[B]\nx=1\n"},
        WriteCase{"DeleteOnMissingFileMakesNone", nullptr, "a", "k", nullptr, true, nullptr},
        WriteCase{"LineBreakInValueRefused", "[a]\nk=1\n", "a", "k", "x\r\n[evil]", false, "[a]\nk=1\n"},
        WriteCase{"EqualsInKeyRefused", "[a]\nk=1\n", "a", "k=2", "x", false, "[a]\nk=1\n"},
        WriteCase{"SectionEndingInLeadByteRefused", nullptr, "a\xB0", "k", "x", false, nullptr},
        WriteCase{"NullSectionRefused", nullptr, nullptr, "k", "x", false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Profile, ReadSeesEachWriteAndListsByVector)
{
    std::string path = IniPath("vector");
    ASSERT_TRUE(platform::WritePrivateProfileString("One", "a", "1", path.c_str()));
    ASSERT_TRUE(platform::WritePrivateProfileString("Two", "b", "'2'", path.c_str()));
    ASSERT_TRUE(platform::WritePrivateProfileString("one", "C", "3", path.c_str()));
    EXPECT_EQ(platform::ReadProfileSections(path), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(platform::ReadProfileKeys("ONE", path), (std::vector<std::string>{"a", "C"}));
    EXPECT_EQ(platform::ReadProfileString("two", "B", "", path), "2");
    ASSERT_TRUE(platform::WritePrivateProfileString("one", "A", "changed", path.c_str()));
    EXPECT_EQ(platform::ReadProfileString("One", "a", "", path), "changed");
    ASSERT_TRUE(platform::WritePrivateProfileString("One", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(platform::ReadProfileSections(path), (std::vector<std::string>{"Two"}));
    EXPECT_EQ(platform::ReadProfileString("One", "a", "gone  ", path), "gone");
}

TEST(Profile, AWriteReplacesTheWholeFileAtOnce)
{
    std::string path = IniPath("replace");
    std::string onDisk = LinuxPath(path);
    const std::string before = "[a]\r\nk=1\r\n";
    testsupport::WriteFile(onDisk, before);
    // A reader that opened the file before the write keeps reading the old file whole.
    int reader = open(onDisk.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(platform::WritePrivateProfileString("a", "k", "2", path.c_str()));
    std::string old(64, '\0');
    ssize_t n = pread(reader, old.data(), old.size(), 0);
    close(reader);
    ASSERT_GE(n, 0);
    EXPECT_EQ(old.substr(0, static_cast<size_t>(n)), before) << "written in place, not replaced";
    EXPECT_EQ(testsupport::ReadFile(onDisk), "[a]\r\nk=2\r\n");
    std::string folder = onDisk.substr(0, onDisk.rfind('/'));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "Kavlo3.ini" || name == "Kavlo3.ini.lock") << "left beside it: " << name;
    }
}

TEST(Profile, TwoProcessesWritingLoseNothing)
{
    std::string path = IniPath("concurrent");
    constexpr int kKeys = 40;
    std::vector<pid_t> children;
    for (const char* prefix : {"a", "b"}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kKeys; ++i) {
                std::string key = prefix + std::to_string(i);
                ok = platform::WritePrivateProfileString("Shared", key.c_str(), key.c_str(), path.c_str()) && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(platform::ReadProfileKeys("Shared", path).size(), 2u * kKeys);
    EXPECT_EQ(platform::ReadProfileString("Shared", "b39", "", path), "b39");
}

} // namespace
