// The settings groups kept in the user record file: where each is taken from and put back.
#include "terminal/records/FileOpertor.h"

#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/records/RecordWalk.h"
#include "terminal/ciphers/StoredPassword.h"
#include "terminal/common/TextHelpers.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "settings/SetupStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using records::MakeItem;
using records::ReadItems;

namespace {

constexpr const char* kUndefined = "undefined";
constexpr size_t kPiFieldLen = 255;   // the ini fields of [PI], NUL included
constexpr size_t kBatchNameLen = sizeof(BATCH_INFO::Name);
constexpr size_t kBatchShortcutLen = sizeof(BATCH_INFO::Shortcut);

std::string Bounded(std::string_view text, size_t size)
{
    return records::BoundedText(text, size);
}

std::string Trim(std::string text)
{
    return TrimBoth(text);
}

std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

std::string IniValue(const char* section, const char* key)
{
    char buffer[kPiFieldLen] = {};
    std::string ini = MainIniFilePath();
    platform::GetPrivateProfileString(section, key, "", buffer, sizeof buffer, ini.c_str());
    return buffer;
}

// Frees the texts GetBatchInfo allocated.
struct BatchTable {
    BATCH_INFO slots[kBatchCount];
    BatchTable()
    {
        std::memset(slots, 0, sizeof slots);
        GetBatchInfo(slots);
    }
    ~BatchTable()
    {
        for (BATCH_INFO& slot : slots) {
            std::free(slot.Command);
            std::free(slot.Time);
            std::free(slot.Session);
        }
    }
    BatchTable(const BatchTable&) = delete;
    BatchTable& operator=(const BatchTable&) = delete;
};

std::string OrUndefined(const char* text)
{
    return text && *text ? std::string(text) : std::string(kUndefined);
}

std::string FromUndefined(const std::string& text)
{
    return text == kUndefined ? std::string() : text;
}

struct BatchSlot {
    std::string name;
    std::string shortcut;
    std::string command;
    int days[7] = {};
    std::string session;
    std::string time;
};

// "name;command;shortcut;days;session;time;": the name from the front, the last four fields
// from the back, so a command holding ";" comes back whole.
BatchSlot ParseBatchItem(const std::string& value)
{
    BatchSlot slot;
    size_t first = value.find(';');
    slot.name = value.substr(0, first);
    std::string rest = first == std::string::npos ? std::string() : value.substr(first + 1);
    if (!rest.empty() && rest.back() == ';') {
        rest.pop_back();
    }
    std::string back[4];
    for (std::string& field : back) {
        size_t cut = rest.rfind(';');
        if (cut == std::string::npos) {
            field = rest;
            rest.clear();
            break;
        }
        field = rest.substr(cut + 1);
        rest.erase(cut);
    }
    slot.time = FromUndefined(back[0]);
    slot.session = FromUndefined(back[1]);
    for (size_t d = 0; d < 7 && d < back[2].size(); ++d) {
        slot.days[d] = back[2][d] != '0' ? 1 : 0;
    }
    slot.shortcut = back[3];
    slot.command = FromUndefined(rest);
    slot.name = Bounded(slot.name, kBatchNameLen);
    slot.shortcut = Bounded(slot.shortcut, kBatchShortcutLen);
    return slot;
}

std::string BatchFileName(int slot)
{
    char name[32];
    if (slot < 10) {
        std::snprintf(name, sizeof name, "Batch/Ctrl+F%d.e3b", slot + 1);
    } else {
        std::snprintf(name, sizeof name, "Batch/Ctrl+%d.e3b", slot - 10);
    }
    return platform::ProgramFile(name);
}

} // namespace

// --- version and language ---

bool FileOpertor::WriteVersion(const char* path, std::string* file)
{
    ConfigHost* host = GetConfigHost();
    return host && StoreGroup("VERSION", host->GetVersionNumber(), path, file);
}

