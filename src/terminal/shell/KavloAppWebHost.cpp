// What the web-service clients take from the application: the connection, the current user
// with its ids, the proxies of the settings and the main window.
#include "KavloApp.h"
#include "MainFrame.h"
#include "UserAccount.h"

#include "terminal/web/QxWebService.h"

#include <cstring>

namespace {

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// The port of the record's type: the first for 0, the second for 1, else none.
int PortOfType(const PROXY_INFO& proxy)
{
    return proxy.Type == 0 ? proxy.ServerPort[0] : proxy.Type == 1 ? proxy.ServerPort[1] : 0;
}

WebProxy FromRecord(bool use, const PROXY_INFO& proxy)
{
    WebProxy out;
    out.use = use;
    out.kind = proxy.Type;
    out.host = Field(proxy.ProxyName, sizeof proxy.ProxyName);
    out.port = PortOfType(proxy);
    out.auth = proxy.NeedCerti != 0;
    out.user = Field(proxy.UserName, sizeof proxy.UserName);
    out.password = Field(proxy.Password, sizeof proxy.Password);
    return out;
}

} // namespace

bool CKavloApp::IsConnected() const
{
    const bool linkUp = m_mainFrame && m_mainFrame->IsLinkUp();
    return linkUp || CQxWebService::GetInstance()->IsLoggedIn();
}

std::string CKavloApp::CurrentUserName() const
{
    return Field(m_settings->mulKavlo.UserName, sizeof m_settings->mulKavlo.UserName);
}

std::string CKavloApp::CurrentUserId() const
{
    const CUserAccount* account = m_mainFrame ? m_mainFrame->CurrentAccount() : nullptr;
    return account ? account->UserId() : std::string();
}

std::string CKavloApp::CurrentOfficeId() const
{
    const CUserAccount* account = m_mainFrame ? m_mainFrame->CurrentAccount() : nullptr;
    return account ? account->OfficeId() : std::string();
}

WebProxy CKavloApp::AccountProxy() const
{
    const CUserAccount* account = m_mainFrame ? m_mainFrame->CurrentAccount() : nullptr;
    if (!account || !account->Records().KavloInfo.UseProxy)
        return {};
    return FromRecord(true, account->Records().ProxyInfo);
}

WebProxy CKavloApp::ApplicationProxy() const
{
    return FromRecord(m_settings->mulKavlo.UseProxy != 0, m_settings->proxy);
}

platform::TargetId CKavloApp::MainWindow() const { return platform::FindWindow(kMainWindowClass); }
