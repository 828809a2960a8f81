// The sign-in road: the server list, the account, login-dialog and automation roads to one
// connection attempt, and the retry on the next server.
#include "KavloApp.h"
#include "MainFrame.h"
#include "DlgWaiting.h"

#include "CnnDlg.h"
#include "ErrorMessage.h"
#include "LogIn.h"
#include "OsVersion.h"
#include "SignInToken.h"
#include "controls/MyBar.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "terminal/common/Deployment.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/session/core/SessionCipher.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/PelvoraDelivery.h"
#include "terminal/web/QxWebService.h"

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kDefaultServerString = 46;
constexpr uint32_t kLanguageString = 47;
constexpr uint32_t kCertiModeError = 101;

// strnlen stops at the array's capacity, so a field filled to its last byte with no terminating
// zero is still read within its bounds. Shorter text ends at its first zero.
std::string Field(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// Signed in, or both name and password known.
bool Usable(const CUserAccount* account) { return account && (account->IsSignedIn() || account->HasCredentials()); }

// Without a colon, find returns npos and substr keeps the whole text: "gw:443" gives "gw", and
// "gw" stays "gw".
std::string HostPart(const std::string& server) { return server.substr(0, server.find(':')); }

} // namespace

// An account that is neither signed in nor complete leaves m_serverList as it was, so an earlier
// list can still be in place afterwards.
void CMainFrame::BuildServerList(const CUserAccount* account)
{
    if (!Usable(account))
        return;
    m_serverList = signin::BuildServerList(account->Records().KavloInfo, platform::LoadString(kDefaultServerString));
}

void CMainFrame::BuildServerListFromSettings()
{
    m_serverList = signin::BuildServerList(m_app.Settings().mulKavlo, platform::LoadString(kDefaultServerString));
}

// The block must be signin::kClientInfoSize bytes long; the callers here size and zero it first.
// The password is a parameter because the automation road signs in with its own and leaves
// m_signInPassword alone.
void CMainFrame::BuildClientInfo(uint8_t* block, const std::string& password) const
{
    // Only the first character of the language string is sent; an empty string gives a zero byte
    // instead of reading past its end.
    const std::string language = platform::LoadString(kLanguageString);
    signin::FillClientInfo(block, password, m_localAddress, m_app.GetVersionText(), GetOsVersionCode(),
                           language.empty() ? '\0' : language[0], m_redirect.on);
}

// Account road to a connection attempt. It settles user and password first, because StartAttempt
// and the token request read them from m_signInUser and m_signInPassword, then builds the server
// list that ChooseServer takes its first entry from.
void CMainFrame::ConnectUser(CUserAccount* account)
{
    if (CPelvoraDelivery* orders = CPelvoraDelivery::Existing())
        orders->ClearLogin();
    // A redirect left on would make StartAttempt replace server, user and password with the
    // redirect's values, so a sign-in started by the user clears it. RetryNextServer leaves it on
    // purposely, to try the same gateway again.
    m_redirect.on = false;
    m_retryMark = false;
    if (!Usable(account))
        return;
    const MUL_KAVLO_INFO& terminal = m_app.Settings().mulKavlo;
    // Mode 1 takes the same filler text for user and password, mode 0 takes both from the account,
    // and other values end the sign-in with a message before a link is touched.
    if (terminal.CertiMode == 1) {
        m_signInUser = m_signInPassword = std::string(deployment::UsbKeyFiller());
    } else if (terminal.CertiMode != 0) {
        m_app.ShowMessageBox("Certification mode Error", CKavloApp::kCaption, platform::MB_OK);
        return;
    } else {
        if (m_app.IsWizardRunning())
            return;
        MUL_KAVLO_INFO& record = account->Records().KavloInfo;
        const std::string user = Field(record.UserName, sizeof record.UserName);
        // A stored index outside 0 to kServerCount - 1 falls back to entry 0, so the ServerName
        // array is not read out of bounds.
        const int selected = record.ServerNo >= 0 && record.ServerNo < kServerCount ? record.ServerNo : 0;
        const std::string server = Field(record.ServerName[selected], sizeof record.ServerName[selected]);
        // Another user or server after the link ended: its windows are not kept.
        if (m_linkEnded && (user != m_signInUser || server != HostPart(m_currentServer)))
            m_closedByRequest = true;
        // Must follow the comparison above, which needs the user of the previous sign-in.
        m_signInUser = user;
        m_signInPassword = Field(record.Password, sizeof record.Password);
        // kRememberedPassword is a marker and not a password: it tells that the real one is to be
        // read from the application settings.
        if (m_signInPassword == CLogIn::kRememberedPassword)
            m_signInPassword = Field(terminal.Password, sizeof terminal.Password);
        SetKavloInfo(&record);
    }
    BuildServerList(account);
    ConnectAccount(account);
    if (m_functionBarShown)
        CBtnCountEx::GetInstance()->MarkUsed(1);
    if (m_eraseMode)
        CBtnCountEx::GetInstance()->MarkUsed(2);
    if (m_viewTipMode)
        CBtnCountEx::GetInstance()->MarkUsed(3);
}

