#include "ConsoleStandIn.h"

#include "platform/qt/Automation.h"

#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QSemaphore>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

namespace combreltest {

namespace {

const QString kName = QStringLiteral("BrimquellPrinterServerConsole.BrimquellPrinterServer");
const QString kPath = QStringLiteral("/BrimquellPrinterServer");
const QString kInterface = QStringLiteral("BrimquellPrinterServerConsole.IPrinterServer");
const QString kConnection = QStringLiteral("console-stand-in");

ConsoleStandIn* g_instance = nullptr;

} // namespace

class ConsoleStandIn::Host : public QThread {
public:
    void run() override
    {
        using platform::AutomationCall;
        using platform::AutomationReply;
        // The connection has a name of its own so that SetOnBus can look up the same one from the
        // test's thread.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
        {
            // The inner block ends the object's life before the connection is dropped by name
            // below.
            platform::AutomationObject object(kInterface, bus);
            // Takes the mutex itself and frees it on return. SubmitPrintJob must therefore call it
            // before its own lock, because a std::mutex locked twice by one thread would hang.
            const auto record = [this](const char* name) {
                std::lock_guard<std::mutex> hold(lock);
                calls.emplace_back(name);
            };
            object.AddMethod(QStringLiteral("AddRef"), {}, {}, [record](const AutomationCall&) {
                record("AddRef");
                return AutomationReply::Values();
            });
            object.AddMethod(QStringLiteral("Release"), {}, {}, [record](const AutomationCall&) {
                record("Release");
                return AutomationReply::Values();
            });
            object.AddMethod(QStringLiteral("SubmitPrintJob"), QStringLiteral("vi"), QStringLiteral("ii"),
                             [this, record](const AutomationCall& call) {
                                 record("SubmitPrintJob");
                                 QVariant value = call.args.value(0);
                                 // A variant argument can arrive still wrapped; without
                                 // unwrapping, toByteArray would not see the text inside.
                                 if (value.canConvert<QDBusVariant>()) {
                                     value = value.value<QDBusVariant>().variant();
                                 }
                                 std::lock_guard<std::mutex> hold(lock);
                                 // A refused job shows up in the calls but not in the jobs.
                                 if (!failName.empty()) {
                                     return AutomationReply::Error(QString::fromStdString(failName),
                                                                   QString::fromStdString(failText));
                                 }
                                 jobs.push_back({value.toByteArray(), call.args.value(1).toInt()});
                                 // The first value is the count of jobs held with this one, so 1
                                 // for the first job after Clear; the second is the result the
                                 // test has set.
                                 return AutomationReply::Values({static_cast<int>(jobs.size()), submitResult});
                             });
            // The name is claimed only once the object is in place, so nobody finds the name
            // without its object.
            registered = object.Register(kPath) && bus.registerService(kName);
            // Released after a failed registration too, or the constructor would wait for ever;
            // the outcome is kept in `registered`.
            ready.release();
            exec();
            bus.unregisterService(kName);
        }
        QDBusConnection::disconnectFromBus(kConnection);
    }

    QSemaphore ready;
    bool registered = false;
    mutable std::mutex lock;
    std::vector<std::string> calls;
    std::vector<ConsoleStandIn::Job> jobs;
    std::string failName, failText;
    int submitResult = 0;
};

ConsoleStandIn* ConsoleStandIn::Instance() { return g_instance; }

ConsoleStandIn::ConsoleStandIn() : m_host(std::make_unique<Host>())
{
    m_host->start();
    m_host->ready.acquire();
    if (!g_instance) {
        g_instance = this;
    }
}

ConsoleStandIn::~ConsoleStandIn()
{
    m_host->quit();
    // The thread must have ended before m_host goes, since a QThread may not be destroyed while it
    // runs.
    m_host->wait();
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

bool ConsoleStandIn::SetOnBus(bool on)
{
    QDBusConnection bus = QDBusConnection(kConnection);
    if (!m_host->registered || !bus.isConnected()) {
        return false;
    }
    return on ? bus.registerService(kName) : bus.unregisterService(kName);
}

std::vector<std::string> ConsoleStandIn::Calls() const
{
    std::lock_guard<std::mutex> hold(m_host->lock);
    return m_host->calls;
}

std::vector<ConsoleStandIn::Job> ConsoleStandIn::Jobs() const
{
    std::lock_guard<std::mutex> hold(m_host->lock);
    return m_host->jobs;
}

void ConsoleStandIn::Clear()
{
    std::lock_guard<std::mutex> hold(m_host->lock);
    m_host->calls.clear();
    m_host->jobs.clear();
    m_host->failName.clear();
    m_host->failText.clear();
    m_host->submitResult = 0;
}

void ConsoleStandIn::FailSubmits(const std::string& errorName, const std::string& errorText)
{
    std::lock_guard<std::mutex> hold(m_host->lock);
    m_host->failName = errorName;
    m_host->failText = errorText;
}

void ConsoleStandIn::SetSubmitResult(int result)
{
    std::lock_guard<std::mutex> hold(m_host->lock);
    m_host->submitResult = result;
}

namespace {

// Every case of the program's tests finds a console on its bus, as a desk with the print
// server installed does; each starts with its records empty and the console on the bus.
class ConsoleEnvironment : public testing::Environment {
public:
    void SetUp() override { m_console = std::make_unique<ConsoleStandIn>(); }
    void TearDown() override { m_console.reset(); }

private:
    std::unique_ptr<ConsoleStandIn> m_console;
};

class ConsoleReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        if (ConsoleStandIn* console = ConsoleStandIn::Instance()) {
            console->Clear();
            console->SetOnBus(true);
        }
    }
};

// Runs during static initialisation, ahead of the tests. Googletest takes ownership of the
// listener and the environment, so neither is deleted here.
[[maybe_unused]] testing::Environment* const g_environment = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ConsoleReset);
    return testing::AddGlobalTestEnvironment(new ConsoleEnvironment);
}();

} // namespace

} // namespace combreltest
