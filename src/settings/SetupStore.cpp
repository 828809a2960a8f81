#include "settings/SetupStore.h"

#include "settings/SetupStoreState.h"

#include "platform/MessageTarget.h"
#include "platform/Notice.h"
#include "platform/Registry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>

using namespace setupstore;
using platform::Hive;

namespace setupstore {

std::recursive_mutex& StoreMutex()
{
    static std::recursive_mutex m;
    return m;
}

std::string SessionKey(int session)
{
    char name[32];
    std::snprintf(name, sizeof name, "\\Session%02d", session);
    return std::string(kSettingsKey) + name;
}

bool ReadRecord(const std::string& key, const char* name, void* record, size_t size)
{
    auto value = platform::RegGetBinary(Hive::CurrentUser, key, name);
    if (!value || value->size() != size) {
        return false;
    }
    std::memcpy(record, value->data(), size);
    return true;
}

bool WriteRecord(const std::string& key, const char* name, const void* record, size_t size)
{
    return platform::RegSetBinary(Hive::CurrentUser, key, name,
                                  std::string_view(static_cast<const char*>(record), size));
}

void EndText(char* field, size_t size)
{
    size_t length = strnlen(field, size - 1);
    std::memset(field + length, 0, size - length);
}

void ScrambleField(char* field, size_t size, Scrambling way)
{
    if (way == Scrambling::ForStore) {
        // Whatever follows the NUL (the tail of an older, longer password) is never stored.
        EndText(field, size);
    }
    // The whole field, NULs and all: a password byte that meets its mask (0x80, a GBK
    // character on its own) is stored as 0 and still comes back, since the length is the
    // field's and not the text's.
    ScrambleText(field, size);
    if (way == Scrambling::FromStore) {
        EndText(field, size);
    }
}

void ScramblePasswords(MUL_KAVLO_INFO& r, Scrambling way)
{
    ScrambleField(r.Password, sizeof r.Password, way);
}

void ScramblePasswords(KAVLO_INFO& r, Scrambling way)
{
    ScrambleField(r.Password, sizeof r.Password, way);
}

void ScramblePasswords(MAIL_INFO& r, Scrambling way)
{
    ScrambleField(r.Password, sizeof r.Password, way);
}

void ScramblePasswords(DB_INFO& r, Scrambling way)
{
    ScrambleField(r.Password, sizeof r.Password, way);
    ScrambleField(r.DBPWD, sizeof r.DBPWD, way);
}

void ScramblePasswords(PROXY_INFO& r, Scrambling way)
{
    ScrambleField(r.Password, sizeof r.Password, way);
}

void ScramblePasswords(EXTERNAL_USER_INFO& r, Scrambling way)
{
    ScramblePasswords(r.KavloInfo, way);
    ScramblePasswords(r.MailInfo, way);
    ScramblePasswords(r.DBInfo, way);
    ScramblePasswords(r.ProxyInfo, way);
}

void ScramblePasswords(MULTI_USER_INFOS& r, Scrambling way)
{
    for (int i = 0; i < kBuiltInUsers; ++i) {
        ScramblePasswords(r.KavloInfo[i], way);
        ScramblePasswords(r.MailInfo[i], way);
        ScramblePasswords(r.DBInfo[i], way);
        ScramblePasswords(r.ProxyInfo[i], way);
    }
}

void BlankPassword(char* field, size_t size)
{
    std::memset(field, 0, size);
    ScrambleField(field, size, Scrambling::ForStore);
}

#define END(record, field) EndText(record.field, sizeof record.field)

void EndTexts(MUL_KAVLO_INFO& r)
{
    for (auto& name : r.ServerName) {
        EndText(name, sizeof name);
    }
    END(r, UserName);
    END(r, Password);
    END(r, UserMrak);
    END(r, SalesmanName);
    END(r, SalesmanPhone);
}

void EndTexts(KAVLO_INFO& r)
{
    for (auto& name : r.ServerName) {
        EndText(name, sizeof name);
    }
    END(r, UserName);
    END(r, Password);
}

void EndTexts(MAIL_INFO& r)
{
    END(r, ServerName);
    END(r, UserName);
    END(r, Password);
}

void EndTexts(DB_INFO& r)
{
    END(r, DataSourceName);
    END(r, TableName);
    END(r, UserName);
    END(r, Password);
    END(r, HandlePI);
    END(r, DBServer);
    END(r, DBDatabase);
    END(r, DBUID);
    END(r, DBPWD);
}

void EndTexts(PROXY_INFO& r)
{
    END(r, ProxyName);
    END(r, UserName);
    END(r, Password);
}

void EndTexts(EXTERNAL_USER_INFO& r)
{
    EndTexts(r.KavloInfo);
    EndTexts(r.MailInfo);
    EndTexts(r.DBInfo);
    EndTexts(r.ProxyInfo);
}

void EndTexts(MULTI_USER_INFOS& r)
{
    for (int i = 0; i < kBuiltInUsers; ++i) {
        EndTexts(r.KavloInfo[i]);
        EndTexts(r.MailInfo[i]);
        EndTexts(r.DBInfo[i]);
        EndTexts(r.ProxyInfo[i]);
    }
}

void EndTexts(WORK_LOG_INFO& r)
{
    END(r, FileName);
    END(r, Folder);
}

void EndTexts(SESSION_LOG_INFO& r)
{
    END(r, FileName);
    END(r, Folder);
}

void EndTexts(FONT_COLOR& r)
{
    END(r, Font.lfFaceName);
}

void EndTexts(DIRECT_PRINT_INFO& r)
{
    END(r, RelayServer);
}

#undef END

void CopyText(char* field, size_t size, std::string_view text)
{
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

namespace {
std::atomic<uint64_t> g_owner{0};
}

void NotifyOwner(uint32_t message, uintptr_t wParam)
{
    uint64_t owner = g_owner.load();
    if (owner != platform::kNoTarget) {
        platform::SendMessage(owner, message, wParam, 0);
    }
}

void ShowStoreMessage(const std::string& text)
{
    platform::ShowNotice(text, "Kavlo 3");
}

} // namespace setupstore

// ---------------------------------------------------------------------------------------
// Versions

namespace {

std::string g_appVersion;
std::string g_cfgVersion;

// Four decimal numbers; missing or non-numeric parts count as 0.
void ParseVersionNumbers(const char* text, long out[4])
{
    for (int i = 0; i < 4; ++i) {
        out[i] = 0;
    }
    int part = 0;
    for (const char* p = text; *p && part < 4; ++p) {
        if (*p == '.') {
            ++part;
        } else if (*p >= '0' && *p <= '9') {
            out[part] = out[part] * 10 + (*p - '0');
            if (out[part] > 1000000000L) {
                out[part] = 1000000000L;
            }
        }
    }
}

} // namespace

void SetAppVersion(const char* version)
{
    std::lock_guard lock(StoreMutex());
    g_appVersion = version ? version : "";
}

void SetCfgVersion(const char* version)
{
    std::lock_guard lock(StoreMutex());
    g_cfgVersion = version ? version : "";
}

const char* GetAppVersion()
{
    return g_appVersion.c_str();
}

const char* GetCfgVersion()
{
    return g_cfgVersion.c_str();
}

int CompareVersionTexts(const char* a, const char* b)
{
    const char* x = a ? a : "";
    const char* y = b ? b : "";
    if (std::strcmp(x, y) == 0) {
        return 0;
    }
    if (!*x) {
        return -1;
    }
    if (!*y) {
        return 1;
    }
    long nx[4];
    long ny[4];
    ParseVersionNumbers(x, nx);
    ParseVersionNumbers(y, ny);
    for (int i = 0; i < 4; ++i) {
        if (nx[i] != ny[i]) {
            return nx[i] > ny[i] ? 1 : -1;
        }
    }
    return 0;
}

void ScrambleText(char* text, size_t length)
{
    if (!text || length == 0) {
        return;
    }
    for (size_t i = 0; i + 1 < length; ++i) {
        text[i] = static_cast<char>(static_cast<uint8_t>(text[i]) ^ kScrambleMask);
    }
    text[length - 1] = static_cast<char>(static_cast<uint8_t>(text[length - 1]) ^ kScrambleLastMask);
}

// ---------------------------------------------------------------------------------------
// Defaults

void SetDefaultMulKavloInfo(MUL_KAVLO_INFO* out)
{
    if (!out) {
        return;
    }
    std::memset(out, 0, sizeof *out);
    // The built-in server list: the embedded host on this desktop.
    CopyText(out->ServerName[0], "127.0.0.1");
    out->ServerPort = 350;
    out->SavePassword = 1;
}

void SetDefaultMailInfo(MAIL_INFO* out)
{
    if (!out) {
        return;
    }
    std::memset(out, 0, sizeof *out);
    out->ServerPort = 25;
    out->UseSystemDfault = 1;
}

void SetDefaultDBInfo(DB_INFO* out)
{
    if (!out) {
        return;
    }
    std::memset(out, 0, sizeof *out);
    CopyText(out->HandlePI, "NO");
}

void SetDefaultProxyInfo(PROXY_INFO* out)
{
    if (!out) {
        return;
    }
    std::memset(out, 0, sizeof *out);
    out->ServerPort[0] = 1080;
    out->ServerPort[1] = 8080;
}

void SetFontLinkDefault(COLORREF out[kFontLinkCount])
{
    if (!out) {
        return;
    }
    for (int i = 0; i < kFontLinkCount; ++i) {
        out[i] = 0xFF0000;
    }
}

// ---------------------------------------------------------------------------------------
// Multi-user data: users 0-2 in "MultiUser", further users in "ExternalUsers".

namespace {

int g_userIndex = 0;
int g_curUsingIndex = 0;
char g_addDelHidden = 0;

void DefaultUser(EXTERNAL_USER_INFO& u)
{
    SetDefaultMulKavloInfo(&u.KavloInfo);
    SetDefaultMailInfo(&u.MailInfo);
    SetDefaultDBInfo(&u.DBInfo);
    SetDefaultProxyInfo(&u.ProxyInfo);
}

MULTI_USER_INFOS LoadBuiltInUsers()
{
    MULTI_USER_INFOS users;
    if (ReadRecord(kSettingsKey, "MultiUser", users)) {
        ScramblePasswords(users, Scrambling::FromStore);
        EndTexts(users);
        return users;
    }
    for (int i = 0; i < kBuiltInUsers; ++i) {
        SetDefaultMulKavloInfo(&users.KavloInfo[i]);
        SetDefaultMailInfo(&users.MailInfo[i]);
        SetDefaultDBInfo(&users.DBInfo[i]);
        SetDefaultProxyInfo(&users.ProxyInfo[i]);
    }
    return users;
}

bool StoreBuiltInUsers(const MULTI_USER_INFOS& users)
{
    MULTI_USER_INFOS stored = users;
    ScramblePasswords(stored, Scrambling::ForStore);
    return WriteRecord(kSettingsKey, "MultiUser", stored);
}

std::vector<EXTERNAL_USER_INFO> LoadExternalUsers()
{
    std::vector<EXTERNAL_USER_INFO> users;
    auto value = platform::RegGetBinary(Hive::CurrentUser, kSettingsKey, "ExternalUsers");
    if (!value || value->empty() || value->size() % sizeof(EXTERNAL_USER_INFO) != 0) {
        return users;
    }
    users.resize(value->size() / sizeof(EXTERNAL_USER_INFO));
    std::memcpy(users.data(), value->data(), value->size());
    for (auto& u : users) {
        ScramblePasswords(u, Scrambling::FromStore);
        EndTexts(u);
    }
    return users;
}

bool StoreExternalUsers(std::vector<EXTERNAL_USER_INFO> users)
{
    for (auto& u : users) {
        ScramblePasswords(u, Scrambling::ForStore);
    }
    return platform::RegSetBinary(Hive::CurrentUser, kSettingsKey, "ExternalUsers",
                                  std::string_view(reinterpret_cast<const char*>(users.data()),
                                                   users.size() * sizeof(EXTERNAL_USER_INFO)));
}

// The selected user as one record; an index past the users selects user 0.
EXTERNAL_USER_INFO LoadUser(int index)
{
    EXTERNAL_USER_INFO user;
    if (index >= kBuiltInUsers) {
        auto external = LoadExternalUsers();
        size_t slot = static_cast<size_t>(index - kBuiltInUsers);
        if (slot < external.size()) {
            return external[slot];
        }
        index = 0;
    }
    if (index < 0) {
        index = 0;
    }
    MULTI_USER_INFOS users = LoadBuiltInUsers();
    user.KavloInfo = users.KavloInfo[index];
    user.MailInfo = users.MailInfo[index];
    user.DBInfo = users.DBInfo[index];
    user.ProxyInfo = users.ProxyInfo[index];
    return user;
}

void StoreUser(int index, const EXTERNAL_USER_INFO& user)
{
    if (index >= kBuiltInUsers) {
        auto external = LoadExternalUsers();
        size_t slot = static_cast<size_t>(index - kBuiltInUsers);
        if (slot < external.size()) {
            external[slot] = user;
            StoreExternalUsers(std::move(external));
            return;
        }
        index = 0;
    }
    if (index < 0) {
        index = 0;
    }
    MULTI_USER_INFOS users = LoadBuiltInUsers();
    users.KavloInfo[index] = user.KavloInfo;
    users.MailInfo[index] = user.MailInfo;
    users.DBInfo[index] = user.DBInfo;
    users.ProxyInfo[index] = user.ProxyInfo;
    StoreBuiltInUsers(users);
}

// Applies a change to one part of the selected user and mirrors it into its own value.
template <typename Record>
void SetUserRecord(Record EXTERNAL_USER_INFO::*member, const Record* in, const char* valueName)
{
    if (!in) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    EXTERNAL_USER_INFO user = LoadUser(g_userIndex);
    user.*member = *in;
    StoreUser(g_userIndex, user);
    Record stored = *in;
    ScramblePasswords(stored, Scrambling::ForStore);
    WriteRecord(kSettingsKey, valueName, stored);
}

} // namespace

void GetMulKavloInfo(MUL_KAVLO_INFO* out)
{
    if (!out) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    *out = LoadUser(g_userIndex).KavloInfo;
}

void GetKavloInfo(KAVLO_INFO* out)
{
    if (!out) {
        return;
    }
    MUL_KAVLO_INFO full;
    GetMulKavloInfo(&full);
    std::memcpy(out, &full, sizeof *out);
}

void SetKavloInfo(const MUL_KAVLO_INFO* in)
{
    if (!in) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    KAVLO_INFO terminal;
    std::memcpy(&terminal, in, sizeof terminal);
    ScramblePasswords(terminal, Scrambling::ForStore);
    WriteRecord(kSettingsKey, "KavloInfo", terminal);
    EXTERNAL_USER_INFO user = LoadUser(g_userIndex);
    user.KavloInfo = *in;
    StoreUser(g_userIndex, user);
}

void GetMailInfo(MAIL_INFO* out)
{
    if (out) {
        std::lock_guard lock(StoreMutex());
        *out = LoadUser(g_userIndex).MailInfo;
    }
}

void SetMailInfo(const MAIL_INFO* in)
{
    SetUserRecord(&EXTERNAL_USER_INFO::MailInfo, in, "Mail");
}

void GetDBInfo(DB_INFO* out)
{
    if (out) {
        std::lock_guard lock(StoreMutex());
        *out = LoadUser(g_userIndex).DBInfo;
    }
}

void SetDBInfo(const DB_INFO* in)
{
    SetUserRecord(&EXTERNAL_USER_INFO::DBInfo, in, "DB");
}

void GetProxyInfo(PROXY_INFO* out)
{
    if (out) {
        std::lock_guard lock(StoreMutex());
        *out = LoadUser(g_userIndex).ProxyInfo;
    }
}

void SetProxyInfo(const PROXY_INFO* in)
{
    SetUserRecord(&EXTERNAL_USER_INFO::ProxyInfo, in, "Proxy");
}

void GetMultiUserInfos(MULTI_USER_INFOS* out)
{
    if (out) {
        std::lock_guard lock(StoreMutex());
        *out = LoadBuiltInUsers();
    }
}

void SetMultiUserInfos(const MULTI_USER_INFOS* in)
{
    if (in) {
        std::lock_guard lock(StoreMutex());
        StoreBuiltInUsers(*in);
    }
}

bool getExternalUserInfo(std::vector<EXTERNAL_USER_INFO>& out)
{
    std::lock_guard lock(StoreMutex());
    auto users = LoadExternalUsers();
    if (users.empty()) {
        return false;
    }
    out = std::move(users);
    return true;
}

bool setExternalUserInfo(const std::vector<EXTERNAL_USER_INFO>& in)
{
    std::lock_guard lock(StoreMutex());
    return StoreExternalUsers(in);
}

int getExternalUserCount()
{
    std::lock_guard lock(StoreMutex());
    return static_cast<int>(LoadExternalUsers().size());
}

int allocateUser()
{
    std::lock_guard lock(StoreMutex());
    auto users = LoadExternalUsers();
    EXTERNAL_USER_INFO user;
    DefaultUser(user);
    users.push_back(user);
    int index = kBuiltInUsers + static_cast<int>(users.size()) - 1;
    StoreExternalUsers(std::move(users));
    return index;
}

bool deleteUser(int index)
{
    int newUsing;
    {
        std::lock_guard lock(StoreMutex());
        auto users = LoadExternalUsers();
        if (index < kBuiltInUsers || index == g_curUsingIndex ||
            index >= kBuiltInUsers + static_cast<int>(users.size())) {
            return false;
        }
        users.erase(users.begin() + (index - kBuiltInUsers));
        if (!StoreExternalUsers(std::move(users))) {
            return false;
        }
        if (g_curUsingIndex > index) {
            --g_curUsingIndex;
        }
        if (g_userIndex > index) {
            --g_userIndex;
        } else if (g_userIndex == index) {
            g_userIndex = g_curUsingIndex;
        }
        newUsing = g_curUsingIndex;
    }
    // Sent outside the lock: the owner answers by calling back into the store.
    NotifyOwner(kMsgUserIndex, static_cast<uintptr_t>(newUsing));
    return true;
}

void setUserIndex(int index)
{
    std::lock_guard lock(StoreMutex());
    g_userIndex = index;
}

int getUserIndex()
{
    std::lock_guard lock(StoreMutex());
    return g_userIndex;
}

void setCurUsingIndex(int index)
{
    std::lock_guard lock(StoreMutex());
    g_curUsingIndex = index;
}

int getCurUsingIndex()
{
    std::lock_guard lock(StoreMutex());
    return g_curUsingIndex;
}

void enableAddDel(char hide)
{
    std::lock_guard lock(StoreMutex());
    g_addDelHidden = hide;
}

char isAddDelHidden()
{
    std::lock_guard lock(StoreMutex());
    return g_addDelHidden;
}

void SetSettingsOwner(uint64_t target)
{
    setupstore::g_owner.store(target);
}

// ---------------------------------------------------------------------------------------
// Records of the program

namespace {

template <typename Record>
void GetProgramRecord(const char* name, Record* out)
{
    if (!out) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    if (!ReadRecord(kSettingsKey, name, *out)) {
        std::memset(out, 0, sizeof *out);
    }
    EndTexts(*out);
}

template <typename Record>
void SetProgramRecord(const char* name, const Record* in)
{
    if (in) {
        std::lock_guard lock(StoreMutex());
        WriteRecord(kSettingsKey, name, *in);
    }
}

} // namespace

void GetIERInfo(IERSettings* out)
{
    GetProgramRecord("IER", out);
}

void SetIERInfo(const IERSettings* in)
{
    SetProgramRecord("IER", in);
}

void GetDirectPrint(DIRECT_PRINT_INFO* out)
{
    GetProgramRecord("DirectPrint", out);
}

void SetDirectPrint(const DIRECT_PRINT_INFO* in)
{
    SetProgramRecord("DirectPrint", in);
}

void GetOthers(OTHERS_INFO* out)
{
    if (!out) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    if (!ReadRecord(kSettingsKey, "Others", *out)) {
        std::memset(out, 0, sizeof *out);
        out->Value[0] = 1;   // server texts in message boxes
        out->Value[2] = 1;   // show the splash window
    }
}

void SetOthers(const OTHERS_INFO* in)
{
    SetProgramRecord("Others", in);
}

void GetGWorkLog(WORK_LOG_INFO* out)
{
    GetProgramRecord("GWorkLog", out);
}

void SetGWorkLog(const WORK_LOG_INFO* in)
{
    SetProgramRecord("GWorkLog", in);
}

void GetPlugIn(PLUGIN_INFO* list, int* count)
{
    if (count) {
        *count = 0;
    }
    if (!list || !count) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    auto names = platform::RegEnumKeys(Hive::LocalMachine, kPlugInKey);
    int n = 0;
    for (const auto& name : names) {
        if (n == kMaxPlugIns) {
            break;
        }
        std::string key = std::string(kPlugInKey) + "\\" + name;
        PLUGIN_INFO& p = list[n];
        std::memset(&p, 0, sizeof p);
        CopyText(p.KeyName, name);
        auto text = [&](const char* value) {
            return platform::RegGetString(Hive::LocalMachine, key, value).value_or("");
        };
        CopyText(p.ExePath, text("ExePath"));
        CopyText(p.ParaList, text("ParaList"));
        CopyText(p.BmpPath, text("BmpPath"));
        CopyText(p.Tips, text("Tips"));
        CopyText(p.Type, text("Type"));
        ++n;
    }
    *count = n;
}

bool SetPlugIn(const PLUGIN_INFO* list, int count)
{
    if (count < 0 || count > kMaxPlugIns || (count > 0 && !list)) {
        return false;
    }
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name(list[i].KeyName, strnlen(list[i].KeyName, sizeof list[i].KeyName));
        bool clash = false;
        for (const auto& other : names) {
            clash = clash || strcasecmp(other.c_str(), name.c_str()) == 0;
        }
        if (name.empty() || name.find('\\') != std::string::npos || clash) {
            return false;
        }
        names.push_back(name);
    }
    std::lock_guard lock(StoreMutex());
    if (!platform::RegDeleteTree(Hive::LocalMachine, kPlugInKey) &&
        platform::RegKeyExists(Hive::LocalMachine, kPlugInKey)) {
        return false;
    }
    bool ok = platform::RegCreateKey(Hive::LocalMachine, kPlugInKey);
    for (int i = 0; i < count && ok; ++i) {
        const PLUGIN_INFO& p = list[i];
        std::string key = std::string(kPlugInKey) + "\\" + names[i];
        auto text = [](const char* field, size_t size) {
            return std::string(field, strnlen(field, size));
        };
        ok = platform::RegCreateKey(Hive::LocalMachine, key) &&
             platform::RegSetString(Hive::LocalMachine, key, "ExePath", text(p.ExePath, sizeof p.ExePath)) &&
             platform::RegSetString(Hive::LocalMachine, key, "ParaList", text(p.ParaList, sizeof p.ParaList)) &&
             platform::RegSetString(Hive::LocalMachine, key, "BmpPath", text(p.BmpPath, sizeof p.BmpPath)) &&
             platform::RegSetString(Hive::LocalMachine, key, "Tips", text(p.Tips, sizeof p.Tips)) &&
             platform::RegSetString(Hive::LocalMachine, key, "Type", text(p.Type, sizeof p.Type));
    }
    return ok;
}

