// The account's road through the settings sheet: credentials asked for before a sign-in, and
// the selected user taken back from the settings library.
#include "terminal/shell/UserAccount.h"

#include "settings/qt/SetupSheet.h"
#include "terminal/records/FileOpertor.h"

#include <memory>

namespace {

// The four records of user `index` (0-2 built-in, 3 and up the further users); false when
// there is no such user.
bool RecordsOf(int index, const MULTI_USER_INFOS& users, const std::vector<EXTERNAL_USER_INFO>& further,
               EXTERNAL_USER_INFO& out)
{
    if (index >= 0 && index < kBuiltInUsers) {
        out.KavloInfo = users.KavloInfo[index];
        out.MailInfo = users.MailInfo[index];
        out.DBInfo = users.DBInfo[index];
        out.ProxyInfo = users.ProxyInfo[index];
        return true;
    }
    // A further user's place is its index less 3, so index 4 is further[1] and needs at least two
    // entries. Below 3 the subtraction wraps to a huge size_t; the test on index itself turns
    // those away, negative ones included.
    const size_t at = static_cast<size_t>(index - kBuiltInUsers);
    if (index < kBuiltInUsers || at >= further.size())
        return false;
    out = further[at];
    return true;
}

} // namespace

bool CUserAccount::LoadSelectedUser(int& index, const MULTI_USER_INFOS& users,
                                    const std::vector<EXTERNAL_USER_INFO>& further)
{
    // With another user selected in the library, this account's records stay as they are and the
    // answer concerns the selected user, judged from the lists passed in.
    if (getUserIndex() != index)
        return SelectedUserHasCredentials(users, further);
    auto current = std::make_unique<MULTI_USER_INFOS>();
    // The records come from a fresh copy of the library's state; the lists passed in serve just
    // the branch above.
    GetMultiUserInfos(current.get());
    std::vector<EXTERNAL_USER_INFO> currentFurther;
    getExternalUserInfo(currentFurther);
    auto records = std::make_unique<EXTERNAL_USER_INFO>();
    if (RecordsOf(index, *current, currentFurther, *records))
        AssignRecords(records->KavloInfo, records->ProxyInfo, records->MailInfo, records->DBInfo);
    // If the index named no user, nothing was assigned and this is still the flag from before the
    // call.
    return m_credentialsComplete != 0;
}

bool CUserAccount::EnsureCredentials(int& index, bool& accepted, const SheetHost& host, bool& cancelled)
{
    FileOpertor& file = *FileOpertor::GetInstance();
    auto saved = std::make_unique<MULTI_USER_INFOS>();
    // Read before the sheet can change anything: these copies supply the records to sign in with,
    // and on Cancel they are what the library gets back.
    file.ReadMultiUserInfos(saved.get());
    std::vector<EXTERNAL_USER_INFO> savedFurther;
    file.ReadExternalUsers(savedFurther);

    setUserIndex(index);
    auto records = std::make_unique<EXTERNAL_USER_INFO>();
    if (RecordsOf(index, *saved, savedFurther, *records))
        AssignRecords(records->KavloInfo, records->ProxyInfo, records->MailInfo, records->DBInfo);
    enableAddDel(0);

    bool ok = false;
    if (IsSignedIn()) {
        ok = ShowGlobalProp(host.sessionCount, host.owner, host.activeSession, false, false);
    } else if (HasCredentials() && m_records.KavloInfo.SavePassword != 0) {
        // Stored credentials with a saved password need no sheet. A user whose password is not
        // saved is asked each time, unless already signed in.
        return true;
    } else {
        ok = ShowGlobalProp(0, host.owner, host.activeSession, false, false);
    }

    if (ok) {
        file.SaveAllToFile(nullptr);
        // The index is selected again after the sheet, because LoadSelectedUser copies records
        // just for the index the library has selected.
        setUserIndex(index);
        auto users = std::make_unique<MULTI_USER_INFOS>();
        GetMultiUserInfos(users.get());
        std::vector<EXTERNAL_USER_INFO> further;
        getExternalUserInfo(further);
        // The user may have been deleted in the sheet: the last further user takes its place.
        if (index >= static_cast<int>(further.size()) + kBuiltInUsers) {
            // With two further users left, index 5 becomes 4; with none left, index 3 becomes 2,
            // the last built-in user.
            index = static_cast<int>(further.size()) + kBuiltInUsers - 1;
            setUserIndex(index);
        }
        accepted = true;
        return LoadSelectedUser(index, *users, further);
    }
    setUserIndex(index);
    // The library gets both lists back before the owner is told, so its handler finds the restored
    // users.
    SetMultiUserInfos(saved.get());
    setExternalUserInfo(savedFurther);
    platform::SendMessage(host.owner, kMsgSaveUsers, 0, 0);
    accepted = false;
    cancelled = true;
    return false;
}
