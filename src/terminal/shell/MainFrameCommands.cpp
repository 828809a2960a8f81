// Menu and toolbar commands of the frame, by id.
#include "MainFrame.h"

#include "DesktopPrograms.h"
#include "KavloApp.h"
#include "DlgUserParam.h"
#include "controls/HyperLink.h"
#include "controls/MDITabs.h"
#include "controls/MyBar.h"
#include "controls/TrueColorToolBar.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/TextQt.h"
#include "platform/qt/ResourcesQt.h"
#include "settings/SetupStore.h"
#include "settings/qt/SetupSheet.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/colorscreen/CommonTipPanel.h"
#include "terminal/colorscreen/core/UrlCoding.h"
#include "terminal/fares/Cal.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/colorscreen/KavloTDEView.h"
#include "terminal/session/TdeDocument.h"
#include "terminal/session/core/PushedNotice.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/DlgExpress.h"
#include "terminal/web/FuncStatManager.h"
#include "terminal/web/PelvoraDelivery.h"
#include "terminal/web/panels/HtmlPanels.h"
#include "terminal/web/QxWebService.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QUrl>

#include <array>
#include <cstring>

#include <map>

namespace {

// Carries out the frame's menu and toolbar commands and works out how they are shown. OnCommand
// offers an id to the active TDE window, then to the hide bar, the handler table and the id
// ranges, and passes the rest to LaterCall. UpdateCommandActions walks the menus and the toolbar
// and applies what OnUpdateCommand says of each id. OnSettings is the longest path: it copies
// records before the sheet opens and compares them afterwards to decide what must reload or sign
// in again. Request flags set by other commands choose which form of the sheet it opens.
constexpr uint32_t kCmdExportSettings = 32823;
constexpr uint32_t kCmdImportSettings = 32824;
constexpr const char* kNoCalculator = "No calculator program is installed (gnome-calculator, kcalc, galculator or xcalc).";

// The file a dialog of the settings commands gives; empty when it was cancelled. Patterns
// match either letter case; the dialog is Qt's own, so it looks the same on every desktop.
std::string ChooseSettingsFile(QWidget* parent, bool save)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(save ? "exportSettingsDialog" : "importSettingsDialog");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QString cfg = "SystemBack Files (*.[Cc][Ff][Gg])";
    const QString ebk = "SystemBack Files (*.[Ee][Bb][Kk])";
    const QString all = "All Files (*)";
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({cfg, all});
        // Qt adds this when the typed name has no suffix: "backup" becomes "backup.CFG", which
        // KindOf reads as CFG.
        dialog.setDefaultSuffix("CFG");
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({cfg, ebk, all});
        dialog.setDefaultSuffix("EBK");
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return platform::QStringToGbk(dialog.selectedFiles().first());
}

// The last three characters of the name, upper-cased, after trailing blanks.
std::string KindOf(std::string path)
{
    while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) {
        path.pop_back();
    }
    // No dot is looked for: "a.ebk " and "webk" both give "EBK". A name of fewer than three
    // characters is taken whole.
    std::string kind = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : kind) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return kind;
}

constexpr uint32_t kStringWebSite = 52, kStringFeedback = 53, kStringHelpLink = 1033,
                   kStringNoPermission = 409;
constexpr uint32_t kMsgColorScreenChanged = 1625;
constexpr const char* kHelpFile = "Kavlo.chm";
// The LCC page of the local proxy on this computer.
constexpr const char* kLccPage = "http://127.0.0.1:4000/KavloServices/dynamic/index?UserName=";
// Marks of CBtnCountEx the commands take away.
constexpr int kMarkRightBar = 1, kMarkColorScreen = 2, kMarkCommandTips = 3;

} // namespace

