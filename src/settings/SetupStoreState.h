#pragma once
// Internal to SetupStore: the registry layout and the record I/O every part of the library
// shares. Not exported.

#include "settings/SetupStore.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

// Hidden: only the exports of SetupStore.h leave the library. A pragma rather than an
// attribute on the namespace, which not every compiler accepts.
#pragma GCC visibility push(hidden)
namespace setupstore {

constexpr const char* kProgramKey = "Software\\Brimquell\\Kavlo3";
constexpr const char* kSettingsKey = "Software\\Brimquell\\Kavlo3\\Settings";
constexpr const char* kPlugInKey = "Software\\Brimquell\\Kavlo3\\PlugIn";

std::recursive_mutex& StoreMutex();

// The registry key of one session's records: "...\Settings\Session%02d".
std::string SessionKey(int session);

// Reads a binary value into a record; false (record untouched) when missing or mis-sized.
bool ReadRecord(const std::string& key, const char* name, void* record, size_t size);
bool WriteRecord(const std::string& key, const char* name, const void* record, size_t size);

template <typename T>
bool ReadRecord(const std::string& key, const char* name, T& record)
{
    return ReadRecord(key, name, &record, sizeof record);
}

template <typename T>
bool WriteRecord(const std::string& key, const char* name, const T& record)
{
    return WriteRecord(key, name, &record, sizeof record);
}

// Stored passwords are scrambled over their whole fixed field. ForStore clears what follows
// the text first; FromStore unscrambles and leaves the text NUL-ended within the field.
enum class Scrambling { ForStore, FromStore };
void ScrambleField(char* field, size_t size, Scrambling way);

// Password fields of each record scrambled for storage or unscrambled from it.
void ScramblePasswords(MUL_KAVLO_INFO& r, Scrambling way);
void ScramblePasswords(KAVLO_INFO& r, Scrambling way);
void ScramblePasswords(MAIL_INFO& r, Scrambling way);
void ScramblePasswords(DB_INFO& r, Scrambling way);
void ScramblePasswords(PROXY_INFO& r, Scrambling way);
void ScramblePasswords(EXTERNAL_USER_INFO& r, Scrambling way);
void ScramblePasswords(MULTI_USER_INFOS& r, Scrambling way);

// A stored (scrambled) password field that holds the empty password.
void BlankPassword(char* field, size_t size);

// A text field cut to end with a NUL within its size, zero behind the text.
void EndText(char* field, size_t size);
// Every text field of a record read from the hive made NUL-ended.
void EndTexts(MUL_KAVLO_INFO& r);
void EndTexts(KAVLO_INFO& r);
void EndTexts(MAIL_INFO& r);
void EndTexts(DB_INFO& r);
void EndTexts(PROXY_INFO& r);
void EndTexts(EXTERNAL_USER_INFO& r);
void EndTexts(MULTI_USER_INFOS& r);
void EndTexts(WORK_LOG_INFO& r);
void EndTexts(SESSION_LOG_INFO& r);
void EndTexts(FONT_COLOR& r);
void EndTexts(DIRECT_PRINT_INFO& r);
// Records without text fields.
template <typename Record>
void EndTexts(Record&)
{
}

// Copies a text into a fixed field, cut to fit and NUL-ended.
void CopyText(char* field, size_t size, std::string_view text);

template <size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
    CopyText(field, N, text);
}

// Sends a settings message to the owner window, when there is one.
void NotifyOwner(uint32_t message, uintptr_t wParam);

// Message box of the library (OK only); text and caption GBK.
void ShowStoreMessage(const std::string& text);

} // namespace setupstore
#pragma GCC visibility pop
