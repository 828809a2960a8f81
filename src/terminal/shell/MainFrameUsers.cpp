// The frame's user accounts: the four slots, the restore from the record file, the settings
// library's user messages, signed-in marks, the account switch and what it closes. Plug-ins,
// companions and bars of later work stand here too, in the order creation and close call them.
#include "MainFrame.h"

#include "terminal/assistants/DlgPassportInput.h"

#include "KavloApp.h"
#include "LogWindow.h"
#include "UserListDlg.h"
#include "controls/ButtonST.h"
#include "controls/CommonTipDlg.h"
#include "controls/MDITabs.h"
#include "controls/MyBar.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "settings/SetupStore.h"
#include "settings/qt/SetupSheet.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/session/TimerButton.h"
#include "terminal/web/DlgOrderQuery.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/QxWebService.h"
#include "terminal/web/listeners/PelvoraProxy.h"
#include "terminal/web/panels/HtmlPanels.h"
#include "terminal/assistants/DlgTrfdShow.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstring>

// Keeps the user accounts and carries the frame from one user to the next. Built-in users have a
// slot each, while all further users share the one at kBuiltInUsers, which LoadFurtherUserSlot
// fills from m_furtherUsers. A switch runs from SwitchUser through PrepareUserSwitch to
// ActivateCurrentUser, which closes the old user's windows and arms the sign-in timers or leaves
// that to the last closing document. Rows and histories have to be saved before the windows close
// and before the current index moves.
void CMainFrame::SetupMessageButton() { HideToolbarButton(kCmdMessageButton, true); }