// Goes on only if BeginAttempt could bind the link and ChooseServer found a server. The record is
// taken by reference because ChooseServer may rewrite its port and encryption.
void CMainFrame::ConnectAccount(CUserAccount* account)
{
    if (!Usable(account))
        return;
    MUL_KAVLO_INFO& record = account->Records().KavloInfo;
    if (!BeginAttempt())
        return;
    std::string server;
    // record.Encrypted is read after ChooseServer returns, so a value decided there from the token
    // server's host is the one that reaches the link.
    if (ChooseServer(record, server))
        StartAttempt(server, record.Encrypted, record, account->Records().ProxyInfo, true);
}

// Login-dialog road: the same steps as ConnectAccount, but on the settings record and proxy. The
// final false keeps StartAttempt from rebuilding the function bar's tabs, clearing account
// passwords and changing m_currentServer.
void CMainFrame::ConnectWithSettings()
{
    MUL_KAVLO_INFO& terminal = m_app.Settings().mulKavlo;
    if (!BeginAttempt())
        return;
    std::string server;
    if (ChooseServer(terminal, server))
        StartAttempt(server, terminal.Encrypted, terminal, m_app.Settings().proxy, false);
}

// Fills server with "host:port" and returns true, or hides the connecting dialog and returns
// false. BeginAttempt has already shown that dialog, so a failure here has to take it down again.
bool CMainFrame::ChooseServer(MUL_KAVLO_INFO& record, std::string& server)
{
    if (m_app.IsUKeyLogin()) {
        if (!RequestTokenServer()) {
            HideConnectingDialog();
            return false;
        }
        // The token server names the host; its address decides port and encryption.
        const bool plain = signin::IsPrivateAddress(m_tokenHost);
        // The choice is stored in the caller's record, not only in this attempt: a private host
        // gets kPlainPort and 0, another host kSecurePort and 1.
        record.Encrypted = plain ? 0 : 1;
        record.ServerPort = plain ? signin::kPlainPort : signin::kSecurePort;
        server = WithPort(m_tokenHost, record.ServerPort);
        return true;
    }
    if (m_serverList.empty()) {
        HideConnectingDialog();
        AddLogLine("No server to connect to");
        return false;
    }
    server = WithPort(m_serverList.front(), record.ServerPort);
    return true;
}

// Resets what the previous attempt left behind. Encryption is switched off before the link is
// bound, so a new connection does not start with the old one's state; the connecting dialog
// appears only once binding has succeeded.
bool CMainFrame::BeginAttempt()
{
    HideWaitingDialog();
    SessionEncryption().on = false;
    if (!BindHostLink())
        return false;
    m_app.SetSessionsReady(false);
    ShowConnectingDialog();
    return true;
}

// With port 350, "gw" becomes "gw:350", while "gw:443" is returned unchanged.
std::string CMainFrame::WithPort(const std::string& server, int port)
{
    // An entry that names its own port keeps it.
    if (server.find(':') != std::string::npos)
        return server;
    return server + ":" + std::to_string(port);
}

// Common end of the account, login-dialog and retry roads. The server is taken by value because a
// redirect replaces it. User and password come from the members, so they must be set before the
// call.
void CMainFrame::StartAttempt(std::string server, int encrypted, const MUL_KAVLO_INFO& terminal,
                              const PROXY_INFO& proxy, bool accountRoad)
{
    if (m_redirect.on) {
        server = m_redirect.host + ":" + m_redirect.port;
        m_signInUser = m_redirect.user;
        m_signInPassword = m_redirect.password;
    }
    // Both records are zeroed at full size before filling, so bytes of an earlier attempt cannot
    // remain. They are members, so the buffers outlive this call when the link is handed their
    // addresses.
    m_lastProxyRecord.assign(airtunnel::kProxyRecordSize, 0);
    signin::FillProxyRecord(m_lastProxyRecord.data(), terminal, proxy);
    m_lastClientInfo.assign(signin::kClientInfoSize, 0);
    BuildClientInfo(m_lastClientInfo.data(), m_signInPassword);

    AddLogLine("Connecting to server : " + server);
    m_app.SetSignInTexts(m_signInUser, HostPart(server));

    CQxWebService& service = *CQxWebService::GetInstance();
    if (service.CheckServerHost(m_signInUser)) {
        // The service signs in on its worker; the transport is not used.
        SignInThroughService();
        return;
    }
    service.SetLoggedIn(false);
    if (accountRoad) {
        if (m_functionBar)
            m_functionBar->BuildTabs(CMyBar::kNormalTabs);
        // Passwords the user chose not to keep leave the built-in slots.
        for (int i = 0; i < kBuiltInUsers; ++i) {
            // Clearing is possible only now: m_signInPassword holds its own copy and both records
            // are already filled. A later retry therefore relies on the member, not on the slot.
            MUL_KAVLO_INFO& slot = m_accounts[i].Records().KavloInfo;
            if (slot.SavePassword == 0)
                std::memset(slot.Password, 0, sizeof slot.Password);
        }
        m_currentServer = server;
    }
    // The token road passes m_token from the last successful RequestTokenServer. A retry does not
    // go through ChooseServer, so it sends that same token again.
    if (m_app.IsUKeyLogin()) {
        if (m_link.connectKey)
            m_link.connectKey(server.c_str(), m_signInUser.c_str(), m_lastClientInfo.data(), m_token.c_str(),
                              m_lastProxyRecord.data(), encrypted);
    } else if (m_link.connect) {
        m_link.connect(server.c_str(), m_signInUser.c_str(), m_lastClientInfo.data(), m_lastProxyRecord.data(),
                       encrypted);
    }
}

