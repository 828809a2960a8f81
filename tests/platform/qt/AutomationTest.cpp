/*
 * Exercises objects served on the session bus by this process and called over it by a second
 * client. Each test registers an EchoObject first, since a client's call needs something at the
 * path, and then compares the reply with the calls the handlers recorded. All objects use the same
 * path, which one object holds at a time, so each must be gone before the next can register. The
 * sinks tests follow signals in the other direction, from the object to chosen clients.
 */
#include "platform/qt/Automation.h"

#include "support/BusClient.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

using platform::AutomationCall;
using platform::AutomationObject;
using platform::AutomationReply;
using platform::AutomationSinks;

namespace {

constexpr const char* kInterface = "Kavlo3.ITest";
constexpr const char* kPath = "/Test";

// The unique name the bus gave this process's shared connection. Using it as the destination means
// no well-known name has to be claimed for the tests.
QString Server() { return QDBusConnection::sessionBus().baseService(); }

// A second program on the bus, calling the object of this one.
class Client : public testsupport::BusClient {
public:
    using BusClient::BusClient;
    QDBusMessage Call(const QString& method, const QVariantList& args = {})
    {
        return BusClient::Call(Server(), kPath, kInterface, method, args);
    }
    // ASSERT_TRUE works only in a function returning void; a failure here ends Listen but not the
    // test that called it.
    void Listen(const QString& member) { ASSERT_TRUE(BusClient::Listen(kPath, kInterface, member)); }
};

// An object with a method that echoes its arguments back in another order and one that
// fails, recording each call the handlers saw.
struct EchoObject {
    // The handlers capture this, so an EchoObject must stay where it was built: the tests keep it
    // as a local or behind a unique_ptr and do not copy or move it.
    AutomationObject object{kInterface};
    QList<AutomationCall> calls;
    // Once a call of Swap arrives on another thread this stays false, so one late check covers all
    // earlier calls.
    bool onMainThread = true;

    EchoObject()
    {
        // In D-Bus signatures n is a 16-bit integer and ay an array of bytes. The method takes nay
        // and answers ayn, so a reply that merely repeated the input would have the wrong
        // signature.
        object.AddMethod("Swap", "nay", "ayn", [this](const AutomationCall& call) {
            calls << call;
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            return AutomationReply::Values({call.args.value(1), call.args.value(0)});
        });
        object.AddMethod("get_Count", "", "i", [this](const AutomationCall& call) {
            calls << call;
            return AutomationReply::Values({int(42)});
        });
        // The call is recorded before the error is returned, which lets a test tell an error made
        // by the handler from a refusal made before it.
        object.AddMethod("Fail", "", "", [this](const AutomationCall& call) {
            calls << call;
            return AutomationReply::Error("Kavlo3.Error.NoSuchSession", "no session 7");
        });
        object.AddSignal("Receive", "nay");
    }
};

TEST(AutomationObjectTest, CallCarriesShortsAndBytesBothWaysOnTheMainThread)
{
    EchoObject echo;
    ASSERT_TRUE(echo.object.Register(kPath));
    Client client("caller");
    // GBK text with a NUL and high bytes must come back byte for byte.
    const QByteArray gbk("\xC4\xE3\x00\xBA\xC3\r\n", 7);
    // The variant has to hold a short to be sent as n. A plain int would travel as a 32-bit
    // integer and be refused, as the next test shows.
    const QDBusMessage reply = client.Call("Swap", {QVariant::fromValue<short>(-12), gbk});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.signature(), "ayn");
    EXPECT_EQ(reply.arguments().value(0).toByteArray(), gbk);
    EXPECT_EQ(reply.arguments().value(1).value<short>(), -12);
    ASSERT_EQ(echo.calls.size(), 1);
    // The handler sees the caller's own bus name, which is how an object can tell its clients
    // apart.
    EXPECT_EQ(echo.calls[0].sender, client.Name());
    EXPECT_TRUE(echo.onMainThread);
}

