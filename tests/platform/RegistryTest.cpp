#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::literals;
using platform::Hive;
using platform::RegType;
using platform::RegValue;

namespace {

// Runs `body` in a forked child, which exits with 0 when body returned true. A child has
// its own cache, so what it writes reaches the parent only through the hive file.
pid_t StartChild(const std::function<bool()>& body)
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(body() ? 0 : 1);
    }
    return pid;
}

bool ChildSucceeded(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool InChild(const std::function<bool()>& body)
{
    return ChildSucceeded(StartChild(body));
}

std::string AllBytes()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes.push_back(static_cast<char>(b));
    }
    return bytes;
}

struct ValueCase {
    const char* name;
    std::string key;
    std::string valueName;
    RegValue value;
};

class RegistryValue : public testing::TestWithParam<ValueCase> {};

TEST_P(RegistryValue, SurvivesAnotherProcess)
{
    const ValueCase& c = GetParam();
    // Read first, so that this process holds a cached view the child's write must replace.
    EXPECT_FALSE(platform::RegQueryValue(Hive::CurrentUser, c.key, c.valueName));
    ASSERT_TRUE(InChild([&] {
        return platform::RegSetString(Hive::CurrentUser, "Software\\Other", "x", "y") &&
               platform::RegSetValue(Hive::CurrentUser, c.key, c.valueName, c.value);
    }));
    auto read = platform::RegQueryValue(Hive::CurrentUser, c.key, c.valueName);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->type, c.value.type);
    EXPECT_EQ(testsupport::ToHex(read->data), testsupport::ToHex(c.value.data));
    EXPECT_EQ(platform::RegEnumValues(Hive::CurrentUser, c.key), (std::vector<std::string>{c.valueName}));
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryValue,
    testing::Values(
        ValueCase{"String", "Software\\Brimquell\\Kavlo3", "Host", RegValue::FromString("10.1.2.3 port 350")},
        ValueCase{"EmptyString", "Software\\Brimquell", "Empty", RegValue::FromString("")},
        ValueCase{"GbkString", "Software\\Brimquell", "\xC3\xFB", RegValue::FromString("\xC4\xE3\x95\x5C%@ /\\")},
        ValueCase{"DefaultValueName", "Software\\Brimquell", "", RegValue::FromString("default")},
        ValueCase{"OddValueName", "Software", "a b%20@\\/=", RegValue::FromString("x")},
        ValueCase{"DWordZero", "Software", "Zero", RegValue::FromDWord(0)},
        ValueCase{"DWordMax", "Software", "Max", RegValue::FromDWord(0xFFFFFFFFu)},
        ValueCase{"DWordBytesLittleEndian", "Software", "Port", RegValue::FromDWord(0x12345678u)},
        ValueCase{"BinaryEveryByte", "Software\\Bin", "All", RegValue::FromBinary(AllBytes())},
        ValueCase{"EmptyBinary", "Software\\Bin", "None", RegValue::FromBinary("")},
        // 0x95 0x5C is one character; its trail byte is no separator.
        ValueCase{"GbkKeyWithBackslashTrail", "Software\\\x95\x5C\\Deep", "v", RegValue::FromDWord(7)},
        ValueCase{"SlashSeparators", "Software/Brimquell/Slash", "v", RegValue::FromString("s")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Registry, HiveFileIsPrivateAndSelfDescribing)
{
    ASSERT_TRUE(platform::RegSetDWord(Hive::LocalMachine, "Software\\Brimquell", "Port", 350));
    std::string path = platform::RegHivePath(Hive::LocalMachine);
    EXPECT_EQ(path, testsupport::TempRoot() + "/config/Brimquell/machine.reg");
    EXPECT_EQ(platform::RegHivePath(Hive::CurrentUser), testsupport::TempRoot() + "/config/Brimquell/user.reg");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((testsupport::TempRoot() + "/config/Brimquell").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(testsupport::ReadFile(path).starts_with("kavlo-registry-hive 1\n"));
    // The hives are apart.
    EXPECT_FALSE(platform::RegKeyExists(Hive::CurrentUser, "Software\\Brimquell"));
}

TEST(Registry, NamesIgnoreCaseKeepFirstSpellingAndCreationOrder)
{
    ASSERT_TRUE(InChild([] {
        bool ok = true;
        for (const char* key : {"Soft\\Zeta", "soft\\alpha", "SOFT\\Mid\\Leaf", "Soft\\ALPHA\\x"}) {
            ok = platform::RegCreateKey(Hive::CurrentUser, key) && ok;
        }
        ok = platform::RegSetString(Hive::CurrentUser, "soft\\zeta", "b", "1") && ok;
        ok = platform::RegSetString(Hive::CurrentUser, "soft\\zeta", "A", "2") && ok;
        ok = platform::RegSetDWord(Hive::CurrentUser, "soft\\zeta", "c", 3) && ok;
        ok = platform::RegSetString(Hive::CurrentUser, "SOFT\\ZETA", "B", "changed") && ok;
        return ok;
    }));
    EXPECT_EQ(platform::RegEnumKeys(Hive::CurrentUser, ""), (std::vector<std::string>{"Soft"}));
    EXPECT_EQ(platform::RegEnumKeys(Hive::CurrentUser, "soft"), (std::vector<std::string>{"Zeta", "alpha", "Mid"}));
    EXPECT_EQ(platform::RegEnumKeys(Hive::CurrentUser, "Soft\\Alpha"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(platform::RegEnumValues(Hive::CurrentUser, "Soft\\Zeta"), (std::vector<std::string>{"b", "A", "c"}));
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "/soft//zeta/", "b"), "changed");
    EXPECT_TRUE(platform::RegKeyExists(Hive::CurrentUser, "sOfT\\mId\\LEAF"));
    // A value of another kind is not read as this one.
    EXPECT_FALSE(platform::RegGetString(Hive::CurrentUser, "Soft\\Zeta", "c"));
    EXPECT_EQ(platform::RegGetDWord(Hive::CurrentUser, "Soft\\Zeta", "C"), 3u);
    EXPECT_FALSE(platform::RegGetBinary(Hive::CurrentUser, "Soft\\Zeta", "c"));
    EXPECT_TRUE(platform::RegEnumKeys(Hive::CurrentUser, "Soft\\Missing").empty());
}

TEST(Registry, DeleteValueAndTree)
{
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "A\\B\\C", "v", "1"));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "A\\B", "w", "2"));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "A\\D", "v", "3"));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "A", "keep", "4"));

    EXPECT_TRUE(platform::RegDeleteValue(Hive::CurrentUser, "a\\d", "V"));
    EXPECT_FALSE(platform::RegDeleteValue(Hive::CurrentUser, "a\\d", "v"));
    EXPECT_FALSE(platform::RegDeleteValue(Hive::CurrentUser, "a\\missing", "v"));
    EXPECT_TRUE(platform::RegKeyExists(Hive::CurrentUser, "A\\D"));

    EXPECT_TRUE(platform::RegDeleteTree(Hive::CurrentUser, "a\\b"));
    EXPECT_TRUE(platform::RegDeleteTree(Hive::CurrentUser, "a\\b"));
    EXPECT_TRUE(platform::RegDeleteTree(Hive::CurrentUser, "x\\y"));
    EXPECT_FALSE(platform::RegDeleteTree(Hive::CurrentUser, "\\"));
    EXPECT_TRUE(InChild([] {
        return !platform::RegKeyExists(Hive::CurrentUser, "A\\B\\C") &&
               !platform::RegKeyExists(Hive::CurrentUser, "A\\B") &&
               platform::RegEnumKeys(Hive::CurrentUser, "A") == std::vector<std::string>{"D"} &&
               platform::RegGetString(Hive::CurrentUser, "A", "keep") == "4";
    }));
    EXPECT_FALSE(platform::RegSetValue(Hive::CurrentUser, "A", "bad", RegValue{RegType::DWord, "abc"}));
    EXPECT_FALSE(platform::RegSetValue(Hive::CurrentUser, "A", "bad", RegValue{static_cast<RegType>(7), "x"}));
}