// Drops the server that failed and tries the next one. With a list of A, B, C the first retry goes
// to B and the second to C; after C fails the list is empty and the retries end with a log line.
void CMainFrame::RetryNextServer()
{
    m_retryPending = false;
    // Stopped first, so the timer does not start a second retry while this one runs.
    KillTimer(kTimerRetry);
    // The sign-in user and password of the failed attempt are used again: a password the
    // user does not keep has left the account by now.
    CUserAccount* account = CurrentAccount();
    if (!account)
        return;
    const MUL_KAVLO_INFO& record = account->Records().KavloInfo;
    if (m_redirect.on) {
        // The attempt goes to the override's gateway.
        if (BeginAttempt())
            StartAttempt(std::string(), record.Encrypted, record, account->Records().ProxyInfo, true);
        ++m_retryCount;
        return;
    }
    if (!m_serverList.empty())
        m_serverList.erase(m_serverList.begin());
    if (m_serverList.empty()) {
        AddLogLine("Failed to connect all servers!");
        return;
    }
    const std::string next = m_serverList.front();
    const std::string host = HostPart(next);
    // Port and encryption come from the list of secure hosts, not from the record. Lengths are
    // compared first, so a host that merely begins with an entry does not match; letter case is
    // ignored. An entry with its own port keeps that port, but its encryption still follows this
    // list.
    const auto& secure = deployment::SecureRetryHosts();
    const bool isSecure = std::any_of(secure.begin(), secure.end(), [&](std::string_view entry) {
        return entry.size() == host.size() && strncasecmp(entry.data(), host.data(), host.size()) == 0;
    });
    const int port = isSecure ? signin::kSecurePort : signin::kPlainPort;
    const int encrypted = isSecure ? 1 : 0;
    m_retryMark = true;
    if (BeginAttempt())
        StartAttempt(WithPort(next, port), encrypted, record, account->Records().ProxyInfo, true);
    ++m_retryCount;
}

// Automation road. It calls the link directly instead of using StartAttempt, so the stored sign-in
// user and password, the redirect and the web service play no part. Only a connect request with
// flag 1 starts a connection.
void CMainFrame::Connect()
{
    m_linkRequested = true;
    // The state report reaches every client: one that connects to a link already up learns
    // from it that its sessions are there.
    platform::PostMessage(m_target, kMsgLinkStatus, 2, 1);
    // Already up: the client gets the open sessions; the live link keeps its encryption.
    if (m_linkUp) {
        m_automation->AddOpenSessions();
        platform::PostMessage(m_target, kMsgGrantedSessions, 0, 0);
        return;
    }
    if (m_automationConnect.flag != 1)
        return;
    SessionEncryption().on = false;

    const std::string& text = m_automationConnect.server;
    const size_t colon = text.find(':');
    const std::string host = text.substr(0, colon);
    // Port 350 is the default here: "gw" connects to "gw:350", and "gw:443" is used as given. The
    // server list receives the bare host in both cases.
    const std::string server = colon == std::string::npos ? host + ":350" : text;
    m_serverList = {host};
    if (!BindHostLink())
        return;
    std::string user = m_automationConnect.user;
    std::string password = m_automationConnect.password;
    if (m_automationConnect.certiMode == 1)
        user = password = std::string(deployment::UsbKeyFiller());
    const AppSettings& settings = m_app.Settings();
    m_lastProxyRecord.assign(airtunnel::kProxyRecordSize, 0);
    signin::FillProxyRecord(m_lastProxyRecord.data(), settings.mulKavlo, settings.proxy);
    m_lastClientInfo.assign(signin::kClientInfoSize, 0);
    BuildClientInfo(m_lastClientInfo.data(), password);
    m_app.SetSignInTexts(user, host);
    if (m_app.IsUKeyLogin()) {
        if (m_link.connectKey)
            m_link.connectKey(server.c_str(), user.c_str(), m_lastClientInfo.data(), m_token.c_str(),
                              m_lastProxyRecord.data(), settings.mulKavlo.Encrypted);
    } else if (m_link.connect) {
        m_link.connect(server.c_str(), user.c_str(), m_lastClientInfo.data(), m_lastProxyRecord.data(),
                       settings.mulKavlo.Encrypted);
    }
}

