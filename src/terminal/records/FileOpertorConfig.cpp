// Saving the whole configuration into one record file and rebuilding it from one, the
// start-up checks around the default file, and version comparison.
#include "terminal/records/FileOpertor.h"

#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/records/RecordWalk.h"
#include "platform/Notice.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "settings/SetupStore.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using platform::Hive;

namespace {

constexpr const char* kLanguageVersion = "3.9.7.0";
constexpr const char* kGroups[] = {"VERSION", "REGINFO", "UMKINFO", "AIRCODE", "CITYPY", "PI",
                                   "Batch", "MUSERINFO", "MUSEREXINFO", "LANGINFO", "Ziviroz",
                                   "LINKCOLOR"};

bool IsGroup(std::string_view name)
{
    for (const char* group : kGroups) {
        if (records::SameName(name, group)) {
            return true;
        }
    }
    return false;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The records of another part that the default file holds, and whatever stood behind them
// unread, as they stood.
std::string OtherRecords(const std::string& file)
{
    std::string content;
    if (!platform::ReadWholeFile(file, content)) {
        return {};
    }
    std::string kept;
    records::MemorySource source(content);
    uint64_t tail = records::WalkRecords(source, content.size() > records::kMemoryWalkLimit,
        [&](const records::RecordHeader& header, records::ByteSource& s) {
            std::string value;
            s.Read(header.length, &value);
            if (!IsGroup(header.name)) {
                FileOpertor::AppendRecord(header.name.c_str(), value, kept);
            }
            return records::Visit::Consumed;
        });
    kept.append(content, tail, std::string::npos);
    return kept;
}

// The groups an export of a version always writes, with the version that began writing
// each; the key map, airline, city and batch records are written only when there is
// something to store.
struct RequiredGroup {
    const char* name;
    const char* since;
};
constexpr RequiredGroup kRequiredGroups[] = {
    {"VERSION", ""},          {"REGINFO", ""},          {"PI", ""},
    {"Ziviroz", ""},          {"MUSERINFO", "3.9.4.0"}, {"LANGINFO", "3.9.7.0"},
    {"LINKCOLOR", "3.9.8.6"}, {"MUSEREXINFO", "3.9.8.10"},
};

// A file to import is taken whole or not at all: every byte of it must be records (a cut or
// damaged file ends its walk early), it must hold every group an export of its version
// writes, and its registry image must check out. A file of the same format that holds
// other records (a passport history, say) is refused too.
bool IsWholeExport(const std::string& content)
{
    std::vector<std::string> names;
    std::string version;
    std::string image;
    records::MemorySource source(content);
    uint64_t end = records::WalkRecords(source, false,
        [&](const records::RecordHeader& header, records::ByteSource& s) {
            std::string value;
            s.Read(header.length, &value);
            if (records::SameName(header.name, "VERSION") && version.empty()) {
                version = value.substr(0, value.find('\0'));
            } else if (records::SameName(header.name, "REGINFO") && image.empty()) {
                image = value;
            }
            names.push_back(header.name);
            return records::Visit::Consumed;
        });
    if (end != content.size()) {
        return false;
    }
    for (const RequiredGroup& group : kRequiredGroups) {
        if (CompareVersionTexts(version.c_str(), group.since) < 0) {
            continue;
        }
        bool present = false;
        for (const std::string& name : names) {
            present = present || records::SameName(name, group.name);
        }
        if (!present) {
            return false;
        }
    }
    return IsSettingsImage(image.data(), image.size());
}

} // namespace

bool FileOpertor::SaveAllToFile(const char* path)
{
    ResetToDefault();
    const std::string target = path ? platform::ToLinuxPath(path) : GetFilePath();
    if (target.empty()) {
        return false;
    }
    std::string content;
    bool ok = WriteVersion(nullptr, &content);
    ok = SaveRegistrySettings(nullptr, &content) && ok;
    ok = SaveFileAsRecord("UMKINFO", platform::ProgramFile(kKeyMapFileName), nullptr, &content) && ok;
    ok = SaveFileAsRecord("AIRCODE", platform::ProgramFile(kAirLineFileName), nullptr, &content) && ok;
    ok = SaveFileAsRecord("CITYPY", platform::ProgramFile(kCityPinyinFileName), nullptr, &content) && ok;
    ok = SavePiSettings(nullptr, &content) && ok;
    ok = SaveBatchSettings(nullptr, &content) && ok;
    MULTI_USER_INFOS users;
    std::memset(&users, 0, sizeof users);
    GetMultiUserInfos(&users);
    ok = WriteMultiUserInfos(&users, nullptr, &content) && ok;
    std::vector<EXTERNAL_USER_INFO> further;
    getExternalUserInfo(further);
    ok = WriteExternalUsers(further, nullptr, &content) && ok;
    ok = WriteLangInfo(nullptr, &content) && ok;
    ok = SaveZiviRozSettings(nullptr, &content) && ok;
    ok = WriteFontLinks(nullptr, &content) && ok;
    ResetToDefault();
    // A group that could not be read would be lost from the file: keep the old one then.
    if (!ok) {
        return false;
    }
    if (path) {
        return WriteRecordFile(target, content);
    }
    RecordFileLock lock(target);
    if (!lock.Held()) {
        return false;
    }
    content += OtherRecords(target);
    return WriteRecordFile(target, content);
}

bool FileOpertor::LoadAllFromFile(const char* path)
{
    const std::string version = ReadVersion(path);
    bool ok = RestoreRegistrySettings(path);
    ok = RestoreFileFromRecord("UMKINFO", platform::ProgramFile(kKeyMapFileName), path) && ok;
    const int language = GetInterfaceLanguage();
    const bool gateOpen = CompareVersions(version, kLanguageVersion) >= 0
                              ? ReadLangInfo(path) == language
                              : language == kLanguageSimplifiedChinese;
    if (gateOpen) {
        ok = RestoreFileFromRecord("AIRCODE", platform::ProgramFile(kAirLineFileName), path) && ok;
        ok = RestoreFileFromRecord("CITYPY", platform::ProgramFile(kCityPinyinFileName), path) && ok;
        ok = RestoreBatchFiles(path) && ok;
        MULTI_USER_INFOS users;
        std::memset(&users, 0, sizeof users);
        ReadMultiUserInfos(&users, path);
        SetMultiUserInfos(&users);
        std::vector<EXTERNAL_USER_INFO> further;
        ReadExternalUsers(further, path);
        ok = setExternalUserInfo(further) && ok;
    }
    ok = RestorePiSettings(path) && ok;
    ok = LoadZiviRozSettings(path) && ok;
    ok = LoadFontLinks(path) && ok;
    ResetToDefault();
    return ok;
}

bool FileOpertor::ImportConfigFile(const char* path)
{
    if (!path) {
        return false;
    }
    const std::string source = platform::ToLinuxPath(path);
    std::string content;
    // Every refusal is told here, once; the callers add no box of their own.
    if (!FileExists(source)) {
        platform::ShowNotice("Import File Error!", "Kavlo 3");
        return false;
    }
    if (!platform::ReadWholeFile(source, content) || !IsWholeExport(content)) {
        platform::ShowNotice("Import File Error!", "Kavlo 3");
        return false;
    }
    // A file that could not be loaded whole does not become the user's record file.
    if (!LoadAllFromFile(source.c_str())) {
        ResetToDefault();
        platform::ShowNotice("Import File Error!", "Kavlo 3");
        return false;
    }
    ResetToDefault();
    RecordFileLock lock(GetFilePath());
    if (!lock.Held() || !WriteRecordFile(GetFilePath(), content)) {
        platform::ShowNotice("Import File Error!", "Kavlo 3");
        return false;
    }
    return true;
}

void FileOpertor::CheckVersionKey()
{
    if (platform::RegGetString(Hive::CurrentUser, kVersionKey, "shortVer")) {
        return;
    }
    RestoreOrCreateConfig();
    ConfigHost* host = GetConfigHost();
    platform::RegCreateKey(Hive::CurrentUser, kVersionKey);
    platform::RegSetString(Hive::CurrentUser, kVersionKey, "shortVer",
                           host ? host->GetVersionNumber() : std::string());
}

bool FileOpertor::RestoreOrCreateConfig()
{
    ResetToDefault();
    const std::string file = GetFilePath();
    if (!FileExists(file) || !HasLangInfo(nullptr)) {
        return SaveAllToFile(nullptr);
    }
    // Whole: a cut copy written back would break an install path longer than the old buffer.
    std::optional<std::string> before = platform::RegGetString(Hive::CurrentUser, kInstallKey, "path");
    bool ok = LoadAllFromFile(nullptr);
    std::optional<std::string> after = platform::RegGetString(Hive::CurrentUser, kInstallKey, "path");
    if (before && after != before) {
        ok = platform::RegSetString(Hive::CurrentUser, kInstallKey, "path", *before) && ok;
    }
    return ok;
}

bool FileOpertor::ResetIfLanguageChanged()
{
    const std::string ini = MainIniFilePath();
    int curLang = static_cast<int>(
        platform::GetPrivateProfileInt("MultiLanguage", "CurLang", 0, ini.c_str()));
    // Start-up runs any other value as simplified Chinese; deleting the file for it would
    // cost the user the file on every start.
    if (curLang < kLanguageSimplifiedChinese || curLang > kLanguageEnglish) {
        curLang = kLanguageSimplifiedChinese;
    }
    if (curLang == ReadLangInfo(nullptr)) {
        return false;
    }
    DeleteConfigFile();
    return true;
}

void FileOpertor::DeleteConfigFile()
{
    if (!DataFolder().empty()) {
        unlink(platform::JoinPath(DataFolder(), kRecordFileName).c_str());
    }
}

int FileOpertor::CompareVersions(const std::string& a, const std::string& b)
{
    return CompareVersionTexts(a.c_str(), b.c_str());
}

std::array<int, 4> FileOpertor::ParseVersion(const std::string& text)
{
    std::array<int, 4> numbers {};
    size_t start = 0;
    for (int& number : numbers) {
        if (start > text.size()) {
            break;
        }
        size_t dot = text.find('.', start);
        number = std::atoi(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start).c_str());
        start = dot == std::string::npos ? text.size() + 1 : dot + 1;
    }
    return numbers;
}
