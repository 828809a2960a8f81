#pragma once
// The registry stand-in: one file per hive under $XDG_CONFIG_HOME/Brimquell/ ("user.reg",
// "machine.reg", mode 0600). Keys nest by "\" (or "/"); key and value names compare
// without regard to ASCII case and keep the spelling of their first write. Values are
// strings (bytes, GBK), 32-bit DWORDs or binary blobs. Every change rewrites the hive
// atomically (temp file + fsync + rename) under an exclusive lock on "<hive>.lock", and every
// read sees the newest committed file, so two processes of the suite may share a hive.
// A hive file that does not check out (torn, edited, garbled) reads as empty; the next
// change keeps it aside as "<hive>.bad" (".bad.1", ... when that exists) before writing.
// Thread-safe.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Hive { CurrentUser, LocalMachine };

// Numbered as the Windows value types they stand in for.
enum class RegType : uint32_t { String = 1, Binary = 3, DWord = 4 };

struct RegValue {
    RegType type = RegType::String;
    std::string data;   // String: the text without NUL; Binary: the bytes; DWord: 4 bytes LE
    uint32_t AsDWord() const;
    static RegValue FromString(std::string_view text);
    static RegValue FromDWord(uint32_t value);
    static RegValue FromBinary(std::string_view bytes);
};

// Where a hive lives (for tests and for the message that names it).
std::string RegHivePath(Hive hive);

// What the last change (a set, create or delete) in this thread met: the errno that refused
// it (0 when nothing did; ENOSPC, EROFS, EACCES... tell a user why settings cannot be kept),
// and whether it found the hive file damaged and under which name it kept that file (empty
// when it could not move it, which refuses the change).
struct RegChangeOutcome {
    int error = 0;
    bool foundDamaged = false;
    std::string keptAs;
};
const RegChangeOutcome& RegLastChange();

// Keeps a damaged hive file aside now, as the next change would, so nothing reads it as
// empty first; false when that (or reaching the hive's folder) failed. RegLastChange() tells.
bool RegSetAsideDamaged(Hive hive);

bool RegKeyExists(Hive hive, std::string_view key);
// Creates the key and its parents; true if it exists afterwards.
bool RegCreateKey(Hive hive, std::string_view key);

std::optional<RegValue> RegQueryValue(Hive hive, std::string_view key, std::string_view name);
// Creates the key when missing.
bool RegSetValue(Hive hive, std::string_view key, std::string_view name, const RegValue& value);

// Nothing when the value is missing or of another type.
std::optional<std::string> RegGetString(Hive hive, std::string_view key, std::string_view name);
std::optional<uint32_t> RegGetDWord(Hive hive, std::string_view key, std::string_view name);
std::optional<std::string> RegGetBinary(Hive hive, std::string_view key, std::string_view name);
bool RegSetString(Hive hive, std::string_view key, std::string_view name, std::string_view text);
bool RegSetDWord(Hive hive, std::string_view key, std::string_view name, uint32_t value);
bool RegSetBinary(Hive hive, std::string_view key, std::string_view name, std::string_view bytes);

// Direct subkey names and value names, in the order they were first created.
std::vector<std::string> RegEnumKeys(Hive hive, std::string_view key);
std::vector<std::string> RegEnumValues(Hive hive, std::string_view key);

// False when there was no such value.
bool RegDeleteValue(Hive hive, std::string_view key, std::string_view name);
// Deletes the key with everything below it; true also when it did not exist. An empty key
// (the whole hive) is refused.
bool RegDeleteTree(Hive hive, std::string_view key);

// A whole branch as one self-checking text image, and its replacement in one atomic step
// (the old branch stays whole when the image is refused). Used by settings export/import.
// The export is empty when the key does not exist.
std::string RegExportBranch(Hive hive, std::string_view key);
// The same, with `edit` applied to every value of the image copy (never to the hive):
// keyPath is the value's key relative to the branch ("" for the branch itself).
using RegImageEditor =
    std::function<void(std::string_view keyPath, std::string_view name, RegValue& value)>;
std::string RegExportBranch(Hive hive, std::string_view key, const RegImageEditor& edit);
// Subkeys named in `keep` (direct subkeys of the branch) stay as they stand in the hive,
// whatever the image holds for them, in the same step.
bool RegReplaceBranch(Hive hive, std::string_view key, std::string_view image,
                      const std::vector<std::string>& keep = {});
// Checks an image without changing anything.
bool RegIsValidImage(std::string_view image);


// Forgets the hives read so far, as a new process would start (tests run many cases in one
// process).
void ResetHiveCachesForTests();

} // namespace platform