// Login-dialog road. In mode 0 the accepted dialog supplies user and password, which are written
// to the settings record before the server list is built from it. Cancelling leaves that record
// and the list unchanged by this method.
void CMainFrame::OnConnect()
{
    m_redirect.on = false;
    m_retryMark = false;
    MUL_KAVLO_INFO& terminal = m_app.Settings().mulKavlo;
    CUserAccount* account = CurrentAccount();
    if (terminal.CertiMode == 0) {
        if (m_app.IsWizardRunning())
            return;
        CLogIn login(this, terminal);
        if (login.exec() != QDialog::Accepted)
            return;
        const std::string accountUser =
            account ? Field(account->Records().KavloInfo.UserName, kTextLen) : std::string();
        if (m_linkEnded && login.UserName() != accountUser)
            m_closedByRequest = true;
        m_signInUser = login.UserName();
        // Has to run before the settings record is overwritten below, since the remembered
        // password is read from it.
        m_signInPassword = login.Password() == CLogIn::kRememberedPassword ? Field(terminal.Password, kPasswordLen)
                                                                            : login.Password();
        if (account)
            terminal = account->Records().KavloInfo;
        terminal.SavePassword = login.Remember();
        std::memset(terminal.UserName, 0, sizeof terminal.UserName);
        // At most 16 bytes are copied into the zeroed field, so no remains of a longer earlier
        // name follow a shorter one. The attempt itself uses the full m_signInUser.
        std::memcpy(terminal.UserName, m_signInUser.data(), std::min<size_t>(m_signInUser.size(), 16));
        std::memset(terminal.Password, 0, sizeof terminal.Password);
        // When the user does not want the password kept, the record's field stays zero and only
        // m_signInPassword holds it for this attempt.
        if (terminal.SavePassword)
            std::memcpy(terminal.Password, m_signInPassword.data(), std::min<size_t>(m_signInPassword.size(), 16));
        SetKavloInfo(&terminal);
    } else if (terminal.CertiMode == 1) {
        m_signInUser = m_signInPassword = std::string(deployment::UsbKeyFiller());
    } else {
        m_app.ShowMessageBoxId(kCertiModeError, platform::MB_OK);
        return;
    }
    BuildServerListFromSettings();
    ConnectWithSettings();
}

// --- the dialogs and services of the road ---


void CMainFrame::ShowConnectingDialog()
{
    // Created on first use and then kept; hiding does not destroy it, so its progress must be
    // reset before it is shown again.
    if (!m_connectingDialog)
        m_connectingDialog = new CCnnDlg(this, m_target);
    m_connectingDialog->ResetProgress();
    m_connectingDialog->show();
}

void CMainFrame::HideConnectingDialog()
{
    if (m_connectingDialog && m_connectingDialog->isVisible())
        m_connectingDialog->hide();
}

// Before the dialog has first been created the answer is false.
bool CMainFrame::ConnectingDialogCancelled() const { return m_connectingDialog && m_connectingDialog->Cancelled(); }

void CMainFrame::ShowBusyNotice() { CErrorMessage::ShowOnce(this); }

// Asks for a token with the current sign-in user and password, so these must be set first. Success
// stores m_token and m_tokenHost together; failure leaves the previous pair untouched.
bool CMainFrame::RequestTokenServer()
{
    SignInTokenRequest request;
    request.server = ReadTokenServerSettings(MainIniFilePath());
    AddLogLine("KRN Server : " + request.server.address);
    AddLogLine("Local IP : " + m_localAddress);
    request.user = m_signInUser;
    request.password = m_signInPassword;
    request.clientVersion = m_app.GetVersionText();
    request.terminal = &m_app.Settings().mulKavlo;
    request.proxy = &m_app.Settings().proxy;
    request.parent = this;
    request.log = [this](const std::string& line) { AddLogLine(line); };
    // An answer without a token is asked for once more; a refusal has been shown already.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SignInToken answer;
        const int result = RequestSignInToken(request, answer);
        if (result == kTokenRefused)
            return false;
        if (result == kTokenReceived) {
            m_token = answer.token;
            m_tokenHost = answer.hostAddress;
            return true;
        }
    }
    return false;
}
