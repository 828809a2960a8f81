/*
 * Puts objects on D-Bus and talks to objects other programs put there. On the serving side a relay
 * takes a call from the bus, moves it to its own thread, checks the caller's uid, the interface,
 * the method and the signature in that order, then runs the stored closure. A sink set keeps the
 * bus names that asked for signals and sends each of them a targeted copy. On the client side a
 * cached owner name, refreshed by a watcher, decides which incoming signals reach their handlers.
 * The remaining functions read the registration switch and write or delete the bus's service file.
 */
#include "platform/qt/Automation.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>

#include "platform/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <unordered_map>

namespace platform {

namespace {

// The complete types of a signature, one by one ("nayi" -> "n", "ay", "i").
QStringList SplitSignature(const QString& signature)
{
    // Worked example: "a{sv}i" starts at 0, steps over the 'a', counts brackets from index 1 to
    // the '}' at index 4 and yields "a{sv}"; the next pass yields "i".
    QStringList types;
    int i = 0;
    while (i < signature.size()) {
        const int begin = i;
        // Array letters are prefixes, not types of their own, so "aai" stays one piece.
        while (i < signature.size() && signature[i] == 'a') {
            ++i;
        }
        if (i < signature.size() && (signature[i] == '(' || signature[i] == '{')) {
            // The first character is an opening bracket, so depth is 1 before the loop condition
            // is first tested. Round and curly brackets share one counter; an unclosed one ends at
            // the end of the text.
            int depth = 0;
            do {
                if (signature[i] == '(' || signature[i] == '{') {
                    ++depth;
                } else if (signature[i] == ')' || signature[i] == '}') {
                    --depth;
                }
                ++i;
            } while (i < signature.size() && depth > 0);
        } else {
            ++i;
        }
        types << signature.mid(begin, i - begin);
    }
    return types;
}

// A null direction leaves the attribute out, which is how the arguments of signals are described.
QString Arguments(const QString& signature, const char* direction)
{
    QString xml;
    for (const QString& type : SplitSignature(signature)) {
        xml += direction ? QStringLiteral("      <arg type=\"%1\" direction=\"%2\"/>\n").arg(type, direction)
                         : QStringLiteral("      <arg type=\"%1\"/>\n").arg(type);
    }
    return xml;
}

// The uid of a bus name is fixed for as long as the name exists, and unique names are never
// given out twice on one bus, so one answer per caller is enough.
constexpr size_t kUidCacheLimit = 256;

} // namespace

// The object the bus actually holds. It lives in the thread that constructed the AutomationObject,
// and that thread affinity decides where handlers run.
class AutomationObject::Relay : public QDBusVirtualObject {
public:
    struct Method {
        QString inSignature;
        // Goes into the introspection text only; the values a handler returns are not compared
        // with it.
        QString outSignature;
        Handler handler;
    };

    Relay(QString interfaceName, QDBusConnection bus) : m_interface(std::move(interfaceName)), m_bus(std::move(bus)) {}

    // Describes just this object's own interface, whatever path is asked for. The maps are
    // ordered, so the members come out sorted by name.
    QString introspect(const QString&) const override
    {
        QString xml = QStringLiteral("  <interface name=\"%1\">\n").arg(m_interface);
        for (const auto& [name, method] : m_methods) {
            xml += QStringLiteral("    <method name=\"%1\">\n").arg(name);
            xml += Arguments(method.inSignature, "in");
            xml += Arguments(method.outSignature, "out");
            xml += QStringLiteral("    </method>\n");
        }
        for (const auto& [name, signature] : m_signals) {
            xml += QStringLiteral("    <signal name=\"%1\">\n").arg(name);
            xml += Arguments(signature, nullptr);
            xml += QStringLiteral("    </signal>\n");
        }
        return xml + QStringLiteral("  </interface>\n");
    }

    // Introspect calls are answered by Answer itself, so the whole node document has to be built
    // here, including the standard Introspectable interface around the part from introspect.
    QString Document() const
    {
        return QStringLiteral("<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
                              " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
                              "<node>\n"
                              "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
                              "    <method name=\"Introspect\">\n"
                              "      <arg name=\"xml_data\" type=\"s\" direction=\"out\"/>\n"
                              "    </method>\n"
                              "  </interface>\n") +
               introspect(m_path) + QStringLiteral("</node>\n");
    }

