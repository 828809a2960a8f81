#include "terminal/records/PassportHistory.h"

#include "terminal/records/FileOpertor.h"
#include "terminal/records/RecordWalk.h"
#include "terminal/ciphers/StoredPassword.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

std::unique_ptr<CPassportHistory>& InstanceHolder()
{
    static std::unique_ptr<CPassportHistory> instance;
    return instance;
}

std::string EntryName(int entry)
{
    return "MUSER_PASSPORTS" + std::to_string(entry);
}

} // namespace

CPassportHistory* CPassportHistory::Instance()
{
    std::unique_ptr<CPassportHistory>& instance = InstanceHolder();
    if (!instance) {
        instance.reset(new CPassportHistory());
    }
    return instance.get();
}

void CPassportHistory::ReleaseInstance()
{
    InstanceHolder().reset();
}

void ResetPassportHistoryForTests()
{
    CPassportHistory::ReleaseInstance();
}

CPassportHistory::CPassportHistory()
    : m_folderPath(platform::ProgramFile("HistoryLog")),
      m_filePath(platform::ProgramFile("HistoryLog/paspt.log"))
{
    struct stat st {};
    if (stat(m_folderPath.c_str(), &st) != 0) {
        platform::MakeFolders(m_folderPath, 0700);
    }
    // Passenger data under a built-in key only: nobody else may look in.
    chmod(m_folderPath.c_str(), 0700);
}

bool CPassportHistory::AppendRecord(const char* name, const std::string& value, std::string& file)
{
    return FileOpertor::AppendRecord(name, value, file);
}

bool CPassportHistory::ReadRecord(const char* name, std::string& value, const std::string& path)
{
    return FileOpertor::ReadRecordIn(path, name, value);
}

bool CPassportHistory::Save(const PASSPORT_HISTORY table[kPassportEntries])
{
    std::string file;
    for (int i = 0; i < kPassportEntries; ++i) {
        const PASSPORT_HISTORY& entry = table[i];
        if (entry.rows.empty()) {
            continue;
        }
        std::string rows;
        for (const std::string& row : entry.rows) {
            std::string hex;
            if (!EncryptPasswordToHex(row, hex)) {
                return false;
            }
            rows += hex + "\n";
        }
        std::string value = records::MakeItem(
            "ServerName", std::string(entry.serverName, strnlen(entry.serverName, sizeof entry.serverName)));
        value += records::MakeItem("ServerPort", std::to_string(entry.serverPort));
        value += records::MakeItem(
            "UserName", std::string(entry.userName, strnlen(entry.userName, sizeof entry.userName)));
        value += records::MakeItem("UserPassportHis", rows);
        AppendRecord(EntryName(i).c_str(), value, file);
    }
    RecordFileLock lock(m_filePath);
    return lock.Held() && FileOpertor::WriteRecordFile(m_filePath, file);
}

void CPassportHistory::Load(PASSPORT_HISTORY table[kPassportEntries])
{
    for (int i = 0; i < kPassportEntries; ++i) {
        std::string value;
        if (!ReadRecord(EntryName(i).c_str(), value, m_filePath) || value.empty()) {
            continue;
        }
        std::vector<std::string> items = records::ReadItems(value, 4);
        items.resize(4);
        PASSPORT_HISTORY& entry = table[i];
        records::CopyToField(entry.serverName, sizeof entry.serverName, items[0]);
        entry.serverPort = static_cast<int32_t>(std::atoi(items[1].c_str()));
        records::CopyToField(entry.userName, sizeof entry.userName, items[2]);
        // Every row ends with LF; a last piece without one is not a row.
        std::vector<std::string> rows;
        size_t start = 0;
        for (size_t lf = items[3].find('\n'); lf != std::string::npos && rows.size() < kPassportRows;
             lf = items[3].find('\n', start)) {
            std::string plain;
            DecryptPasswordFromHex(items[3].substr(start, lf - start), plain);
            rows.push_back(plain);
            start = lf + 1;
        }
        entry.rows = std::move(rows);
    }
}
