#include "terminal/shell/UpdateManager.h"

#include "terminal/shell/UpdateFiles.h"

#include "platform/InstanceGuard.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "terminal/common/AnsiText.h"

#include <tinyxml.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr const char* kUpdateLock = "brimquell-kavlo-update-mutex";
constexpr uint32_t kFinishedText = 447;     // "升级完成"
constexpr uint32_t kCannotWriteFile = 448;
constexpr uint32_t kCannotMakeFolder = 449;
// "Download update file" and a full-width colon, in GBK as every log line.
constexpr const char* kDownloadLine = "Download update file\xA3\xBA";

// Running downloads: their clients (to cancel them at exit) and the threads still alive.
struct Downloads {
    std::mutex mutex;
    std::condition_variable ended;
    int threads = 0;
    bool stopping = false;
    std::map<const CUpdateManager*, platform::HttpClient> clients;
};

Downloads& Running()
{
    static Downloads* downloads = new Downloads;  // outlives every thread that may still end
    return *downloads;
}

std::string ReadValue(const char* section, const char* key, const std::string& file, size_t limit)
{
    std::string value = platform::ReadProfileString(section, key, "", file);
    if (value.size() > limit)
        value.resize(limit);
    return value;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

std::string ChildText(const TiXmlElement* parent, const char* name)
{
    const TiXmlElement* child = parent->FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? text : "";
}

std::string LastError(int code)
{
    char line[512];
    std::snprintf(line, sizeof line, "Last error: code %d, msg: %s", code, std::strerror(code));
    return line;
}

bool WriteWhole(const std::string& path, std::string_view bytes, int& error)
{
    platform::AtomicFile file;
    if (!file.Open(path, 0644) || !file.Write(bytes) || !file.Commit()) {
        error = errno ? errno : EIO;
        return false;
    }
    return true;
}

} // namespace

CUpdateManager::CUpdateManager()
{
    InitUpdateSession(m_session);
    {
        Downloads& downloads = Running();
        std::lock_guard lock(downloads.mutex);
        if (downloads.stopping)
            m_session->Settings().Cancel();
        downloads.clients.emplace(this, m_session->Settings());
    }
    m_programFolder = platform::ProgramFolder() + "/";
    m_cacheFolder = m_programFolder + "UpdateCache/";
    m_server = ReadValue("Server", "Host", m_programFolder + "KavloUpdate.ini", kMaxServerLength);
    // A value that names its scheme keeps it; only http and https are ever spoken.
    if (!StartsWithNoCase(m_server, "http://") && !StartsWithNoCase(m_server, "https://"))
        m_server = "http://" + m_server;
    m_installedVersion = ReadValue("Version", "ClientVersion", InstalledIniPath(), kMaxVersionLength);
    m_downloadedVersion = ReadValue("Version", "ClientVersion", CacheIniPath(), kMaxVersionLength);
}

CUpdateManager::~CUpdateManager()
{
    {
        Downloads& downloads = Running();
        std::lock_guard lock(downloads.mutex);
        downloads.clients.erase(this);
    }
    CloseUpdateSession(m_session);
}

std::string CUpdateManager::InstalledIniPath() { return platform::ProgramFile("UpdateCache.ini"); }

std::string CUpdateManager::CacheIniPath() { return platform::ProgramFile("UpdateCache/UpdateCache.ini"); }

std::string CUpdateManager::RequestUrl(const char* action) const
{
    return m_server + "/api/?action=" + action + "&clientVersion=" + UrlEncode(m_installedVersion) +
           "&KavloAccount=" + UrlEncode(m_account);
}

bool CUpdateManager::CheckVersion(std::string& updateVersion)
{
    const bool ok = GetVersionDetail();
    updateVersion = m_updateVersion;
    return ok;
}