    // Returning true tells Qt that the message is taken care of, even when the answer is sent
    // later from the other thread.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        if (QThread::currentThread() == thread()) {
            Dispatch(message);
        } else {
            // The lambda holds its own copy of the message because the call returns before it
            // runs. With the relay as context, Qt drops the queued call if the relay is destroyed
            // first.
            QMetaObject::invokeMethod(this, [this, message] { Dispatch(message); }, Qt::QueuedConnection);
        }
        return true;
    }

    void Dispatch(const QDBusMessage& message)
    {
        const QDBusMessage reply = Answer(message);
        // A caller that wants no reply gets no success reply, but an error is still sent.
        if (!message.isReplyRequired() && reply.type() != QDBusMessage::ErrorMessage) {
            return;
        }
        m_bus.send(reply);
    }

    // Turns one call into exactly one reply or error. The uid check comes first, so a refused
    // caller learns nothing about interfaces or methods, not even through Introspect.
    QDBusMessage Answer(const QDBusMessage& message)
    {
        if (!CallerAllowed(message.service())) {
            return message.createErrorReply(kAutomationAccessDenied,
                                            QStringLiteral("calls from another user are refused"));
        }
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") &&
            message.member() == QLatin1String("Introspect")) {
            return message.createReply(QVariantList{Document()});
        }
        // D-Bus lets a caller leave the interface out; the member name is then looked up in this
        // object's one interface.
        if (!message.interface().isEmpty() && message.interface() != m_interface) {
            return message.createErrorReply(kAutomationUnknownMethod,
                                            QStringLiteral("no interface %1 here").arg(message.interface()));
        }
        const auto found = m_methods.find(message.member());
        if (found == m_methods.end()) {
            return message.createErrorReply(kAutomationUnknownMethod,
                                            QStringLiteral("no method %1 here").arg(message.member()));
        }
        const Method& method = found->second;
        // An exact text comparison: a method declared "nay" refuses "nas". Handlers can therefore
        // rely on the number and types of their arguments.
        if (message.signature() != method.inSignature) {
            return message.createErrorReply(
                kAutomationInvalidArgs,
                QStringLiteral("%1 takes (%2), not (%3)").arg(message.member(), method.inSignature, message.signature()));
        }
        const AutomationReply reply = method.handler(AutomationCall{message.service(), message.arguments()});
        if (reply.IsError()) {
            return message.createErrorReply(reply.errorName, reply.errorText);
        }
        return message.createReply(reply.values);
    }

    // The first call from a sender costs a blocking question to the bus; later ones use the cached
    // uid. A failed lookup refuses the call and is not cached, so the next call asks again.
    bool CallerAllowed(const QString& sender)
    {
        auto known = m_uids.find(sender);
        if (known == m_uids.end()) {
            QDBusConnectionInterface* daemon = m_bus.interface();
            if (!daemon) {
                return false;
            }
            const QDBusReply<uint> uid = daemon->serviceUid(sender);
            if (!uid.isValid()) {
                return false;
            }
            // Emptying the whole cache bounds its size without tracking age: with 256 names
            // stored, the next new one clears them and becomes the single entry. Dropped names are
            // simply asked for again.
            if (m_uids.size() >= kUidCacheLimit) {
                m_uids.clear();
            }
            known = m_uids.emplace(sender, uid.value()).first;
        }
        // The cache holds the uid rather than the verdict, so a change of the allowed uid applies
        // at once to senders already known.
        return known->second == m_allowedUid;
    }

    QString m_interface;
    QDBusConnection m_bus;
    // Empty means not registered; IsRegistered and Unregister go by this alone.
    QString m_path;
    // Read without a lock while a call is answered on the relay's thread, so methods should be
    // added on that thread.
    std::map<QString, Method> m_methods;
    std::map<QString, QString> m_signals;
    std::unordered_map<QString, uint> m_uids;
    uid_t m_allowedUid = getuid();
};

AutomationObject::AutomationObject(QString interfaceName, QDBusConnection bus)
    : m_relay(std::make_unique<Relay>(std::move(interfaceName), std::move(bus)))
{
}

// The bus holds a plain pointer to the relay, so the path must be given up before the relay is
// destroyed.
AutomationObject::~AutomationObject() { Unregister(); }

// A second call with the same name replaces the signatures and the handler.
void AutomationObject::AddMethod(const QString& name, const QString& inSignature, const QString& outSignature,
                                 Handler handler)
{
    m_relay->m_methods[name] = Relay::Method{inSignature, outSignature, std::move(handler)};
}

void AutomationObject::AddSignal(const QString& name, const QString& signature)
{
    m_relay->m_signals[name] = signature;
}

bool AutomationObject::Register(const QString& path)
{
    // One object has one path at a time. The old path is given up first, so a failed Register
    // leaves the object on no path at all.
    Unregister();
    if (!m_relay->m_bus.isConnected() || !m_relay->m_bus.registerVirtualObject(path, m_relay.get())) {
        return false;
    }
    m_relay->m_path = path;
    return true;
}