void MakeBranch()
{
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Soft\\Brimquell", "top", "\xC4\xE3 %"));
    ASSERT_TRUE(platform::RegSetDWord(Hive::CurrentUser, "Soft\\Brimquell\\Net", "Port", 350));
    ASSERT_TRUE(platform::RegSetBinary(Hive::CurrentUser, "Soft\\Brimquell\\Net\\Keys", "", AllBytes()));
    ASSERT_TRUE(platform::RegCreateKey(Hive::CurrentUser, "Soft\\Brimquell\\Empty"));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Soft\\Other", "o", "untouched"));
}

TEST(Registry, ExportedBranchReplacesInOneStep)
{
    MakeBranch();
    std::string image = platform::RegExportBranch(Hive::CurrentUser, "soft\\brimquell");
    ASSERT_TRUE(platform::RegIsValidImage(image));
    EXPECT_EQ(platform::RegExportBranch(Hive::CurrentUser, "Soft\\Missing"), "");

    ASSERT_TRUE(platform::RegSetDWord(Hive::CurrentUser, "Soft\\Brimquell\\Net", "Port", 1));
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Soft\\Brimquell\\Added", "a", "b"));
    ASSERT_TRUE(platform::RegDeleteTree(Hive::CurrentUser, "Soft\\Brimquell\\Empty"));
    ASSERT_TRUE(platform::RegReplaceBranch(Hive::CurrentUser, "Soft\\Brimquell", image));

    EXPECT_EQ(platform::RegExportBranch(Hive::CurrentUser, "Soft\\Brimquell"), image);
    EXPECT_EQ(platform::RegEnumKeys(Hive::CurrentUser, "Soft\\Brimquell"), (std::vector<std::string>{"Net", "Empty"}));
    EXPECT_EQ(platform::RegGetDWord(Hive::CurrentUser, "Soft\\Brimquell\\Net", "Port"), 350u);
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "Soft\\Other", "o"), "untouched");
    // The same image builds the branch under another name, in another process.
    ASSERT_TRUE(InChild([&] { return platform::RegReplaceBranch(Hive::LocalMachine, "Copy\\Here", image); }));
    EXPECT_EQ(platform::RegGetBinary(Hive::LocalMachine, "copy\\here\\net\\keys", ""), AllBytes());
    EXPECT_EQ(platform::RegExportBranch(Hive::LocalMachine, "Copy\\Here"), image);
}

