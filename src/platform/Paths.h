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

// Creates a folder and its parents; mode applies to the folders created here.
bool MakeFolders(const std::string& path, unsigned mode = 0755);

// Writes a whole file atomically: a temporary file beside it, fsync, rename over.
// A reader, or a crash at any point, sees the old or the new content, never a torn one.
bool WriteFileAtomic(const std::string& path, std::string_view content, unsigned mode = 0644);

// Reads a whole file; false if it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

} // namespace platform