// ---------------------------------------------------------------------------------------
// Per-session records

namespace {

void DefaultFont(FONT_COLOR& f)
{
    std::memset(&f, 0, sizeof f);
    f.Font.lfHeight = -16;
    f.Font.lfWeight = 400;
    f.Font.lfCharSet = 134;          // GB2312 character set
    f.Font.lfPitchAndFamily = 0x31;  // fixed pitch, modern family
    CopyText(f.Font.lfFaceName, "Noto Sans Mono CJK SC");
    f.Background = 0x000000;
    f.Text = 0x00FF00;               // green on black (COLORREF is 0x00BBGGRR)
}

template <typename Record>
void GetSessionRecord(int session, const char* name, Record* out, void (*defaults)(Record&),
                      bool storeDefaults = true)
{
    if (!out) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    std::string key = SessionKey(session);
    if (!ReadRecord(key, name, *out)) {
        defaults(*out);
        if (storeDefaults) {
            WriteRecord(key, name, *out);
        }
    }
    EndTexts(*out);
}

template <typename Record>
void SetSessionRecord(int session, const char* name, const Record* in)
{
    if (in) {
        std::lock_guard lock(StoreMutex());
        WriteRecord(SessionKey(session), name, *in);
    }
}

template <typename Record>
void ZeroRecord(Record& r)
{
    std::memset(&r, 0, sizeof r);
}

} // namespace

