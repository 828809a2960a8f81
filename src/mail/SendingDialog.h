#pragma once
// Dialog 202 "发邮件 NolkMail Component": resolves the recipients, builds the message, files
// a copy, and carries the SMTP dialogue (mail/core/SmtpDialogue.h) out over its socket,
// directly or through a SOCKS5 proxy, with STARTTLS when the server offers it. It closes
// itself when the session ends, well or not.

#include "mail/core/ContactStore.h"
#include "mail/core/MailSettings.h"
#include "mail/core/Recipients.h"
#include "mail/core/SentMailStore.h"
#include "mail/core/SmtpDialogue.h"

#include <QDialog>
#include <QSslSocket>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;

namespace mail {

// What the compose window (or the automation object) hands over. Texts are GBK.
struct SendingInputs {
    RecipientInputs recipients;
    std::string subject;
    std::string body;
    std::vector<std::string> attachments;
    // Overrides from the automation object; empty means "take the settings".
    std::string server;
    std::string port;
    std::string user;
    std::string password;
    bool needsAuthentication = false;
};

class SendingDialog : public QDialog {
    Q_OBJECT
public:
    // Opens its own address book store at once ("打开文件错!" when it cannot).
    SendingDialog(SendingInputs inputs, MailSettings& settings, QWidget* parent = nullptr);
    ~SendingDialog() override;

    // The period of timer 1 (500 ms); tests shorten it.
    static void SetTickPeriod(int milliseconds);

    // How the session ended: empty while it runs or after success, else the message shown.
    bool Succeeded() const { return m_succeeded; }
    bool Ended() const { return m_ended; }
    const std::string& FailureMessage() const { return m_failure; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void OnInitDialog();
    void ConnectSession();
    void Apply(const SmtpDialogue::Step& step);
    void PumpWrites();
    void OnSendTimer();
    void OnSocketError(QAbstractSocket::SocketError error);
    void End(bool success, const std::string& message);
    void UpdateProgress();

    SendingInputs m_inputs;
    MailSettings& m_settings;
    ContactStore m_contacts;
    SentMailStore m_sentMail;
    std::unique_ptr<SmtpDialogue> m_dialogue;
    QSslSocket m_socket;
    QTimer m_timer;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_ticks = nullptr;
    std::deque<std::string> m_pending;  // writes not yet handed to the socket
    std::string m_serverHost;
    bool m_tlsStarted = false;
    bool m_ended = false;
    bool m_succeeded = false;
    std::string m_failure;
};

} // namespace mail
