/*
 * Builds Linux paths from either spelling, finds the suite's folders from the environment, and
 * reads and writes whole files. The folder functions pass their results through ToLinuxPath or
 * JoinPath where a path may come in the other spelling. An atomic write runs Open, Write, Commit
 * on one AtomicFile; its descriptor and temporary name record what Abort still has to clean up, so
 * a write given up at any point leaves the target as it was.
 */
#include "platform/Paths.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Copies character by character and skips a separator that follows one already written:
// "C:\\data//x" becomes "/data/x". A trailing separator stays, so callers that need none strip it
// themselves.
std::string ToLinuxPath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    size_t i = 0;
    // A drive letter means nothing here.
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        i = 2;
    }
    for (; i < path.size(); ++i) {
        char c = path[i] == '\\' ? '/' : path[i];
        if (c == '/' && !out.empty() && out.back() == '/') {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Exactly one separator ends up between the parts, so a leading one in `relative` does not make it
// absolute: "/opt/k/" and "/a.ini" give "/opt/k/a.ini". With an empty folder `relative` comes back
// with its leading separator kept; with nothing to add the folder comes back alone.
std::string JoinPath(std::string_view folder, std::string_view relative)
{
    std::string base = ToLinuxPath(folder);
    std::string rest = ToLinuxPath(relative);
    while (!base.empty() && base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    size_t skip = 0;
    while (skip < rest.size() && rest[skip] == '/') {
        ++skip;
    }
    if (base.empty()) {
        return rest;
    }
    if (skip == rest.size()) {
        return base;
    }
    if (base == "/") {
        return "/" + rest.substr(skip);
    }
    return base + "/" + rest.substr(skip);
}

std::string TempFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? std::string(folder) : std::string("/tmp");
}

int MakePrivateTempFile(std::string_view stem, std::string_view suffix, std::string& path)
{
    std::string name = JoinPath(TempFolder(), std::string(stem) + "-XXXXXX" + std::string(suffix));
    // mkostemps replaces the six X in place, and the suffix length tells it how far from the end
    // they stand. `path` is set only on success.
    const int fd = mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    fchmod(fd, 0600);
    path = std::move(name);
    return fd;
}

std::string ProgramFolder()
{
    if (const char* home = std::getenv("KAVLO_HOME"); home && *home) {
        std::string folder = ToLinuxPath(home);
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return folder;
    }
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) {
        return ".";
    }
    std::string exe(buffer, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string ProgramFile(std::string_view relative)
{
    return JoinPath(ProgramFolder(), relative);
}

std::string AppDataFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        return ToLinuxPath(config);
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return JoinPath(home, ".config");
    }
    return {};
}

std::string RuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        return ToLinuxPath(runtime);
    }
    std::string folder = "/tmp/kavlo-" + std::to_string(getuid());
    // An existing folder is accepted here and judged below. That check uses lstat, so a symbolic
    // link under this name is refused rather than followed.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    struct stat st {};
    // Someone else's folder of that name must not be used.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 0077) != 0) {
        return {};
    }
    return folder;
}

// Creates one level per round: for "/a/b" first "/a", then "/a/b". EEXIST also comes back when a
// plain file has the name, so the final stat decides whether the whole path really is a folder.
bool MakeFolders(const std::string& path, unsigned mode)
{
    if (path.empty()) {
        return false;
    }
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        size_t next = path.find('/', pos + 1);
        partial = path.substr(0, next);
        pos = next;
        if (partial.empty() || partial == "/") {
            continue;
        }
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

std::atomic<AtomicStepHook> g_stepHook{nullptr};

bool Step(AtomicStep step, const std::string& target)
{
    // Loaded once, so the null test and the call see the same hook even if another thread changes
    // it.
    AtomicStepHook hook = g_stepHook.load();
    return !hook || hook(step, target);
}

constexpr std::string_view kTempMark = ".tmp~";

// The result must be a folder that can be opened: "a.ini" gives ".", "/a.ini" gives "/".
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void SetAtomicStepHook(AtomicStepHook hook)
{
    g_stepHook.store(hook);
}

AtomicFile::~AtomicFile()
{
    Abort();
}

// Reusing an object discards its unfinished write first. The temporary file lies beside the target
// because rename cannot cross file systems. m_temp is set only once the file exists, so Abort
// never removes a name that was not created here.
bool AtomicFile::Open(const std::string& target, unsigned mode)
{
    Abort();
    m_target = target;
    m_mode = mode;
    std::string pattern = target + std::string(kTempMark) + "XXXXXX";
    // mkostemp creates with O_CREAT | O_EXCL and mode 0600.
    m_fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        return false;
    }
    m_temp = pattern;
    if (!Step(AtomicStep::Created, m_target)) {
        Abort();
        return false;
    }
    return true;
}

bool AtomicFile::Write(std::string_view data)
{
    if (m_fd < 0) {
        return false;
    }
    while (!data.empty()) {
        // write may take only part of the data; the loop goes on with the rest, and repeats a call
        // that a signal interrupted. On failure the temporary file stays until Abort, the next
        // Open or the destructor.
        ssize_t n = write(m_fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The order matters: data is synced before the rename, so after a crash the target's name cannot
// lead to content that never reached the disk. Each failure up to the rename removes the temporary
// file and leaves the target untouched.
bool AtomicFile::Commit()
{
    if (m_fd < 0) {
        return false;
    }
    if (!Step(AtomicStep::Written, m_target) || fsync(m_fd) != 0 || fchmod(m_fd, m_mode) != 0) {
        Abort();
        return false;
    }
    int fd = m_fd;
    // Given up before close, since the descriptor must not be closed a second time even when close
    // reports an error.
    m_fd = -1;
    if (close(fd) != 0) {
        unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    if (!Step(AtomicStep::Synced, m_target) || rename(m_temp.c_str(), m_target.c_str()) != 0) {
        unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    // Cleared so that a later Abort does not unlink a name this object no longer owns.
    m_temp.clear();
    // The file is in place; a hook can no longer undo that.
    Step(AtomicStep::Renamed, m_target);
    // Make the rename itself durable.
    int dir = open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new content is already visible, so a failure to open or sync the folder does not turn
    // the result into false.
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void AtomicFile::Abort()
{
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}

void RemoveStaleTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    size_t slash = target.rfind('/');
    const std::string prefix = target.substr(slash == std::string::npos ? 0 : slash + 1) +
                               std::string(kTempMark);
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        // The 6 matches the X count in Open. For target "a.ini" the prefix "a.ini.tmp~" has 10
        // characters, so only names of 16 qualify.
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) {
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            unlink(path.c_str());
        }
    }
    closedir(dir);
}

bool WriteFileAtomic(const std::string& path, std::string_view content, unsigned mode)
{
    AtomicFile file;
    return file.Open(path, mode) && file.Write(content) && file.Commit();
}

// `content` keeps its old value when the file cannot be opened, but holds the part read so far
// when a later read fails.
bool ReadWholeFile(const std::string& path, std::string& content)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    content.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

std::string FindProgramOnPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "";
    size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop; an empty PATH makes one round
    // and finds nothing.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + std::string(name);
        struct stat info {};
        // Folders usually carry the execute bit too, so access alone would accept them.
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace platform
