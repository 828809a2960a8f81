#include "mail/SendingDialog.h"

#include "mail/MailDialogs.h"
#include "mail/core/ComposeText.h"
#include "mail/core/MailTexts.h"
#include "mail/core/MimeMessage.h"
#include "mail/core/ShortGuid.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

namespace mail {

namespace {

int g_tickPeriod = 500;

// Writes handed to the socket at once; the rest waits until these have left.
constexpr qint64 kWriteWindow = 256 * 1024;

uint16_t PortOf(const std::string& text)
{
    long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<uint16_t>(std::clamp(value, 0L, 65535L));
}

} // namespace

void SendingDialog::SetTickPeriod(int milliseconds)
{
    g_tickPeriod = milliseconds;
}

SendingDialog::SendingDialog(SendingInputs inputs, MailSettings& settings, QWidget* parent)
    : QDialog(parent), m_inputs(std::move(inputs)), m_settings(settings)
{
    m_contacts.Open([this](const std::string& text) { MailMessageBox(this, text); });
    platform::BuildDialog(*this, MailDialogTemplate(IDD_SENDING));
    // The template's progress control is a placeholder: a real bar takes its place.
    m_progress = PlaceProgressBar(*this, 203);
    if (auto* picture = qobject_cast<QLabel*>(platform::GetDlgItem(this, 217))) {
        picture->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(picture->size()));
    }
    m_status = qobject_cast<QLabel*>(platform::GetDlgItem(this, 248));
    m_ticks = qobject_cast<QLabel*>(platform::GetDlgItem(this, 255));

