// The application object's services: message boxes, versions, the settings block.
#include "KavloApp.h"

#include "AboutDlg.h"
#include "ComServer.h"
#include "platform/InstanceGuard.h"
#include "MainFrame.h"
#include "terminal/web/FuncStatManager.h"

#include "companions/wizard/KavloWizard.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cstring>

namespace {

CKavloApp* g_app = nullptr;

std::string JoinArguments(const std::vector<std::string>& args)
{
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) {
            line += ' ';
        }
        line += arg;
    }
    const size_t first = line.find_first_not_of(" \t");
    const size_t last = line.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    return std::equal(a.begin(), a.end(), b, b + std::char_traits<char>::length(b),
                      [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                  std::tolower(static_cast<unsigned char>(y)); });
}

} // namespace

CKavloApp::CKavloApp(std::vector<std::string> args)
    : m_args(std::move(args)), m_commandLine(JoinArguments(m_args)),
      m_settings(std::make_unique<AppSettings>()),
      m_transmit(std::make_unique<inputengine::TransmitFrame>())
{
    std::memset(m_transmit.get(), 0, sizeof *m_transmit);
    g_app = this;
    SetScriptHost(this);
    SetWebHost(this);
    SetHtmlPanelHost(this);
}

CKavloApp::~CKavloApp()
{
    CloseGlobalLog();
    m_titles.Wait();
    // The panels' frames live in the main frame's area: they go first.
    m_panels.reset();
    m_mainFrame.reset();
    platform::UnloadLanguageModule();
    if (g_app == this) {
        g_app = nullptr;
    }
    if (ScriptHost() == this)
        SetScriptHost(nullptr);
    if (GetWebHost() == this)
        SetWebHost(nullptr);
    if (HtmlPanelHost() == this)
        SetHtmlPanelHost(nullptr);
    CFuncStatManager::GetInstance()->ForgetSettings(this);
}

CKavloApp* CKavloApp::Instance() { return g_app; }

void CKavloApp::SetMainFrame(std::unique_ptr<CMainFrame> frame)
{
    m_panels.reset();
    m_mainFrame = std::move(frame);
}

void CKavloApp::OnAbout()
{
    CAboutDlg dialog(GetVersionText(), m_mainFrame ? m_mainFrame->LocalAddress() : std::string(), m_mainFrame.get());
    dialog.exec();
}

void CKavloApp::RunWizard(QWidget* parent)
{
    m_wizardRunning = true;
    ShowWizard(parent);
    m_wizardRunning = false;
}

int CKavloApp::ShowMessageBox(std::string_view text, std::string_view caption, uint32_t style) const
{
    return platform::ShowMessageBox(m_mainFrame.get(), text, caption, style);
}

int CKavloApp::ShowMessageBoxId(uint32_t id, uint32_t style) const
{
    return ShowMessageBox(platform::LoadString(id), kCaption, style);
}

std::string CKavloApp::GetVersionText() const
{
    const std::string cache = platform::JoinPath(
        m_programFolder.empty() ? platform::ProgramFolder() : m_programFolder, "UpdateCache.ini");
    char version[129] = {};
    char build[129] = {};
    platform::GetPrivateProfileString("Version", "ClientVersion", "3.9.0.0", version, sizeof version, cache.c_str());
    platform::GetPrivateProfileString("Version", "BuildDate", "20140701", build, sizeof build, cache.c_str());
    return std::string(version) + "(build" + build + ")";
}

std::string CKavloApp::GetVersionNumber() const
{
    const std::string text = GetVersionText();
    return text.substr(0, text.find('('));
}

std::string CKavloApp::GetVersionDigits() const
{
    std::string digits = GetVersionNumber();
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    return digits;
}

bool CKavloApp::IsHideRequested() const { return m_commandLine.find("-Hide") != std::string::npos; }

bool CKavloApp::IsAutomationStart() const
{
    for (const std::string& arg : m_args) {
        if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '/')) {
            const std::string word = arg.substr(1);
            if (EqualsIgnoringCase(word, "Embedding") || EqualsIgnoringCase(word, "Automation")) {
                return true;
            }
        }
    }
    return false;
}

WebSettings CKavloApp::GetWebSettings() const { return m_webSettings; }

void CKavloApp::SetWebSettings(const WebSettings& settings) { m_webSettings = settings; }

std::string CKavloApp::GetServerListText() const
{
    std::string text;
    for (const auto& [host, port] : m_serverList) {
        if (!text.empty()) {
            text += ',';
        }
        text += host + ":" + std::to_string(port);
    }
    return text;
}

void CKavloApp::SetServerListText(const std::string& text)
{
    auto trim = [](std::string piece) {
        const size_t first = piece.find_first_not_of(" \t");
        const size_t last = piece.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : piece.substr(first, last - first + 1);
    };
    bool anyPiece = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string piece = trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (piece.empty()) {
            continue;
        }
        anyPiece = true;
        const size_t colon = piece.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        m_serverList[piece.substr(0, colon)] = std::atoi(piece.c_str() + colon + 1);
    }
    if (!anyPiece) {
        m_serverList[OrderServiceHost()] = 80;
    }
}

void CKavloApp::SetListedServerPort(const std::string& host, int port)
{
    auto it = m_serverList.find(host);
    if (it != m_serverList.end()) {
        it->second = port;
    }
}

std::string CKavloApp::OrderServiceHost() const { return GetWebSettingsDefaultHost(); }
