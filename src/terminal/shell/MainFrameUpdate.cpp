// The frame's side of the updates: the notices of the download thread (1403), the
// check-for-update command (32879) and the prompt strip on every resize.
#include "MainFrame.h"
#include "controls/HideBar.h"

#include "KavloApp.h"
#include "UpdateManager.h"
#include "UpdateTipDlg.h"

#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"

#include <QResizeEvent>

#include <cstring>

namespace {

// Shows the user what the download thread reports and runs the update check asked for from the
// menu. A notice becomes a log line, a warning box or a look at the prompt. The manual check
// compares the installed version with the one CUpdateManager returns, and starts a download only
// after the user's OK. Finished downloads, resizes and accepted updates all reach the prompt
// through UpdatePrompt, which sets the frame on it anew each time.
constexpr uint32_t kNoUpdateInfo = 142;    // "无法获取更新信息！"
constexpr uint32_t kAlreadyNewest = 143;   // "您使用的软件已经是最新版本！"
constexpr uint32_t kNewerVersion = 144;    // "检测到最新版本为%s, ..." with the version

std::string WithVersion(std::string text, const std::string& version)
{
    // Only the first %s is replaced; a text without one comes back unchanged.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, version);
    return text;
}

} // namespace

CUpdateTipDlg* CMainFrame::UpdatePrompt()
{
    CUpdateTipDlg* prompt = GetUpdateTipDlg();
    prompt->SetFrame(this);
    return prompt;
}

std::string CMainFrame::UpdateAccountName()
{
    // The account counts only while the link is up: with the link down, or with an empty user
    // name, the check runs as GUEST.
    const CUserAccount* account = IsLinkUp() ? CurrentAccount() : nullptr;
    if (!account)
        return "GUEST";
    const char* name = account->Records().KavloInfo.UserName;
    const std::string user(name, strnlen(name, sizeof account->Records().KavloInfo.UserName));
    return user.empty() ? "GUEST" : user;
}

void CMainFrame::OnUpdateNotify(platform::WParam kind, platform::LParam text)
{
    // The message carries ownership of the block, so the text is copied and the block freed here,
    // before the switch, whatever the kind. A null block reads as an empty line.
    auto* block = reinterpret_cast<char*>(text);
    const std::string line = block ? block : "";
    if (block)
        platform::FreeMessageBlock(block);
    switch (kind) {
    case CUpdateManager::kNotifyLog:
        AddLogLine(line);
        break;
    case CUpdateManager::kNotifyError:
        m_app.ShowMessageBox(line, "", platform::MB_OK | platform::MB_ICONWARNING);
        break;
    case CUpdateManager::kNotifyFinished:
        UpdatePrompt()->CheckAndShow();
        break;
    default:
        break;
    }
}

void CMainFrame::OnCheckForUpdates()
{
    const std::string installed =
        platform::ReadProfileString("Version", "ClientVersion", "", CUpdateManager::InstalledIniPath())
            .substr(0, CUpdateManager::kMaxVersionLength);
    std::string update;
    bool asked = false;
    {
        // The inner scope destroys the manager before any message box opens.
        CUpdateManager manager;
        manager.SetAccount(UpdateAccountName());
        asked = manager.CheckVersion(update);
    }
    if (!asked) {
        m_app.ShowMessageBox(platform::LoadString(kNoUpdateInfo), CKavloApp::kCaption, platform::MB_OK);
        return;
    }
    if (update.empty() || update == installed) {
        m_app.ShowMessageBox(platform::LoadString(kAlreadyNewest), CKavloApp::kCaption, platform::MB_OK);
        return;
    }
    if (m_app.ShowMessageBox(WithVersion(platform::LoadString(kNewerVersion), update), "", platform::MB_OKCANCEL) !=
        platform::IDOK)
        return;
    platform::WritePrivateProfileString("Version", "IgnoreVersion", "", CUpdateManager::InstalledIniPath().c_str());
    UpdatePrompt()->StartDownload();
}

void CMainFrame::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    UpdatePrompt()->CheckAndShow();
    if (m_hideBar && m_toolBar)
        m_hideBar->SetBarHeight(height());
    OnWindowPosChanged();
}