void CMainFrame::OnCommand(uint32_t id)
{
    // The active TDE window takes its own commands first; a new window is one more of its session.
    if (colorscreen::CKavloTDEView* view = ActiveTdeView()) {
        switch (id) {
        case kCmdNewWindow:
            // The frame's id is replaced by the view's own for a new window; the four ids below
            // are passed on unchanged.
            view->OnCommand(colorscreen::CKavloTDEView::kCmdNewWindow);
            return;
        case colorscreen::CKavloTDEView::kCmdPutSoe:
        case colorscreen::CKavloTDEView::kCmdPutTabStop:
        case colorscreen::CKavloTDEView::kCmdXmit:
        case colorscreen::CKavloTDEView::kCmdSessionFont:
            view->OnCommand(id);
            return;
        default:
            break;
        }
    }
    // The frame's command table; later work adds its rows.
    using Handler = void (*)(CMainFrame&);
    // Built on the first call and shared from then on, so no handler may capture anything: a
    // lambda without captures converts to the plain function pointer, and the frame comes in as
    // its argument.
    static const std::map<uint32_t, Handler> table = {
        // 32838 "显示 Kavlo 向导(&W)...", whatever the stored choice
        {kCmdShowWizard, [](CMainFrame& f) { f.m_app.RunWizard(&f); }},
        {kCmdExportSettings, [](CMainFrame& f) { f.OnExportSettings(); }},
        {kCmdImportSettings, [](CMainFrame& f) { f.OnImportSettings(); }},
        {kCmdShowLogWindow, [](CMainFrame& f) { f.OnShowLogWindow(); }},
        {kCmdConnect, [](CMainFrame& f) { f.OnConnect(); }},
        {kCmdDisconnect, [](CMainFrame& f) { f.OnDisconnectCommand(); }},
        {kCmdPrintSetup, [](CMainFrame& f) { f.m_app.DoPrintSetup(); }},
        {kCmdAbout, [](CMainFrame& f) { f.m_app.OnAbout(); }},
        // The new-window command belongs to the active web panel.
        {CHtmlPanelView::kIdWindowNew, [](CMainFrame& f) {
             // The cast gives null when no window is active or the active one is not a web panel,
             // and the command then does nothing.
             if (auto* panel = qobject_cast<CHtmlPanelFrame*>(f.m_mdiArea ? f.m_mdiArea->activeSubWindow() : nullptr))
                 panel->View()->OnWindowNew();
         }},
        {kCmdSettings, [](CMainFrame& f) { f.OnSettings(); }},
        {kCmdCalculator, [](CMainFrame& f) { f.OnDesktopProgram(FindCalculator(), kNoCalculator); }},
        {kCmdNotepad, [](CMainFrame& f) { f.OnDesktopProgram(FindTextEditor(), kNoTextEditorText); }},
        {kCmdCalendar, [](CMainFrame& f) { CCal(&f).exec(); }},
        {kCmdNewWindow, [](CMainFrame&) {}},  // a new window of a session is not offered
        {kCmdCheckForUpdates, [](CMainFrame& f) { f.OnCheckForUpdates(); }},
        {kCmdPlugInBar, [](CMainFrame& f) { f.OnPlugInBarCommand(); }},
        {kCmdItinerarySettings, [](CMainFrame& f) { f.OnItinerarySettings(); }},
        {kCmdSendMail, [](CMainFrame& f) { f.SendMail(""); }},
        {kCmdCascade, [](CMainFrame& f) { f.OnCascade(); }},
        {kCmdHelpTopics, [](CMainFrame& f) { f.OnHelpTopics(); }},
        {kCmdTechnicalTitle, [](CMainFrame& f) { f.OnTechnicalTitle(); }},
        {kCmdBatchSettings, [](CMainFrame& f) { f.OnBatchSettings(); }},
        {kCmdSealRecall, [](CMainFrame& f) { f.OnSealRecall(); }},
        {kCmdWebSite, [](CMainFrame&) { OpenWebAddress(platform::LoadString(kStringWebSite)); }},
        {kCmdFeedback, [](CMainFrame&) { OpenWebAddress(platform::LoadString(kStringFeedback)); }},
        {kCmdLcc, [](CMainFrame& f) { f.OnLcc(); }},
        {kCmdRightBar, [](CMainFrame& f) { f.OnRightBar(); }},
        {kCmdMessageBar, [](CMainFrame& f) { f.OnMessageBar(); }},
        {kCmdBackOffice, [](CMainFrame& f) { f.OnBackOffice(); }},
        {kCmdCommandTips, [](CMainFrame& f) { f.OnCommandTips(); }},
        {kCmdColorScreen, [](CMainFrame& f) { f.OnColorScreen(); }},
        {kCmdExpress, [](CMainFrame& f) { f.OnExpress(); }},
        {kCmdDelay, [](CMainFrame& f) { f.OnDelay(); }},
        // String 1033 is in no string table: the command then has nothing to open.
        {kCmdHelpLink, [](CMainFrame&) {
             const std::string link = platform::LoadString(kStringHelpLink);
             if (IsWebAddress(link))
                 CHyperLink::OpenLink(link);
         }},
        {kCmdGovProcurement, [](CMainFrame& f) { f.OnGovProcurement(); }},
        {kCmdGroupImport, [](CMainFrame& f) { f.OnGroupImport(); }},
    };
    // The hide bar is asked before the table, and an id it takes goes no further.
    if (RouteToHideBar(id))
        return;
    // The table comes before the ranges, so a row added for an id inside one of them would win
    // over the range.
    const auto row = table.find(id);
    if (row != table.end()) {
        row->second(*this);
        return;
    }
    if (id >= kCmdSessionFirst && id <= kCmdSessionLast) {
        // Slots count from 1: the first id of the range is slot 1, the next is slot 2.
        OnSession(static_cast<int>(id - kCmdSessionFirst) + 1);
        return;
    }
    if (id >= kCmdPlugInFirst && id <= kCmdPlugInLast) {
        OnPlugInCommand(id);
        return;
    }
    if (id >= kCmdUsersFirst && id <= kCmdUsersLast) {
        OnUsersCommand(id);
        return;
    }
    if (id >= kCmdSessionSettingsFirst && id <= kCmdSessionSettingsLast) {
        // Sessions count from 0 here, unlike the slots above: the first id of the range is session
        // 0.
        OnSessionSettings(static_cast<int>(id - kCmdSessionSettingsFirst));
        return;
    }
    // The upper bound is exclusive, unlike the ranges above: the last batch id is kCmdBatchFirst +
    // kBatchMenuItems - 1.
    if (id >= kCmdBatchFirst && id < kCmdBatchFirst + kBatchMenuItems) {
        OnBatchItem(static_cast<int>(id - kCmdBatchFirst));
        return;
    }
    // Commands whose handlers come with later work.
    LaterCall("Command " + std::to_string(id));
}

