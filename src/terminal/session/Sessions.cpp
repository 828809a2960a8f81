/*
 * Puts the open session documents on D-Bus and carries traffic both ways. A client's call enters
 * through a handler that first checks that the document still lives, then acts on the document or
 * its host and answers with values or an error. A painted reply comes back through the installed
 * hook, which looks up the Session by its document and emits the signal to that Session's sinks.
 * AddOpenSessions must run before a document can be reached, and the document's destroyed signal
 * later removes its entry.
 */
#include "Sessions.h"

#include "KavloDoc.h"
#include "SessionHost.h"

#include <QDBusObjectPath>

#include <algorithm>
#include <cstring>

using platform::AutomationCall;
using platform::AutomationReply;

namespace {

// The range is inclusive: SendKey takes 301 and 390 but refuses 300 and 391.
constexpr int kFirstFunctionCode = 301;
constexpr int kLastFunctionCode = 390;
constexpr int kStartOfEntry = 331;
constexpr int kTransmit = 381;
constexpr int kRows = 24;
constexpr int kColumns = 80;

// The explicit size keeps zero bytes inside the data; building from the pointer alone would stop
// at the first one.
std::string Bytes(const QVariant& value)
{
    const QByteArray bytes = value.toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

AutomationReply NoSession()
{
    return AutomationReply::Error(automation::kNoSuchSession, "the session has closed");
}

} // namespace

// The signature strings are D-Bus types (n 16-bit, i 32-bit, ay bytes), and the handlers read
// their arguments by position, so a changed signature needs changed indexes too. The handlers
// capture this, which is why a Session cannot be copied.
CSession::CSession(CKavloDoc& doc, AutomationHost& host, QDBusConnection bus)
    : m_doc(&doc), m_host(host), m_object(kInterface, bus), m_sinks(bus)
{
    // Every method but the sinks' needs the document still open.
    const auto withDoc = [this](auto body) {
        // m_doc is a QPointer and turns null when the document is destroyed, so a late call gets
        // an error instead of reaching a dead object.
        return [this, body](const AutomationCall& call) { return m_doc ? body(call) : NoSession(); };
    };
    m_object.AddMethod("get_Address1", "", "n", withDoc([this](const AutomationCall&) {
        return AutomationReply::Values({QVariant::fromValue<short>(static_cast<short>(m_doc->Kind()))});
    }));
    m_object.AddMethod("get_Index", "", "i", withDoc([this](const AutomationCall&) {
        return AutomationReply::Values({m_doc->SessionNumber()});
    }));
    m_object.AddMethod("SendKey", "nninnn", "", withDoc([this](const AutomationCall& call) { return SendKey(call); }));
    m_object.AddMethod("SendText", "nniay", "", withDoc([this](const AutomationCall& call) { return SendText(call); }));
    m_object.AddMethod("get_LockState", "", "i", withDoc([this](const AutomationCall&) {
        return AutomationReply::Values({m_doc->IsAutomationLocked() ? 1 : 0});
    }));
    m_object.AddMethod("Unlock", "", "", withDoc([this](const AutomationCall&) {
        m_doc->SetAutomationLock(false);
        return AutomationReply::Values();
    }));
    m_object.AddMethod("PrintText", "ay", "", withDoc([this](const AutomationCall& call) {
        m_host.SetRelayRequested();
        m_doc->Host().AddPrintJob(m_doc->SessionNumber(), Bytes(call.args[0]));
        return AutomationReply::Values();
    }));
    m_object.AddMethod("SendFrame", "ay", "", withDoc([this](const AutomationCall& call) { return SendFrame(call); }));
    m_sinks.AddAdviseMethods(m_object);
    m_object.AddSignal("CPReceive", "nnnnnay");
}

// The connected lambda points at the collection, so it must not outlive this Session: a document
// closing after the collection has gone would otherwise call into freed memory.
CSession::~CSession() { QObject::disconnect(m_closed); }

bool CSession::Register(const QString& path) { return m_object.Register(path); }

void CSession::FireCPReceive(uint16_t a, uint16_t b, uint16_t rid, uint16_t sid, uint16_t did, const std::string& text)
{
    // The signal declares signed 16-bit words, so 0xFFFE arrives as -2; a receiver gets the header
    // word back by reading it as unsigned.
    const auto word = [](uint16_t value) { return QVariant::fromValue<short>(static_cast<short>(value)); };
    // Each sink's message holds its own copy of the text.
    m_sinks.Emit(m_object, "CPReceive",
                 {word(a), word(b), word(rid), word(sid), word(did),
                  QByteArray(text.data(), static_cast<qsizetype>(text.size()))});
}

// Only the sixth argument, the function code, is read. After a transmit the automation lock is
// set, and get_LockState answers 1 until the lock is cleared, as Unlock does.
AutomationReply CSession::SendKey(const AutomationCall& call)
{
    const int key = call.args[5].value<short>();
    if (key < kFirstFunctionCode || key > kLastFunctionCode) {
        return AutomationReply::Error(automation::kBadArgs, QStringLiteral("no function code %1").arg(key));
    }
    m_doc->InputFunctionKey(key);
    if (key == kTransmit) {
        m_doc->SetAutomationLock(true);
    }
    m_doc->CopyScreenToView();
    return AutomationReply::Values();
}

// Row 0 with column 0 means a whole entry: start mark, text, transmit, then the lock. Other
// positions count from 1 and only type the text, so row 24, column 80 becomes cursor 23, 79, while
// row 0, column 5 is refused before the document changes. The third argument is not read.
AutomationReply CSession::SendText(const AutomationCall& call)
{
    const int row = call.args[0].value<short>();
    const int column = call.args[1].value<short>();
    const std::string text = Bytes(call.args[3]);
    if (row == 0 && column == 0) {
        m_doc->InputFunctionKey(kStartOfEntry);
        m_doc->InputText(text);
        m_doc->InputFunctionKey(kTransmit);
        m_doc->SetAutomationLock(true);
    } else if (row < 1 || row > kRows || column < 1 || column > kColumns) {
        return AutomationReply::Error(automation::kBadArgs,
                                      QStringLiteral("no cell at row %1, column %2").arg(row).arg(column));
    } else {
        m_doc->SetCursor(row - 1, column - 1);
        m_doc->InputText(text);
    }
    m_doc->CopyScreenToView();
    return AutomationReply::Values();
}

AutomationReply CSession::SendFrame(const AutomationCall& call)
{
    const QByteArray bytes = call.args[0].toByteArray();
    inputengine::TransmitFrame& frame = m_doc->Host().TransmitArea();
    // Checked before the shared transmit area is touched, so a refused frame leaves its contents
    // alone and the copy below cannot overrun it.
    if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) > sizeof frame.frame) {
        return AutomationReply::Error(automation::kBadArgs,
                                      QStringLiteral("a frame of %1 bytes cannot be sent").arg(bytes.size()));
    }
    // The area is shared by all documents, so the address words are set afresh for each frame.
    // Queueing copies the area, which leaves it free for the next sender.
    frame.address1 = m_doc->Address().word1;
    frame.address2 = m_doc->Address().word2;
    frame.length = static_cast<uint16_t>(bytes.size());
    std::memcpy(frame.frame, bytes.constData(), static_cast<size_t>(bytes.size()));
    m_doc->Host().QueueOutgoingMessage();
    return AutomationReply::Values();
}