void AutomationObject::Unregister()
{
    if (!m_relay->m_path.isEmpty()) {
        m_relay->m_bus.unregisterObject(m_relay->m_path);
        m_relay->m_path.clear();
    }
}

bool AutomationObject::IsRegistered() const { return !m_relay->m_path.isEmpty(); }
const QString& AutomationObject::Path() const { return m_relay->m_path; }
const QString& AutomationObject::Interface() const { return m_relay->m_interface; }
QDBusConnection& AutomationObject::Bus() { return m_relay->m_bus; }

// A signal carries the object's path, so nothing can be sent before Register. True means the
// message was queued for sending, not that a listener received it.
bool AutomationObject::Emit(const QString& name, const QVariantList& args, const QString& destination)
{
    if (!IsRegistered()) {
        return false;
    }
    QDBusMessage signal =
        destination.isEmpty()
            ? QDBusMessage::createSignal(m_relay->m_path, m_relay->m_interface, name)
            : QDBusMessage::createTargetedSignal(destination, m_relay->m_path, m_relay->m_interface, name);
    signal.setArguments(args);
    return m_relay->m_bus.send(signal);
}

void AutomationObject::SetAllowedUid(uid_t uid)
{
    m_relay->m_allowedUid = uid;
}

AutomationSinks::AutomationSinks(QDBusConnection bus)
    : m_bus(std::move(bus)),
      m_watcher(std::make_unique<QDBusServiceWatcher>(QString(), m_bus, QDBusServiceWatcher::WatchForUnregistration))
{
    // The watcher is both sender and context and belongs to this object, so the lambda's `this`
    // cannot outlive the connection.
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, m_watcher.get(),
                     [this](const QString& name) { Remove(name); });
}

AutomationSinks::~AutomationSinks() = default;

// The closures keep a pointer to this set, so it must outlive the calls `object` can receive.
// Callers can add or remove only themselves, as the name comes from the message and not from an
// argument. Both methods answer success whatever Add or Remove returns, so advising twice is
// harmless.
void AutomationSinks::AddAdviseMethods(AutomationObject& object)
{
    object.AddMethod("Advise", "", "", [this](const AutomationCall& call) {
        Add(call.sender);
        return AutomationReply::Values();
    });
    object.AddMethod("Unadvise", "", "", [this](const AutomationCall& call) {
        Remove(call.sender);
        return AutomationReply::Values();
    });
}

bool AutomationSinks::Add(const QString& name)
{
    // The lock covers just this test and is released before the blocking bus call below.
    if (std::lock_guard lock(m_lock); m_names.contains(name)) {
        return false;
    }
    // Watch first: a name that left before the watch began would never be reported.
    m_watcher->addWatchedService(name);
    QDBusConnectionInterface* daemon = m_bus.interface();
    // A failed query yields false from value(), so the name counts as gone and the watch is
    // undone.
    if (!daemon || !daemon->isServiceRegistered(name).value()) {
        m_watcher->removeWatchedService(name);
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        m_names << name;
    }
    // Called with the lock released: the callback may ask for Names or IsEmpty, which take the
    // same non-recursive mutex.
    Changed();
    return true;
}

// Reached both by Unadvise and by the watcher when a name leaves the bus. Whichever comes second
// finds nothing to remove and does not report a change again.
bool AutomationSinks::Remove(const QString& name)
{
    {
        std::lock_guard lock(m_lock);
        if (!m_names.removeOne(name)) {
            return false;
        }
    }
    m_watcher->removeWatchedService(name);
    Changed();
    return true;
}

void AutomationSinks::Clear()
{
    QStringList names;
    {
        std::lock_guard lock(m_lock);
        // Swapping empties the set in one step under the lock; the watches are then removed from
        // the private copy without holding it.
        names.swap(m_names);
    }
    if (names.isEmpty()) {
        return;
    }
    for (const QString& name : names) {
        m_watcher->removeWatchedService(name);
    }
    Changed();
}

QStringList AutomationSinks::Names() const
{
    std::lock_guard lock(m_lock);
    return m_names;
}

bool AutomationSinks::IsEmpty() const
{
    std::lock_guard lock(m_lock);
    return m_names.isEmpty();
}

int AutomationSinks::Emit(AutomationObject& object, const QString& name, const QVariantList& args) const
{
    int sent = 0;
    // Names returns a copy, so the lock is not held while sending.
    for (const QString& sink : Names()) {
        sent += object.Emit(name, args, sink) ? 1 : 0;
    }
    return sent;
}

