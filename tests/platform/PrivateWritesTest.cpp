// Atomic writes of the platform layer take a private temporary file: a link or a file planted
// where one was, or might be, is neither followed nor truncated. And a hive change is always
// made on the hive as it is, never on a cached copy.
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::Hive;

namespace {

// Plants, beside `target`, a link at the old temporary name "<target>.tmp.<pid>" and a link
// at a guessed new one, both to a victim file, and a plain file at "<target>.tmp", then runs
// the write and checks none of them was followed, truncated or taken away.
void CheckPlantedNamesLeftAlone(const std::string& target, const std::function<bool()>& write)
{
    const std::string folder = std::filesystem::path(target).parent_path();
    std::filesystem::create_directories(folder);
    const std::string victim = folder + "/victim";
    testsupport::WriteFile(victim, "victim");
    const std::string oldName = target + ".tmp." + std::to_string(getpid());
    const std::string guessed = target + ".tmp~AAAAAA";
    const std::string plain = target + ".tmp";
    ASSERT_EQ(symlink(victim.c_str(), oldName.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), guessed.c_str()), 0);
    testsupport::WriteFile(plain, "planted");
    ASSERT_TRUE(write()) << target;
    EXPECT_EQ(testsupport::ReadFile(victim), "victim") << target;
    EXPECT_TRUE(std::filesystem::is_symlink(oldName)) << target;
    EXPECT_TRUE(std::filesystem::is_symlink(guessed)) << target;
    EXPECT_EQ(testsupport::ReadFile(plain), "planted") << target;
    EXPECT_FALSE(std::filesystem::is_symlink(target)) << target;
}

TEST(PrivateWrites, ProfileFollowsNoPlantedName)
{
    const std::string ini = testsupport::MakeTempFolder("ini") + "/Kavlo3.ini";
    CheckPlantedNamesLeftAlone(ini, [&] {
        return platform::WritePrivateProfileString("Main", "Key", "Value", ini.c_str());
    });
    EXPECT_EQ(platform::ReadProfileString("Main", "Key", "", ini), "Value");
}

TEST(PrivateWrites, RegistryFollowsNoPlantedName)
{
    const std::string hive = platform::RegHivePath(Hive::CurrentUser);
    CheckPlantedNamesLeftAlone(hive, [] { return platform::RegSetString(Hive::CurrentUser, "Test", "Name", "v"); });
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "Test", "Name"), "v");
    struct stat st {};
    ASSERT_EQ(stat(hive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

bool g_sawPrivateTemporary = true;

TEST(PrivateWrites, PrivateFileIsPrivateBeforeItsRename)
{
    const std::string file = testsupport::MakeTempFolder("private") + "/secret";
    g_sawPrivateTemporary = false;
    platform::SetAtomicStepHook([](platform::AtomicStep step, const std::string& target) {
        if (step == platform::AtomicStep::Synced) {
            for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(target).parent_path())) {
                struct stat st {};
                if (entry.path().filename().string().starts_with("secret.tmp~") &&
                    lstat(entry.path().c_str(), &st) == 0) {
                    g_sawPrivateTemporary = S_ISREG(st.st_mode) && (st.st_mode & 0777) == 0600;
                }
            }
        }
        return true;
    });
    const bool written = platform::WriteFileAtomic(file, "secret", 0600);
    platform::SetAtomicStepHook(nullptr);
    ASSERT_TRUE(written);
    EXPECT_TRUE(g_sawPrivateTemporary);
    // A public file takes its mode before the rename.
    ASSERT_TRUE(platform::WriteFileAtomic(file + "2", "open", 0644));
    struct stat st {};
    ASSERT_EQ(stat((file + "2").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Another process's change that leaves the hive with the inode, size and modification time
// this process last saw (ext4 reuses inode numbers; timestamps are coarse) is still kept
// by this process's next change.
TEST(HiveWrites, ChangeIsMadeOnTheHiveAsItIsNotOnTheCache)
{
    const std::string hive = platform::RegHivePath(Hive::CurrentUser);
    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Test", "Other", "1"));
    ASSERT_EQ(platform::RegGetString(Hive::CurrentUser, "Test", "Other"), "1");
    struct stat seen {};
    ASSERT_EQ(stat(hive.c_str(), &seen), 0);
    // Keeps the inode this process cached, so that the other writer's file can take it over.
    const std::string kept = hive + ".kept";
    ASSERT_EQ(link(hive.c_str(), kept.c_str()), 0);

    pid_t child = fork();
    if (child == 0) {
        _exit(platform::RegSetString(Hive::CurrentUser, "Test", "Other", "2") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::string written = testsupport::ReadFile(hive);
    ASSERT_EQ(written.size(), static_cast<size_t>(seen.st_size));
    int fd = open(kept.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, written.data(), written.size()), static_cast<ssize_t>(written.size()));
    const struct timespec times[2] = {seen.st_atim, seen.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0);
    close(fd);
    ASSERT_EQ(rename(kept.c_str(), hive.c_str()), 0);
    struct stat now {};
    ASSERT_EQ(stat(hive.c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, seen.st_ino);
    ASSERT_EQ(now.st_mtim.tv_nsec, seen.st_mtim.tv_nsec);

    ASSERT_TRUE(platform::RegSetString(Hive::CurrentUser, "Test", "Mine", "3"));
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "Test", "Other"), "2");
    EXPECT_EQ(platform::RegGetString(Hive::CurrentUser, "Test", "Mine"), "3");
}

TEST(HiveWrites, TwoProcessesTakingTurnsLoseNothing)
{
    constexpr int kEach = 500;
    auto writer = [](char prefix) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 0; i < kEach; ++i) {
                if (!platform::RegSetDWord(Hive::CurrentUser, "Turns", std::string(1, prefix) + std::to_string(i), i)) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        return pid;
    };
    pid_t first = writer('a');
    pid_t second = writer('b');
    for (pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(platform::RegEnumValues(Hive::CurrentUser, "Turns").size(), 2u * kEach);
    for (int i = 0; i < kEach; i += 97) {
        EXPECT_EQ(platform::RegGetDWord(Hive::CurrentUser, "Turns", "a" + std::to_string(i)), static_cast<uint32_t>(i));
        EXPECT_EQ(platform::RegGetDWord(Hive::CurrentUser, "Turns", "b" + std::to_string(i)), static_cast<uint32_t>(i));
    }
}

} // namespace