void CSessions::Hooks::CPReceive(CKavloDoc& doc, uint16_t a, uint16_t b, uint16_t rid, uint16_t sid,
                                 uint16_t did, const std::string& text)
{
    // A document without a Session has no sinks here, so its reply is passed over.
    if (CSession* session = m_sessions.Find(doc)) {
        session->FireCPReceive(a, b, rid, sid, did, text);
    }
}

CSessions::CSessions(AutomationHost& host, QDBusConnection bus)
    : m_host(host), m_bus(bus), m_object(kInterface, bus)
{
    m_object.AddMethod("get_Count", "", "i", [this](const AutomationCall&) {
        return AutomationReply::Values({Count()});
    });
    // Indexes start at 0 and shift when a session closes: after item 0 of three goes, the former
    // item 1 answers at 0. The returned path stays the same.
    m_object.AddMethod("get_Item", "i", "o", [this](const AutomationCall& call) {
        const int index = call.args[0].toInt();
        CSession* session = Item(index);
        if (!session) {
            return AutomationReply::Error(automation::kNoSuchSession,
                                          QStringLiteral("no session at index %1 of %2").arg(index).arg(Count()));
        }
        return AutomationReply::Values({QVariant::fromValue(QDBusObjectPath(session->Path()))});
    });
    InstallSessionHooks(&m_hooks);
}

CSessions::~CSessions()
{
    // Taken out before the members are destroyed, so no reply can search a list that is being torn
    // down.
    RemoveSessionHooks(&m_hooks);
}

bool CSessions::Register() { return m_object.Register(kPath); }

void CSessions::AddOpenSessions()
{
    for (CKavloDoc* doc : m_host.OpenSessions()) {
        if (Find(*doc)) {
            continue;
        }
        auto session = std::make_unique<CSession>(*doc, m_host, m_bus);
        // The number is used up even when registering fails: if 3 fails, the next document gets 4,
        // and the skipped one is tried again under a new number at the next call.
        if (!session->Register(QStringLiteral("%1/%2").arg(kPath).arg(m_made++))) {
            continue;
        }
        // The connection has no context object that would end it with the collection, so the
        // Session keeps the handle and disconnects it itself.
        session->WatchClose(QObject::connect(doc, &QObject::destroyed, [this, doc] { Remove(doc); }));
        m_sessions.push_back(std::move(session));
    }
}

CSession* CSessions::Item(int index) const
{
    return index >= 0 && index < Count() ? m_sessions[static_cast<size_t>(index)].get() : nullptr;
}

CSession* CSessions::Find(const CKavloDoc& doc) const
{
    for (const auto& session : m_sessions) {
        if (session->Document() == &doc) {
            return session.get();
        }
    }
    return nullptr;
}

void CSessions::Remove(const CKavloDoc* doc)
{
    std::erase_if(m_sessions, [doc](const std::unique_ptr<CSession>& session) {
        // Qt clears QPointers before it emits destroyed, so the closing document's Session already
        // holds null and is found by the second test. The doc pointer is only compared, never
        // followed.
        return session->Document() == doc || !session->Document();
    });
}