void GetSWorkLog(int session, SESSION_LOG_INFO* out)
{
    GetSessionRecord<SESSION_LOG_INFO>(session, "Log", out, ZeroRecord);
}

void SetSWorkLog(int session, const SESSION_LOG_INFO* in)
{
    SetSessionRecord(session, "Log", in);
}

void GetFont_Color(int session, FONT_COLOR* out)
{
    GetSessionRecord<FONT_COLOR>(session, "Font", out, DefaultFont);
}

void SetFont_Color(int session, const FONT_COLOR* in)
{
    SetSessionRecord(session, "Font", in);
}

void GetSessionPrint(int session, SESSION_PRINT_INFO* out)
{
    GetSessionRecord<SESSION_PRINT_INFO>(session, "Print", out, ZeroRecord);
}

void SetSessionPrint(int session, const SESSION_PRINT_INFO* in)
{
    SetSessionRecord(session, "Print", in);
}

void PeekSWorkLog(int session, SESSION_LOG_INFO* out)
{
    GetSessionRecord<SESSION_LOG_INFO>(session, "Log", out, ZeroRecord, false);
}

void PeekFont_Color(int session, FONT_COLOR* out)
{
    GetSessionRecord<FONT_COLOR>(session, "Font", out, DefaultFont, false);
}

void PeekSessionPrint(int session, SESSION_PRINT_INFO* out)
{
    GetSessionRecord<SESSION_PRINT_INFO>(session, "Print", out, ZeroRecord, false);
}

// ---------------------------------------------------------------------------------------
// Link colours: defaults when the stored configuration is older than the program or than
// the version that introduced the table.

void GetFontLink(COLORREF out[kFontLinkCount])
{
    if (!out) {
        return;
    }
    std::lock_guard lock(StoreMutex());
    COLORREF stored[kFontLinkCount];
    bool old = CompareVersionTexts(g_cfgVersion.c_str(), g_appVersion.c_str()) < 0 ||
               CompareVersionTexts(g_cfgVersion.c_str(), "3.9.8.6") < 0;
    if (old || !ReadRecord(kSettingsKey, "FontLink", stored, sizeof stored)) {
        SetFontLinkDefault(out);
        return;
    }
    std::memcpy(out, stored, sizeof stored);
}

void SetFontLink(const COLORREF in[kFontLinkCount])
{
    if (in) {
        std::lock_guard lock(StoreMutex());
        WriteRecord(kSettingsKey, "FontLink", in, sizeof(COLORREF) * kFontLinkCount);
    }
}
