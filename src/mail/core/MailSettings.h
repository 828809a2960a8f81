#pragma once
// The mail component's settings record and its file "nolkmail.ini", read from and written
// to the process's current directory at each call. Texts are GBK. Passwords are kept plain
// in memory only: in the file they are sealed by platform/DataProtection.h.

#include <string>

namespace mail {

class MailSettings {
public:
    MailSettings() = default;
    // A record still holding unwritten changes writes itself.
    ~MailSettings();
    MailSettings(const MailSettings&) = default;
    MailSettings& operator=(const MailSettings&) = default;

    // Reads every key; a missing file or key gives the defaults. Always succeeds.
    void LoadMailConfig();
    // Writes every key in the file's order and clears the changed flag. A password that
    // cannot be sealed is written empty, never in the clear.
    void SaveMailConfig();

    // "nolkmail.ini" in the current directory, as an absolute path.
    static std::string FilePath();

    bool Changed() const { return m_changed; }

    const std::string& Port() const { return m_port; }
    const std::string& AccountName() const { return m_accountName; }
    const std::string& Password() const { return m_password; }
    const std::string& Email() const { return m_email; }
    const std::string& Server() const { return m_server; }
    int UseProxy() const { return m_useProxy; }
    const std::string& ProxyAddress() const { return m_proxyAddress; }
    const std::string& ProxyPort() const { return m_proxyPort; }
    const std::string& ProxyUser() const { return m_proxyUser; }
    const std::string& ProxyPassword() const { return m_proxyPassword; }
    const std::string& MailHead() const { return m_mailHead; }
    const std::string& MailFoot() const { return m_mailFoot; }
    int MaxAttachments() const { return m_maxAttachments; }
    int AttachmentsAllowed() const { return m_attachmentsAllowed; }
    int NeedsAuthentication() const { return m_needsAuthentication; }

    void SetPort(std::string v) { Set(m_port, std::move(v)); }
    void SetAccountName(std::string v) { Set(m_accountName, std::move(v)); }
    void SetPassword(std::string v) { Set(m_password, std::move(v)); }
    void SetEmail(std::string v) { Set(m_email, std::move(v)); }
    void SetServer(std::string v) { Set(m_server, std::move(v)); }
    void SetUseProxy(int v) { Set(m_useProxy, v); }
    void SetProxyAddress(std::string v) { Set(m_proxyAddress, std::move(v)); }
    void SetProxyPort(std::string v) { Set(m_proxyPort, std::move(v)); }
    void SetProxyUser(std::string v) { Set(m_proxyUser, std::move(v)); }
    void SetProxyPassword(std::string v) { Set(m_proxyPassword, std::move(v)); }
    void SetMailHead(std::string v) { Set(m_mailHead, std::move(v)); }
    void SetMailFoot(std::string v) { Set(m_mailFoot, std::move(v)); }
    void SetMaxAttachments(int v) { Set(m_maxAttachments, v); }
    void SetAttachmentsAllowed(int v) { Set(m_attachmentsAllowed, v); }
    void SetNeedsAuthentication(int v) { Set(m_needsAuthentication, v); }

private:
    template <typename T>
    void Set(T& field, T value)
    {
        field = std::move(value);
        m_changed = true;
    }

    bool m_changed = false;
    std::string m_port;
    std::string m_accountName;
    std::string m_password;
    std::string m_email;
    std::string m_server;
    int m_useProxy = 0;
    std::string m_proxyAddress;
    std::string m_proxyPort;
    std::string m_proxyUser;
    std::string m_proxyPassword;
    std::string m_mailHead;
    std::string m_mailFoot;
    int m_maxAttachments = 0;
    int m_attachmentsAllowed = 0;
    int m_needsAuthentication = 0;
};

} // namespace mail
