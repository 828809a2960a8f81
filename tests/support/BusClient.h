#pragma once
// A client of its own on the session bus, with another unique name, as a second program
// has: calls wait for their answer while the event loop runs (the server may be this very
// thread), and the signals it listens for are kept in order.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QVariantList>

namespace testsupport {

class BusClient : public QObject {
    Q_OBJECT
public:
    // On the session bus of this process, or on the bus at `address`.
    explicit BusClient(const QString& connectionName, const QString& address = {});
    ~BusClient() override;

    QString Name() const { return m_name; }
    QDBusConnection& Bus() { return m_bus; }
    // Closes the connection: the bus sees the name leave.
    void Leave();
    QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& args = {});
    // Signals of `member` from `path` ("" for any path), whoever sends them.
    bool Listen(const QString& path, const QString& interface, const QString& member);
    // The received signals of `member`.
    QList<QDBusMessage> Received(const QString& member) const;

    QList<QDBusMessage> received;

public slots:
    void Catch(const QDBusMessage& message) { received << message; }

private:
    QDBusConnection m_bus;
    QString m_name;
};

// A session bus daemon of the test's own, which reads the bus service files of the test's
// home; it ends with the object.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    // Empty when the daemon did not start.
    const QString& Address() const { return m_address; }
    bool NameOwned(const char* name);

private:
    QProcess m_daemon;
    QString m_address;
};

} // namespace testsupport