struct ImageCase {
    const char* name;
    std::function<std::string(std::string)> spoil;
};

class RegistryBadImage : public testing::TestWithParam<ImageCase> {};

TEST_P(RegistryBadImage, IsRefusedAndBranchStaysWhole)
{
    MakeBranch();
    std::string good = platform::RegExportBranch(Hive::CurrentUser, "Soft\\Brimquell");
    std::string bad = GetParam().spoil(good);
    ASSERT_NE(bad, good);
    std::string hiveBefore = testsupport::ReadFile(platform::RegHivePath(Hive::CurrentUser));

    EXPECT_FALSE(platform::RegIsValidImage(bad));
    EXPECT_FALSE(platform::RegReplaceBranch(Hive::CurrentUser, "Soft\\Brimquell", bad));
    EXPECT_EQ(testsupport::ReadFile(platform::RegHivePath(Hive::CurrentUser)), hiveBefore);
    EXPECT_EQ(platform::RegExportBranch(Hive::CurrentUser, "Soft\\Brimquell"), good);
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryBadImage,
    testing::Values(
        ImageCase{"Empty", [](std::string) { return ""s; }},
        ImageCase{"FlippedByte", [](std::string s) { s[s.size() / 2] ^= 0x01; return s; }},
        ImageCase{"ChecksumLineMissing", [](std::string s) { return s.substr(0, s.rfind("end ")); }},
        ImageCase{"CutShort", [](std::string s) { return s.substr(0, s.size() - 3); }},
        ImageCase{"TrailingLine", [](std::string s) { return s + "key X\n"; }},
        ImageCase{"CrlfLineEnds", [](std::string s) {
            std::string out;
            for (char c : s) {
                out += c == '\n' ? "\r\n"s : std::string(1, c);
            }
            return out;
        }},
        ImageCase{"WholeHiveIsNoBranch", [](std::string) {
            return testsupport::ReadFile(platform::RegHivePath(Hive::CurrentUser));
        }}),
    [](const auto& info) { return std::string(info.param.name); });

struct DamageCase {
    const char* name;
    std::function<std::string(std::string)> damage;
};

class RegistryDamagedHive : public testing::TestWithParam<DamageCase> {};

TEST_P(RegistryDamagedHive, ReadsEmptyAndIsKeptAside)
{
    std::string path = platform::RegHivePath(Hive::CurrentUser);
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Soft", "old", "value"));
    std::string damaged = GetParam().damage(testsupport::ReadFile(path));
    testsupport::WriteFile(path, damaged);

    EXPECT_FALSE(platform::RegGetString(Hive::CurrentUser, "Soft", "old"));
    EXPECT_TRUE(platform::RegEnumKeys(Hive::CurrentUser, "").empty());
    EXPECT_TRUE(InChild([] { return !platform::RegKeyExists(Hive::CurrentUser, "Soft"); }));

    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Soft", "new", "1"));
    EXPECT_EQ(testsupport::ReadFile(path + ".bad"), damaged);
    EXPECT_EQ(platform::RegEnumValues(Hive::CurrentUser, "Soft"), (std::vector<std::string>{"new"}));
    // A second damage does not overwrite the first one kept.
    testsupport::WriteFile(path, "junk");
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Soft", "newer", "2"));
    EXPECT_EQ(testsupport::ReadFile(path + ".bad"), damaged);
    EXPECT_EQ(testsupport::ReadFile(path + ".bad.1"), "junk");
}

