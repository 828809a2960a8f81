// The user accounts in the record file: "MUSERINFO" (three built-in users) and "MUSEREXINFO"
// (further users), each a record file of its own held in memory, one item-list sub-record
// per user and settings record.
#include "terminal/records/FileOpertor.h"

#include "terminal/common/InterfaceLanguage.h"
#include "terminal/records/RecordWalk.h"
#include "platform/Notice.h"
#include "settings/SetupStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

using records::CopyToField;
using records::MakeItem;
using records::ReadItems;

namespace {

constexpr const char* kAutoSearchGbk = "\xD7\xD4\xB6\xAF\xCB\xD1\xCB\xF7";
constexpr const char* kAutoSearch = "Auto search";
constexpr const char* kSalesmanVersion = "3.9.8.0";
constexpr const char* kFurtherUsersVersion = "3.9.8.10";
constexpr size_t kProxyItems = 7;
constexpr size_t kLoginItems = 12;
constexpr size_t kOldLoginItems = 10;
constexpr size_t kMailItems = 7;
constexpr size_t kDbItems = 11;
// The smallest a further user can take: four sub-record headers.
constexpr size_t kMinUserBytes = 64;
// The most further users a configuration holds. Users share one workstation and are picked
// from one list; each costs 12,832 bytes in the settings hive, rewritten on every change, so
// a thousand (13 MB) is far past any real desk. A larger count is damage.
constexpr size_t kMaxFurtherUsers = 1000;

std::string Field(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

std::string Scrambled(const char* field, size_t size)
{
    return FileOpertor::ScrambleText(Field(field, size));
}

std::string Number(int32_t value)
{
    return std::to_string(value);
}

int32_t Flag(const std::string& item)
{
    return item == "0" ? 0 : 1;
}

int32_t Decimal(const std::string& item)
{
    return static_cast<int32_t>(std::atoi(item.c_str()));
}

std::string SubName(const char* kind, int number)
{
    return std::string(kind) + std::to_string(number);
}

// --- sub-record writers ---

std::string ProxyItems(const PROXY_INFO& r)
{
    std::string s = MakeItem("ProxyName", Field(r.ProxyName, sizeof r.ProxyName));
    s += MakeItem("ServerPort", Number(r.ServerPort[0]) + "\n" + Number(r.ServerPort[1]) + "\n");
    s += MakeItem("UserName", Field(r.UserName, sizeof r.UserName));
    s += MakeItem("Password", Scrambled(r.Password, sizeof r.Password));
    s += MakeItem("SavePassword", Number(r.SavePassword));
    s += MakeItem("Type", Number(r.Type));
    s += MakeItem("NeedCerti", Number(r.NeedCerti));
    return s;
}

std::string LoginItems(MUL_KAVLO_INFO& r)
{
    const int language = GetInterfaceLanguage();
    std::string names;
    for (int i = 0; i < kServerCount; ++i) {
        std::string name = Field(r.ServerName[i], sizeof r.ServerName[i]);
        if (i == 0 && (language == 1 || language == 2) && name.find(kAutoSearchGbk) != std::string::npos) {
            name = kAutoSearch;
            CopyToField(r.ServerName[i], sizeof r.ServerName[i], name);
        }
        if (!FileOpertor::IsServerNameEntry(name)) {
            break;
        }
        names += name + "\n";
    }
    std::string s = MakeItem("ServerName", names);
    s += MakeItem("ServerPort", Number(r.ServerPort));
    s += MakeItem("UserName", Field(r.UserName, sizeof r.UserName));
    s += MakeItem("Password", Scrambled(r.Password, sizeof r.Password));
    s += MakeItem("SavePassword", Number(r.SavePassword));
    s += MakeItem("CertiMode", Number(r.CertiMode));
    s += MakeItem("UseProxy", Number(r.UseProxy));
    s += MakeItem("Encrypted", Number(r.Encrypted));
    s += MakeItem("ServerNo", Number(r.ServerNo));
    s += MakeItem("UserMrak", Field(r.UserMrak, sizeof r.UserMrak));
    s += MakeItem("SalesmanName", Field(r.SalesmanName, sizeof r.SalesmanName));
    s += MakeItem("SalesmanPhone", Field(r.SalesmanPhone, sizeof r.SalesmanPhone));
    return s;
}

std::string MailItems(const MAIL_INFO& r)
{
    std::string s = MakeItem("ServerName", Field(r.ServerName, sizeof r.ServerName));
    s += MakeItem("ServerPort", Number(r.ServerPort));
    s += MakeItem("UserName", Field(r.UserName, sizeof r.UserName));
    s += MakeItem("Password", Scrambled(r.Password, sizeof r.Password));
    s += MakeItem("SavePassword", Number(r.SavePassword));
    s += MakeItem("NeedCerti", Number(r.NeedCerti));
    s += MakeItem("UseSystemDfault", Number(r.UseSystemDfault));
    return s;
}

std::string DbItems(const DB_INFO& r)
{
    std::string s = MakeItem("DataSourceName", Field(r.DataSourceName, sizeof r.DataSourceName));
    s += MakeItem("TableName", Field(r.TableName, sizeof r.TableName));
    s += MakeItem("UserName", Field(r.UserName, sizeof r.UserName));
    s += MakeItem("Password", Scrambled(r.Password, sizeof r.Password));
    s += MakeItem("SavePassword", Number(r.SavePassword));
    s += MakeItem("NeedCerti", Number(r.NeedCerti));
    s += MakeItem("HandlePI", Field(r.HandlePI, sizeof r.HandlePI));
    s += MakeItem("DBServer", Field(r.DBServer, sizeof r.DBServer));
    s += MakeItem("DBDatabase", Field(r.DBDatabase, sizeof r.DBDatabase));
    s += MakeItem("DBUID", Field(r.DBUID, sizeof r.DBUID));
    s += MakeItem("DBPWD", Scrambled(r.DBPWD, sizeof r.DBPWD));
    return s;
}

// --- sub-record readers: items by position, as many as the value holds ---

#define TEXT_FIELD(record, field, item) CopyToField(record.field, sizeof record.field, item)
#define PASSWORD_FIELD(record, field, item) \
    CopyToField(record.field, sizeof record.field, FileOpertor::ScrambleText(item))

void ReadProxy(const std::string& value, PROXY_INFO& r)
{
    std::vector<std::string> items = ReadItems(value, kProxyItems);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        switch (i) {
        case 0: TEXT_FIELD(r, ProxyName, item); break;
        case 1: {
            size_t lf = item.find('\n');
            r.ServerPort[0] = Decimal(item.substr(0, lf));
            r.ServerPort[1] = lf == std::string::npos ? 0 : Decimal(item.substr(lf + 1));
            break;
        }
        case 2: TEXT_FIELD(r, UserName, item); break;
        case 3: PASSWORD_FIELD(r, Password, item); break;
        case 4: r.SavePassword = Flag(item); break;
        case 5: r.Type = Decimal(item); break;
        case 6: r.NeedCerti = Flag(item); break;
        }
    }
}

void ReadLogin(const std::string& value, MUL_KAVLO_INFO& r, bool withSalesman)
{
    std::vector<std::string> items = ReadItems(value, withSalesman ? kLoginItems : kOldLoginItems);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        switch (i) {
        case 0: {
            size_t start = 0;
            for (int n = 0; n < kServerCount && start < item.size(); ++n) {
                size_t lf = item.find('\n', start);
                size_t end = lf == std::string::npos ? item.size() : lf;
                CopyToField(r.ServerName[n], sizeof r.ServerName[n], item.substr(start, end - start));
                start = end + 1;
            }
            break;
        }
        case 1: r.ServerPort = Decimal(item); break;
        case 2: TEXT_FIELD(r, UserName, item); break;
        case 3: PASSWORD_FIELD(r, Password, item); break;
        case 4: r.SavePassword = Flag(item); break;
        case 5: r.CertiMode = Decimal(item); break;
        case 6: r.UseProxy = Decimal(item); break;
        case 7: r.Encrypted = Flag(item); break;
        case 8: r.ServerNo = Decimal(item); break;
        case 9: TEXT_FIELD(r, UserMrak, item); break;
        case 10: TEXT_FIELD(r, SalesmanName, item); break;
        case 11: TEXT_FIELD(r, SalesmanPhone, item); break;
        }
    }
}

