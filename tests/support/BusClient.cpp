#include "support/BusClient.h"

#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <gtest/gtest.h>

namespace testsupport {

BusClient::BusClient(const QString& connectionName, const QString& address)
    : m_bus(address.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)
                              : QDBusConnection::connectToBus(address, connectionName)),
      m_name(m_bus.baseService())
{
}

BusClient::~BusClient() { Leave(); }

void BusClient::Leave()
{
    // The connection closes with its last reference.
    const QString name = m_bus.name();
    if (name.isEmpty()) {
        return;
    }
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QDBusMessage BusClient::Call(const QString& service, const QString& path, const QString& interface,
                             const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(args);
    QDBusPendingCall pending = m_bus.asyncCall(call, 10000);
    EXPECT_TRUE(WaitUntil([&] { return pending.isFinished(); }, std::chrono::seconds(15))) << method.toStdString();
    return pending.reply();
}

bool BusClient::Listen(const QString& path, const QString& interface, const QString& member)
{
    return m_bus.connect(QString(), path, interface, member, this, SLOT(Catch(QDBusMessage)));
}

QList<QDBusMessage> BusClient::Received(const QString& member) const
{
    QList<QDBusMessage> found;
    for (const QDBusMessage& message : received) {
        if (message.member() == member) {
            found << message;
        }
    }
    return found;
}

PrivateBus::PrivateBus()
{
    m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (m_daemon.waitForStarted() && WaitUntil([&] {
            m_daemon.waitForReadyRead(20);
            return m_daemon.canReadLine();
        })) {
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
}

PrivateBus::~PrivateBus()
{
    QDBusConnection::disconnectFromBus(QStringLiteral("kavlo-test-bus"));
    m_daemon.kill();
    m_daemon.waitForFinished();
}

bool PrivateBus::NameOwned(const char* name)
{
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("kavlo-test-bus"));
    return bus.isConnected() && bus.interface()->isServiceRegistered(QString::fromUtf8(name)).value();
}

} // namespace testsupport