INSTANTIATE_TEST_SUITE_P(Registry, RegistryDamagedHive,
    testing::Values(
        DamageCase{"EmptyFile", [](std::string) { return ""s; }},
        DamageCase{"Garbage", [](std::string) { return "\x01\xFF not a hive\n"s; }},
        DamageCase{"TornWrite", [](std::string s) { return s.substr(0, s.size() / 2); }},
        DamageCase{"FlippedByte", [](std::string s) { s[s.size() - 20] ^= 0x20; return s; }},
        DamageCase{"OtherMagic", [](std::string s) { s[0] = 'K'; return s; }}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr size_t kBlobFiller = 300000;

// A value that shows whether it was written whole: its generation, then filler bytes
// that all derive from it.
std::string Blob(uint32_t generation)
{
    std::string blob(reinterpret_cast<const char*>(&generation), 4);
    blob.append(kBlobFiller, static_cast<char>(generation * 7 + 1));
    return blob;
}

TEST(Registry, KilledWriterLeavesOldOrNewHive)
{
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(platform::RegSetDWord(Hive::CurrentUser, "Fixed", "v" + std::to_string(i), i));
    }
    ASSERT_TRUE(platform::RegSetBinary(Hive::CurrentUser, "Test", "Blob", Blob(0)));
    std::mt19937 random(std::random_device{}());
    uint32_t lastSeen = 0;
    for (int round = 0; round < 6; ++round) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        pid_t pid = StartChild([&] {
            close(pipeFds[0]);
            for (uint32_t generation = lastSeen + 1;; ++generation) {
                if (!platform::RegSetBinary(Hive::CurrentUser, "Test", "Blob", Blob(generation)) ||
                    write(pipeFds[1], &generation, sizeof generation) != sizeof generation) {
                    return false;
                }
            }
        });
        ASSERT_GT(pid, 0);
        close(pipeFds[1]);
        // After a random number of finished writes, kill at a random moment of the next one:
        // somewhere in its read, write, fsync or rename.
        int writes = std::uniform_int_distribution<int>(2, 6)(random);
        uint32_t reported = lastSeen;
        auto first = std::chrono::steady_clock::now();
        for (int n = 0; n < writes; ++n) {
            ASSERT_EQ(read(pipeFds[0], &reported, sizeof reported), static_cast<ssize_t>(sizeof reported));
            if (n == 0) {
                first = std::chrono::steady_clock::now();
            }
        }
        auto last = std::chrono::steady_clock::now();
        auto perWrite = (last - first) / (writes - 1);
        auto killAt = last + perWrite * std::uniform_real_distribution<double>(0.0, 1.0)(random);
        while (std::chrono::steady_clock::now() < killAt) {
        }
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Writes the child finished while this process was not looking.
        for (uint32_t more = 0; read(pipeFds[0], &more, sizeof more) == static_cast<ssize_t>(sizeof more);) {
            reported = more;
        }
        close(pipeFds[0]);

        auto blob = platform::RegGetBinary(Hive::CurrentUser, "Test", "Blob");
        ASSERT_TRUE(blob) << "round " << round;
        ASSERT_EQ(blob->size(), 4 + kBlobFiller);
        uint32_t generation = 0;
        std::memcpy(&generation, blob->data(), 4);
        EXPECT_TRUE(generation == reported || generation == reported + 1) << generation << " after " << reported;
        EXPECT_EQ(*blob, Blob(generation));
        EXPECT_EQ(platform::RegEnumValues(Hive::CurrentUser, "Fixed").size(), 20u);
        lastSeen = generation;
    }
    ASSERT_TRUE(platform::RegSetDWord(Hive::CurrentUser, "Test", "After", random()));
    std::string folder = testsupport::TempRoot() + "/config/Brimquell";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename();
        // Neither a killed writer's temporary file nor a hive set aside as damaged.
        EXPECT_FALSE(name.starts_with("user.reg.tmp") || name.starts_with("user.reg.bad")) << name;
    }
}

TEST(Registry, ConcurrentWritersLoseNothing)
{
    constexpr int kPerThread = 25;
    auto writer = [](const std::string& prefix) {
        std::vector<std::thread> threads;
        std::atomic<bool> ok = true;
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    std::string name = prefix + std::to_string(t) + "-" + std::to_string(i);
                    if (!platform::RegSetString(Hive::CurrentUser, "Shared", name, name)) {
                        ok = false;
                    }
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        return ok.load();
    };
    pid_t first = StartChild([&] { return writer("a"); });
    pid_t second = StartChild([&] { return writer("b"); });
    EXPECT_TRUE(ChildSucceeded(first));
    EXPECT_TRUE(ChildSucceeded(second));
    std::vector<std::string> names = platform::RegEnumValues(Hive::CurrentUser, "Shared");
    EXPECT_EQ(names.size(), 4u * kPerThread);
    for (const char* name : {"a0-0", "a1-24", "b0-24", "b1-0"}) {
        EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "Shared", name), name);
    }
}

} // namespace
