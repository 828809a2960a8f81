// The application's global work log, its history-database target, the user banner and the
// system's text of an error code.
#include "KavloApp.h"
#include "MainFrame.h"
#include "UserAccount.h"

#include "outside/History/History.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <langinfo.h>

namespace {

constexpr uint32_t kGlobalLogOpenError = 29;
constexpr uint32_t kFileOpenError = 11;
constexpr uint32_t kDiskFull = 12;
constexpr uint32_t kHistoryDbError = 41446;
constexpr int kDiskFullCause = 13;
constexpr int kLastCause = 14;
constexpr size_t kBannerWidth = 80;

// The length is bounded by the field's size, so a field filled to its last byte with no NUL is
// still read no further than its end.
std::string Bounded(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

// The string's "%s" filled with `value`.
std::string FillName(std::string format, const std::string& value)
{
    // Just the first "%s" is filled and the inserted value is not scanned again: "Cannot open %s"
    // with "a.log" gives "Cannot open a.log". A format without "%s" comes back unchanged.
    const size_t at = format.find("%s");
    if (at != std::string::npos)
        format.replace(at, 2, value);
    return format;
}

} // namespace

// The pointer leads into the account's own records, so use it at once and do not keep it beyond
// the account's life. It is null without a main frame or a current account, and callers must test
// for that.
const MUL_KAVLO_INFO* CKavloApp::CurrentUserRecord() const
{
    if (!m_mainFrame)
        return nullptr;
    CUserAccount* account = m_mainFrame->CurrentAccount();
    return account ? &account->Records().KavloInfo : nullptr;
}

std::string CKavloApp::GlobalLogPath() const
{
    const WORK_LOG_INFO& log = m_settings->workLog;
    return platform::JoinPath(Bounded(log.Folder, sizeof log.Folder), Bounded(log.FileName, sizeof log.FileName));
}

bool CKavloApp::OpenGlobalLog()
{
    WORK_LOG_INFO& log = m_settings->workLog;
    // Closing first leaves m_globalLog null, so the test further down tells whether this call
    // opened the file and not an earlier one.
    CloseGlobalLog();
    const std::string path = GlobalLogPath();
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    // With an empty file name the path would be just the folder, so neither that nor a directory
    // is opened. A missing file or the Overwrite setting gives "wb", which starts the file empty;
    // otherwise "ab" keeps the old lines and adds after them.
    if (strnlen(log.FileName, sizeof log.FileName) != 0 && !std::filesystem::is_directory(path, error))
        m_globalLog = std::fopen(path.c_str(), !exists || log.Overwrite ? "wb" : "ab");
    if (!m_globalLog) {
        ShowMessageBoxId(kGlobalLogOpenError);
        // WriteGlobalLog tests this switch first, so the box is not shown again for the next line
        // of text.
        log.Enable = 0;
        return false;
    }
    return true;
}

void CKavloApp::CloseGlobalLog()
{
    if (m_globalLog) {
        std::fclose(m_globalLog);
        m_globalLog = nullptr;
    }
}

bool CKavloApp::ConnectHistoryDb()
{
    const DB_INFO& db = m_settings->db;
    const std::string dataSource = Bounded(db.DataSourceName, sizeof db.DataSourceName);
    const std::string table = Bounded(db.TableName, sizeof db.TableName);
    // Both names are needed before a connection is tried. This path leaves the log's Enable switch
    // alone; WriteGlobalLog clears it when it gets false back.
    if (dataSource.empty() || table.empty()) {
        ShowMessageBox("DSN or Table Name is empty!");
        return false;
    }
    std::string reason;
    if (history::ConnectDB(dataSource, Bounded(db.UserName, sizeof db.UserName),
                           Bounded(db.Password, sizeof db.Password), table, &reason)) {
        m_historyDbConnected = true;
        return true;
    }
    if (m_mainFrame)
        m_mainFrame->AddLogLine(reason);
    // Logs kept per session stay enabled after a failed connection; the shared log is switched
    // off.
    if (!m_settings->workLog.PerSession)
        m_settings->workLog.Enable = 0;
    ShowMessageBoxId(kHistoryDbError);
    return false;
}

void CKavloApp::DisconnectHistoryDb()
{
    if (m_historyDbConnected) {
        history::DisconnectDB();
        m_historyDbConnected = false;
    }
}

// Folds errno values into the cause numbers that ReportLogFileError tests. 0 is no error and shows
// no box, a full disk, a used-up quota and a file over the size limit all give kDiskFullCause, and
// a value not listed gives 1.
int CKavloApp::FileErrorCause(int error)
{
    switch (error) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EROFS: case EISDIR: return 5;
    case EBADF: return 6;
    case EIO: return 10;
    case ENOSPC: case EDQUOT: case EFBIG: return kDiskFullCause;
    default: return 1;
    }
}

