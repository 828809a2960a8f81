// The frame's side of the web-terminal service: the account it lends the service, the
// service's sign-in on the sign-in road, the effects the workers post, the order poll and
// the service's part of the close.
#include "MainFrame.h"

#include "KavloApp.h"
#include "UserAccount.h"
#include "controls/MyBar.h"

#include "terminal/colorscreen/core/CommandNode.h"
#include "terminal/colorscreen/core/WebLoginForm.h"
#include "terminal/web/QxWebService.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/browser/BrowserView.h"
#include "platform/qt/TextQt.h"

#include <cstring>

namespace {

// Signs the current user in through the web service and carries out on the frame what the
// service's workers post. ServiceAccount gathers the sign-in data, SignInThroughService hands it
// over and queues the login form, and the answers come back as effects or as a failure text.
// Effects also start and stop the order poll, whose ticks are passed to the service only for a
// logged-in service user. At the close FinishWebService clears the queues and reports the link as
// gone.
constexpr uint32_t kBusyString = 415;

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

} // namespace

QxAccount CMainFrame::ServiceAccount() const
{
    QxAccount out;
    // CurrentAccount is not const, though it changes nothing; the cast allows this const method to
    // use it.
    const CUserAccount* account = const_cast<CMainFrame*>(this)->CurrentAccount();
    if (!account)
        return out;
    const MUL_KAVLO_INFO& record = account->Records().KavloInfo;
    out.present = true;
    out.userName = Field(record.UserName, sizeof record.UserName);
    // The password comes from the running sign-in, not from the user's record, so m_signInPassword
    // must be set before this is called.
    out.password = m_signInPassword;
    // A server number outside the table falls back to entry 0, which keeps the array access in
    // range.
    const int selected = record.ServerNo >= 0 && record.ServerNo < kServerCount ? record.ServerNo : 0;
    out.serverName = Field(record.ServerName[selected], sizeof record.ServerName[selected]);
    const std::string first = m_serverList.empty() ? out.serverName : m_serverList.front();
    // Cuts the port off: "host:443" becomes "host". Without a colon find returns npos and the
    // whole text stays.
    out.firstServer = first.substr(0, first.find(':'));
    out.port = record.ServerPort;
    out.proxy = m_app.AccountProxy();
    return out;
}

void CMainFrame::SignInThroughService()
{
    CQxWebService& service = *CQxWebService::GetInstance();
    // The account goes in before the command is queued, so the service has it when the sign-in is
    // worked on.
    service.SetAccount(ServiceAccount());
    std::string form;
    colorscreen::BuildWebLoginForm(form, m_signInUser.c_str(), m_signInPassword.c_str(), colorscreen::kWebLoginClientType,
                                   colorscreen::kWebLoginLocale);
    const std::shared_ptr<colorscreen::CommandNode> node = colorscreen::CreateCommandNode(form, colorscreen::kNodeSignIn);
    // Set when the form is queued, not when the answer arrives; OnOrderPollTimer tests this flag.
    service.SetLoggedIn(true);
    service.QueueCommand(node);
    if (m_functionBar)
        m_functionBar->BuildTabs(CMyBar::kWebTerminalTabs);
}

void CMainFrame::OnServiceEffect(platform::WParam effect, platform::LParam lParam)
{
    switch (effect) {
    case kEffectConnected:
        m_linkUp = true;
        break;
    case kEffectSignedIn:
        m_signedInThroughService = true;
        MarkUserSignedIn(m_currentUserIndex);
        StartUserSwitchTimer();
        SaveCurrentUserIndex(m_currentUserIndex);
        ReloadSessionTexts();
        break;
    case kEffectStartOrderPoll:
        // For this effect lParam is the interval in milliseconds, while for the title it is a text
        // block.
        SetTimer(m_timerOrderQuery, static_cast<int>(lParam));
        break;
    case kEffectStopOrderPoll:
        KillTimer(m_timerOrderQuery);
        break;
    case kEffectFirstLogin:
        SetTimer(m_timerOrderRefresh, CQxWebService::kFirstLoginDelayMs);
        break;
    case kEffectTitle: {
        // The frame owns the posted block and frees it once the title is set; a null block leaves
        // the title as it was.
        auto* text = reinterpret_cast<char*>(lParam);
        if (text) {
            setWindowTitle(platform::GbkToQString(text));
            platform::FreeMessageBlock(text);
        }
        break;
    }
    case kEffectGiveUp:
        if (m_functionBar)
            m_functionBar->ShowTab(m_functionBar->LastIndex());
        m_app.ShowMessageBox(platform::LoadString(kBusyString), CKavloApp::kCaption, platform::MB_OK);
        break;
    case kEffectHideConnecting:
        HideConnectingDialog();
        break;
    case kEffectEndBrowserSession:
        platform::EndBrowserSession();
        break;
    default:
        break;
    }
}

void CMainFrame::OnServiceSignInFailure(platform::LParam lParam)
{
    auto* text = reinterpret_cast<char*>(lParam);
    if (!text)
        return;
    // Copied before the block is freed, because the message box needs the text afterwards. The
    // connecting dialog is hidden first so that it does not stand beside the box.
    const std::string shown = text;
    platform::FreeMessageBlock(text);
    HideConnectingDialog();
    m_app.ShowMessageBox(shown, CKavloApp::kCaption, platform::MB_OK);
}

void CMainFrame::OnOrderPollTimer()
{
    CQxWebService& service = *CQxWebService::GetInstance();
    const CUserAccount* account = CurrentAccount();
    if (!account)
        return;
    const std::string user = Field(account->Records().KavloInfo.UserName, sizeof account->Records().KavloInfo.UserName);
    // A tick that fails these checks is skipped without stopping the timer, so polling goes on
    // once they hold again.
    if (service.CheckServerHost(user) && service.IsLoggedIn())
        service.OnOrderQueryTimer();
}

void CMainFrame::FinishWebService()
{
    CQxWebService& service = *CQxWebService::GetInstance();
    const CUserAccount* account = CurrentAccount();
    const std::string user =
        account ? Field(account->Records().KavloInfo.UserName, sizeof account->Records().KavloInfo.UserName) : std::string();
    if (account && service.CheckServerHost(user))
        service.ClearQueues();
    if (m_linkUp && service.IsReady()) {
        // Cleared before the status is reported, so a second call does not report the same link as
        // lost again.
        m_linkUp = false;
        OnLinkStatus(1, 0);
    }
}