void ReadMail(const std::string& value, MAIL_INFO& r)
{
    std::vector<std::string> items = ReadItems(value, kMailItems);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        switch (i) {
        case 0: TEXT_FIELD(r, ServerName, item); break;
        case 1: r.ServerPort = Decimal(item); break;
        case 2: TEXT_FIELD(r, UserName, item); break;
        case 3: PASSWORD_FIELD(r, Password, item); break;
        case 4: r.SavePassword = Flag(item); break;
        case 5: r.NeedCerti = Flag(item); break;
        case 6: r.UseSystemDfault = Flag(item); break;
        }
    }
}

void ReadDb(const std::string& value, DB_INFO& r)
{
    std::vector<std::string> items = ReadItems(value, kDbItems);
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        switch (i) {
        case 0: TEXT_FIELD(r, DataSourceName, item); break;
        case 1: TEXT_FIELD(r, TableName, item); break;
        case 2: TEXT_FIELD(r, UserName, item); break;
        case 3: PASSWORD_FIELD(r, Password, item); break;
        case 4: r.SavePassword = Flag(item); break;
        case 5: r.NeedCerti = Flag(item); break;
        case 6: TEXT_FIELD(r, HandlePI, item); break;
        case 7: TEXT_FIELD(r, DBServer, item); break;
        case 8: TEXT_FIELD(r, DBDatabase, item); break;
        case 9: TEXT_FIELD(r, DBUID, item); break;
        case 10: PASSWORD_FIELD(r, DBPWD, item); break;
        }
    }
}

