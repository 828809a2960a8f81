/*
 * Appends timestamped lines to a text file in the application data folder while a process-wide
 * switch is on. The file is opened and closed for each line, so no descriptor is held between
 * calls, and failures are not reported to the caller.
 */
#include "terminal/web/panels/LccLog.h"

#include "platform/Paths.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {
std::atomic<bool> g_switch{false};
std::mutex g_writeMutex;
} // namespace

void SetLccLogSwitch(bool on) { g_switch = on; }
bool LccLogSwitch() { return g_switch; }

std::string LccHexAddress(const void* address)
{
    char text[32];
    // Lowercase hex without a "0x" prefix: address 255 gives "ff", null gives "0".
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

std::string LccLogPath() { return platform::JoinPath(platform::AppDataFolder(), "Lcc.txt"); }

void WriteLccLog(std::string_view text)
{
    if (!g_switch)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // Yields 22 characters, such as "2024_01_02, 03:04:05: ", so the 32-byte buffer suffices.
    const size_t n = std::strftime(stamp, sizeof stamp, "%Y_%m_%d, %H:%M:%S: ", &local);
    std::string line(stamp, n);
    line.append(text);
    line += "\r\n";
    // Held across the whole write loop, since one line may take several writes and threads would
    // otherwise interleave.
    std::lock_guard lock(g_writeMutex);
    const std::string path = LccLogPath();
    std::error_code ignored;
    std::filesystem::create_directories(platform::AppDataFolder(), ignored);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t w = ::write(fd, line.data() + done, line.size() - done);
        if (w <= 0)
            break;
        done += static_cast<size_t>(w);
    }
    ::close(fd);
}

void ResetLccLogForTests() { g_switch = false; }