void AutomationSinks::Changed() const
{
    if (m_changed) {
        m_changed();
    }
}

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, independent of the locale.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// Tries the text after each '-' or '/' in turn, so slashes in a program path do no harm: "/bin/app
// -regserver" fails at both slashes and matches at the '-'. Text after the switch, even a space,
// prevents the match.
RegistrationSwitch FindRegistrationSwitch(std::string_view commandLine)
{
    for (size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != '-' && commandLine[i] != '/') {
            continue;
        }
        std::string_view rest = commandLine.substr(i + 1);
        if (EqualsIgnoringCase(rest, "UnregServer")) {
            return RegistrationSwitch::Unregister;
        }
        if (EqualsIgnoringCase(rest, "RegServer")) {
            return RegistrationSwitch::Register;
        }
    }
    return RegistrationSwitch::None;
}

// An empty variable counts as unset. With HOME=/home/u and no XDG_DATA_HOME, the name "a.b" gives
// /home/u/.local/share/dbus-1/services/a.b.service. Without either variable the result is empty,
// which callers must treat as failure.
std::string ServiceFilePath(std::string_view busName)
{
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        data = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    return data + "/dbus-1/services/" + std::string(busName) + ".service";
}

bool WriteServiceFile(std::string_view busName, const std::string& program, const std::vector<std::string>& arguments)
{
    const std::string path = ServiceFilePath(busName);
    if (path.empty() || !MakeFolders(path.substr(0, path.rfind('/')), 0700)) {
        return false;
    }
    // The quotes keep a program path with spaces in one piece; arguments are appended as given,
    // each after one space.
    std::string exec = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        exec += " " + argument;
    }
    const std::string content = "[D-BUS Service]\nName=" + std::string(busName) + "\nExec=" + exec + "\n";
    return WriteFileAtomic(path, content, 0644);
}

bool RemoveServiceFile(std::string_view busName)
{
    const std::string path = ServiceFilePath(busName);
    // A file that is already absent counts as removed, so unregistering twice succeeds. An empty
    // path fails before unlink is tried.
    return !path.empty() && (unlink(path.c_str()) == 0 || errno == ENOENT);
}

} // namespace platform

namespace platform {

namespace {

constexpr const char* kBusService = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kBusInterface = "org.freedesktop.DBus";

// Folds the outcomes of a blocking call into one type; a message that is neither an error nor a
// reply becomes a NoReply error.
AutomationReply FromMessage(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return AutomationReply::Error(reply.errorName(), reply.errorMessage());
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return AutomationReply::Error(QStringLiteral("org.freedesktop.DBus.Error.NoReply"), QStringLiteral("no reply"));
    }
    return AutomationReply::Values(reply.arguments());
}

} // namespace

// One subscribed signal: its handler runs for messages of the service's current owner.
class AutomationSubscription : public QObject {
    Q_OBJECT
public:
    AutomationSubscription(std::function<QString()> owner, AutomationClient::SignalHandler handler)
        : m_owner(std::move(owner)), m_handler(std::move(handler))
    {
    }

public slots:
    void Catch(const QDBusMessage& message)
    {
        // The owner is asked for at each signal, not stored at subscription, so a restarted
        // service keeps working. With no owner the signal is dropped.
        const QString owner = m_owner();
        if (!owner.isEmpty() && message.service() == owner) {
            m_handler(message.arguments());
        }
    }

private:
    std::function<QString()> m_owner;
    AutomationClient::SignalHandler m_handler;
};

// Holds the client's state at a fixed address, which the watcher's lambda and the receivers' owner
// closures point to.
class AutomationClient::Relay {
public:
    Relay(QString service, QDBusConnection bus)
        : service(std::move(service)), bus(std::move(bus)),
          watcher(this->service, this->bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        // The watch follows the bus's own order: a signal the old owner sent before it left
        // still counts, one sent after a new owner came counts for the new one.
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, &watcher,
                         [this](const QString&, const QString&, const QString& newOwner) { owner = newOwner; });
        // Asked after the watcher is connected, so an owner change during the question is still
        // reported later.
        RefreshOwner();
    }

    void RefreshOwner()
    {
        // Cleared first, so that a missing bus, an error reply or a timeout leaves no stale owner.
        owner.clear();
        if (!bus.isConnected()) {
            return;
        }
        QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                          QStringLiteral("GetNameOwner"));
        ask.setArguments({service});
        const QDBusMessage reply = bus.call(ask, QDBus::Block, kDefaultCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            owner = reply.arguments().first().toString();
        }
    }

    QString service;
    QDBusConnection bus;
    // Must stay declared after service and bus: its constructor reads those members, since the
    // parameters of the same names have already been moved from.
    QDBusServiceWatcher watcher;
    QString owner;
    struct Subscribed {
        QString path, interfaceName, member;
        std::unique_ptr<AutomationSubscription> receiver;
    };
    std::map<int, Subscribed> subscriptions;
    int nextId = 1;
};

