/*
 * Holds the signed-in account's records and keeps a text log per session in the "HistoryLog"
 * folder, in files named after the user. Log lines are stored scrambled below a plain header of
 * version and date. LoadSessionLogs reads the files into m_cachedLines, and LoadSessionTexts
 * builds the session texts from that cache. The first successful WriteSessionLog after a load
 * rewrites the file from the cache and drops the entry; later writes append. So the records must
 * be assigned before any log is touched, and LoadSessionTexts must run before new lines are
 * written.
 */
#include "terminal/shell/UserAccount.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/session/core/SessionText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kLogLineLimit = 160;
constexpr size_t kSessionTextLineLimit = 80;
constexpr size_t kKeptLines = 99;

bool IsStatementText(const std::string& text)
{
    return text.find("<STATEMENT><INFO1>") != std::string::npos ||
           text.find("<Response><StatementName>") != std::string::npos;
}

bool HasHeaderWord(const std::string& line)
{
    return line.find("HISTORYLOG:") != std::string::npos;
}

// A line that holds a date alone, as older versions began their logs ("2024-05-01").
bool IsDateOnly(const std::string& line)
{
    int year = 0, month = 0, day = 0, used = 0;
    for (const char* form : {"%4d-%2d-%2d%n", "%4d/%2d/%2d%n"}) {
        used = 0;
        // %n stores how many characters were read, so comparing it with the line's size rejects
        // trailing text: "2024-05-01 10:00" stops at 10 of 16 characters. The day is checked
        // against 31 whatever the month.
        if (std::sscanf(line.c_str(), form, &year, &month, &day, &used) == 3 &&
            static_cast<size_t>(used) == line.size() && year >= 1900 && month >= 1 &&
            month <= 12 && day >= 1 && day <= 31) {
            return true;
        }
    }
    return false;
}

bool IsHeaderLine(const std::string& line)
{
    return HasHeaderWord(line) || IsDateOnly(line);
}

// Cuts at `limit` bytes without splitting a GBK pair.
std::string CutGbk(const std::string& text, size_t limit)
{
    if (text.size() <= limit) {
        return text;
    }
    size_t i = 0;
    while (i < limit) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte takes its partner along. With a limit of 160 and a pair starting at 159, 159
        // + 2 exceeds the limit, so the cut falls at 159.
        const size_t step = (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ? 2 : 1;
        if (i + step > limit) {
            break;
        }
        i += step;
    }
    return text.substr(0, i);
}

// Header plus the newest 99 lines when the list holds 100 or more; true when it was cut.
bool CutToNewest(std::vector<std::string>& lines)
{
    if (lines.size() < kKeptLines + 1) {
        return false;
    }
    std::vector<std::string> kept;
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (IsHeaderLine(lines[i])) {
            header = i;
            break;
        }
    }
    const size_t from = lines.size() - kKeptLines;
    if (header < from) {
        kept.push_back(lines[header]);
    }
    kept.insert(kept.end(), lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
    lines.swap(kept);
    return true;
}

void DropStatementLines(std::vector<std::string>& lines)
{
    std::erase_if(lines, IsStatementText);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> parts;
    SplitString(text, "\r\n", parts, true);
    std::erase_if(parts, [](const std::string& s) { return s.empty(); });
    return parts;
}

const std::string* FindHeader(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) {
        if (IsHeaderLine(line)) {
            return &line;
        }
    }
    return nullptr;
}

// The number of parts tells callers the log's form: "HISTORYLOG:4.0|2024-05-01" gives two, a date
// alone gives one, and no header gives none.
std::vector<std::string> HeaderParts(const std::vector<std::string>& lines)
{
    std::vector<std::string> parts;
    if (const std::string* header = FindHeader(lines)) {
        SplitString(*header, "|", parts, true);
    }
    return parts;
}

void DecodeFromSecond(std::vector<std::string>& lines)
{
    for (size_t i = 1; i < lines.size(); ++i) {
        if (!HasHeaderWord(lines[i])) {
            lines[i] = ScrambleText(lines[i], false);
        }
    }
}

// The header stays plain because FindHeader has to recognise it before anything is decoded.
std::string EncodeLine(const std::string& line)
{
    return HasHeaderWord(line) ? line : ScrambleText(line, true);
}

std::string HistoryFolder()
{
    return platform::ProgramFile("HistoryLog");
}