#undef TEXT_FIELD
#undef PASSWORD_FIELD

// A sub-record of the nested file; missing and empty are alike.
bool SubRecord(const std::string& nested, const std::string& name, std::string& value)
{
    return records::FindRecord(nested, name, value) && !value.empty();
}

std::string LowerName(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return lower;
}

// The sub-records of a nested file by name, read in one walk; the first of a name counts,
// as for FindRecord.
class SubRecords {
public:
    explicit SubRecords(std::string_view nested)
    {
        records::MemorySource source(nested);
        records::WalkRecords(source, false, [&](const records::RecordHeader& header, records::ByteSource& s) {
            std::string value;
            s.Read(header.length, &value);
            m_values.try_emplace(LowerName(header.name), std::move(value));
            return records::Visit::Consumed;
        });
    }
    // Missing and empty are alike.
    const std::string* Find(const std::string& name) const
    {
        auto it = m_values.find(LowerName(name));
        return it == m_values.end() || it->second.empty() ? nullptr : &it->second;
    }

private:
    std::unordered_map<std::string, std::string> m_values;
};

void ReportStoreFailure(const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, errno);
    platform::ShowNotice(text, "Kavlo 3");
}

} // namespace

std::string FileOpertor::ScrambleText(std::string text)
{
    ::ScrambleText(text.data(), text.size());
    return text;
}

bool FileOpertor::IsServerNameEntry(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    const int language = GetInterfaceLanguage();
    const char* autoSearch = language == 1 || language == 2 ? kAutoSearch : kAutoSearchGbk;
    return text.find('.') != std::string_view::npos ||
           text.find(autoSearch) != std::string_view::npos;
}

bool FileOpertor::WriteMultiUserInfos(MULTI_USER_INFOS* infos, const char* path, std::string* file)
{
    if (!infos) {
        return false;
    }
    std::string nested;
    for (int slot = 0; slot < kBuiltInUsers; ++slot) {
        AppendRecord(SubName("MUSER_PROXY", slot).c_str(), ProxyItems(infos->ProxyInfo[slot]), nested);
    }
    for (int slot = 0; slot < kBuiltInUsers; ++slot) {
        AppendRecord(SubName("MUSER_KAVLO", slot).c_str(), LoginItems(infos->KavloInfo[slot]), nested);
    }
    for (int slot = 0; slot < kBuiltInUsers; ++slot) {
        AppendRecord(SubName("MUSER_MAIL", slot).c_str(), MailItems(infos->MailInfo[slot]), nested);
    }
    for (int slot = 0; slot < kBuiltInUsers; ++slot) {
        AppendRecord(SubName("MUSER_DB", slot).c_str(), DbItems(infos->DBInfo[slot]), nested);
    }
    errno = 0;
    bool stored = StoreGroup("MUSERINFO", nested, path, file);
    if (!stored) {
        ReportStoreFailure("CFileException cause %d ");
    }
    ResetToDefault();
    return stored;
}

bool FileOpertor::WriteExternalUsers(const std::vector<EXTERNAL_USER_INFO>& users, const char* path,
                                     std::string* file)
{
    std::string count = "[" + std::to_string(users.size()) + ",";
    count += std::to_string(count.size()) + "]\n";
    std::string nested;
    AppendRecord("MUSEREXCOUNT", count, nested);
    for (size_t i = 0; i < users.size(); ++i) {
        const int number = kBuiltInUsers + static_cast<int>(i);
        MUL_KAVLO_INFO login = users[i].KavloInfo;
        AppendRecord(SubName("MUSER_PROXY", number).c_str(), ProxyItems(users[i].ProxyInfo), nested);
        AppendRecord(SubName("MUSER_KAVLO", number).c_str(), LoginItems(login), nested);
        AppendRecord(SubName("MUSER_MAIL", number).c_str(), MailItems(users[i].MailInfo), nested);
        AppendRecord(SubName("MUSER_DB", number).c_str(), DbItems(users[i].DBInfo), nested);
    }
    errno = 0;
    bool stored = StoreGroup("MUSEREXINFO", nested, path, file);
    if (!stored) {
        ReportStoreFailure("CFileException cause %d");
    }
    ResetToDefault();
    return stored;
}