TEST(AutomationObjectTest, RefusedCallsAnswerTheirErrorAndNeverReachTheHandler)
{
    struct Case {
        const char* name;
        const char* method;
        QVariantList args;
        bool otherUser;
        const char* error;
        int handled;   // calls the handlers saw
    };
    const Case cases[] = {
        {"unknown method", "Nothing", {}, false, platform::kAutomationUnknownMethod, 0},
        {"wrong argument types", "Swap", {int(1), QByteArray("x")}, false, platform::kAutomationInvalidArgs, 0},
        {"missing argument", "Swap", {QVariant::fromValue<short>(1)}, false, platform::kAutomationInvalidArgs, 0},
        {"another user's caller", "get_Count", {}, true, platform::kAutomationAccessDenied, 0},
        {"handler's own error", "Fail", {}, false, "Kavlo3.Error.NoSuchSession", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case starts with an empty list of calls, and its end at the close
        // of the loop body frees the path for the next.
        EchoObject echo;
        ASSERT_TRUE(echo.object.Register(kPath));
        if (c.otherUser) {
            // The client runs under this process's user, so allowing only a different uid makes it
            // a stranger without a second account.
            echo.object.SetAllowedUid(getuid() + 1);
        }
        Client client(c.name);
        const QDBusMessage reply = client.Call(c.method, c.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName().toStdString(), c.error);
        EXPECT_EQ(echo.calls.size(), c.handled);
    }
}

TEST(AutomationObjectTest, PathIsFreeAgainAfterTheObjectGoes)
{
    // Held by pointer so that it can be destroyed in the middle of the test, while the second
    // object lives on.
    auto first = std::make_unique<EchoObject>();
    ASSERT_TRUE(first->object.Register(kPath));
    EchoObject second;
    EXPECT_FALSE(second.object.Register(kPath));
    first.reset();
    // The object that was refused can register again; the earlier failure leaves it usable.
    EXPECT_TRUE(second.object.Register(kPath));
    Client client("after");
    EXPECT_EQ(client.Call("get_Count").arguments().value(0).toInt(), 42);
}

TEST(AutomationSinksTest, SignalGoesToEachSinkOnlyAndALeavingNameIsDropped)
{
    EchoObject echo;
    ASSERT_TRUE(echo.object.Register(kPath));
    AutomationSinks sinks;
    int changes = 0;
    sinks.SetChanged([&] { ++changes; });
    Client advised("advised");
    Client bystander("bystander");
    // Both clients listen for the signal, so being added to the sinks is the only difference
    // between them.
    advised.Listen("Receive");
    bystander.Listen("Receive");

    EXPECT_TRUE(sinks.Add(advised.Name()));
    EXPECT_FALSE(sinks.Add(advised.Name()));
    EXPECT_FALSE(sinks.Add(":1.9999"));   // not on the bus
    // Three attempts make one change: adding a name twice and adding a name that is not on the bus
    // leave the list alone and do not notify.
    EXPECT_EQ(changes, 1);

    const QByteArray text("\xC4\xE3\r\nSECOND LINE", 15);
    // Returns the number of sinks the signal was sent to. The 15 bytes are two for the character,
    // two for the line break and eleven for the rest.
    EXPECT_EQ(sinks.Emit(echo.object, "Receive", {QVariant::fromValue<short>(12), text}), 1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !advised.received.isEmpty(); }));
    EXPECT_EQ(advised.received[0].arguments().value(0).value<short>(), 12);
    EXPECT_EQ(advised.received[0].arguments().value(1).toByteArray(), text);
    // A broadcast reaches both; by then the targeted copy would have reached the bystander.
    ASSERT_TRUE(echo.object.Emit("Receive", {QVariant::fromValue<short>(1), QByteArray()}));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return bystander.received.size() == 1; }));
    EXPECT_EQ(bystander.received[0].arguments().value(0).value<short>(), 1);

    advised.Leave();
    // Nobody removes the sink by hand: it goes once the bus reports that its name has left, which
    // arrives some time later, hence the wait. The removal is the second change counted.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sinks.IsEmpty(); }));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(sinks.Emit(echo.object, "Receive", {QVariant::fromValue<short>(2), QByteArray()}), 0);
}

TEST(AutomationObjectTest, IndependentGdbusClientIntrospectsAndCalls)
{
    EchoObject echo;
    ASSERT_TRUE(echo.object.Register(kPath));
    // gdbus finds the argument types by introspection, so this checks that too.
    QProcess gdbus;
    // This process is the server that gdbus talks to, so it has to keep answering while it waits;
    // blocking until the program ends would leave the call without a reply.
    gdbus.start("gdbus", {"call", "--session", "--dest", Server(), "--object-path", kPath, "--method",
                          QString(kInterface) + ".Swap", "7", "[0xc4, 0x41]"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return gdbus.state() == QProcess::NotRunning; }));
    EXPECT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
    // The bytes come first because Swap reverses its arguments. gdbus prints the type before the
    // first element only.
    EXPECT_EQ(gdbus.readAllStandardOutput().trimmed().toStdString(), "([byte 0xc4, 0x41], int16 7)");
}

} // namespace

