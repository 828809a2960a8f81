#pragma once
// CUpdateManager: one conversation with the update service: the newest version's details,
// its file list, and the download of those files into the cache folder "UpdateCache/" of the
// program folder, whose "UpdateCache.ini" records what arrived. An update is marked complete
// (its ClientVersion written) only once its signed manifest verifies (UpdateFiles.h). Made on
// the stack of the download thread or of the check-for-update command; one thread at a time.
// Progress and errors go to the notify window as message 1403 (wParam the kind, lParam a text
// in a message block the receiver frees). No Qt. Paths are absolute; the process's current
// folder is never changed.
//
// UpdateThreadProc is the download thread: one download at a time across processes, by the
// lock file "brimquell-kavlo-update-mutex" in the runtime folder.

#include "platform/MessageTarget.h"
#include "terminal/web/HttpClient.h"

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

class CUpdateManager {
public:
    static constexpr uint32_t WM_UPDATE_NOTIFY = 1403;
    // Kinds of WM_UPDATE_NOTIFY.
    static constexpr int kNotifyLog = 0, kNotifyError = 1, kNotifyFinished = 2;
    static constexpr size_t kMaxServerLength = 255, kMaxVersionLength = 127;

    CUpdateManager();
    virtual ~CUpdateManager();
    CUpdateManager(const CUpdateManager&) = delete;
    CUpdateManager& operator=(const CUpdateManager&) = delete;

    void SetAccount(std::string account) { m_account = std::move(account); }
    // kNoTarget: no notifications.
    void SetNotifyWindow(platform::TargetId window) { m_notifyWindow = window; }

    // GetVersionDetail, then the update version; false when the request failed.
    bool CheckVersion(std::string& updateVersion);
    // Asks for the newest version's details; false only when the request failed (a reply
    // that does not parse leaves the details as they were).
    bool GetVersionDetail();
    // The entries of the file list, as received (UTF-8); false only when the request failed.
    bool GetUpdateFiles(std::vector<std::string>& files);
    // Fetches `url` into the cache folder at `relativePath` (which must stay inside it).
    bool DownloadFile(const std::string& url, const std::string& relativePath);
    // Makes the folders of `relativePath` under `base` (the last segment is a file name).
    bool CreateFolders(const std::string& base, const std::string& relativePath);
    static std::string UrlEncode(std::string_view text);
    // The whole download; true when a new update is complete in the cache.
    bool DownloadUpdate();
    void Notify(int kind, const std::string& text);

    const std::string& ProgramFolder() const { return m_programFolder; }  // ends in "/"
    const std::string& CacheFolder() const { return m_cacheFolder; }      // ends in "/"
    const std::string& Server() const { return m_server; }
    const std::string& InstalledVersion() const { return m_installedVersion; }
    const std::string& DownloadedVersion() const { return m_downloadedVersion; }
    const std::string& UpdateVersion() const { return m_updateVersion; }
    const std::string& ForceUpdate() const { return m_forceUpdate; }
    const std::string& BuildDate() const { return m_buildDate; }
    const std::string& Detail() const { return m_detail; }

    // The two "UpdateCache.ini" files: beside the program, and in the cache.
    static std::string InstalledIniPath();
    static std::string CacheIniPath();

private:
    std::string RequestUrl(const char* action) const;

    UpdateSession m_session;
    std::string m_account;
    std::string m_programFolder;
    std::string m_cacheFolder;
    std::string m_server;
    std::string m_installedVersion;
    std::string m_downloadedVersion;
    std::string m_updateVersion, m_forceUpdate, m_buildDate, m_detail;
    platform::TargetId m_notifyWindow = platform::kNoTarget;
};

// What the download thread is given: its notify window and the account, taken on the UI
// thread when it starts.
struct UpdateThreadStart {
    platform::TargetId notifyWindow = platform::kNoTarget;
    std::string account;
};

// The download once this process holds the update lock; false, at once, when another
// download (of this or another process) holds it.
bool RunUpdateDownload(const UpdateThreadStart& start);
// The thread's procedure: RunUpdateDownload, then 0.
int UpdateThreadProc(UpdateThreadStart start);
// Starts UpdateThreadProc on a thread of its own, left to end by itself.
void StartUpdateThread(UpdateThreadStart start);
// Ends the requests of every running download and waits up to `timeout` for their threads
// (program exit, tests). True when none runs any more.
bool StopUpdateDownloads(std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Waits up to `timeout` until no download thread runs.
bool WaitForUpdateThreads(std::chrono::milliseconds timeout);
