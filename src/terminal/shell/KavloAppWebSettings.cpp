// The back-office web settings and the web-service server list of section [Ziviroz] of
// Kavlo3.ini.
#include "KavloApp.h"

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "terminal/common/Deployment.h"
#include "terminal/web/LoginMidBack.h"

#include <cstdlib>

namespace {

constexpr const char* kSection = "Ziviroz";
constexpr size_t kValueSize = 129;
constexpr size_t kServerListSize = 1025;

std::string Trimmed(const std::string& text)
{
    // For "  ab " the first kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
    // Blank text must return early, since substr throws when its start is npos.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string ReadValue(const char* key, const std::string& fallback, const std::string& path,
                      size_t size = kValueSize)
{
    // The buffer is cut to the returned length, or its trailing zero bytes would stay in the
    // string and break comparisons such as the one with "YES".
    std::string buffer(size, '\0');
    const uint32_t length = platform::GetPrivateProfileString(kSection, key, fallback.c_str(), buffer.data(),
                                                              static_cast<uint32_t>(size), path.c_str());
    buffer.resize(length);
    return buffer;
}

// A trimmed value; empty takes `fallback`.
std::string ReadTrimmed(const char* key, const std::string& fallback, const std::string& path)
{
    // Reading with an empty default lets a key that holds only blanks take the fallback just as a
    // missing key does.
    const std::string value = Trimmed(ReadValue(key, "", path));
    return value.empty() ? fallback : value;
}

} // namespace

std::string CKavloApp::GetWebSettingsDefaultHost() const { return std::string(deployment::OrderServiceHost()); }

void CKavloApp::LoadWebSettings()
{
    const std::string ini = platform::JoinPath(m_programFolder, "Kavlo3.ini");
    const std::string endpoint = GetWebSettingsDefaultHost() + ":80";
    WebSettings& web = m_webSettings;
    web.userName = ReadValue("Username", "", ini);
    const std::string server = ReadValue("Server", endpoint, ini);
    // The text splits at the first colon: "host:8080" gives "host" and 8080. Without a colon, the
    // host and port keep the values they had before the load.
    const size_t colon = server.find(':');
    if (colon != std::string::npos) {
        web.host = server.substr(0, colon);
        web.port = std::atoi(server.c_str() + colon + 1);
    }
    SetServerListText(ReadValue("Serverlist", endpoint, ini, kServerListSize));
    // Only the exact text "YES" turns the remarks on; other spellings, such as "yes", turn them
    // off.
    m_showRemarks = ReadValue("ShowRmkBo", "NO", ini) == "YES";
    web.postUrl = ReadTrimmed("Posturl", "/cgishell/mosswood/login_auth.pl", ini);
    web.userParam = ReadTrimmed("Userparam", "User_ID", ini);
    web.pswParam = ReadTrimmed("Pswparam", "Password", ini);
    web.centerUrl = Trimmed(ReadValue("Centerurl", "", ini));
    // The default host is used only while the user name or the password is missing. The name was
    // read above, but the password is not read here, so the one already held in the settings
    // counts. A default chosen here is written to the file by the next SaveWebSettings unless the
    // value changes in between.
    if (web.centerUrl.empty() && (web.userName.empty() || web.password.empty()))
        web.centerUrl = GetWebSettingsDefaultHost();
    web.dispUrl = ReadValue("Dispurl", "", ini);
}

void CKavloApp::SaveWebSettings() const
{
    const std::string ini = platform::JoinPath(m_programFolder, "Kavlo3.ini");
    const WebSettings& web = m_webSettings;
    // A blank host is saved as an empty value, not as a bare ":80".
    const std::string host = Trimmed(web.host);
    const std::string server = host.empty() ? std::string() : host + ":" + std::to_string(web.port);
    // These are the same nine keys that LoadWebSettings reads, so a key added to one method
    // belongs in the other too. The password is not among them. The array holds its own copies of
    // the strings, which keeps the c_str() pointers valid through the loop.
    const std::pair<const char*, std::string> values[] = {
        {"Username", web.userName},    {"Server", server},
        {"Serverlist", GetServerListText()}, {"ShowRmkBo", m_showRemarks ? "YES" : "NO"},
        {"Posturl", web.postUrl},      {"Userparam", web.userParam},
        {"Pswparam", web.pswParam},    {"Centerurl", web.centerUrl},
        {"Dispurl", web.dispUrl},
    };
    for (const auto& [key, value] : values)
        platform::WritePrivateProfileString(kSection, key, value.c_str(), ini.c_str());
}

bool CKavloApp::HasBackOfficeUrl() const
{
    const CLoginMidBack* login = CLoginMidBack::GetInstance();
    return login != nullptr && !login->GetBaseUrl().empty();
}