bool FileOpertor::ReadMultiUserInfos(MULTI_USER_INFOS* infos, const char* path)
{
    if (!infos) {
        return false;
    }
    std::string nested;
    ReadRecord("MUSERINFO", nested, path);
    const bool withSalesman = CompareVersions(ReadVersion(path), kSalesmanVersion) >= 0;
    std::string value;
    bool all = true;
    for (int slot = 0; slot < kBuiltInUsers && all; ++slot) {
        all = SubRecord(nested, SubName("MUSER_PROXY", slot), value);
        if (all) {
            ReadProxy(value, infos->ProxyInfo[slot]);
        }
    }
    if (!all) {
        for (PROXY_INFO& r : infos->ProxyInfo) {
            SetDefaultProxyInfo(&r);
        }
    }
    all = true;
    for (int slot = 0; slot < kBuiltInUsers && all; ++slot) {
        all = SubRecord(nested, SubName("MUSER_KAVLO", slot), value);
        if (all) {
            ReadLogin(value, infos->KavloInfo[slot], withSalesman);
        }
    }
    if (!all) {
        for (MUL_KAVLO_INFO& r : infos->KavloInfo) {
            SetDefaultMulKavloInfo(&r);
        }
    }
    all = true;
    for (int slot = 0; slot < kBuiltInUsers && all; ++slot) {
        all = SubRecord(nested, SubName("MUSER_MAIL", slot), value);
        if (all) {
            ReadMail(value, infos->MailInfo[slot]);
        }
    }
    if (!all) {
        for (MAIL_INFO& r : infos->MailInfo) {
            SetDefaultMailInfo(&r);
        }
    }
    all = true;
    for (int slot = 0; slot < kBuiltInUsers && all; ++slot) {
        all = SubRecord(nested, SubName("MUSER_DB", slot), value);
        if (all) {
            ReadDb(value, infos->DBInfo[slot]);
        }
    }
    if (!all) {
        for (DB_INFO& r : infos->DBInfo) {
            SetDefaultDBInfo(&r);
        }
    }
    ResetToDefault();
    return true;
}

bool FileOpertor::ReadExternalUsers(std::vector<EXTERNAL_USER_INFO>& users, const char* path)
{
    ConfigHost* host = GetConfigHost();
    const std::string version = ReadVersion(path);
    bool read = false;
    std::string nested;
    if (CompareVersions(version, kFurtherUsersVersion) >= 0 && host &&
        CompareVersions(host->GetVersionNumber(), kFurtherUsersVersion) >= 0 &&
        ReadRecord("MUSEREXINFO", nested, path)) {
        std::string countText;
        records::FindRecord(nested, "MUSEREXCOUNT", countText);
        size_t open = countText.find('[');
        size_t comma = countText.find(',', open == std::string::npos ? 0 : open);
        size_t count = 0;
        if (open != std::string::npos && comma != std::string::npos) {
            count = std::strtoul(countText.substr(open + 1, comma - open - 1).c_str(), nullptr, 10);
        }
        // A count the record cannot hold, or past what a configuration holds, is damage.
        if (count > 0 && count <= kMaxFurtherUsers && count <= nested.size() / kMinUserBytes) {
            const bool withSalesman = CompareVersions(version, kSalesmanVersion) >= 0;
            const SubRecords subRecords(nested);
            users.resize(count);
            for (size_t i = 0; i < count; ++i) {
                const int number = kBuiltInUsers + static_cast<int>(i);
                EXTERNAL_USER_INFO& user = users[i];
                if (const std::string* value = subRecords.Find(SubName("MUSER_PROXY", number))) {
                    ReadProxy(*value, user.ProxyInfo);
                } else {
                    SetDefaultProxyInfo(&user.ProxyInfo);
                }
                if (const std::string* value = subRecords.Find(SubName("MUSER_KAVLO", number))) {
                    ReadLogin(*value, user.KavloInfo, withSalesman);
                } else {
                    SetDefaultMulKavloInfo(&user.KavloInfo);
                }
                if (const std::string* value = subRecords.Find(SubName("MUSER_MAIL", number))) {
                    ReadMail(*value, user.MailInfo);
                } else {
                    SetDefaultMailInfo(&user.MailInfo);
                }
                if (const std::string* value = subRecords.Find(SubName("MUSER_DB", number))) {
                    ReadDb(*value, user.DBInfo);
                } else {
                    SetDefaultDBInfo(&user.DBInfo);
                }
            }
            read = true;
        }
    }
    ResetToDefault();
    return read;
}
