#pragma once
// Automation objects on the session bus: an object path with one interface whose methods
// are closures, the signals it sends, error replies by name, and the sinks that advised it.
// Every call is checked against the caller's uid (this process's by default): the objects
// act as the signed-in user, so another user's process is refused. Handlers run on the
// thread that made the object (the Qt main thread), whatever thread the bus delivered on.

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class QDBusServiceWatcher;

namespace platform {

constexpr const char* kAutomationAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* kAutomationUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kAutomationInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

struct AutomationCall {
    QString sender;       // the caller's unique bus name
    QVariantList args;    // as the method's in-signature says
};

struct AutomationReply {
    QVariantList values;
    QString errorName;    // empty: success
    QString errorText;

    static AutomationReply Values(QVariantList values = {}) { return {std::move(values), {}, {}}; }
    static AutomationReply Error(QString name, QString text) { return {{}, std::move(name), std::move(text)}; }
    bool IsError() const { return !errorName.isEmpty(); }
};

class AutomationObject {
public:
    using Handler = std::function<AutomationReply(const AutomationCall&)>;

    explicit AutomationObject(QString interfaceName, QDBusConnection bus = QDBusConnection::sessionBus());
    ~AutomationObject();
    AutomationObject(const AutomationObject&) = delete;
    AutomationObject& operator=(const AutomationObject&) = delete;

    // Signatures in D-Bus type letters ("n", "ay", "nayayay"); a call whose arguments do not
    // match is answered with kAutomationInvalidArgs and never reaches the handler.
    void AddMethod(const QString& name, const QString& inSignature, const QString& outSignature,
                   Handler handler);
    void AddSignal(const QString& name, const QString& signature);

    // False without a bus or when the path is taken.
    bool Register(const QString& path);
    void Unregister();
    bool IsRegistered() const;
    const QString& Path() const;
    const QString& Interface() const;
    QDBusConnection& Bus();

    // Sends the signal to one bus name only, or to every listener when `destination` is empty.
    bool Emit(const QString& name, const QVariantList& args, const QString& destination = {});

    // Callers must run as this uid; getuid() unless a test changes it.
    void SetAllowedUid(uid_t uid);

    class Relay;

private:
    std::unique_ptr<Relay> m_relay;
};

// The bus names advised on an object. Each gets its own copy of the signals; a name that
// leaves the bus is dropped. The set is guarded by a lock; the watch and `changed` run on
// the thread that made it.
class AutomationSinks {
public:
    explicit AutomationSinks(QDBusConnection bus = QDBusConnection::sessionBus());
    ~AutomationSinks();
    AutomationSinks(const AutomationSinks&) = delete;
    AutomationSinks& operator=(const AutomationSinks&) = delete;

    // False when the name is already a sink or no longer on the bus.
    bool Add(const QString& name);
    bool Remove(const QString& name);
    void Clear();
    QStringList Names() const;
    bool IsEmpty() const;
    // Called after the set changed, by a call or by a name leaving the bus.
    void SetChanged(std::function<void()> changed) { m_changed = std::move(changed); }

    // "Advise" and "Unadvise" on `object`: the caller's bus name joins or leaves the set.
    void AddAdviseMethods(AutomationObject& object);

    // `object`'s signal to every sink; the number of sinks it was sent to.
    int Emit(AutomationObject& object, const QString& name, const QVariantList& args) const;

private:
    void Changed() const;

    QDBusConnection m_bus;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    mutable std::mutex m_lock;
    QStringList m_names;
    std::function<void()> m_changed;
};

// A client of one bus name (the server's well-known name): blocking calls that never start
// the server, bus activation on request, and signals counted only from the name's current
// owner, so another bus client cannot pose as the server. UI thread only.
class AutomationClient {
public:
    using SignalHandler = std::function<void(const QVariantList& args)>;
    static constexpr int kDefaultCallTimeoutMs = 25000;

    explicit AutomationClient(QString service, QDBusConnection bus = QDBusConnection::sessionBus());
    ~AutomationClient();
    AutomationClient(const AutomationClient&) = delete;
    AutomationClient& operator=(const AutomationClient&) = delete;

    const QString& Service() const;
    QDBusConnection& Bus();
    // The unique name that owns the service now; empty when none (or no bus).
    QString Owner() const;
    bool IsRunning() const { return !Owner().isEmpty(); }

    // Starts the service through its bus service file when it has no owner and waits up to
    // timeoutMs for the name. An error reply names why it could not be started.
    AutomationReply Activate(int timeoutMs);
    // The method's reply, or the server's (or the bus's) error; waits without running the
    // event loop.
    AutomationReply Call(const QString& path, const QString& interfaceName, const QString& method,
                         const QVariantList& args = {}, int timeoutMs = kDefaultCallTimeoutMs);

    // Signals `member` of `interfaceName` from `path` sent by the owner of the service at the
    // moment they arrive; others are dropped. An id for Unsubscribe, 0 on failure.
    int Subscribe(const QString& path, const QString& interfaceName, const QString& member,
                  SignalHandler handler);
    void Unsubscribe(int id);

    class Relay;

private:
    std::unique_ptr<Relay> m_relay;
};

// Registration of an automation server: the bus's service file, which lets the bus start the
// program for a client that calls its bus name.
enum class RegistrationSwitch { None, Register, Unregister };

// "RegServer" or "UnregServer" as the whole rest of the command line after a "-" or "/",
// in any case.
RegistrationSwitch FindRegistrationSwitch(std::string_view commandLine);

// $XDG_DATA_HOME (else ~/.local/share) + "/dbus-1/services/<busName>.service".
std::string ServiceFilePath(std::string_view busName);
// Writes the service file that starts `program` with `arguments` for busName.
bool WriteServiceFile(std::string_view busName, const std::string& program,
                      const std::vector<std::string>& arguments);
bool RemoveServiceFile(std::string_view busName);

} // namespace platform