std::string FileOpertor::ReadVersion(const char* path)
{
    return ReadRecordText("VERSION", path);
}

bool FileOpertor::WriteLangInfo(const char* path, std::string* file)
{
    return StoreGroup("LANGINFO", std::to_string(static_cast<int>(GetInterfaceLanguage())), path,
                      file);
}

int FileOpertor::ReadLangInfo(const char* path)
{
    return std::atoi(ReadRecordString("LANGINFO", "", path).c_str());
}

bool FileOpertor::HasLangInfo(const char* path)
{
    return ReadRecordString("LANGINFO", "X", path) != "X";
}

// --- link colours ---

bool FileOpertor::WriteFontLinks(const char* path, std::string* file)
{
    COLORREF table[kFontLinkCount] = {};
    GetFontLink(table);
    std::string text;
    for (int i = 0; i < kFontLinkCount; ++i) {
        if (i > 0) {
            text += '|';
        }
        text += std::to_string(static_cast<int32_t>(table[i]));
    }
    text += '\n';
    return StoreGroup("LINKCOLOR", text, path, file);
}

bool FileOpertor::LoadFontLinks(const char* path)
{
    std::vector<std::string> parts;
    SplitString(ReadRecordText("LINKCOLOR", path), "|", parts, true);
    COLORREF table[kFontLinkCount] = {};
    SetFontLinkDefault(table);
    for (size_t i = 0; i < parts.size() && i < kFontLinkCount; ++i) {
        table[i] = static_cast<COLORREF>(std::atoi(parts[i].c_str()));
    }
    SetFontLink(table);
    return true;
}

// --- registry image ---

bool FileOpertor::SaveRegistrySettings(const char* path, std::string* file)
{
    if (DataFolder().empty()) {
        return false;
    }
    const std::string temp = platform::JoinPath(DataFolder(), kTempRegFileName);
    int exported = ExportInfoToFile(temp.c_str());
    std::string image;
    bool read = exported == 1 && platform::ReadWholeFile(temp, image);
    unlink(temp.c_str());
    return read && StoreGroup("REGINFO", image, path, file);
}

bool FileOpertor::RestoreRegistrySettings(const char* path)
{
    std::string image;
    if (!ReadRecord("REGINFO", image, path)) {
        return true;
    }
    if (DataFolder().empty()) {
        return false;
    }
    const std::string temp = platform::JoinPath(DataFolder(), kTempRegFileName);
    if (!platform::WriteFileAtomic(temp, image, 0600)) {
        unlink(temp.c_str());
        return false;
    }
    int imported = ImportInfoFromFile(temp.c_str());
    unlink(temp.c_str());
    return imported == 1;
}

// --- data-file copies ---

bool FileOpertor::SaveFileAsRecord(const char* recordName, const std::string& filePath,
                                   const char* path, std::string* file)
{
    std::string content;
    const std::string dataFile = platform::ToLinuxPath(filePath);
    if (!platform::ReadWholeFile(dataFile, content)) {
        struct stat st {};
        return stat(dataFile.c_str(), &st) != 0 && errno == ENOENT;
    }
    return content.empty() || StoreGroup(recordName, content, path, file);
}

bool FileOpertor::RestoreFileFromRecord(const char* recordName, const std::string& filePath,
                                        const char* path)
{
    std::string content;
    if (!ReadRecord(recordName, content, path)) {
        return true;
    }
    return platform::WriteFileAtomic(platform::ToLinuxPath(filePath), content, 0644);
}

// --- [PI] of the program ini ---

bool FileOpertor::SavePiSettings(const char* path, std::string* file)
{
    std::string items = MakeItem("HandlePI", IniValue("PI", "HandlePI") == "YES" ? "YES" : "NO");
    items += MakeItem("DB_Server", IniValue("PI", "DB_Server"));
    items += MakeItem("DB_Database", IniValue("PI", "DB_Database"));
    items += MakeItem("DB_UID", IniValue("PI", "DB_UID"));
    items += MakeItem("DB_PWD", IniValue("PI", "DB_PWD"));
    return StoreGroup("PI", items, path, file);
}

