#include "mail/core/MailSettings.h"

#include "platform/DataProtection.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

#include <climits>
#include <unistd.h>

namespace mail {

namespace {

constexpr const char* kAccount = "ACCOUNT";
constexpr const char* kOption = "MAILOPTION";
constexpr const char* kMail = "NOLKMAIL";

// Values are read through a 100-byte buffer: at most 99 bytes are kept.
std::string ReadText(const char* section, const char* key, const std::string& file)
{
    char buffer[100];
    platform::GetPrivateProfileString(section, key, "", buffer, sizeof buffer, file.c_str());
    return buffer;
}

int ReadInt(const char* section, const char* key, const std::string& file)
{
    return static_cast<int>(platform::GetPrivateProfileInt(section, key, 0, file.c_str()));
}

// A sealed password is read whole; a value that does not open is the password itself, so a
// password written by hand still works.
std::string ReadPassword(const char* key, const std::string& file)
{
    std::string stored = platform::ReadProfileString(kAccount, key, "", file);
    std::string plain;
    return platform::UnprotectText(stored, plain) ? plain : stored;
}

std::string SealPassword(const std::string& plain)
{
    return plain.empty() ? std::string() : platform::ProtectText(plain);
}

} // namespace

MailSettings::~MailSettings()
{
    if (m_changed) {
        SaveMailConfig();
    }
}

std::string MailSettings::FilePath()
{
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        return "nolkmail.ini";
    }
    return platform::JoinPath(cwd, "nolkmail.ini");
}

void MailSettings::LoadMailConfig()
{
    const std::string file = FilePath();
    m_accountName = ReadText(kAccount, "NAME", file);
    m_password = ReadPassword("PWD", file);
    m_email = ReadText(kAccount, "EMAIL", file);
    m_server = ReadText(kAccount, "SMTP", file);
    m_port = ReadText(kAccount, "PORT", file);
    m_useProxy = ReadInt(kAccount, "PROXY", file);
    m_proxyAddress = ReadText(kAccount, "PROXYADDRESS", file);
    m_proxyPort = ReadText(kAccount, "PROXYPORT", file);
    m_proxyUser = ReadText(kAccount, "PROXYUSER", file);
    m_proxyPassword = ReadPassword("PROXYPWD", file);
    m_mailFoot = ReadText(kOption, "MAILFOOT", file);
    m_mailHead = ReadText(kOption, "MAILHEAD", file);
    m_maxAttachments = ReadInt(kMail, "MAXATTACHNUM", file);
    m_attachmentsAllowed = ReadInt(kMail, "ATTACHISALLOW", file);
    m_needsAuthentication = ReadInt(kMail, "CERISNEED", file);
}

void MailSettings::SaveMailConfig()
{
    const std::string file = FilePath();
    auto text = [&](const char* section, const char* key, const std::string& value) {
        platform::WritePrivateProfileString(section, key, value.c_str(), file.c_str());
    };
    auto number = [&](const char* section, const char* key, int value) { text(section, key, std::to_string(value)); };
    text(kAccount, "NAME", m_accountName);
    text(kAccount, "PWD", SealPassword(m_password));
    text(kAccount, "EMAIL", m_email);
    text(kAccount, "SMTP", m_server);
    text(kAccount, "PORT", m_port);
    number(kAccount, "PROXY", m_useProxy);
    text(kAccount, "PROXYADDRESS", m_proxyAddress);
    text(kAccount, "PROXYPORT", m_proxyPort);
    text(kAccount, "PROXYUSER", m_proxyUser);
    text(kAccount, "PROXYPWD", SealPassword(m_proxyPassword));
    text(kOption, "MAILFOOT", m_mailFoot);
    text(kOption, "MAILHEAD", m_mailHead);
    number(kMail, "MAXATTACHNUM", m_maxAttachments);
    number(kMail, "ATTACHISALLOW", m_attachmentsAllowed);
    number(kMail, "CERISNEED", m_needsAuthentication);
    m_changed = false;
}

} // namespace mail