namespace {

constexpr uint32_t kUserButtonBusyBitmap = 336;
constexpr uint32_t kUserButtonNormalBitmap = 337;
constexpr int kUserListControl = 1116;
constexpr const char* kSwitchFeature = "多账号登录";  // UTF-8; counted as GBK

// The length is bounded by the capacity, so an array filled to its last byte without a terminator
// is still read correctly.
std::string Field(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

std::string Trimmed(std::string text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    // A non-blank character is known to exist here, so find_last_not_of cannot fail. For two
    // blanks, "ab" and a newline, first is 2 and the last is 3, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The remark when there is one, else the user name; trimmed.
std::string DisplayName(const MUL_KAVLO_INFO& record)
{
    const std::string remark = Trimmed(Field(record.UserMrak, kTextLen));
    return remark.empty() ? Trimmed(Field(record.UserName, kTextLen)) : remark;
}

} // namespace

// Compares what a sign-in depends on: name, password, server, port and proxy. Remark, mail and
// database records are left out, so two records that differ only there count as equal. Of the
// proxy ports only entry 0 is compared.
bool UserRecordsDiffer(const EXTERNAL_USER_INFO& a, const EXTERNAL_USER_INFO& b)
{
    const MUL_KAVLO_INFO& x = a.KavloInfo;
    const MUL_KAVLO_INFO& y = b.KavloInfo;
    return Field(x.UserName, kTextLen) != Field(y.UserName, kTextLen) ||
           Field(x.Password, kPasswordLen) != Field(y.Password, kPasswordLen) || x.ServerNo != y.ServerNo ||
           x.ServerPort != y.ServerPort || x.UseProxy != y.UseProxy ||
           Field(a.ProxyInfo.ProxyName, sizeof a.ProxyInfo.ProxyName) !=
               Field(b.ProxyInfo.ProxyName, sizeof b.ProxyInfo.ProxyName) ||
           a.ProxyInfo.ServerPort[0] != b.ProxyInfo.ServerPort[0];
}

// Maps a user index to its slot. Each further index yields the same shared slot, whichever user is
// loaded there, so the caller must have run LoadFurtherUserSlot for that index when it needs that
// user's records. On false, out is left untouched.
bool CMainFrame::GetUserAccount(int index, CUserAccount** out)
{
    if (index >= 0 && index < kBuiltInUsers) {
        *out = &m_accounts[index];
        return true;
    }
    if (index >= kBuiltInUsers && index < getExternalUserCount() + kBuiltInUsers) {
        *out = &m_accounts[kBuiltInUsers];
        return true;
    }
    return false;
}

// Null when the current index lies outside the built-in and further users, so callers test the
// result.
CUserAccount* CMainFrame::CurrentAccount()
{
    CUserAccount* account = nullptr;
    return GetUserAccount(m_currentUserIndex, &account) ? account : nullptr;
}

// --- restore and the current user ---

void CMainFrame::RestoreUserAccounts()
{
    FileOpertor& file = *FileOpertor::GetInstance();
    auto users = std::make_unique<MULTI_USER_INFOS>();
    // A built-in slot counts as complete only with a name and a port to sign in at.
    const auto fill = [&](int k, bool loadLogs) {
        CUserAccount& slot = m_accounts[k];
        if (loadLogs)
            slot.LoadSessionLogs();
        slot.AssignRecords(users->KavloInfo[k], users->ProxyInfo[k], users->MailInfo[k], users->DBInfo[k]);
        const bool complete = users->KavloInfo[k].UserName[0] != '\0' && users->KavloInfo[k].ServerPort != 0;
        slot.SetCredentialsComplete(complete ? 1 : 0);
        if (complete)
            slot.LoadSessionTexts();
    };
    // An old configuration is converted once the slots' records are read; further users are read
    // only in the other branch.
    if (FileOpertor::CompareVersions(file.ReadVersion(), "3.9.4.0") < 0) {
        // One terminal user of an old configuration becomes built-in user 0.
        KAVLO_INFO terminal{};
        PROXY_INFO proxy{};
        MAIL_INFO mail{};
        DB_INFO db{};
        GetKavloInfo(&terminal);
        GetProxyInfo(&proxy);
        GetMailInfo(&mail);
        GetDBInfo(&db);
        file.ReadMultiUserInfos(users.get());
        SetMultiUserInfos(users.get());
        const std::string name = Field(terminal.UserName, kTextLen);
        // A terminal user whose name is already among the built-in ones leaves the slots as read.
        // In every other case, an empty name included, slot 0 is overwritten below.
        bool carried = false;
        for (int k = 0; k < kBuiltInUsers; ++k)
            carried = carried || (!name.empty() && name == Field(users->KavloInfo[k].UserName, kTextLen));
        // A terminal record without a user still carries its servers over.
        if (!carried) {
            MUL_KAVLO_INFO& first = users->KavloInfo[0];
            // The terminal record is copied over the start of the larger one, so both structures
            // must begin with the same layout. The remark is cleared because it would otherwise
            // still be that of the user slot 0 held before.
            std::memcpy(&first, &terminal, sizeof terminal);
            std::memset(first.UserMrak, 0, sizeof first.UserMrak);
            users->ProxyInfo[0] = proxy;
            users->MailInfo[0] = mail;
            users->DBInfo[0] = db;
        }
        for (int k = 0; k < kBuiltInUsers; ++k)
            fill(k, false);
        // Handed over a second time because slot 0 may have changed since the first call.
        SetMultiUserInfos(users.get());
        file.WriteMultiUserInfos(users.get(), nullptr);
        file.WriteVersion(nullptr);
    } else {
        file.ReadMultiUserInfos(users.get());
        std::vector<EXTERNAL_USER_INFO> further;
        file.ReadExternalUsers(further);
        SetMultiUserInfos(users.get());
        // Must come before the move in the next step, which takes the list's contents away.
        setExternalUserInfo(further);
        m_furtherUsers = std::move(further);
        for (int k = 0; k < kBuiltInUsers; ++k)
            fill(k, true);
    }
    *m_multiUsers = *users;
}

// With two further users the highest valid index is kBuiltInUsers + 1; anything above becomes 0.
// Negative values pass through, and LoadCurrentUser catches them itself.
void CMainFrame::ClampUserIndex(int& index) const
{
    if (index >= static_cast<int>(m_furtherUsers.size()) + kBuiltInUsers)
        index = 0;
}

// Relies on RestoreUserAccounts having filled m_furtherUsers: with that list still empty, the
// index of a further user would be clamped to 0. The settings library gets the corrected index,
// and the shared slot is loaded last to match it.
void CMainFrame::LoadCurrentUser()
{
    int index = m_currentUserIndex;
    LoadCurrentUserIndex(index);
    ClampUserIndex(index);
    if (index < 0)
        index = 0;
    m_currentUserIndex = index;
    setUserIndex(index);
    LoadFurtherUserSlot(index);
}

// The callbacks hold this frame's pointer, so the frame must outlive the returned structure.
// Setting the index stores just the number; refreshUserSlots has to follow before CurrentAccount
// gives a further user's records.
UserListFrame CMainFrame::UserListHost()
{
    UserListFrame host;
    host.target = m_target;
    host.currentUserIndex = [this] { return m_currentUserIndex; };
    host.setCurrentUserIndex = [this](int index) { m_currentUserIndex = index; };
    host.refreshUserSlots = [this] { LoadFurtherUserSlot(m_currentUserIndex); };
    return host;
}

void CMainFrame::LoadFurtherUserSlot(int index)
{
    // Index kBuiltInUsers + 1 is entry 1 of the list. A built-in index gives a negative number and
    // leaves the shared slot as it is, as does one past the end.
    const int further = index - kBuiltInUsers;
    if (further < 0 || further >= static_cast<int>(m_furtherUsers.size()))
        return;
    const EXTERNAL_USER_INFO& user = m_furtherUsers[static_cast<size_t>(further)];
    m_accounts[kBuiltInUsers].AssignRecords(user.KavloInfo, user.ProxyInfo, user.MailInfo, user.DBInfo);
}

// --- the user button ---

void CMainFrame::ShowUserButtonText(int)
{
    CButtonST* button = m_userButtons[0];
    CUserAccount* account = CurrentAccount();
    if (!button || !account)
        return;
    // The busy and normal looks come from the language module; a module without them keeps
    // the button's toolbar picture.
    const bool looks = platform::LoadPicture(kUserButtonBusyBitmap) && platform::LoadPicture(kUserButtonNormalBitmap);
    if (looks)
        button->SetStateBitmaps(kUserButtonBusyBitmap, Qt::white, 0, Qt::white);
    const std::string text = DisplayName(account->Records().KavloInfo);
    // Set after the busy look, so the normal one is what the button ends up with.
    if (looks)
        button->SetStateBitmaps(kUserButtonNormalBitmap, Qt::white, 0, Qt::white);
    button->SetTipText(text.c_str());
}

void CMainFrame::RefreshUserButtonTip()
{
    CUserAccount* account = CurrentAccount();
    if (account && m_userButtons[0])
        m_userButtons[0]->SetTipText(DisplayName(account->Records().KavloInfo).c_str(), true);
}

// The number shown is one above the session index: session 0 of a user with the remark "Desk" is
// "Desk 1", and without a remark "SESSION 1".
std::string CMainFrame::GetSessionTitleWord(int session)
{
    CUserAccount* account = CurrentAccount();
    std::string word = account ? Trimmed(Field(account->Records().KavloInfo.UserMrak, kTextLen)) : std::string();
    if (word.empty())
        word = "SESSION";
    return word + " " + std::to_string(session + 1);
}

std::string CMainFrame::GetSavedSessionText(int session)
{
    if (m_sessions) {
        // One document with a screen other than 0 is enough to give an empty text for every
        // session, not just for its own.
        for (CKavloDoc* doc : m_sessions->Documents())
            if (doc->CurrentScreen() != 0)
                return {};
    }
    CUserAccount* account = CurrentAccount();
    if (!account || session < 0 || session >= kAccountSessions)
        return {};
    return account->SessionText(session);
}

// --- timers of a switch ---

void CMainFrame::StartUserSwitchTimer() { SetTimer(m_timerUserSwitch, 2000); }

// Does nothing unless a switch is pending. ActivateCurrentUser sets that flag and the tick of
// m_timerUserSwitch clears it, so closing documents at other times starts no sign-in.
void CMainFrame::RestartLoginTimer()
{
    if (m_userSwitchPending)
        SetTimer(m_timerFirstSignIn, 400);
}

// --- signed-in marks ---

void CMainFrame::MarkUserSignedIn(int index)
{
    m_userSignedIn = true;
    CUserAccount* account = nullptr;
    if (GetUserAccount(index, &account))
        account->SetSignedIn(1);
}

// Takes the mark from all users but the given one; asking for the current user changes nothing.
// Further indexes share a slot, so clearing any one of them clears the mark of whoever is loaded
// there.
void CMainFrame::ClearOtherSignedIn(int index)
{
    if (index == m_currentUserIndex)
        return;
    const int last = getExternalUserCount() + kBuiltInUsers - 1;
    for (int other = 0; other <= last; ++other) {
        if (other == index)
            continue;
        CUserAccount* account = nullptr;
        if (!GetUserAccount(other, &account))
            return;
        account->SetSignedIn(0);
    }
}

void CMainFrame::ReloadSessionTexts()
{
    // The shared slot is included only when there are further users to fill it.
    const int slotCount = getExternalUserCount() > 0 ? kBuiltInUsers + 1 : kBuiltInUsers;
    for (int k = 0; k < slotCount; ++k) {
        m_accounts[k].ClearSessionTexts();
        m_accounts[k].LoadSessionLogs();
        m_accounts[k].LoadSessionTexts();
    }
}

// --- view histories ---

void CMainFrame::SaveViewHistories()
{
    CUserAccount* account = CurrentAccount();
    if (!account || !m_sessions)
        return;
    // Histories are stored by the document's place in the list, not by its session number.
    // Documents beyond kAccountSessions have no place in the account and are skipped.
    int k = 0;
    for (CKavloDoc* doc : m_sessions->Documents()) {
        if (k >= kAccountSessions)
            break;
        const CommandHistory& history = doc->CurrentHistory();
        account->CommandHistory(k) = history.entries;
        account->FlagWord(k) = history.flags;
        ++k;
    }
}

// The counterpart of SaveViewHistories, with the same counting: a history returns to the right
// document only if the list has the same order as when it was saved.
void CMainFrame::RestoreViewHistories()
{
    CUserAccount* account = CurrentAccount();
    if (!account || !m_sessions)
        return;
    int k = 0;
    for (CKavloDoc* doc : m_sessions->Documents()) {
        if (k >= kAccountSessions)
            break;
        // Has to be a reference, since the entries are written straight into the document's own
        // history.
        CommandHistory& history = doc->CurrentHistory();
        history.entries = account->CommandHistory(k);
        history.flags = account->FlagWord(k);
        ++k;
    }
}

// --- the settings library's messages ---

platform::LResult CMainFrame::OnSetupMessage(uint32_t message, platform::WParam wParam)
{
    switch (message) {
    // The frame's copies are the source here; kMsgSaveUsers goes the other way and replaces them
    // with the library's.
    case kMsgLoadUsers:
        SetMultiUserInfos(m_multiUsers.get());
        setExternalUserInfo(m_furtherUsers);
        break;
    case kMsgSaveUsers: {
        PushHotKeysToPanels();
        auto users = std::make_unique<MULTI_USER_INFOS>();
        GetMultiUserInfos(users.get());
        std::vector<EXTERNAL_USER_INFO> further;
        getExternalUserInfo(further);
        // Old remarks and names are copied out first, because AssignRecords overwrites them in the
        // loop below and nothing would be left to compare with.
        std::string remarks[kBuiltInUsers], names[kBuiltInUsers];
        for (int k = 0; k < kBuiltInUsers; ++k) {
            remarks[k] = Field(m_accounts[k].Records().KavloInfo.UserMrak, kTextLen);
            names[k] = Field(m_accounts[k].Records().KavloInfo.UserName, kTextLen);
        }
        bool changed = false;
        for (int k = 0; k < kBuiltInUsers; ++k) {
            m_accounts[k].AssignRecords(users->KavloInfo[k], users->ProxyInfo[k], users->MailInfo[k],
                                        users->DBInfo[k]);
            m_accounts[k].LoadSessionTexts();
            changed = changed || remarks[k] != Field(users->KavloInfo[k].UserMrak, kTextLen) ||
                      names[k] != Field(users->KavloInfo[k].UserName, kTextLen);
        }
        if (changed)
            RefreshUserButtonTip();
        SetMultiUserInfos(users.get());
        *m_multiUsers = *users;
        m_furtherUsers = std::move(further);
        // The list has just been replaced, so the shared slot still holds the old records of a
        // current further user until it is loaded again.
        LoadFurtherUserSlot(m_currentUserIndex);
        break;
    }
    case kMsgLoadVersions:
        SetCfgVersion(FileOpertor::GetInstance()->ReadVersion().c_str());
        SetAppVersion(m_app.GetVersionNumber().c_str());
        break;
    case kMsgUserIndex:
        m_currentUserIndex = static_cast<int>(wParam);
        // Each step is tested because the button, its drop-down or the list may be absent, or the
        // drop-down of another type. The index is stored in any case.
        if (CButtonST* button = m_userButtons[0]) {
            if (auto* popup = qobject_cast<CUserListDlg*>(button->GetDropDown())) {
                if (auto* list = qobject_cast<CUserListBox*>(platform::GetDlgItem(popup, kUserListControl))) {
                    list->SetPresetIndex(m_currentUserIndex);
                    list->SetCurSel(m_currentUserIndex);
                }
            }
        }
        break;
    case kMsgSwitchUser:
        // SwitchUser expects a command number and subtracts kCmdUsersFirst again, so a wParam of 2
        // arrives there as index 2.
        SwitchUser(kCmdUsersFirst + static_cast<uint32_t>(wParam));
        break;
    default:
        break;
    }
    return 0;
}

// --- the switch ---

bool CMainFrame::IsCombrelShown()
{
    // Presence is judged by the registered bus name alone. Without a session bus the answer is
    // false and the switch is not held up.
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QString::fromLatin1(kCombrelBusName)).value();
}

// True lets SwitchUser go on with index, which may by then name another user than the one asked
// for, because the selection made while credentials were being entered wins. A current account
// already in the middle of a switch passes at once.
bool CMainFrame::PrepareUserSwitch(int& index)
{
    CUserAccount* current = CurrentAccount();
    if (current && current->IsSwitchInProgress())
        return true;
    const CUserAccount::SheetHost host{m_target, TerminalSessionCount(), m_app.SessionSlots().ActiveSession()};
    // Takes over the user the library now has selected: index follows that selection, and the
    // library's records go into that user's slot unless the early return applies.
    const auto takeSelected = [&](bool result, bool accepted, bool differed) -> bool {
        index = getUserIndex();
        auto records = std::make_unique<EXTERNAL_USER_INFO>();
        GetMulKavloInfo(&records->KavloInfo);
        GetProxyInfo(&records->ProxyInfo);
        GetMailInfo(&records->MailInfo);
        GetDBInfo(&records->DBInfo);
        // Leaves before AssignRecords, so the slot keeps its records in this case.
        if (differed && accepted)
            return true;
        CUserAccount* account = nullptr;
        if (!GetUserAccount(index, &account))
            return false;
        account->AssignRecords(records->KavloInfo, records->ProxyInfo, records->MailInfo, records->DBInfo);
        if (records->KavloInfo.UserName[0] != '\0' && records->KavloInfo.Password[0] != '\0') {
            account->SetCredentialsComplete(1);
            // The cancel mark is used up here, so that it stops this switch and not the next one
            // as well.
            if (m_settingsCancelled) {
                m_settingsCancelled = false;
                return false;
            }
            // The result is turned round: true from EnsureCredentials for the user first asked for
            // becomes false for the one selected instead.
            return !result;
        }
        account->SetCredentialsComplete(0);
        return false;
    };
    // Asking for the current user again means signing in anew, so a user already signed in is
    // refused, and the old connection is dropped before the credentials are checked.
    if (index == m_currentUserIndex) {
        if (current && current->IsSignedIn())
            return false;
        CQxWebService& service = *CQxWebService::GetInstance();
        // A user of the web service has no host link to drop, only queued commands to clear.
        // Without a current account the link is dropped and the switch ends.
        if (current && service.CheckServerHost(Field(current->Records().KavloInfo.UserName, kTextLen)))
            service.ClearQueues();
        else
            DisconnectHostLink();
        if (!current)
            return false;
        setCurUsingIndex(m_currentUserIndex);
        bool accepted = false;
        // Remembers the index asked for, to see after EnsureCredentials whether the library has a
        // different user selected.
        const int wanted = index;
        const bool result = current->EnsureCredentials(index, accepted, host, m_settingsCancelled);
        if (getUserIndex() == wanted)
            return result;
        if (!accepted)
            return false;
        return takeSelected(result, accepted, false);
    }
    CUserAccount* target = nullptr;
    if (!GetUserAccount(index, &target))
        return false;
    const MUL_KAVLO_INFO& login = target->Records().KavloInfo;
    if (!target->CredentialsComplete() && login.SavePassword != 0 && login.Password[0] != '\0')
        return true;
    // A copy of the target as it stood before EnsureCredentials, needed for the comparison further
    // down.
    auto kept = std::make_unique<CUserAccount>(*target);
    setCurUsingIndex(m_currentUserIndex);
    bool accepted = false;
    const int wanted = index;
    const bool result = target->EnsureCredentials(index, accepted, host, m_settingsCancelled);
    const int selected = getUserIndex();
    if (selected == wanted)
        return result;
    bool differed = false;
    // Compared only when the selection went back to the current user: the account last activated
    // is set against the target's earlier records. For any other selection differed stays false
    // and the records are assigned.
    if (selected == m_currentUserIndex)
        differed = UserRecordsDiffer(m_previousAccount->Records(), kept->Records());
    return takeSelected(result, accepted, differed);
}

// Works on the account at m_currentUserIndex, so index and shared slot must be set before the
// call.
void CMainFrame::ActivateCurrentUser()
{
    CUserAccount* account = CurrentAccount();
    if (!account)
        return;
    *m_previousAccount = *account;
    // The structured-availability switch names the user the frame now works for.
    const MUL_KAVLO_INFO& record = account->Records().KavloInfo;
    colorscreen::SetCurrentAccountUserName(std::string(record.UserName, strnlen(record.UserName, kTextLen)));
    m_archiveQueryPending = true;
    ShowUserButtonText(m_currentUserIndex);
    bool startNow = true;
    if (m_userSignedIn) {
        QxFunctionSwitches::Set({1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1});
        if (m_functionBar)
            m_functionBar->SelectDefaultTab();
        // Set before the windows close, because RestartLoginTimer starts the sign-in for the last
        // closing document only while this flag is up.
        m_userSwitchPending = true;
        // Has to be read before CloseAllUserWindows, which closes the very documents it asks
        // about.
        const bool windows = m_sessions && !m_sessions->Documents().empty();
        CloseAllUserWindows();
        OnDisconnectCommand();
        // With windows open, the last closing document starts the sign-in.
        startNow = !windows;
    }
    if (startNow) {
        // The sign-in fires after 400 ms and the pending mark falls after 2000 ms, so the mark
        // outlasts the start of the sign-in by about 1.6 seconds.
        SetTimer(m_timerUserSwitch, 2000);
        SetTimer(m_timerFirstSignIn, 400);
    }
    m_retryCount = 0;
    // The right bar's tabs are reset at the next web-terminal sign-in.
    m_tabResetPending = true;
}

// The rows live in the dialog, which CloseAllUserWindows deletes, so this has to run first.
// ReadRows fetches what is in the input fields before SaveRows hands it on. A dialog already
// closed is not saved again.
void CMainFrame::KeepPassportRows()
{
    CDlgPassportInput* passport = CDlgPassportInput::Existing();
    if (!passport || passport->WasClosed())
        return;
    passport->ReadRows();
    m_app.SavePassportHistory(passport->SaveRows());
}

// Expects passport rows and view histories to have been saved, since their dialog and documents go
// here. It does not end the host connection itself; both callers follow it with
// OnDisconnectCommand.
void CMainFrame::CloseAllUserWindows()
{
    // The plain panels stay open, minimised, but the next user's "HTMLDoc" is a window of its own.
    PanelState().firstPlainView = nullptr;
    m_userSignedIn = false;
    if (m_sessions) {
        for (CKavloDoc* doc : m_sessions->Documents())
            m_sessions->CloseDocument(doc);
    }
    CloseUserPanels();
    CloseTdeDocuments();
    HideRefundDialogs();
    if (CDlgPassportInput* passport = CDlgPassportInput::Existing()) {
        // The next user's rows come from the history of that user's login.
        passport->ClearRows();
        delete passport;
    }
    LaterCall("HideExpressDialog");      // TODO(K50): the express dialog
    if (CDlgOrderQuery* orders = m_functionBar ? m_functionBar->OrderQueryDlg() : nullptr)
        if (orders->GetDetailDlg())
            orders->DestroyDetailDlg();
    CQxWebService::GetInstance()->StopOrderQueryTimer();
    CPelvoraProxy::GetInstance()->Stop();
    LaterCall("ClearEmdAndBackOffice");  // TODO(K49): the EMD token and back-office login
    m_showLogWindow = false;
    if (m_logFrame)
        m_logFrame->close();
    if (m_mdiTabs)
        m_mdiTabs->Update();
    if (TimerButton* button = TimerButton::Instance())
        button->hide();
    CloseReceiptPrintDialog();
}

// False only when the Combrel service is on the bus, and then nothing has been touched. Otherwise
// a signed-in user's windows are closed and the link dropped before the settings open, and
// cancelling them does not bring these back.
bool CMainFrame::PrepareUserSettings()
{
    if (IsCombrelShown()) {
        m_app.ShowMessageBox(kCombrelOpenText, CKavloApp::kCaption, platform::MB_OK);
        return false;
    }
    CloseReminder();
    KeepPassportRows();
    SaveViewHistories();
    if (m_userSignedIn) {
        QxFunctionSwitches::Set({1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1});
        if (m_functionBar)
            m_functionBar->SelectDefaultTab();
        CloseAllUserWindows();
        OnDisconnectCommand();
    }
    return true;
}

void CMainFrame::OnUsersCommand(uint32_t command)
{
    if (command != kCmdUsersSettings) {
        if (m_userButtons[0])
            m_userButtons[0]->ShowDropDown(1);
        return;
    }
    if (!PrepareUserSettings())
        return;
    enableAddDel(1);
    setUserIndex(m_currentUserIndex);
    if (!ShowGlobalProp(0, m_target, m_app.SessionSlots().ActiveSession(), false, false))
        return;
    // Sent, not posted: the accounts must hold the edited records before they are written to the
    // file and before SwitchUser reads them.
    platform::SendMessage(m_target, kMsgSaveUsers, 0, 0);
    FileOpertor::GetInstance()->SaveAllToFile(nullptr);
    // The switch follows only if the settings left the current user selected; it then signs that
    // user in with the new records.
    if (getUserIndex() == m_currentUserIndex)
        SwitchUser(kCmdUsersFirst + static_cast<uint32_t>(m_currentUserIndex));
}

void CMainFrame::SwitchUser(uint32_t command)
{
    int index = static_cast<int>(command) - static_cast<int>(kCmdUsersFirst);
    // Stored before any of the checks below, so the choice is remembered even when the switch is
    // then turned down.
    SaveCurrentUserIndex(index);
    CountUnusedButtons();
    if (IsCombrelShown()) {
        m_app.ShowMessageBox(kCombrelOpenText, CKavloApp::kCaption, platform::MB_OK);
        return;
    }
    CFuncStatManager::GetInstance()->AddCount(platform::Utf8ToGbk(kSwitchFeature));
    CUserAccount* current = CurrentAccount();
    // A further switch is ignored until the 4000 ms timer started below has run out, unless the
    // current account is already in the middle of one.
    if (!(current && current->IsSwitchInProgress()) && !m_accountSwitchAllowed)
        return;
    CloseReminder();
    KeepPassportRows();
    // Writes into the current account, so it must come before m_currentUserIndex moves; afterwards
    // the histories would land with the new user.
    SaveViewHistories();
    m_lastAskedIndex = index;
    setCurUsingIndex(m_currentUserIndex);
    m_usersChanged = true;
    ClearOtherSignedIn(index);
    current = CurrentAccount();
    if (!current)
        return;
    if (!current->IsSwitchInProgress()) {
        // ClearOtherSignedIn has already unmarked the current account if another user was asked
        // for. The test therefore stops a repeated request for the same user while the earlier
        // switch is pending.
        if (current->IsSignedIn() && m_userSwitchPending)
            return;
        // PrepareUserSwitch can alter the current account even when it fails, so a copy is put
        // back in that case. Only this account is restored, not the target's.
        auto kept = std::make_unique<CUserAccount>(*current);
        if (!PrepareUserSwitch(index)) {
            *current = *kept;
            return;
        }
        m_currentUserIndex = index;
        // Needed before ActivateCurrentUser: for a further user the shared slot would otherwise
        // still hold the previous one's records.
        LoadFurtherUserSlot(index);
    }
    m_accountSwitchAllowed = false;
    SetTimer(m_timerAccountSwitch, 4000);
    PlaceTipStrip();
    setCurUsingIndex(m_currentUserIndex);
    ActivateCurrentUser();
}
