#pragma once
// The program ini file "Kavlo3.ini" in the program folder, and its on/off convention:
// options are stored as "Yes" and "No", and a reader takes exactly "Yes" (case counts) as on.
// Other code reads and writes its own keys through platform/Profile.h with MainIniFilePath().

#include <string>
#include <string_view>

// Full path of the program ini file, composed from the program folder at the call.
std::string MainIniFilePath();

// True exactly for "Yes"; "yes", "YES" and anything else read as off.
bool IsIniOptionOn(std::string_view value);

// An on/off option read into a 260-byte buffer; the default stands for a missing file,
// section or key. Writing stores "Yes" or "No"; a failed write is not reported.
bool ReadIniOption(const char* section, const char* key, bool defaultOn,
                   const std::string& fileName);
void WriteIniOption(const char* section, const char* key, bool on, const std::string& fileName);

// Holder of the ini file's path, created on first use; it carries the visibility of the
// right function bar. Used from the user-interface thread only (no lock). The file is never
// held open: each call opens, reads or updates, and closes it.
class CMainIniFile {
public:
    // The one instance; the first call creates it and composes the path.
    static CMainIniFile* Instance();
    // Deletes the instance; does nothing when there is none. Also runs at exit.
    static void ReleaseInstance();

    // [BarVisible] RightBar, default "Yes".
    bool IsRightBarVisible() const;
    void SetRightBarVisible(bool visible);

    const std::string& Path() const { return m_path; }

    CMainIniFile(const CMainIniFile&) = delete;
    CMainIniFile& operator=(const CMainIniFile&) = delete;

private:
    CMainIniFile();
    ~CMainIniFile() = default;

    std::string m_path;
};

// Releases the instance, so the next one composes its path anew (tests run many cases in
// one process).
void ResetMainIniFileForTests();
