/*
 * Receives the terminal's D-Bus signals and forwards them to the frame as posted messages, so the
 * frame handles them later from its queue. CAppEvents subscribes for its whole lifetime, while
 * CSessionEvent subscribes on Listen and drops out on Stop. CSession joins such a sink to the
 * remote Advise and Unadvise calls. Its object path must be set before Advise, and SetIndex must
 * have copied the position to the sink before replies arrive, or they are posted with -1.
 */
#include "TerminalEvents.h"

#include "CombrelMessages.h"
#include "platform/MessageBox.h"
#include "platform/qt/Automation.h"
#include "platform/qt/TextQt.h"

#include <cstring>

using platform::AutomationReply;

CAppEvents::CAppEvents(platform::AutomationClient& client, platform::TargetId frame)
    : m_client(client), m_frame(frame)
{
    const QString path = QString::fromLatin1(terminal_link::kApplicationPath);
    const QString interfaceName = QString::fromLatin1(terminal_link::kApplicationInterface);
    // The handlers capture this, so the destructor has to unsubscribe both ids, and the client,
    // held by reference, must outlive the object.
    m_statusId = m_client.Subscribe(path, interfaceName, QStringLiteral("StatusChange"),
                                    [this](const QVariantList& args) { OnStatusChange(args); });
    m_confId = m_client.Subscribe(path, interfaceName, QStringLiteral("ReceiveCurConf"),
                                  [this](const QVariantList& args) { OnReceiveCurConf(args); });
}

CAppEvents::~CAppEvents()
{
    m_client.Unsubscribe(m_statusId);
    m_client.Unsubscribe(m_confId);
}

void CAppEvents::OnStatusChange(const QVariantList& args)
{
    if (args.isEmpty()) {
        return;
    }
    // Going through uint32_t keeps the word's 32 bits without sign extension when LParam is wider:
    // -1 arrives as 0xFFFFFFFF.
    const auto word = static_cast<uint32_t>(args[0].toInt());
    platform::PostMessage(m_frame, terminal_link::kMsgStatus, 0, static_cast<platform::LParam>(word));
}

void CAppEvents::OnReceiveCurConf(const QVariantList&)
{
    // Declared by the terminal, never acted on here.
}

CSessionEvent::CSessionEvent(platform::AutomationClient& client, platform::TargetId frame)
    : m_client(client), m_frame(frame)
{
}

CSessionEvent::~CSessionEvent() { Stop(); }

bool CSessionEvent::Listen(const QString& path)
{
    // Dropping the earlier subscription first keeps one object on one path, so calling Listen
    // again does not deliver replies twice. An id of 0 means not subscribed.
    Stop();
    m_id = m_client.Subscribe(path, QString::fromLatin1(terminal_link::kSessionInterface), QStringLiteral("CPReceive"),
                              [this](const QVariantList& args) { OnReceive(args); });
    return m_id != 0;
}

void CSessionEvent::Stop()
{
    if (m_id != 0) {
        m_client.Unsubscribe(m_id);
        m_id = 0;
    }
}

void CSessionEvent::OnReceive(const QVariantList& args)
{
    // The size test comes first because the text is read from the sixth argument. A signal with
    // five arguments, or one whose first word is not 12, is dropped without a message.
    if (args.size() < 6 || args[0].toInt() != terminal_link::kReceiptSessionWord) {
        return;
    }
    // The message owns its copy: the handler frees it, or the queue does when it drops it.
    const QByteArray text = args[5].toByteArray();
    // One byte more than the text leaves room for the closing zero, so even an empty reply gives a
    // valid C string.
    auto* block = static_cast<char*>(platform::AllocMessageBlock(static_cast<size_t>(text.size()) + 1));
    std::memcpy(block, text.constData(), static_cast<size_t>(text.size()));
    block[text.size()] = '\0';
    platform::PostMessage(m_frame, terminal_link::kMsgReply, static_cast<platform::WParam>(index),
                          reinterpret_cast<platform::LParam>(block), true);
}

CSession::CSession(platform::AutomationClient& client, platform::TargetId frame)
    : events(std::make_unique<CSessionEvent>(client, frame)), m_client(client)
{
}

// Destroying events stops the local subscription; the remote Unadvise call is made only by
// Unadvise.
CSession::~CSession() = default;

// Listens before telling the terminal to send, so a reply that follows Advise at once is not
// missed. If the call fails, the local subscription is taken back and cookie stays as it was.
bool CSession::Advise()
{
    if (!events->Listen(session)) {
        combrel::ShowTextMessage("Cannot listen to the session's replies", platform::MB_OK);
        return false;
    }
    const AutomationReply reply =
        m_client.Call(session, QString::fromLatin1(terminal_link::kSessionInterface), QStringLiteral("Advise"));
    if (reply.IsError()) {
        events->Stop();
        combrel::ShowTextMessage(platform::QStringToGbk(reply.errorText), platform::MB_OK);
        return false;
    }
    cookie = true;
    return true;
}

bool CSession::Unadvise()
{
    events->Stop();
    if (!cookie) {
        return true;
    }
    // Cleared before the call, so after a failure a second Unadvise returns true without calling
    // the terminal again.
    cookie = false;
    const AutomationReply reply =
        m_client.Call(session, QString::fromLatin1(terminal_link::kSessionInterface), QStringLiteral("Unadvise"));
    if (reply.IsError()) {
        combrel::ShowTextMessage(platform::QStringToGbk(reply.errorText), platform::MB_OK);
        return false;
    }
    return true;
}