bool CUpdateManager::GetVersionDetail()
{
    std::string reply;
    if (!HttpGetText(m_session, RequestUrl("getUpdateVersionDetail"), reply))
        return false;
    const std::string text = Utf8ToAnsi(reply);
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
    const TiXmlElement* desc = root ? root->FirstChildElement("version-desc") : nullptr;
    if (desc) {
        m_updateVersion = ChildText(desc, "ver");
        m_forceUpdate = ChildText(desc, "force-update");
        m_buildDate = ChildText(desc, "build-date");
        m_detail = ChildText(desc, "detail");
    }
    return true;
}

bool CUpdateManager::GetUpdateFiles(std::vector<std::string>& files)
{
    std::string reply;
    if (!HttpGetText(m_session, RequestUrl("getUpdateFiles"), reply))
        return false;
    TiXmlDocument document;
    document.Parse(reply.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
    const TiXmlElement* first = root ? root->FirstChildElement("file") : nullptr;
    for (const TiXmlElement* file = first; file; file = file->NextSiblingElement()) {
        const char* text = file->GetText();
        files.emplace_back(text ? text : "");
    }
    return true;
}

std::string CUpdateManager::UrlEncode(std::string_view text)
{
    static constexpr std::string_view kKept = "-_.!~*'()/";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            kKept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        }
    }
    return out;
}

bool CUpdateManager::CreateFolders(const std::string& base, const std::string& relativePath)
{
    std::string relative = relativePath;
    for (char& c : relative) {
        if (c == '\\')
            c = '/';
    }
    for (size_t at = relative.find("//"); at != std::string::npos; at = relative.find("//", at))
        relative.erase(at, 1);
    std::string folder = base;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    size_t start = 0;
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
        const std::string segment = relative.substr(start, slash - start);
        start = slash + 1;
        if (segment.empty())
            continue;
        folder += "/" + segment;
        struct stat info {};
        if (lstat(folder.c_str(), &info) == 0)
            continue;
        if (mkdir(folder.c_str(), 0755) != 0) {
            const int error = errno;
            Notify(kNotifyLog, "Failed to create update cache dir: " + folder);
            Notify(kNotifyLog, LastError(error));
            Notify(kNotifyError, platform::LoadString(kCannotMakeFolder));
            return false;
        }
    }
    Notify(kNotifyLog, "Successfully create dir for: " + relativePath);
    return true;
}

bool CUpdateManager::DownloadFile(const std::string& url, const std::string& relativePath)
{
    const std::string target = kavloupdate::InsideFolder(m_cacheFolder, relativePath);
    if (target.empty()) {
        Notify(kNotifyLog, "Update file refused, its path leaves the cache: " + relativePath);
        return false;
    }
    std::string body;
    if (!HttpGetText(m_session, url, body))
        return false;
    if (!CreateFolders(m_cacheFolder, relativePath))
        return false;
    int error = 0;
    if (!WriteWhole(target, body, error)) {
        Notify(kNotifyLog, LastError(error));
        Notify(kNotifyError, platform::LoadString(kCannotWriteFile));
        return false;
    }
    return true;
}