bool FileOpertor::ReadPiSettings(bool& handlePI, std::string& server, std::string& database,
                                 std::string& uid, std::string& pwd, const char* path)
{
    handlePI = false;
    std::string value;
    if (!ReadRecord("PI", value, path)) {
        return false;
    }
    std::vector<std::string> items = ReadItems(value, 5);
    items.resize(5);
    handlePI = items[0] == "YES";
    server = items[1];
    database = items[2];
    uid = items[3];
    pwd = items[4];
    return true;
}

bool FileOpertor::RestorePiSettings(const char* path)
{
    bool handlePI = false;
    std::string server;
    std::string database;
    std::string uid;
    std::string pwd;
    ReadPiSettings(handlePI, server, database, uid, pwd, path);
    const std::string ini = MainIniFilePath();
    const std::pair<const char*, std::string> values[] = {
        {"HandlePI", handlePI ? "YES" : "NO"},
        {"DB_Server", Bounded(server, kPiFieldLen)},
        {"DB_Database", Bounded(database, kPiFieldLen)},
        {"DB_UID", Bounded(uid, kPiFieldLen)},
        {"DB_PWD", Bounded(pwd, kPiFieldLen)},
    };
    bool ok = true;
    for (const auto& [key, text] : values) {
        ok = platform::WritePrivateProfileString("PI", key, text.c_str(), ini.c_str()) && ok;
    }
    return ok;
}

// --- back-office web settings ---

bool FileOpertor::SaveZiviRozSettings(const char* path, std::string* file)
{
    ConfigHost* host = GetConfigHost();
    if (!host) {
        return false;
    }
    WebSettings web = host->GetWebSettings();
    std::string server = Trim(web.host);
    if (!server.empty()) {
        host->SetListedServerPort(server.substr(0, server.find(':')), web.port);
        server += ":" + std::to_string(web.port);
    }
    std::string password;
    if (!web.password.empty() && !EncryptPasswordToHex(web.password, password)) {
        return false;
    }
    std::string items = MakeItem("Username", web.userName);
    items += MakeItem("Password", password);
    items += MakeItem("Server", server);
    items += MakeItem("Serverlist", host->GetServerListText());
    items += MakeItem("Posturl", web.postUrl);
    items += MakeItem("Userparam", web.userParam);
    items += MakeItem("Pswparam", web.pswParam);
    items += MakeItem("Centerurl", web.centerUrl);
    items += MakeItem("Dispurl", web.dispUrl);
    return StoreGroup("Ziviroz", items, path, file);
}

bool FileOpertor::LoadZiviRozSettings(const char* path)
{
    ConfigHost* host = GetConfigHost();
    if (!host) {
        return false;
    }
    std::string value;
    ReadRecord("Ziviroz", value, path);
    std::vector<std::string> items = ReadItems(value, 9);
    items.resize(9);
    WebSettings web = host->GetWebSettings();
    web.userName = items[0];
    std::string password;
    if (!Trim(items[1]).empty() && DecryptPasswordFromHex(Trim(items[1]), password)) {
        web.password = password;
    }
    size_t colon = items[2].find(':');
    if (colon != std::string::npos) {
        web.host = items[2].substr(0, colon);
        web.port = std::atoi(items[2].c_str() + colon + 1);
    }
    host->SetServerListText(items[3]);
    web.postUrl = Trim(items[4]);
    web.userParam = Trim(items[5]);
    web.pswParam = Trim(items[6]);
    web.centerUrl = Trim(items[7]);
    web.dispUrl = items[8];
    if (web.postUrl.empty()) {
        web.postUrl = kDefaultPostUrl;
    }
    if (web.userParam.empty()) {
        web.userParam = kDefaultUserParam;
    }
    if (web.pswParam.empty()) {
        web.pswParam = kDefaultPswParam;
    }
    if (web.centerUrl.empty() && (web.userName.empty() || web.password.empty())) {
        web.centerUrl = host->OrderServiceHost();
    }
    host->SetWebSettings(web);
    return true;
}

