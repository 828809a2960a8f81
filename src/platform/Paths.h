#pragma once
// Where the running suite keeps its files, and the one place that turns the path texts
// the programs were written with ("\Kavlo3.ini", "%s\HistoryLog\ErrLog.txt") into Linux paths.
// No Qt; safe from any thread.

#include <string>
#include <string_view>

namespace platform {

// "\" separators become "/", a drive letter ("C:") falls away, doubled separators fold.
// File names keep their spelling.
std::string ToLinuxPath(std::string_view path);

// Joins a folder and a relative path written either way: JoinPath("/opt/k", "\Kavlo3.ini").
std::string JoinPath(std::string_view folder, std::string_view relative);

// The first executable regular file `name` in a folder of PATH (empty entries, which would
// mean the current folder, are skipped); empty when none.
std::string FindProgramOnPath(std::string_view name);

// Folder of the running executable, or KAVLO_HOME when that is set. No trailing "/".
std::string ProgramFolder();

// ProgramFolder() joined with a relative path: ProgramFile("Kavlo3.ini").
std::string ProgramFile(std::string_view relative);

// The shell's application-data folder: $XDG_CONFIG_HOME, else $HOME/.config.
// Empty when neither variable is set.
std::string AppDataFolder();

// Per-user runtime folder for sockets and lock files: $XDG_RUNTIME_DIR, else a private
// folder under /tmp made for this uid (mode 0700). Empty if none can be had.
std::string RuntimeFolder();

// The folder for temporary files: $TMPDIR, else "/tmp".
std::string TempFolder();

// A new private temporary file "<TempFolder>/<stem>-XXXXXX<suffix>" (O_EXCL, mode 0600):
// its open descriptor, with its name in `path`; -1 when none can be made. The caller closes
// and removes it.
int MakePrivateTempFile(std::string_view stem, std::string_view suffix, std::string& path);

// Creates a folder and its parents; mode applies to the folders created here.
bool MakeFolders(const std::string& path, unsigned mode = 0755);

// A file replaced whole: written under a temporary name beside the target, synced and
// renamed over it, so a reader, or a crash at any point, sees the old or the new content.
// The temporary name is "<target>.tmp~" and six random characters, created with O_EXCL
// (never through a planted link or over a planted file) and mode 0600; it takes `mode` only
// right before the rename. The one place every atomic write of the suite goes through.
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();   // an uncommitted temporary file is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool Open(const std::string& target, unsigned mode);
    int Descriptor() const { return m_fd; }
    bool Write(std::string_view data);
    // Sync, final mode, rename over the target, sync of the folder.
    bool Commit();
    void Abort();
    const std::string& TemporaryPath() const { return m_temp; }

private:
    std::string m_target;
    std::string m_temp;
    unsigned m_mode = 0600;
    int m_fd = -1;
};

// Temporary files of AtomicFile writers of `target` that were killed before their rename
// (regular files only). Call with the writers' own lock held.
void RemoveStaleTemporaries(const std::string& target);

// The steps of an AtomicFile write, for tests that stop a writer at each one or make a
// step fail (the hook returns false: the write fails there as on an I/O error).
enum class AtomicStep { Created, Written, Synced, Renamed };
using AtomicStepHook = bool (*)(AtomicStep step, const std::string& target);
void SetAtomicStepHook(AtomicStepHook hook);

// Writes a whole file through AtomicFile.
bool WriteFileAtomic(const std::string& path, std::string_view content, unsigned mode = 0644);

// Reads a whole file; false if it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

} // namespace platform
