#include "Application.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QTimer>

using platform::AutomationCall;
using platform::AutomationReply;

namespace {

std::string Bytes(const QVariant& value)
{
    return value.toByteArray().toStdString();
}

QByteArray ToBytes(const std::string& text)
{
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CApplication::CApplication(AutomationHost& host, QDBusConnection bus)
    : m_host(host), m_object(kInterface, bus), m_sinks(bus), m_sessions(host, bus)
{
    m_sinks.SetChanged([this] { m_host.SetApplicationHeld(!m_sinks.IsEmpty()); });
    m_object.AddMethod("get_Connected", "", "n", [this](const AutomationCall&) {
        return AutomationReply::Values({QVariant::fromValue<short>(m_host.IsConnected() ? 1 : 0)});
    });
    m_object.AddMethod("Connect", "nayayay", "", [this](const AutomationCall& call) {
        m_host.Connect(call.args[0].value<short>(), Bytes(call.args[1]), Bytes(call.args[2]), Bytes(call.args[3]));
        return AutomationReply::Values();
    });
    m_object.AddMethod("Disconnect", "", "", [this](const AutomationCall&) {
        m_host.Disconnect();
        return AutomationReply::Values();
    });
    m_object.AddMethod("get_UserName", "", "ay", [this](const AutomationCall&) {
        return AutomationReply::Values({ToBytes(m_host.UserName())});
    });
    m_object.AddMethod("get_ServerAddress", "", "ay", [this](const AutomationCall&) {
        return AutomationReply::Values({ToBytes(m_host.ServerAddress())});
    });
    m_object.AddMethod("get_Sessions", "", "o", [](const AutomationCall&) {
        return AutomationReply::Values({QVariant::fromValue(QDBusObjectPath(CSessions::kPath))});
    });
    m_object.AddMethod("Quit", "", "", [this](const AutomationCall&) {
        // After the reply has gone: the close may end the process.
        QTimer::singleShot(0, [host = &m_host] { host->Quit(); });
        return AutomationReply::Values();
    });
    m_object.AddMethod("Show", "", "", [this](const AutomationCall&) {
        m_host.Show();
        return AutomationReply::Values();
    });
    m_sinks.AddAdviseMethods(m_object);
    m_object.AddSignal("StatusChange", "iay");
    m_object.AddSignal("ReceiveCurConf", "ay");
}

CApplication::~CApplication()
{
    m_sinks.SetChanged({});
    if (!m_sinks.IsEmpty()) {
        m_host.SetApplicationHeld(false);
    }
}

bool CApplication::Register()
{
    return m_object.Register(kPath) && m_sessions.Register();
}

void CApplication::FireStatusChange(uint32_t status, const std::string& text)
{
    const std::string detail = text.empty() ? kNoDetail : text;
    m_sinks.Emit(m_object, "StatusChange", {static_cast<int>(status), ToBytes(detail)});
}

void CApplication::FireReceiveCurConf(const std::string& entries)
{
    m_sinks.Emit(m_object, "ReceiveCurConf", {ToBytes(entries)});
}

void CApplication::Flush()
{
    // One round trip on the same connection: the bus answers only after it has read
    // everything sent before the question.
    if (QDBusConnectionInterface* daemon = m_object.Bus().interface()) {
        daemon->isServiceRegistered(m_object.Bus().baseService());
    }
}
