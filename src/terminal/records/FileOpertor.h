#pragma once
// FileOpertor: the keeper of the user record file "kavlo.cfg" in the data folder
// ($XDG_CONFIG_HOME/Brimquell/Kavlo3.9) and of the same record format in other files
// (exports picked by the user). It remembers the current file, reads and replaces records,
// and holds the writer and reader of every settings group kept in the file.
// One instance per process, used from the UI thread; no open file and no cache between calls.
// A change is written to a private temporary file beside the file (platform::AtomicFile),
// synced and renamed over it, so the file is always either the old or the new whole. Every
// read-and-rewrite of a record file holds RecordFileLock, so two processes take turns.

#include "terminal/records/ConfigHost.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct BATCH_INFO;
struct MULTI_USER_INFOS;
struct EXTERNAL_USER_INFO;

// Builds and, when missing, creates the data folder (mode 0700). False when there is no
// application-data folder (neither XDG_CONFIG_HOME nor HOME) or it cannot be made; the text
// is then left as it was.
bool GetDataFolder(std::string& folder);

// Creates every missing level of a folder path.
bool MakeDirectoryPath(const std::string& path);

// The advisory lock ("<file>.lock", flock) of one record file, exclusive, held across the
// read and the rewrite of every replace, save and import. Not re-entrant.
class RecordFileLock {
public:
    explicit RecordFileLock(const std::string& file);
    ~RecordFileLock();
    RecordFileLock(const RecordFileLock&) = delete;
    RecordFileLock& operator=(const RecordFileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Releases the instance and forgets its data folder and the application object, as a new
// process would start (tests run many cases in one process).
void ResetFileOpertorForTests();

class FileOpertor {
public:
    static FileOpertor* GetInstance();
    static void ReleaseInstance();
    // The data folder filled when the instance was made; empty when it could not be had.
    static const std::string& DataFolder();

    // The application object; the version and web-settings groups fail without one.
    static void SetConfigHost(ConfigHost* host);
    static ConfigHost* GetConfigHost();

    virtual ~FileOpertor();

    // --- the current record file ---
    // A path selects that file and its folder; nullptr selects the default "kavlo.cfg".
    void SelectFile(const char* path);
    void ResetToDefault();
    std::string GetFilePath() const;

    // --- records ---
    // The whole value of the first record of that name (any case). False, value empty, when
    // there is none.
    bool ReadRecord(const char* name, std::string& value, const char* path = nullptr);
    // The value up to its first zero byte; "" when missing.
    std::string ReadRecordText(const char* name, const char* path = nullptr);
    // ReadRecordText, or the default when that is empty.
    std::string ReadRecordString(const char* name, const std::string& defaultText,
                                 const char* path = nullptr);
    // Stores the value under the name: every record of that name is taken out and the new
    // one written behind the other records (and in front of any damaged tail, which is kept
    // as it stood). A file whose first record of that name already holds these bytes is not
    // touched. False for an empty name or value, or when the file cannot be written.
    bool ReplaceRecord(const char* name, std::string_view value, const char* path = nullptr);
    // Appends one record to a file being built in memory (written whole by the caller).
    static bool AppendRecord(const char* name, std::string_view value, std::string& file);
    // ReadRecord on a file named by path, leaving the current selection alone.
    static bool ReadRecordIn(const std::string& file, const char* name, std::string& value);
    // Writes a whole record file through a private temporary file beside it (0600). The
    // caller holds the file's RecordFileLock when it read the file first.
    static bool WriteRecordFile(const std::string& file, std::string_view content);

    // --- settings groups ---
    // Each writer stores into `file` when given (a file being built in one pass), otherwise
    // replaces the record in the file at `path` (nullptr: "kavlo.cfg"). Writers return false
    // on failure; readers return false on failure, true when done or the record is missing.
    bool WriteVersion(const char* path, std::string* file = nullptr);
    std::string ReadVersion(const char* path = nullptr);
    bool WriteLangInfo(const char* path, std::string* file = nullptr);
    int ReadLangInfo(const char* path = nullptr);
    bool HasLangInfo(const char* path = nullptr);

    bool WriteFontLinks(const char* path, std::string* file = nullptr);
    bool LoadFontLinks(const char* path = nullptr);

    bool SaveRegistrySettings(const char* path, std::string* file = nullptr);
    bool RestoreRegistrySettings(const char* path = nullptr);

    // "UMKINFO" / "Keymap.umk", "AIRCODE" / "AirLine.txt", "CITYPY" / "city-pinyin.txt".
    // A missing or empty data file stores nothing (true).
    bool SaveFileAsRecord(const char* recordName, const std::string& filePath, const char* path,
                          std::string* file = nullptr);
    bool RestoreFileFromRecord(const char* recordName, const std::string& filePath,
                               const char* path = nullptr);

    bool SavePiSettings(const char* path, std::string* file = nullptr);
    // The five items of "PI"; false (outputs untouched, handlePI false) when it is missing.
    bool ReadPiSettings(bool& handlePI, std::string& server, std::string& database,
                        std::string& uid, std::string& pwd, const char* path = nullptr);
    bool RestorePiSettings(const char* path = nullptr);

    bool SaveZiviRozSettings(const char* path, std::string* file = nullptr);
    bool LoadZiviRozSettings(const char* path = nullptr);

    bool SaveBatchSettings(const char* path, std::string* file = nullptr);
    bool RestoreBatchFiles(const char* path = nullptr);
    // True when every slot has an empty shortcut and no session text at all.
    static bool IsBatchListEmpty(const BATCH_INFO* table);

    bool WriteCustCode(const std::string& text, const char* path = nullptr);
    // Leaves text as it was when the record is missing.
    void ReadCustCode(std::string& text, const char* path = nullptr);

    // --- users ---
    // "MUSERINFO": the three built-in users. The login writer may rewrite the first server
    // name of a slot ("Auto search"), in `infos` as well.
    bool WriteMultiUserInfos(MULTI_USER_INFOS* infos, const char* path, std::string* file = nullptr);
    bool ReadMultiUserInfos(MULTI_USER_INFOS* infos, const char* path = nullptr);
    // "MUSEREXINFO": the further users, numbered from 3.
    bool WriteExternalUsers(const std::vector<EXTERNAL_USER_INFO>& users, const char* path,
                            std::string* file = nullptr);
    // True when at least one user was read (the list then holds exactly the stored users).
    bool ReadExternalUsers(std::vector<EXTERNAL_USER_INFO>& users, const char* path = nullptr);
    static std::string ScrambleText(std::string text);
    static bool IsServerNameEntry(std::string_view text);

    // --- the whole configuration ---
    // Every group, in order, into the file at path (an export) or, for nullptr, the default
    // file, which also keeps the records of other parts it held. Written whole, then renamed
    // over the target; false when nothing could be written.
    bool SaveAllToFile(const char* path);
    bool LoadAllFromFile(const char* path);
    // Loads the file, then makes it the default record file. A missing file, or one holding
    // none of the groups, is refused: false, nothing changed.
    bool ImportConfigFile(const char* path);
    void CheckVersionKey();
    bool RestoreOrCreateConfig();
    // True when the default file was deleted because it was written for another language.
    bool ResetIfLanguageChanged();
    void DeleteConfigFile();
    static int CompareVersions(const std::string& a, const std::string& b);
    static std::array<int, 4> ParseVersion(const std::string& text);

    FileOpertor(const FileOpertor&) = delete;
    FileOpertor& operator=(const FileOpertor&) = delete;

protected:
    FileOpertor();

private:
    bool StoreGroup(const char* name, std::string_view value, const char* path, std::string* file);

    std::string m_folder;
    std::string m_file;
};

// Record names and program-folder files of the groups.
inline constexpr const char* kRecordFileName = "kavlo.cfg";
inline constexpr const char* kTempRegFileName = "tempRegfile";
inline constexpr const char* kKeyMapFileName = "Keymap.umk";
inline constexpr const char* kAirLineFileName = "AirLine.txt";
inline constexpr const char* kCityPinyinFileName = "city-pinyin.txt";
inline constexpr const char* kVersionKey = "Software\\Brimquell\\Kavlo3\\version";
inline constexpr const char* kInstallKey = "Software\\Brimquell\\Kavlo3\\PWD";
inline constexpr const char* kDefaultPostUrl = "/cgishell/mosswood/login_auth.pl";
inline constexpr const char* kDefaultUserParam = "User_ID";
inline constexpr const char* kDefaultPswParam = "Password";
