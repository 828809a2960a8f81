#pragma once
// Under the address sanitizer the leak check runs at the very end of exit. Qt's own threads
// (the bus connection's, the thread pool's) free their thread data in their last moments,
// after QThread::wait has already returned to the static destructor that stopped them; a
// check that catches one there reports that data as leaked. Programs call this first thing
// in main(): the handler then runs after Qt's statics are gone and before the check, and
// waits (at most two seconds) until those threads have left the process. Nothing otherwise.

#if defined(__SANITIZE_ADDRESS__)
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#endif

namespace platform {

inline void AwaitLibraryThreadsBeforeLeakCheck()
{
#if defined(__SANITIZE_ADDRESS__)
    std::atexit([] {
        const auto anyLeft = [] {
            std::error_code error;
            for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
                std::ifstream comm(task.path() / "comm");
                std::string name;
                std::getline(comm, name);
                if (name == "QDBusConnection" || name == "Thread (pooled)")
                    return true;
            }
            return false;
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (anyLeft() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
#endif
}

} // namespace platform
