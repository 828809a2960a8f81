// Export and import of the settings branch as one file: a magic line, then the registry's
// own image of the branch.
#include "settings/SetupStore.h"

#include "settings/SetupStoreState.h"

#include "platform/Paths.h"
#include "platform/Registry.h"

#include <cerrno>
#include <cstring>
#include <string>

using namespace setupstore;
using platform::Hive;

namespace {

constexpr std::string_view kMagic = "KAVLO3-SETTINGS-IMAGE 1\n";

// Blanks the password of a login as it is stored (scrambled).
void BlankStoredLogin(MUL_KAVLO_INFO& login)
{
    BlankPassword(login.Password, sizeof login.Password);
}

// Blanks every saved login password inside a stored value (the records are stored with
// scrambled passwords; blanking writes the scrambled empty password).
void BlankLoginPasswords(std::string_view name, platform::RegValue& value)
{
    auto is = [&](const char* n) { return strcasecmp(std::string(name).c_str(), n) == 0; };
    if (value.type != platform::RegType::Binary) {
        return;
    }
    if (is("KavloInfo") && value.data.size() == sizeof(KAVLO_INFO)) {
        auto* r = reinterpret_cast<KAVLO_INFO*>(value.data.data());
        BlankPassword(r->Password, sizeof r->Password);
    } else if (is("MultiUser") && value.data.size() == sizeof(MULTI_USER_INFOS)) {
        auto* r = reinterpret_cast<MULTI_USER_INFOS*>(value.data.data());
        for (auto& login : r->KavloInfo) {
            BlankStoredLogin(login);
        }
    } else if (is("ExternalUsers") && value.data.size() % sizeof(EXTERNAL_USER_INFO) == 0) {
        auto* r = reinterpret_cast<EXTERNAL_USER_INFO*>(value.data.data());
        for (size_t i = 0; i < value.data.size() / sizeof(EXTERNAL_USER_INFO); ++i) {
            BlankStoredLogin(r[i].KavloInfo);
        }
    }
}

int Fail(const std::string& what, int code)
{
    ShowStoreMessage(what + " failed, code " + std::to_string(code));
    return -1;
}

// After an import no saved login password remains and none is to be saved.
void ClearSavedLogins()
{
    MULTI_USER_INFOS users;
    GetMultiUserInfos(&users);
    for (auto& login : users.KavloInfo) {
        std::memset(login.Password, 0, sizeof login.Password);
        login.SavePassword = 0;
    }
    SetMultiUserInfos(&users);
    std::vector<EXTERNAL_USER_INFO> external;
    if (getExternalUserInfo(external)) {
        for (auto& u : external) {
            std::memset(u.KavloInfo.Password, 0, sizeof u.KavloInfo.Password);
            u.KavloInfo.SavePassword = 0;
        }
        setExternalUserInfo(external);
    }
    KAVLO_INFO terminal;
    if (ReadRecord(kSettingsKey, "KavloInfo", terminal)) {
        BlankPassword(terminal.Password, sizeof terminal.Password);
        terminal.SavePassword = 0;
        WriteRecord(kSettingsKey, "KavloInfo", terminal);
    }
}

} // namespace

int ExportInfoToFile(const char* path)
{
    if (!path || !*path) {
        return Fail("ExportInfoToFile", EINVAL);
    }
    std::string image;
    {
        std::lock_guard lock(StoreMutex());
        // A store that never wrote a setting still exports a branch that imports again.
        if (!platform::RegCreateKey(Hive::CurrentUser, kSettingsKey)) {
            return Fail("RegCreateKey", errno ? errno : EIO);
        }
        image = platform::RegExportBranch(Hive::CurrentUser, kSettingsKey,
            [](std::string_view, std::string_view name, platform::RegValue& value) {
                BlankLoginPasswords(name, value);
            });
    }
    std::string content(kMagic);
    content += image;
    if (!platform::WriteFileAtomic(platform::ToLinuxPath(path), content, 0600)) {
        return Fail("WriteFile", errno);
    }
    return 1;
}

bool IsSettingsImage(const char* data, size_t size)
{
    std::string_view content(data ? data : "", data ? size : 0);
    return content.starts_with(kMagic) && platform::RegIsValidImage(content.substr(kMagic.size()));
}

namespace {

// The import of both calls; `quiet` shows no box and gives 0 for every failure.
int ImportImage(const char* path, bool quiet)
{
    auto fail = [quiet](const std::string& what, int code) { return quiet ? 0 : Fail(what, code); };
    if (!path || !*path) {
        return fail("ImportInfoFromFile", EINVAL);
    }
    std::string content;
    if (!platform::ReadWholeFile(platform::ToLinuxPath(path), content)) {
        return fail("ReadFile", errno);
    }
    // The whole image is checked before anything changes; a bad file costs no setting.
    if (!IsSettingsImage(content.data(), content.size())) {
        return fail("RegIsValidImage", EINVAL);
    }
    std::lock_guard lock(StoreMutex());
    // "UKey" belongs to the USB-key sign-in, not to the settings: it stays as it is.
    if (!platform::RegReplaceBranch(Hive::CurrentUser, kSettingsKey,
                                    std::string_view(content).substr(kMagic.size()), {"UKey"})) {
        return fail("RegReplaceBranch", errno ? errno : EIO);
    }
    ClearSavedLogins();
    return 1;
}

} // namespace

int ImportInfoFromFile(const char* path)
{
    return ImportImage(path, false);
}

int LoadAllConfFromFile(const char* path)
{
    return ImportImage(path, true);
}