bool EnsureHistoryFolder()
{
    const std::string folder = HistoryFolder();
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 && !platform::MakeFolders(folder, 0700)) {
        return false;
    }
    // Checked again after the creation, as the path must be a folder and not a file of that name.
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool AppendToFile(const std::string& path, const std::string& data)
{
    // O_NOFOLLOW makes the open fail when the log's name is a symbolic link; mode 0600 keeps a new
    // log to its owner.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < data.size()) {
        // write may take only part of the data, so the loop goes on from where it stopped. After a
        // failure the part already written stays in the file.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

CUserAccount::CUserAccount()
{
    std::memset(&m_records, 0, sizeof m_records);
    for (int& flag : m_flagWords) {
        flag = -1;
    }
}

// A switch in progress counts as having credentials, even while the records are empty.
bool CUserAccount::HasCredentials() const
{
    return m_switchInProgress != 0 ||
           (m_records.KavloInfo.UserName[0] != '\0' && m_records.KavloInfo.Password[0] != '\0');
}

bool CUserAccount::IsSignedIn() const
{
    return m_switchInProgress != 0 || m_signedIn != 0;
}

void CUserAccount::AssignRecords(const MUL_KAVLO_INFO& login, const PROXY_INFO& proxy,
                                 const MAIL_INFO& mail, const DB_INFO& db)
{
    m_records.KavloInfo = login;
    m_records.ProxyInfo = proxy;
    m_records.MailInfo = mail;
    m_records.DBInfo = db;
    m_credentialsComplete = (login.UserName[0] != '\0' && login.Password[0] != '\0') ? 1 : 0;
}

bool CUserAccount::SelectedUserHasCredentials(const MULTI_USER_INFOS& users,
                                              const std::vector<EXTERNAL_USER_INFO>& further)
{
    // One index runs over both stores: the array first, then the vector, so kBuiltInUsers + 2
    // means further[2]. A negative index or one past the end leaves login null and gives false.
    const int index = getUserIndex();
    const MUL_KAVLO_INFO* login = nullptr;
    if (index >= 0 && index < kBuiltInUsers) {
        login = &users.KavloInfo[index];
    } else if (index >= kBuiltInUsers &&
               static_cast<size_t>(index - kBuiltInUsers) < further.size()) {
        login = &further[static_cast<size_t>(index - kBuiltInUsers)].KavloInfo;
    }
    return login != nullptr && login->UserName[0] != '\0' && login->Password[0] != '\0';
}

std::string CUserAccount::SessionLogPath(int session) const
{
    // The user name names a file in the log folder: no separator, parent step or control byte.
    std::string name(m_records.KavloInfo.UserName,
                     strnlen(m_records.KavloInfo.UserName, sizeof m_records.KavloInfo.UserName));
    for (char& c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '_';
        }
    }
    // Separators are already replaced, so "../x" arrives as ".._x" and ends as "___x".
    for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at)) {
        name.replace(at, 2, "__");
    }
    return HistoryFolder() + "/" + name + "_Session" + std::to_string(session) + "Log.txt";
}

std::string CUserAccount::FreshHeader() const
{
    char date[16] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    FileOpertor* records = FileOpertor::GetInstance();
    const std::string version = records ? records->ReadVersion() : std::string();
    return "HISTORYLOG:" + version + "|" + date;
}

// Prepares the text while it is still plain, then takes one of three ways: a new file gets a
// header and the lines, a file without a cache entry is appended to, and one with an entry is
// rewritten whole. Text holding a statement or "SESSION PATH DOWN" is dropped entirely.
void CUserAccount::WriteSessionLog(const std::string& text, int session)
{
    if (IsStatementText(text) || session < 0 || session >= kAccountSessions) {
        return;
    }
    if (!EnsureHistoryFolder()) {
        return;
    }
    std::string prepared;
    AppendTrimmedLines(text, prepared);
    // LoadSessionTexts turns '>' back into this control byte.
    for (char& c : prepared) {
        if (c == '\x10') {
            c = '>';
        }
    }
    prepared = MaskLogEntry(prepared);
    if (prepared.find("SESSION PATH DOWN") != std::string::npos) {
        return;
    }
    std::string encoded;
    for (const std::string& line : SplitLines(prepared)) {
        if (!IsStatementText(line)) {
            // The cut comes before the encoding, so that each stored line is a complete encoded
            // text.
            encoded += EncodeLine(CutGbk(line, kLogLineLimit)) + "\r\n";
        }
    }
    const std::string path = SessionLogPath(session);
    if (!FileExists(path)) {
        AppendToFile(path, FreshHeader() + "\r\n" + encoded);
        return;
    }
    auto cached = m_cachedLines.find(session);
    if (cached == m_cachedLines.end()) {
        if (!encoded.empty()) {
            AppendToFile(path, encoded);
        }
        return;
    }
    // Works on a copy, so a failed write leaves the cache entry as it was for the next call.
    std::vector<std::string> lines = cached->second;
    const std::string& version = m_logVersions[session];
    const bool decoded = !version.empty();
    // The stored version is the header's first part, so its prefix of 11 characters is taken off
    // before the comparison.
    const std::string versionNumber =
        StartsWith(version, "HISTORYLOG:") ? version.substr(11) : version;
    if (versionNumber.empty() || FileOpertor::CompareVersions(versionNumber, "3.9.8.7") < 0) {
        for (std::string& line : lines) {
            if (IsDateOnly(line)) {
                line = FreshHeader();
            }
        }
    }
    // Exactly 100 lines also count as cut. A log of 150 lines loaded as header plus 99 therefore
    // gets a fresh header here, placed before the old one, and FindHeader takes the first.
    const bool cut = CutToNewest(lines);
    std::string content = cut ? FreshHeader() + "\r\n" : std::string();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Lines of a log without a "version|date" header were cached as stored: writing
        // them back encoded once more would make them unreadable.
        content += (i == 0 || !decoded ? lines[i] : EncodeLine(lines[i])) + "\r\n";
    }
    content += encoded;
    if (platform::WriteFileAtomic(path, content, 0600)) {
        m_cachedLines.erase(session);
    }
}