bool CUpdateManager::DownloadUpdate()
{
    GetVersionDetail();
    Notify(kNotifyLog, "Client version: " + m_installedVersion + ", update version: " + m_updateVersion);
    if (m_updateVersion.empty() || m_updateVersion == m_downloadedVersion || m_updateVersion == m_installedVersion)
        return false;

    // The cache goes whole; a link in it is removed, never followed.
    std::error_code ignored;
    std::filesystem::remove_all(m_cacheFolder, ignored);
    Notify(kNotifyLog, "Delete update cache dir");
    if (!CreateFolders(m_programFolder, "UpdateCache/"))
        return false;

    std::vector<std::string> entries;
    if (!GetUpdateFiles(entries))
        return false;
    const std::string cacheIni = CacheIniPath();
    const std::string count = std::to_string(entries.size());
    platform::WritePrivateProfileString("Files", "TotalCount", count.c_str(), cacheIni.c_str());
    Notify(kNotifyLog, "Fetch " + count + " update files");

    std::vector<std::string> localPaths;
    for (size_t number = 1; number <= entries.size(); ++number) {
        const std::string& entry = entries[number - 1];
        const std::string local = kavloupdate::EntryLocalPath(entry);
        if (local.empty()) {
            Notify(kNotifyLog, "Update file without a path: " + Utf8ToAnsi(entry));
            return false;
        }
        Notify(kNotifyLog, kDownloadLine + local);
        if (!DownloadFile(m_server + UrlEncode(entry), local))
            return false;
        platform::WritePrivateProfileString("Files", std::to_string(number).c_str(), local.c_str(), cacheIni.c_str());
        localPaths.push_back(local);
    }

    // Nothing is offered that the service did not sign.
    const std::string refused =
        kavloupdate::CheckCachedFiles(m_cacheFolder, localPaths, m_programFolder + kavloupdate::kPublicKeyName);
    if (!refused.empty()) {
        Notify(kNotifyLog, "Update files refused: " + refused);
        return false;
    }
    int error = 0;
    if (!WriteWhole(m_cacheFolder + "UpdateInfo.txt", m_detail, error)) {
        Notify(kNotifyLog, LastError(error));
        Notify(kNotifyError, platform::LoadString(kCannotWriteFile));
        return false;
    }
    platform::WritePrivateProfileString("Version", "ForceUpdate", m_forceUpdate.c_str(), cacheIni.c_str());
    platform::WritePrivateProfileString("Version", "BuildDate", m_buildDate.c_str(), cacheIni.c_str());
    // Last: a cache with its ClientVersion is complete.
    if (!platform::WritePrivateProfileString("Version", "ClientVersion", m_updateVersion.c_str(), cacheIni.c_str()))
        return false;
    Notify(kNotifyFinished, platform::LoadString(kFinishedText));
    return true;
}

void CUpdateManager::Notify(int kind, const std::string& text)
{
    if (m_notifyWindow == platform::kNoTarget)
        return;
    auto* block = static_cast<char*>(platform::AllocMessageBlock(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    platform::PostMessage(m_notifyWindow, WM_UPDATE_NOTIFY, static_cast<platform::WParam>(kind),
                          reinterpret_cast<platform::LParam>(block), true);
}

bool RunUpdateDownload(const UpdateThreadStart& start)
{
    InstanceMutex lock;
    if (!lock.Acquire(kUpdateLock))
        return false;
    CUpdateManager manager;
    manager.SetNotifyWindow(start.notifyWindow);
    manager.SetAccount(start.account);
    manager.DownloadUpdate();
    return true;
}

int UpdateThreadProc(UpdateThreadStart start)
{
    RunUpdateDownload(start);
    return 0;
}

void StartUpdateThread(UpdateThreadStart start)
{
    Downloads& downloads = Running();
    {
        std::lock_guard lock(downloads.mutex);
        ++downloads.threads;
    }
    std::thread([start = std::move(start), &downloads] {
        UpdateThreadProc(start);
        std::lock_guard lock(downloads.mutex);
        --downloads.threads;
        downloads.ended.notify_all();
    }).detach();
}

bool WaitForUpdateThreads(std::chrono::milliseconds timeout)
{
    Downloads& downloads = Running();
    std::unique_lock lock(downloads.mutex);
    return downloads.ended.wait_for(lock, timeout, [&] { return downloads.threads == 0; });
}

bool StopUpdateDownloads(std::chrono::milliseconds timeout)
{
    Downloads& downloads = Running();
    std::unique_lock lock(downloads.mutex);
    downloads.stopping = true;
    for (const auto& [manager, client] : downloads.clients)
        client.Cancel();
    const bool ended = downloads.ended.wait_for(lock, timeout, [&] { return downloads.threads == 0; });
    downloads.stopping = false;
    return ended;
}