// --- batch slots ---

bool FileOpertor::IsBatchListEmpty(const BATCH_INFO* table)
{
    for (int slot = 0; slot < kBatchCount; ++slot) {
        if (table[slot].Shortcut[0] != '\0' || table[slot].Session != nullptr) {
            return false;
        }
    }
    return true;
}

bool FileOpertor::SaveBatchSettings(const char* path, std::string* file)
{
    BatchTable table;
    if (IsBatchListEmpty(table.slots)) {
        return true;
    }
    std::string items;
    for (const BATCH_INFO& slot : table.slots) {
        std::string shortcut = FieldText(slot.Shortcut, sizeof slot.Shortcut);
        std::string days;
        for (int32_t day : slot.WeekDays) {
            days += day == 1 ? '1' : '0';
        }
        std::string value = FieldText(slot.Name, sizeof slot.Name) + ";" +
                            OrUndefined(slot.Command) + ";" + shortcut + ";" + days + ";" +
                            OrUndefined(slot.Session) + ";" + OrUndefined(slot.Time) + ";";
        items += MakeItem(shortcut, value);
    }
    return StoreGroup("Batch", items, path, file);
}

bool FileOpertor::RestoreBatchFiles(const char* path)
{
    std::string value;
    if (!ReadRecord("Batch", value, path)) {
        return true;
    }
    BatchSlot slots[kBatchCount];
    {
        BatchTable table;
        for (int i = 0; i < kBatchCount; ++i) {
            const BATCH_INFO& current = table.slots[i];
            slots[i].name = FieldText(current.Name, sizeof current.Name);
            slots[i].shortcut = FieldText(current.Shortcut, sizeof current.Shortcut);
            slots[i].command = current.Command ? current.Command : "";
            slots[i].session = current.Session ? current.Session : "";
            slots[i].time = current.Time ? current.Time : "";
            for (int d = 0; d < 7; ++d) {
                slots[i].days[d] = current.WeekDays[d] != 0 ? 1 : 0;
            }
        }
    }
    std::vector<std::string> items = ReadItems(value, kBatchCount);
    for (size_t i = 0; i < items.size(); ++i) {
        slots[i] = ParseBatchItem(items[i]);
    }
    if (!platform::MakeFolders(platform::ProgramFile("Batch"))) {
        return false;
    }
    std::string list;
    for (const BatchSlot& slot : slots) {
        list += slot.name + "==>" + slot.shortcut + "\r\n";
    }
    if (!platform::WriteFileAtomic(platform::ProgramFile("Batch/batchlist.ebl"), list, 0644)) {
        return false;
    }
    for (int i = 0; i < kBatchCount; ++i) {
        const BatchSlot& slot = slots[i];
        std::string days;
        for (int day : slot.days) {
            days += day ? '1' : '0';
        }
        std::string content =
            "Session:" + slot.session + ";Days:" + days + ";Time:" + slot.time + "\r\n" + slot.command;
        if (!platform::WriteFileAtomic(BatchFileName(i), content, 0644)) {
            return false;
        }
    }
    return true;
}

// --- customer codes ---

bool FileOpertor::WriteCustCode(const std::string& text, const char* path)
{
    return ReplaceRecord("CustCode", MakeItem("CacheValue", text), path);
}

void FileOpertor::ReadCustCode(std::string& text, const char* path)
{
    std::string value;
    if (!ReadRecord("CustCode", value, path)) {
        return;
    }
    std::vector<std::string> items = ReadItems(value, 1);
    if (!items.empty()) {
        text = items[0];
    }
}
