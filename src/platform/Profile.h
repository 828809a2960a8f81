#pragma once
// Private-profile (ini) files with the semantics the programs were written against:
// section and key names compare without regard to ASCII case; values are bytes (GBK) kept
// as they stand; white space around names and values is trimmed; one pair of quotes around
// a whole value is removed on read; CRLF and LF files both read. A write creates the file
// and the section when missing, keeps every other line (comments included) as it was, and
// replaces the file atomically. Files are named by path (ToLinuxPath is applied).
// Thread-safe; two processes writing the same file are serialised by a lock beside it.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Copies the value into buffer (size bytes, NUL-ended) and returns the number of bytes
// copied without the NUL; a value longer than size-1 is cut to size-1.
// section == nullptr: all section names, each NUL-ended, the list ended by a second NUL;
// key == nullptr: all key names of the section, the same way. A list that does not fit is
// cut at size-2 bytes with two NULs at its end, and size-2 is returned.
// A missing value gives `defaultValue` (nullptr counts as "") with trailing blanks removed.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                 char* buffer, uint32_t size, const char* fileName);

// The value read as a decimal integer (leading digits, optional sign); `defaultValue`
// when the key is missing or its value empty; 0 when the value does not start with a number.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const char* fileName);

// key == nullptr deletes the whole section; value == nullptr deletes the key.
// Returns false when the file cannot be written, and for names or values that would not
// read back as written: a line break anywhere, "=" in a key, "]" in a section name, or a
// name ending in the first byte of a GBK character.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

// The same reads without a buffer limit, for new code.
std::string ReadProfileString(const std::string& section, const std::string& key,
                              const std::string& defaultValue, const std::string& fileName);
std::vector<std::string> ReadProfileSections(const std::string& fileName);
std::vector<std::string> ReadProfileKeys(const std::string& section, const std::string& fileName);


// Forgets the files parsed so far (tests run many cases in one process).
void ResetProfileCacheForTests();

} // namespace platform