void CMainFrame::OnExportSettings()
{
    std::string path = ChooseSettingsFile(this, true);
    if (path.empty()) {
        return;
    }
    if (!FileOpertor::GetInstance()->SaveAllToFile(path.c_str())) {
        platform::ShowMessageBox(this, "Export File Error!", "Kavlo 3", platform::MB_OK);
    }
}

void CMainFrame::OnImportSettings()
{
    std::string path = ChooseSettingsFile(this, false);
    if (path.empty()) {
        return;
    }
    std::string kind = KindOf(path);
    if (kind == "EBK") {
        // Only a result of 1 counts as loaded. With any other the user is told, and neither the
        // saving nor the restoring of accounts takes place.
        if (LoadAllConfFromFile(path.c_str()) != 1) {
            platform::ShowMessageBox(this, "Import File Error!", "Kavlo 3", platform::MB_OK);
            return;
        }
        FileOpertor::GetInstance()->SaveAllToFile(nullptr);
    } else if (kind == "CFG") {
        // A refused file is told by the import itself.
        FileOpertor::GetInstance()->ImportConfigFile(path.c_str());
    }
    RestoreUserAccounts();
}

void CMainFrame::OnDesktopProgram(const std::string& path, const char* missing)
{
    // An empty path means that no program was found, and the caller's own text is shown.
    if (path.empty()) {
        m_app.ShowMessageBox(missing, CKavloApp::kCaption, platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    if (!StartDesktopProgram(path))
        m_app.ShowMessageBox("Cannot start " + path + ".", CKavloApp::kCaption, platform::MB_OK);
}

void CMainFrame::OnSession(int slot)
{
    ActivateSessionSlot(slot);
}

CMainFrame::CommandState CMainFrame::OnUpdateCommand(uint32_t id) const
{
    // An id without a branch below keeps the defaults of CommandState.
    CommandState state;
    if (id == kCmdConnect) {
        state.enabled = !IsLinkUp();
    } else if (id == kCmdDisconnect) {
        state.enabled = IsLinkUp();
    } else if (id >= kCmdSessionFirst && id <= kCmdSessionLast) {
        // Uses the same numbering from 1 as OnCommand, and fills in both fields.
        GetSessionSlotState(static_cast<int>(id - kCmdSessionFirst) + 1, state.enabled, state.checked);
    } else if (id == kCmdTechnicalTitle) {
        state.enabled = IsLinkUp();
        // The mark shows only while the link is up, even when the title flag itself is on.
        state.checked = state.enabled && m_technicalTitle;
    } else if (id == kCmdLcc) {
        state.enabled = IsLinkUp();
    } else if (id == kCmdSealRecall) {
        state.checked = m_app.Settings().others.Value[7] != 0;
    } else if (id == kCmdRightBar) {
        state.checked = m_functionBarShown;
    } else if (id == kCmdMessageBar) {
        state.checked = m_messageBarShown;
    } else if (id == kCmdBackOffice) {
        state.enabled = CQxWebService::GetInstance()->IsFunctionEnabled(4) != 0;
    } else if (id == kCmdCommandTips) {
        state.checked = m_viewTipMode;
    } else if (id == kCmdColorScreen) {
        state.checked = m_eraseMode;
    } else if (id == kCmdPlugInBar) {
        state.enabled = m_plugInBar != nullptr;
        state.checked = m_plugInBarShown;
    } else if (id == kCmdGovProcurement) {
        state.enabled = IsLinkUp();
    } else if (id == kCmdGroupImport) {
        state.enabled = IsLinkUp() && CQxWebService::GetInstance()->IsFunctionEnabled(3) != 0;
    }
    return state;
}

bool CMainFrame::HasCommandState(uint32_t id)
{
    // Has to name each id that OnUpdateCommand has a branch for, because UpdateCommandActions
    // passes over the others. A new branch needs its id here or, if it sets a check mark, in
    // CheckableCommand, which this includes.
    return CheckableCommand(id) || id == kCmdConnect || id == kCmdDisconnect || id == kCmdLcc ||
           id == kCmdBackOffice || id == kCmdGovProcurement || id == kCmdGroupImport;
}

bool CMainFrame::CheckableCommand(uint32_t id)
{
    return (id >= kCmdSessionFirst && id <= kCmdSessionLast) || id == kCmdPlugInBar || id == kCmdTechnicalTitle ||
           id == kCmdSealRecall || id == kCmdRightBar || id == kCmdMessageBar || id == kCmdCommandTips ||
           id == kCmdColorScreen;
}

void CMainFrame::UpdateCommandActions()
{
    // A lambda has no name to call itself by, so it receives itself as the second argument and can
    // go down through submenus of any depth.
    const auto update = [this](const QList<QAction*>& actions, auto& self) -> void {
        for (QAction* action : actions) {
            // An action that opens a submenu gets no state of its own; only its entries are looked
            // at.
            if (action->menu()) {
                self(action->menu()->actions(), self);
                continue;
            }
            // An action without data carries no command id, and toUInt would turn it into 0.
            if (action->isSeparator() || !action->data().isValid())
                continue;
            const uint32_t id = action->data().toUInt();
            if (!HasCommandState(id))
                continue;
            const CommandState state = OnUpdateCommand(id);
            action->setEnabled(state.enabled);
            if (CheckableCommand(id)) {
                // The action is made checkable first, since a check mark needs that. Setting the
                // mark emits toggled but not triggered, so it does not pass for a click.
                action->setCheckable(true);
                action->setChecked(state.checked);
            }
        }
    };
    update(menuBar()->actions(), update);
    if (m_toolBar)
        update(m_toolBar->actions(), update);
}

// --- the settings command ---

void CMainFrame::ReadWorkLogSettings()
{
    // These copies are what ApplyWorkLogSettings compares with, so they must be taken before the
    // sheet opens. The map is emptied first, which drops entries for documents that have closed
    // since the last time.
    GetGWorkLog(&m_workLogCopy);
    m_sessionLogCopies.clear();
    if (!m_sessions)
        return;
    for (CKavloDoc* doc : m_sessions->Documents())
        GetSWorkLog(doc->SessionNumber(), &m_sessionLogCopies[doc]);
}

bool CMainFrame::ApplyWorkLogSettings()
{
    bool changed = false;
    const WORK_LOG_INFO& now = m_app.Settings().workLog;
    // The record is compared byte by byte as a whole, so a difference in any field counts as a
    // change.
    if (std::memcmp(&now, &m_workLogCopy, sizeof now) != 0) {
        changed = true;
        // The logs of the old record close; per-session logs are kept by the accounts and
        // close with each line.
        if (m_workLogCopy.Enable && !m_workLogCopy.PerSession) {
            // The old record decides what closes, and this comes before the new one opens
            // anything. A change from the database to a file thus leaves the first before starting
            // the second.
            m_app.DisconnectHistoryDb();
            if (m_app.IsGlobalLogOpen())
                m_app.CloseGlobalLog();
        }
        // Opens the database or the file, not both. When the new record asks for logs per session,
        // nothing is opened here.
        if (now.Enable && !now.PerSession) {
            if (now.ToDatabase)
                m_app.ConnectHistoryDb();
            else
                m_app.OpenGlobalLog();
        }
    }
    if (m_sessions) {
        for (CKavloDoc* doc : m_sessions->Documents()) {
            SESSION_LOG_INFO fresh{};
            GetSWorkLog(doc->SessionNumber(), &fresh);
            const auto copy = m_sessionLogCopies.find(doc);
            // A document without a copy was not there when the copies were taken, so it loads its
            // settings as if they had changed.
            if (copy == m_sessionLogCopies.end() || std::memcmp(&fresh, &copy->second, sizeof fresh) != 0)
                doc->LoadSessionSettings();
        }
    }
    // Speaks of the common record only; sessions whose own log record changed have already been
    // reloaded above.
    return changed;
}

void CMainFrame::OnSettings()
{
    // 1. the users as they stand; the port task goes while the printing settings may change
    setUserIndex(m_currentUserIndex);
    setCurUsingIndex(m_currentUserIndex);
    m_usersChanged = false;
    if (m_spoolTaskId != 0 && m_spoolWatch && m_spoolWatch->deleteTask) {
        m_spoolWatch->deleteTask(m_spoolTaskId);
        // With the id at zero the same task is not deleted a second time.
        m_spoolTaskId = 0;
    }
    // 2. what a change is measured against
    const int pagesBefore = m_app.Settings().others.Value[6];
    ReadWorkLogSettings();
    // One entry for each possible session number, open or not, so the number itself serves as the
    // index in the comparison later.
    std::array<FONT_COLOR, kAccountSessions> fonts{};
    for (int session = 0; session < kAccountSessions; ++session)
        GetFont_Color(session, &fonts[static_cast<size_t>(session)]);
    FONT_LINK_TABLE links{};
    GetFontLink(links);
    enableAddDel(0);
    // 3. the sheet
    const int indexBefore = m_currentUserIndex;
    const int active = m_app.SessionSlots().ActiveSession();
    bool ok = false;
    // The tool page is opened with no sessions and -1 as the active one, the font page with the
    // session asked for, and the plain sheet with a session count of 0 while the link is down.
    // Each flag is cleared before its sheet opens, so a request serves one sheet only.
    if (m_toolPageRequest) {
        m_toolPageRequest = false;
        ok = ShowGlobalProp(0, m_target, -1, true, false);
    } else if (m_fontPageRequest) {
        m_fontPageRequest = false;
        ok = ShowGlobalProp(TerminalSessionCount(), m_target, m_fontPageSession, false, true);
    } else {
        ok = ShowGlobalProp(IsLinkUp() ? TerminalSessionCount() : 0, m_target, active, false, false);
    }
    // A sheet that was not accepted puts the user index back before it is handed on. Steps 4 to 8
    // run all the same; only what follows them depends on ok.
    if (!ok)
        m_currentUserIndex = indexBefore;
    setUserIndex(m_currentUserIndex);
    setCurUsingIndex(m_currentUserIndex);
    m_closedByRequest = true;
    m_archiveQueryPending = true;
    // 4. the settings block again
    const DIRECT_PRINT_INFO print = m_app.Settings().directPrint;
    // The direct-print record was copied by value just before, since a reference would show the
    // reloaded data on both sides of the comparison. Direct printing is restarted only if the two
    // differ.
    m_app.ReloadSettingsRecords();
    if (std::memcmp(&print, &m_app.Settings().directPrint, sizeof print) != 0) {
        DisconnectDirectPrint();
        StartDirectPrint();
    }
    m_app.RefreshOthersFlag();
    RebuildBatchMenu();
    // 5. the sessions reload when what they show changed
    CUserAccount* account = CurrentAccount();
    // Decides which documents are compared and reloaded below: the TDE documents for a web user,
    // the session documents otherwise. Without an account it is false.
    const bool webUser =
        account && CQxWebService::GetInstance()->CheckServerHost(
                       std::string(account->Records().KavloInfo.UserName,
                                   strnlen(account->Records().KavloInfo.UserName, kTextLen)));
    // A number outside the array has no earlier copy to compare with and counts as unchanged.
    const auto fontChanged = [&](int session) {
        if (session < 0 || session >= kAccountSessions)
            return false;
        FONT_COLOR now{};
        GetFont_Color(session, &now);
        return std::memcmp(&now, &fonts[static_cast<size_t>(session)], sizeof now) != 0;
    };
    FONT_LINK_TABLE linksNow{};
    GetFontLink(linksNow);
    const bool linksChanged = std::memcmp(links, linksNow, sizeof links) != 0;
    bool changed = false;
    if (webUser) {
        for (ITdeDocument* doc : TdeDocuments())
            changed = changed || fontChanged(doc->SessionNumber());
    } else if (m_sessions) {
        // The link table is common to the sessions, so a change in it counts as soon as one
        // document is open. For a web user it is not consulted.
        for (CKavloDoc* doc : m_sessions->Documents())
            changed = changed || linksChanged || fontChanged(doc->SessionNumber());
    }
    // Called on a line of its own because it also switches the logs: inside the condition below,
    // || would skip it whenever a font had changed.
    const bool logChanged = ApplyWorkLogSettings();
    if (changed || logChanged || pagesBefore != m_app.Settings().others.Value[6]) {
        if (webUser) {
            for (ITdeDocument* doc : TdeDocuments())
                doc->LoadSessionSettings();
            // A new font or colour shows on the screens, with what they last displayed.
            if (changed)
                ApplyTdeSessionSettings();
        } else if (m_sessions) {
            for (CKavloDoc* doc : m_sessions->Documents())
                doc->LoadSessionSettings();
        }
        // ApplyWorkLogSettings leaves the copy from step 2 as it was, so this still compares with
        // the record from before the sheet.
        if (std::memcmp(&m_app.Settings().workLog, &m_workLogCopy, sizeof m_workLogCopy) != 0)
            m_app.SetWorkLogChanged(true);
        if (QMdiSubWindow* window = m_mdiArea ? m_mdiArea->activeSubWindow() : nullptr)
            window->raise();
    }
    // 6-8. printing path, servers and the PassInfo handling as the settings now say
    StartPrintingPath();
    if (!m_app.IsAutomationStart())
        BuildServerList(CurrentAccount());
    m_app.ReadPiHandling();
    // 9. users saved and read back; a changed current user signs in again
    if (!ok)
        return;
    FileOpertor& file = *FileOpertor::GetInstance();
    // The save must come before the reads below, which fetch the users again and hand them on in
    // the form the store gives back.
    file.SaveAllToFile(nullptr);
    auto users = std::make_unique<MULTI_USER_INFOS>();
    file.ReadMultiUserInfos(users.get());
    std::vector<EXTERNAL_USER_INFO> further;
    file.ReadExternalUsers(further);
    SetMultiUserInfos(users.get());
    setExternalUserInfo(further);
    if (CurrentAccount()) {
        m_usersChanged = true;
        CUserAccount* current = nullptr;
        // A new sign-in needs three things: the index is still the current one, it has an account,
        // and that account's records differ from those of the previous account.
        if (getUserIndex() == m_currentUserIndex && GetUserAccount(m_currentUserIndex, &current) &&
            UserRecordsDiffer(current->Records(), m_previousAccount->Records())) {
            current->ClearSessionTexts();
            current->LoadSessionLogs();
            // The mark stands for the whole switch and is taken off below, also when
            // PrepareUserSettings refuses and no switch is made.
            current->SetSwitchInProgress(1);
            // SwitchUser takes a command id, so the index is turned into one: user 2 becomes
            // kCmdUsersFirst + 2.
            if (PrepareUserSettings())
                SwitchUser(kCmdUsersFirst + static_cast<uint32_t>(m_currentUserIndex));
            current->SetSwitchInProgress(0);
        }
    }
    // Reached only after an accepted sheet. When there is no order delivery, there is no login to
    // clear.
    if (CPelvoraOrderDelivery* orders = CPelvoraOrderDelivery::Existing())
        orders->ClearLogin();
}

// --- further commands ---

bool CMainFrame::OpenWebAddress(const std::string& address)
{
    // Only http and https with a host: the desktop's opener would run a local file.
    if (!IsWebAddress(address))
        return false;
    // In strict mode Qt does not repair a malformed address but makes an invalid URL of it.
    return QDesktopServices::openUrl(QUrl(platform::GbkToQString(address), QUrl::StrictMode));
}

std::string CMainFrame::LccPageAddress(const std::string& userName)
{
    // The name is encoded because a raw & in it would end the parameter: "A&B" would arrive as
    // user "A" and a second parameter "B".
    return std::string(kLccPage) + colorscreen::UrlEncode(userName) + "&bo=lcc";
}

void CMainFrame::OnHelpTopics()
{
    std::string folder = m_app.ProgramFolder();
    // Adds the slash only where it is missing. An empty folder gets none, which leaves the bare
    // file name, relative to the working directory.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    const QString path = platform::GbkToQString(folder + kHelpFile);
    if (QFileInfo(path).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CMainFrame::OnTechnicalTitle()
{
    // Flipped first, so that the titles and the tabs are renewed under the new value.
    m_technicalTitle = !m_technicalTitle;
    if (m_sessions) {
        for (CKavloDoc* doc : m_sessions->Documents())
            doc->SetTitle();
    }
    if (m_mdiTabs)
        m_mdiTabs->Update();
}

void CMainFrame::OnBatchSettings()
{
    // Makes OnSettings open the sheet in its tool-page form.
    m_toolPageRequest = true;
    OnSettings();
    m_toolPageRequest = false;
}

void CMainFrame::OnSessionSettings(int session)
{
    RequestFontPage(session);
    OnSettings();
    ClearFontPageRequest();
    if (!m_sessions)
        return;
    // Runs whatever the sheet returned, so the chosen session loads its settings again even if
    // OnSettings saw no difference.
    for (CKavloDoc* doc : m_sessions->Documents()) {
        if (doc->SessionNumber() == session)
            doc->LoadSessionSettings();
    }
}

void CMainFrame::OnSealRecall()
{
    OTHERS_INFO& others = m_app.Settings().others;
    // Any value but 0 counts as on, as it does for the check mark in OnUpdateCommand: 1 and 5 both
    // go to 0, and 0 goes to 1.
    others.Value[7] = others.Value[7] != 0 ? 0 : 1;
    SetOthers(&others);
}

void CMainFrame::OnLcc()
{
    // The address has to be in the panel state before the window opens, since the call below
    // passes only a document name.
    PanelState().pendingPlainUrl = LccPageAddress(m_app.CurrentUserName());
    m_app.OpenWindowByDocName("HTMLDoc");
}

void CMainFrame::OnRightBar()
{
    if (!m_functionBar)
        return;
    const bool show = !m_functionBarShown;
    // Here the mark goes when the bar is hidden, whereas the command tips and the colour screen
    // take theirs away when switched on.
    if (!show)
        CBtnCountEx::GetInstance()->MarkUsed(kMarkRightBar);
    SetFunctionBarShown(show);
    m_rightBarShown = show;
    CMainIniFile::Instance()->SetRightBarVisible(show);
}

void CMainFrame::OnMessageBar()
{
    // The flag changes even when there is no holder, and the menu's check mark follows the flag.
    m_messageBarShown = !m_messageBarShown;
    if (m_scrollMsgHolder)
        m_scrollMsgHolder->setVisible(m_messageBarShown);
}

void CMainFrame::OnBackOffice()
{
    CDlgUserParam dialog(this, &m_app);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The order delivery signs in again with the new settings.
    if (CPelvoraOrderDelivery* orders = CPelvoraOrderDelivery::Existing())
        orders->ClearLogin();
}

void CMainFrame::OnCommandTips()
{
    // From here on m_viewTipMode is read as the new state: it decides whether the tip is hidden,
    // which count is raised and what is saved.
    SetViewTipFlag(!m_viewTipMode);
    if (!m_viewTipMode)
        colorscreen::GetCommonTipPanel().HideTip();
    CFuncStatManager* stats = CFuncStatManager::GetInstance();
    if (m_viewTipMode) {
        // The literal is UTF-8 and is converted to GBK for the counter. Switching on and switching
        // off are counted under separate names.
        stats->AddCount(platform::Utf8ToGbk("指令提示|开"));
        CBtnCountEx::GetInstance()->MarkUsed(kMarkCommandTips);
    } else {
        stats->AddCount(platform::Utf8ToGbk("指令提示|关"));
    }
    SaveViewTipMode(m_viewTipMode ? 1 : 0);
}

void CMainFrame::OnColorScreen()
{
    // The colour screen is the structured screen's mode; setting it stores it.
    SetEraseMode(!m_eraseMode);
    if (m_sessions) {
        for (CKavloDoc* doc : m_sessions->Documents()) {
            CKavloView* view = m_sessions->MainView(doc);
            // Only switching off clears the history and loads the view screen. The loading is done
            // for a document without a main view too, while clearing and repainting need one.
            if (!m_eraseMode) {
                if (view)
                    view->ClearScreenHistory();
                doc->LoadViewScreen();
            }
            if (view)
                view->update();
        }
    }
    CFuncStatManager* stats = CFuncStatManager::GetInstance();
    if (m_eraseMode) {
        stats->AddCount(platform::Utf8ToGbk("彩屏显示|开"));
        CBtnCountEx::GetInstance()->MarkUsed(kMarkColorScreen);
    } else {
        stats->AddCount(platform::Utf8ToGbk("彩屏显示|关"));
    }
    // Posted and not sent, so the target takes it up after this command has finished with the
    // documents.
    platform::PostMessage(m_target, kMsgColorScreenChanged, 0, 0);
}

void CMainFrame::OnExpress()
{
    if (CQxWebService::GetInstance()->IsFunctionEnabled(7) != 0) {
        CDlgExpress::ShowDialog();
        return;
    }
    m_app.ShowMessageBox(platform::LoadString(kStringNoPermission));
}

void CMainFrame::OnDelay()
{
    // Without an active session document the command does nothing. Otherwise the text goes out
    // first and the view screen is saved after it.
    CKavloDoc* doc = ActiveSessionDocument();
    if (!doc)
        return;
    doc->SendRawText("DELAY");
    doc->SaveViewScreen();
}
