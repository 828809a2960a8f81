#pragma once
// CPassportHistory: the store behind the application's ten PASSPORT_HISTORY entries, the
// passport rows typed per login, kept in "HistoryLog/paspt.log" of the program folder as
// records "MUSER_PASSPORTS<i>" in the user record format, every row DES-protected as hex.
// One instance, UI thread; no open file between calls. The folder is 0700, the file 0600,
// and a save replaces the file whole (temporary file, sync, rename).

#include <cstdint>
#include <string>
#include <vector>

constexpr int kPassportEntries = 10;
constexpr size_t kPassportRows = 18;   // two texts for each of nine passengers

struct PASSPORT_HISTORY {
    char serverName[256];
    int32_t serverPort;
    char userName[256];
    std::vector<std::string> rows;     // GBK byte strings, in the dialog's order
};

// Releases the instance, so the next one takes the program folder anew (tests run many
// cases in one process).
void ResetPassportHistoryForTests();

class CPassportHistory {
public:
    static CPassportHistory* Instance();
    static void ReleaseInstance();

    // Rewrites the file from the table: one record per entry with rows. False, the file as
    // it was, when it cannot be written.
    bool Save(const PASSPORT_HISTORY table[kPassportEntries]);
    // Fills each entry that has a record; the others keep what they held.
    void Load(PASSPORT_HISTORY table[kPassportEntries]);

    // One record appended to a file being built in memory.
    static bool AppendRecord(const char* name, const std::string& value, std::string& file);
    // The whole value of the first record of that name in the file at path.
    static bool ReadRecord(const char* name, std::string& value, const std::string& path);

    const std::string& FolderPath() const { return m_folderPath; }
    const std::string& FilePath() const { return m_filePath; }

    CPassportHistory(const CPassportHistory&) = delete;
    CPassportHistory& operator=(const CPassportHistory&) = delete;

private:
    CPassportHistory();

    std::string m_folderPath;
    std::string m_filePath;
};