    m_timer.setInterval(g_tickPeriod);
    connect(&m_timer, &QTimer::timeout, this, &SendingDialog::OnSendTimer);
    connect(&m_socket, &QAbstractSocket::connected, this, [this] { Apply(m_dialogue->OnConnected()); });
    connect(&m_socket, &QIODevice::readyRead, this, [this] {
        const QByteArray bytes = m_socket.readAll();
        Apply(m_dialogue->OnData(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
    });
    connect(&m_socket, &QSslSocket::encrypted, this, [this] { Apply(m_dialogue->OnTlsEstablished()); });
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, &SendingDialog::OnSocketError);
    auto wrote = [this] {
        if (m_dialogue) {
            m_dialogue->NoteSendProgress();
        }
        PumpWrites();
    };
    connect(&m_socket, &QIODevice::bytesWritten, this, wrote);
    connect(&m_socket, &QSslSocket::encryptedBytesWritten, this, wrote);
    QTimer::singleShot(0, this, &SendingDialog::OnInitDialog);
}

SendingDialog::~SendingDialog()
{
    m_socket.abort();
}

void SendingDialog::OnInitDialog()
{
    CWaitDlg wait(this);
    wait.show();
    wait.move(geometry().center() - wait.rect().center());
    QApplication::processEvents();

    const std::string guid = MakeShortGuid();
    const auto notify = [this](const std::string& text) { MailMessageBox(this, text); };
    Recipients recipients = ResolveRecipients(m_inputs.recipients, &m_contacts, notify);
    if (recipients.to.empty()) {
        // No first To address: nothing to send, nothing to file.
        wait.close();
        End(false, MailText(kTextBadAddress));
        return;
    }
    const std::string& to = recipients.to.front();
    m_inputs.body = ReplaceAll(m_inputs.body, "%TONAME", to.substr(0, to.find('@')));
    m_status->setText(platform::GbkToQString(MailText(kTextSending)));

    const bool viaProxy = m_settings.UseProxy() == 1;
    SmtpQueueInputs queue;
    if (m_inputs.user.empty()) {
        queue.authenticate = m_settings.NeedsAuthentication() == 1;
        queue.user = m_settings.AccountName();
        queue.password = m_settings.Password();
    } else {
        queue.authenticate = m_inputs.needsAuthentication;
        queue.user = m_inputs.user;
        queue.password = m_inputs.password;
    }
    queue.mailFrom = m_settings.Email();
    queue.firstTo = to;
    queue.cc = recipients.cc;
    queue.attachmentsAllowed = m_settings.AttachmentsAllowed() == 1;

    MimeInputs mime;
    mime.from = m_settings.Email();
    mime.to = to;
    mime.cc = recipients.cc;
    mime.subject = m_inputs.subject;
    mime.body = m_inputs.body;
    mime.attachments = m_inputs.attachments;
    mime.attachmentsAllowed = queue.attachmentsAllowed;
    mime.guid = guid;
    MimeLines lines = BuildMimeMessage(mime, notify);
    wait.close();

    SmtpTarget server;
    server.host = m_inputs.server.empty() ? m_settings.Server() : m_inputs.server;
    server.port = PortOf(!m_inputs.port.empty() && m_inputs.port != "0" ? m_inputs.port : m_settings.Port());
    m_serverHost = server.host;
    m_dialogue = std::make_unique<SmtpDialogue>(BuildSmtpQueue(queue), std::move(lines), server, viaProxy,
                                                m_settings.ProxyUser(), m_settings.ProxyPassword());
    m_progress->setRange(0, m_dialogue->ProgressMaximum());
    m_progress->setValue(0);
    m_status->setText(platform::GbkToQString(MailText(kTextSendingWait)));

    ConnectSession();

    if (!m_sentMail.FileSentMail(to, recipients.cc, m_inputs.subject, m_inputs.attachments, m_inputs.body)) {
        MailMessageBox(this, MailText(kTextSaveMailFailed));
    }
}

void SendingDialog::ConnectSession()
{
    const bool viaProxy = m_dialogue->InProxyMode();
    const QString host = platform::GbkToQString(viaProxy ? m_settings.ProxyAddress() : m_serverHost);
    const uint16_t port = viaProxy ? PortOf(m_settings.ProxyPort()) : PortOf(m_inputs.port.empty() || m_inputs.port == "0"
                                                                                  ? m_settings.Port()
                                                                                  : m_inputs.port);
    m_socket.abort();
    m_socket.connectToHost(host, port);
    m_timer.setInterval(g_tickPeriod);
    m_timer.start();
}

void SendingDialog::Apply(const SmtpDialogue::Step& step)
{
    if (m_ended) {
        return;
    }
    for (const std::string& send : step.sends) {
        m_pending.push_back(send);
    }
    PumpWrites();
    if (step.startTls) {
        m_tlsStarted = true;
        m_socket.setPeerVerifyName(platform::GbkToQString(m_serverHost));
        m_socket.startClientEncryption();
    }
    if (step.finished) {
        End(true, {});
    } else if (step.failed) {
        End(false, step.message);
    }
}

void SendingDialog::PumpWrites()
{
    while (!m_pending.empty() && !m_ended &&
           m_socket.bytesToWrite() + m_socket.encryptedBytesToWrite() < kWriteWindow) {
        const std::string& next = m_pending.front();
        m_socket.write(next.data(), static_cast<qint64>(next.size()));
        m_pending.pop_front();
    }
    UpdateProgress();
}

void SendingDialog::UpdateProgress()
{
    if (m_dialogue) {
        m_progress->setValue(std::max(0, m_dialogue->Progress() - static_cast<int>(m_pending.size())));
    }
}

void SendingDialog::OnSendTimer()
{
    if (!m_dialogue) {
        return;
    }
    SmtpDialogue::Step step = m_dialogue->OnTick();
    std::string counter = MailText(kTextTimeoutCounter);
    counter = ReplaceAll(counter, "<TIME>", std::to_string(m_dialogue->Ticks()));
    m_ticks->setText(platform::GbkToQString(counter));
    Apply(step);
}

void SendingDialog::OnSocketError(QAbstractSocket::SocketError)
{
    // A refused or lost connection is reported by the time-out; a failed handshake at once,
    // and the credentials never go out in the clear.
    if (m_dialogue && m_tlsStarted && !m_socket.isEncrypted()) {
        Apply(m_dialogue->OnTlsFailed());
    }
}

void SendingDialog::End(bool success, const std::string& message)
{
    if (m_ended) {
        return;
    }
    m_ended = true;
    m_succeeded = success;
    m_failure = message;
    m_timer.stop();
    m_pending.clear();
    if (success) {
        m_socket.disconnectFromHost();
    }
    m_socket.abort();
    if (!success && !message.empty()) {
        MailMessageBox(this, message);
    }
    done(success ? QDialog::Accepted : QDialog::Rejected);
}

void SendingDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        return;  // Enter does nothing; Esc closes
    }
    QDialog::keyPressEvent(event);
}

void SendingDialog::reject()
{
    if (!m_ended) {
        m_ended = true;
        m_timer.stop();
        m_socket.abort();
    }
    QDialog::reject();
}

} // namespace mail