AutomationClient::AutomationClient(QString service, QDBusConnection bus)
    : m_relay(std::make_unique<Relay>(std::move(service), std::move(bus)))
{
}

AutomationClient::~AutomationClient()
{
    // Unsubscribe erases the entry it is given, so the first one is a new one each time until the
    // map is empty.
    while (!m_relay->subscriptions.empty()) {
        Unsubscribe(m_relay->subscriptions.begin()->first);
    }
}

const QString& AutomationClient::Service() const { return m_relay->service; }

QDBusConnection& AutomationClient::Bus() { return m_relay->bus; }

QString AutomationClient::Owner() const { return m_relay->owner; }

// Does nothing more when the service already has an owner. timeoutMs limits the start request; the
// owner lookups before and after it use the default timeout.
AutomationReply AutomationClient::Activate(int timeoutMs)
{
    Relay& r = *m_relay;
    if (!r.bus.isConnected()) {
        return AutomationReply::Error(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                      QStringLiteral("no session bus"));
    }
    r.RefreshOwner();
    if (!r.owner.isEmpty()) {
        return AutomationReply::Values();
    }
    // The bus answers once the started program holds the name, or with why it could not.
    QDBusMessage start = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusInterface,
                                                        QStringLiteral("StartServiceByName"));
    // The bus expects a string and an unsigned 32-bit flags value, hence 0u and not 0.
    start.setArguments({r.service, 0u});
    const AutomationReply started = FromMessage(r.bus.call(start, QDBus::Block, timeoutMs));
    if (started.IsError()) {
        return started;
    }
    // The watcher reports through the event loop, which has not run during the blocking call, so
    // the new owner must be fetched directly.
    r.RefreshOwner();
    if (r.owner.isEmpty()) {
        return AutomationReply::Error(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
                                      QStringLiteral("%1 was started but does not hold its name").arg(r.service));
    }
    return AutomationReply::Values();
}

AutomationReply AutomationClient::Call(const QString& path, const QString& interfaceName, const QString& method,
                                       const QVariantList& args, int timeoutMs)
{
    Relay& r = *m_relay;
    if (!r.bus.isConnected()) {
        return AutomationReply::Error(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                      QStringLiteral("no session bus"));
    }
    QDBusMessage call = QDBusMessage::createMethodCall(r.service, path, interfaceName, method);
    call.setArguments(args);
    // Without this the bus would start an absent server for an ordinary call; starting is left to
    // Activate.
    call.setAutoStartService(false);
    return FromMessage(r.bus.call(call, QDBus::Block, timeoutMs));
}

int AutomationClient::Subscribe(const QString& path, const QString& interfaceName, const QString& member,
                                SignalHandler handler)
{
    Relay& r = *m_relay;
    // The raw relay pointer is valid for the receiver's whole life, because the relay owns the
    // receiver through its subscriptions.
    auto receiver = std::make_unique<AutomationSubscription>([relay = m_relay.get()] { return relay->owner; },
                                                             std::move(handler));
    // Any sender here: the receiver checks the owner itself.
    if (!r.bus.connect(QString(), path, interfaceName, member, receiver.get(), SLOT(Catch(QDBusMessage)))) {
        return 0;
    }
    const int id = r.nextId++;
    // Moving the unique_ptr leaves the receiver at its address, so the connection made above still
    // holds. Ids start at 1, which keeps 0 free for failure.
    r.subscriptions[id] = {path, interfaceName, member, std::move(receiver)};
    return id;
}

// An unknown or already used id, including 0, is ignored.
void AutomationClient::Unsubscribe(int id)
{
    Relay& r = *m_relay;
    auto found = r.subscriptions.find(id);
    if (found == r.subscriptions.end()) {
        return;
    }
    Relay::Subscribed& s = found->second;
    // The arguments must repeat those of the connect call for Qt to find the connection. It is cut
    // before the erase, which destroys the receiver and the handler in it.
    r.bus.disconnect(QString(), s.path, s.interfaceName, s.member, s.receiver.get(), SLOT(Catch(QDBusMessage)));
    r.subscriptions.erase(found);
}

} // namespace platform

#include "Automation.moc"
