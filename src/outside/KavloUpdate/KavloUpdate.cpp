// The upgrade program the terminal starts from its update strip: once the terminal has
// ended, it checks the cached update against its signed manifest again, copies each listed
// file from "UpdateCache/" into the program folder (each replaced whole: temporary file, then
// rename), records the new version in "UpdateCache.ini" and starts the terminal again through
// the launcher KavloStart. A cache that fails the check is not copied at all; the terminal
// starts again as it was.
#include "platform/InstanceGuard.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "terminal/shell/UpdateFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The terminal's instance lock: free once it has ended.
constexpr const char* kTerminalLock = "Kavlo3InstanceMutex";
constexpr auto kTerminalEndLimit = std::chrono::seconds(30);

bool WaitForTerminalEnd()
{
    const auto end = std::chrono::steady_clock::now() + kTerminalEndLimit;
    while (true) {
        InstanceMutex lock;
        if (lock.Acquire(kTerminalLock))
            return true;  // released again as it goes out of scope
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool CopyWhole(const std::string& from, const std::string& to, std::string& error)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        error = from + ": " + std::strerror(errno);
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t slash = to.rfind('/');
    if (slash != std::string::npos && slash > 0 && !platform::MakeFolders(to.substr(0, slash))) {
        error = to.substr(0, slash) + ": cannot be made";
        return false;
    }
    // A file replaced keeps its mode (a program stays executable); a new one is 0644.
    struct stat info {};
    const unsigned mode = stat(to.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    platform::AtomicFile file;
    if (!file.Open(to, mode) || !file.Write(bytes) || !file.Commit()) {
        error = to + ": " + std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

// Copies the cached update; false, with the reason on stderr, when nothing may be copied.
bool Upgrade(const std::string& folder)
{
    const std::string cache = platform::JoinPath(folder, "UpdateCache");
    const std::string cacheIni = platform::JoinPath(cache, "UpdateCache.ini");
    const std::string version = platform::ReadProfileString("Version", "ClientVersion", "", cacheIni);
    if (version.empty()) {
        std::fprintf(stderr, "KavloUpdate: no complete update in %s\n", cache.c_str());
        return false;
    }
    const long count = std::strtol(platform::ReadProfileString("Files", "TotalCount", "0", cacheIni).c_str(), nullptr, 10);
    std::vector<std::string> files;
    for (long number = 1; number <= count; ++number)
        files.push_back(platform::ReadProfileString("Files", std::to_string(number), "", cacheIni));
    const std::string refused =
        kavloupdate::CheckCachedFiles(cache, files, platform::JoinPath(folder, kavloupdate::kPublicKeyName));
    if (!refused.empty()) {
        std::fprintf(stderr, "KavloUpdate: update %s refused: %s\n", version.c_str(), refused.c_str());
        return false;
    }
    for (const std::string& file : files) {
        const std::string_view name = kavloupdate::FileNameOf(file);
        if (name == kavloupdate::kManifestName || name == kavloupdate::kSignatureName)
            continue;
        std::string error;
        if (!CopyWhole(kavloupdate::InsideFolder(cache, file), kavloupdate::InsideFolder(folder, file), error)) {
            std::fprintf(stderr, "KavloUpdate: cannot copy %s: %s\n", file.c_str(), error.c_str());
            return false;
        }
    }
    const std::string installedIni = platform::JoinPath(folder, "UpdateCache.ini");
    const std::string buildDate = platform::ReadProfileString("Version", "BuildDate", "", cacheIni);
    platform::WritePrivateProfileString("Version", "BuildDate", buildDate.c_str(), installedIni.c_str());
    platform::WritePrivateProfileString("Version", "ClientVersion", version.c_str(), installedIni.c_str());
    std::fprintf(stderr, "KavloUpdate: update %s copied\n", version.c_str());
    return true;
}

} // namespace

int main()
{
    const std::string folder = platform::ProgramFolder();
    if (!WaitForTerminalEnd()) {
        std::fprintf(stderr, "KavloUpdate: the terminal is still running; nothing copied\n");
        return 1;
    }
    Upgrade(folder);
    const std::string launcher = platform::JoinPath(folder, "KavloStart");
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "KavloUpdate: cannot enter %s: %s\n", folder.c_str(), std::strerror(errno));
        return 127;
    }
    char* args[] = {const_cast<char*>(launcher.c_str()), nullptr};
    execv(launcher.c_str(), args);
    std::fprintf(stderr, "KavloUpdate: cannot start %s: %s\n", launcher.c_str(), std::strerror(errno));
    return 127;
}