void CKavloApp::ReportLogFileError(int32_t& enable, const std::string& fileName, int cause) const
{
    // The switch is cleared before the range test, so a cause of 0 still turns the log off, only
    // without a box.
    enable = 0;
    if (cause < 1 || cause > kLastCause)
        return;
    ShowMessageBox(FillName(platform::LoadString(cause == kDiskFullCause ? kDiskFull : kFileOpenError), fileName));
}

std::string CKavloApp::UserBannerLine(const std::string& userName)
{
    const std::string text = "User: " + userName;
    // The halves are rounded down: user "ab" makes 8 bytes of text and 36 dashes on each side, 80
    // in all, while "abc" makes 9 bytes and 35 dashes, 79 in all. Text of 80 bytes or more gets no
    // dashes, which also keeps the unsigned subtraction from wrapping.
    const size_t dashes = text.size() < kBannerWidth ? (kBannerWidth - text.size()) / 2 : 0;
    return std::string(dashes, '-') + text + std::string(dashes, '-') + "\n";
}

void CKavloApp::WriteLogUserBanner()
{
    const WORK_LOG_INFO& log = m_settings->workLog;
    // Logs kept per session: each document leads its own log with the banner (its mark set
    // by the connection report stays until it writes).
    if (log.PerSession || log.ToDatabase)
        return;
    // Both marks go down before the write is tried, so a banner that fails is not tried again with
    // the next text.
    m_workLogChanged = false;
    m_bannerPending = false;
    if (!m_globalLog)
        return;
    const MUL_KAVLO_INFO* user = CurrentUserRecord();
    const std::string line = UserBannerLine(user ? Bounded(user->UserName, sizeof user->UserName) : std::string());
    if (std::fwrite(line.data(), 1, line.size(), m_globalLog) != line.size() || std::fflush(m_globalLog) != 0) {
        // Take errno before closing the file, since fclose may change it.
        const int cause = FileErrorCause(errno);
        CloseGlobalLog();
        ReportLogFileError(m_settings->workLog.Enable, GlobalLogPath(), cause);
    }
}

void CKavloApp::WriteGlobalLog(const std::string& text)
{
    WORK_LOG_INFO& log = m_settings->workLog;
    if (!log.Enable || log.PerSession)
        return;
    if (log.ToDatabase) {
        // One failure is told once: the log is off until the settings switch it on again.
        if (!m_historyDbConnected && !ConnectHistoryDb()) {
            log.Enable = 0;
            return;
        }
        history::InsertDB(text);
        return;
    }
    // The file is opened by the first text that needs it. When that fails, OpenGlobalLog has
    // already told the user and switched the log off.
    if (!m_globalLog && !OpenGlobalLog())
        return;
    if (m_bannerPending || m_workLogChanged) {
        WriteLogUserBanner();
        // A failed banner write closes the file, and the text below must not go to a null stream.
        if (!m_globalLog)
            return;
    }
    if (std::fwrite(text.data(), 1, text.size(), m_globalLog) != text.size() || std::fflush(m_globalLog) != 0) {
        const int cause = FileErrorCause(errno);
        CloseGlobalLog();
        ReportLogFileError(log.Enable, GlobalLogPath(), cause);
    }
}

std::string CKavloApp::FormatSystemError(int code)
{
    char buffer[256] = {};
    // This form of strerror_r returns the text's address, which need not be the buffer, so the
    // returned pointer is the one to use. Codes of 0 or below skip the call and get the fixed
    // text.
    const char* text = code > 0 ? strerror_r(code, buffer, sizeof buffer) : nullptr;
    if (!text || std::strncmp(text, "Unknown error", 13) == 0)
        return "FormatMessage Netive Error";
    // The system speaks its locale's encoding; boxes take GBK.
    const char* codeset = nl_langinfo(CODESET);
    // Text in another encoding than UTF-8 is returned as the system gave it.
    if (codeset && std::strcmp(codeset, "UTF-8") == 0)
        return platform::Utf8ToGbk(text);
    return text;
}
