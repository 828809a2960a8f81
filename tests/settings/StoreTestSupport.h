#pragma once
// Shared by the settings tests: running a step in a child process, so that what it wrote
// is read back by a process that starts fresh.

#include "platform/Registry.h"
#include "settings/SetupStore.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storetest {

// Runs `work` in a forked child; true if it exited with status 0.
inline bool InChild(const std::function<void()>& work)
{
    pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Every test starts from an empty store, also when all run in one process.
inline void ResetStore()
{
    platform::RegDeleteTree(platform::Hive::CurrentUser, "Software\\Brimquell");
    platform::RegDeleteTree(platform::Hive::LocalMachine, "Software\\Brimquell");
    setUserIndex(0);
    setCurUsingIndex(0);
    SetAppVersion("");
    SetCfgVersion("");
    SetSettingsOwner(0);
}

class StoreTest : public testing::Test {
protected:
    void SetUp() override { ResetStore(); }
};

template <typename T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace storetest