// On false the text may still have changed: a file that is missing or empty leaves it alone, but
// one without a two-part header hands back its content as stored.
bool CUserAccount::ReadSessionLog(std::string& text, int session) const
{
    if (session < 0 || session >= kAccountSessions) {
        return false;
    }
    std::string content;
    if (!platform::ReadWholeFile(SessionLogPath(session), content)) {
        return false;
    }
    if (content.empty()) {
        return false;
    }
    text = content;
    std::vector<std::string> lines = SplitLines(content);
    if (lines.empty()) {
        return false;
    }
    CutToNewest(lines);
    DropStatementLines(lines);
    if (HeaderParts(lines).size() != 2) {
        return false;
    }
    DecodeFromSecond(lines);
    text.clear();
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return true;
}

// A session whose file is missing or empty keeps whatever was cached for it before. Lines are
// decoded only under a two-part header; otherwise they are cached as stored.
void CUserAccount::LoadSessionLogs()
{
    for (int session = 0; session < kAccountSessions; ++session) {
        std::string content;
        if (!platform::ReadWholeFile(SessionLogPath(session), content)) {
            continue;
        }
        std::vector<std::string> lines = SplitLines(content);
        if (lines.empty()) {
            continue;
        }
        CutToNewest(lines);
        DropStatementLines(lines);
        const std::vector<std::string> header = HeaderParts(lines);
        if (header.size() == 2) {
            m_logVersions[session] = header[0];
            m_logDates[session] = header[1];
            DecodeFromSecond(lines);
        } else if (header.size() == 1) {
            // The absent version later tells WriteSessionLog that these lines were not decoded and
            // must not be encoded again.
            m_logVersions.erase(session);
            m_logDates[session] = header[0];
        }
        m_cachedLines[session] = std::move(lines);
    }
}

// Reads the cache, not the files; a session without a cache entry keeps its earlier text.
void CUserAccount::LoadSessionTexts()
{
    for (int session = 0; session < kAccountSessions; ++session) {
        auto cached = m_cachedLines.find(session);
        if (cached == m_cachedLines.end()) {
            continue;
        }
        std::string joined;
        for (const std::string& line : cached->second) {
            joined += CutGbk(line, kSessionTextLineLimit) + "\r\n";
        }
        for (char& c : joined) {
            if (c == '>') {
                c = '\x10';
            }
        }
        m_sessionTexts[session] = joined;
    }
}

void CUserAccount::ClearSessionTexts()
{
    for (std::string& text : m_sessionTexts) {
        text.clear();
    }
    // With the cache gone, the next WriteSessionLog appends to an existing file instead of
    // rewriting it.
    m_cachedLines.clear();
}

void SaveCurrentUserIndex(int index)
{
    platform::WritePrivateProfileString("MUSERINFO", "CurIndex", std::to_string(index).c_str(),
                                        MainIniFilePath().c_str());
}

void LoadCurrentUserIndex(int& index, const char* recordFile)
{
    FileOpertor* records = FileOpertor::GetInstance();
    const std::string version = records ? records->ReadVersion(recordFile) : std::string();
    if (records && FileOpertor::CompareVersions(version, "3.9.8.7") < 0) {
        std::string value;
        if (!records->ReadRecord("CurUserIndex", value, recordFile) || value.empty()) {
            return;
        }
        // One item: "[" name "," length "]", a line feed, then the value.
        const size_t comma = value.find(',');
        // Each search starts at the previous match, or at 0 when there was none; the check below
        // then rejects the record.
        const size_t close = value.find(']', comma == std::string::npos ? 0 : comma);
        const size_t feed = value.find('\n', close == std::string::npos ? 0 : close);
        if (comma == std::string::npos || close == std::string::npos ||
            feed == std::string::npos) {
            return;
        }
        const std::string digits = value.substr(comma + 1, close - comma - 1);
        if (digits.empty() || !IsAllDigits(digits) || digits.size() > 6) {
            return;
        }
        const size_t length = std::stoul(digits);
        // For "[CurUserIndex,1]\n2" the size is 18 and the feed is at 16, leaving 18 - 16 - 1 = 1
        // byte. The length 1 fits, and index becomes 2.
        if (length > value.size() - feed - 1) {
            return;  // a length beyond the record is not trusted
        }
        index = std::atoi(value.substr(feed + 1, length).c_str());
        return;
    }
    char buffer[260] = {};
    platform::GetPrivateProfileString("MUSERINFO", "CurIndex", "0", buffer, sizeof buffer,
                                      MainIniFilePath().c_str());
    // A missing key yields the default "0", and text that is not a number also gives 0.
    index = std::atoi(buffer);
}
