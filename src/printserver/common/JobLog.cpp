#include "printserver/common/JobLog.h"

#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace printserver {

namespace {

constexpr const char* kCannotOpen = "\xCE\xDE\xB7\xA8\xB4\xF2\xBF\xAALOG\xCE\xC4\xBC\xFE"; // 无法打开LOG文件

std::mutex& LogMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string ProgramFileName()
{
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    std::string self = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("program");
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? self : self.substr(slash + 1);
}

struct LogPaths {
    std::string log;
    std::string old;
};

LogPaths& StoredPaths()
{
    static LogPaths paths;
    return paths;
}

// Fixed on the first use; the caller holds LogMutex().
const LogPaths& PathsLocked()
{
    LogPaths& paths = StoredPaths();
    if (paths.log.empty()) {
        paths.log = platform::ProgramFile(ProgramFileName()) + ".log";
        paths.old = paths.log + ".old";
    }
    return paths;
}

int OpenLog(const std::string& path)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Line feeds become CR LF, as a text-mode file writes them.
std::string TextMode(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 40 + 2);
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// Bytes of the next line starting at `begin`: at most 80, one less when the 80th byte
// would be the first half of a double-byte character.
size_t LineLength(const std::string& text, size_t begin)
{
    const size_t end = std::min(text.size(), begin + kJobLogLineBytes);
    size_t i = begin;
    while (i < end) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (platform::IsGbkLeadByte(c) && i + 1 < text.size() &&
            platform::IsGbkTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            if (i + 2 > end) {
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return i - begin;
}

std::string Wrapped(const std::string& text)
{
    std::string copy = text;
    if (copy.size() > 1) {
        std::erase(copy, '\n');
    }
    std::string out;
    for (size_t pos = 0; pos < copy.size();) {
        const size_t length = LineLength(copy, pos);
        out.append(copy, pos, length);
        if (copy[pos + length - 1] != '\n') {
            out += '\n';
        }
        pos += length;
    }
    return out;
}

} // namespace

const std::string& JobLogPath()
{
    std::lock_guard lock(LogMutex());
    return PathsLocked().log;
}

void SetJobLogPath(const std::string& path)
{
    std::lock_guard lock(LogMutex());
    StoredPaths() = LogPaths{path, path + ".old"};
}

void ResetJobLogForTests()
{
    std::lock_guard lock(LogMutex());
    StoredPaths() = LogPaths{};
}

void WriteLog(const std::string& text, bool wrap)
{
    std::lock_guard lock(LogMutex());
    const std::string& path = PathsLocked().log;
    const std::string& oldPath = PathsLocked().old;
    int fd = OpenLog(path);
    if (fd < 0) {
        platform::ShowNotice(std::string(kCannotOpen) + path);
        return;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > kJobLogLimit) {
        unlink(oldPath.c_str());
        // When the rename or the new file fails, the text still goes to the file that is open.
        if (rename(path.c_str(), oldPath.c_str()) == 0) {
            const int fresh = OpenLog(path);
            if (fresh >= 0) {
                close(fd);
                fd = fresh;
            }
        }
    }
    WriteAll(fd, TextMode(wrap ? Wrapped(text) : text));
    close(fd);
}

void WriteLogTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "[%y%m%d-%H:%M:%S]", &local);
    std::string text = stamp;
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    WriteLog(text, true);
}

void WriteLogText(const char* text)
{
    WriteLog(text ? text : "", true);
}

void WriteLogJobTag(int job)
{
    WriteLog("<" + std::to_string(job) + ">\n", true);
}

std::string PrivateFolder(const std::string& name)
{
    const std::string config = platform::AppDataFolder();
    if (config.empty()) {
        return {};
    }
    const std::string folder = config + "/Brimquell/" + name;
    if (!platform::MakeFolders(folder, 0700)) {
        return {};
    }
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || st.st_uid != getuid()) {
        return {};
    }
    if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
        return {};
    }
    return folder;
}

} // namespace printserver
