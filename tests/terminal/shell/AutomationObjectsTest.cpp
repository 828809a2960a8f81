// The automation objects over the real frame and its session documents, driven by a client
// of its own on the session bus: the Application's methods, sinks and events, the Sessions
// collection and a Session's typing, lock and replies.
#include "HostLinkFixture.h"

#include "support/BusClient.h"
#include "terminal/session/Application.h"
#include "terminal/session/ComError.h"
#include "terminal/session/KavloView.h"
#include "terminal/shell/ComServer.h"
#include "terminal/shell/HostLinkFrames.h"

#include <QDBusObjectPath>
#include <QKeyEvent>
#include <QApplication>
#include <QProcess>

#include <optional>

namespace {

using namespace hostlinktest;
using testsupport::BusClient;

constexpr const char* kApplication = "Kavlo3.IApplication";
constexpr const char* kSessions = "Kavlo3.ISessions";
constexpr const char* kSession = "Kavlo3.ISession";

QVariant Word(int value) { return QVariant::fromValue<short>(static_cast<short>(value)); }

class AutomationFrame : public HostLinkFrame {
protected:
    CMainFrame& Start()
    {
        CMainFrame& frame = Create();
        EXPECT_TRUE(frame.StartAutomationObjects());
        return frame;
    }

    QDBusMessage App(BusClient& client, const char* method, const QVariantList& args = {})
    {
        return client.Call(Server(), "/Application", kApplication, method, args);
    }
    QDBusMessage Sessions(BusClient& client, const char* method, const QVariantList& args = {})
    {
        return client.Call(Server(), "/Sessions", kSessions, method, args);
    }
    QDBusMessage Session(BusClient& client, const QString& path, const char* method, const QVariantList& args = {})
    {
        return client.Call(Server(), path, kSession, method, args);
    }
    static QString Server() { return QDBusConnection::sessionBus().baseService(); }

    // A connection report granting `entries` (five bytes each), as the host sends it.
    void Report(const std::string& entries) { Receive(HostPacket(0, Packet(entries))); }
};

TEST_F(AutomationFrame, SinksHoldTheApplicationAndGetItsEventsUntilTheyGo)
{
    CMainFrame& frame = Start();
    BusClient client("client");
    BusClient bystander("bystander");
    for (BusClient* c : {&client, &bystander}) {
        ASSERT_TRUE(c->Listen("/Application", kApplication, "StatusChange"));
        ASSERT_TRUE(c->Listen("/Application", kApplication, "ReceiveCurConf"));
    }
    EXPECT_EQ(App(client, "get_Connected").arguments().value(0).value<short>(), 0);
    EXPECT_FALSE(m_app->IsApplicationHeld());
    ASSERT_EQ(App(client, "Advise").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(m_app->IsApplicationHeld());

    // The status word with its text, and the default text for none.
    frame.SetStatusDetail("Connected to host");
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 2, 1);
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 2, 0);
    ASSERT_TRUE(WaitUntil([&] { return client.Received("StatusChange").size() == 2; }));
    const auto status = client.Received("StatusChange");
    EXPECT_EQ(status[0].arguments().value(0).toInt(), 4);
    EXPECT_EQ(status[0].arguments().value(1).toByteArray(), "Connected to host");
    EXPECT_EQ(status[1].arguments().value(0).toInt(), 0);
    EXPECT_EQ(status[1].arguments().value(1).toByteArray(), CApplication::kNoDetail);

    // Only the entries whose fifth byte is above 128 are sent, five bytes each.
    Report("00 00 00 21 81 | 00 00 00 22 02 | 0C 01 02 23 85");
    ASSERT_TRUE(WaitUntil([&] { return !client.Received("ReceiveCurConf").isEmpty(); }));
    EXPECT_EQ(client.Received("ReceiveCurConf")[0].arguments().value(0).toByteArray().toStdString(),
              Hex("00 00 00 21 81 0C 01 02 23 85"));
    EXPECT_EQ(App(client, "get_Connected").arguments().value(0).value<short>(), 1);
    EXPECT_TRUE(bystander.received.isEmpty());

    // A sink that leaves the bus lets the application go.
    client.Leave();
    EXPECT_TRUE(WaitUntil([&] { return !m_app->IsApplicationHeld(); }));
    App(bystander, "Advise");
    EXPECT_TRUE(m_app->IsApplicationHeld());
    App(bystander, "Unadvise");
    EXPECT_FALSE(m_app->IsApplicationHeld());
}

TEST_F(AutomationFrame, ApplicationMethodsReachTheFrame)
{
    CMainFrame& frame = Start();
    BusClient client("client");
    m_app->SetSignInTexts("AGENT\xC4\xE3", "10.1.2.3");
    EXPECT_EQ(App(client, "get_UserName").arguments().value(0).toByteArray(), "AGENT\xC4\xE3");
    EXPECT_EQ(App(client, "get_ServerAddress").arguments().value(0).toByteArray(), "10.1.2.3");
    EXPECT_EQ(App(client, "get_Sessions").arguments().value(0).value<QDBusObjectPath>().path(), "/Sessions");

    // Connect stores what the client gave and starts the automation road.
    const QDBusMessage connect =
        App(client, "Connect", {Word(1), QByteArray("127.0.0.1:9"), QByteArray("AGENT2"), QByteArray("pw")});
    ASSERT_EQ(connect.type(), QDBusMessage::ReplyMessage) << connect.errorMessage().toStdString();
    const CMainFrame::AutomationConnect& request = frame.AutomationConnectRequest();
    EXPECT_EQ(request.flag, 1);
    EXPECT_EQ(request.certiMode, 1);
    EXPECT_EQ(request.server, "127.0.0.1:9");
    EXPECT_EQ(request.user, "AGENT2");
    EXPECT_EQ(request.password, "pw");
    EXPECT_TRUE(frame.IsLinkRequested());
    EXPECT_EQ(App(client, "Disconnect").type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(frame.IsLinkRequested());

    // Wrong argument types never reach the frame.
    EXPECT_EQ(App(client, "Connect", {1, QByteArray(), QByteArray(), QByteArray()}).errorName(),
              platform::kAutomationInvalidArgs);

    // Quit closes without the question a held application asks.
    frame.show();
    ASSERT_EQ(App(client, "Quit").type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(WaitUntil([&] { return frame.isHidden(); }));
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// A client that connects to a link already up, as the printing program attaches to a signed-in
// terminal, hears the state report and finds the sessions listed.
TEST_F(AutomationFrame, AConnectToALinkAlreadyUpReportsTheStateAndListsTheSessions)
{
    StartHost("sessions 00 00 00 21 05 0C 01 00 22 06\n");
    CMainFrame& frame = Start();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] {
        return frame.IsLinkUp() && Documents().size() == 2 && (frame.StatusWord() & CMainFrame::kStatusConnected);
    }));
    BusClient client("printer");
    ASSERT_TRUE(client.Listen("/Application", kApplication, "StatusChange"));
    App(client, "Advise");
    EXPECT_EQ(Sessions(client, "get_Count").arguments().value(0).toInt(), 0);
    const QByteArray filler("*");
    ASSERT_EQ(App(client, "Connect", {Word(0), filler, filler, filler}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitUntil([&] { return !client.Received("StatusChange").isEmpty(); }));
    const int word = client.Received("StatusChange")[0].arguments().value(0).toInt();
    EXPECT_EQ(word & (CMainFrame::kStatusConnected | CMainFrame::kStatusConnecting),
              CMainFrame::kStatusConnected | CMainFrame::kStatusConnecting);
    EXPECT_EQ(Sessions(client, "get_Count").arguments().value(0).toInt(), 2);
    // The live link was not dialled again.
    EXPECT_EQ(m_host->SignInBlocks().size(), 1u);
}

TEST_F(AutomationFrame, SessionsFollowTheDocumentsAndASessionTypesLocksAndReports)
{
    // The reply's whole text as the host sends it, with its CR LF; its Chinese, which the host
    // shifts out (ESC SO ... ESC SI), reaches clients as GBK.
    const std::string reply = "\xC4\xE3\xBA\xC3 1. CA1501 PEKSHA\r\n" + std::string(30, 'L') + "\r\nEND";
    const std::string shifted = "\x1B\x0E\xC4\xE3\xBA\xC3\x1B\x0F" + reply.substr(4);
    StartHost("sessions 00 00 00 21 05 0C 01 00 22 06\n", {{"replies.txt", "AV PEKSHA => av.txt\n"}, {"av.txt", shifted}});
    CMainFrame& frame = Start();
    BusClient client("client");
    App(client, "Advise");
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.IsLinkUp() && Documents().size() == 2; }));
    ASSERT_EQ(Sessions(client, "get_Count").arguments().value(0).toInt(), 2);
    EXPECT_EQ(Sessions(client, "get_Item", {2}).errorName(), automation::kNoSuchSession);
    EXPECT_EQ(Sessions(client, "get_Item", {-1}).errorName(), automation::kNoSuchSession);

    // The session of kind 12, as a client picks it.
    QString path;
    CKavloDoc* doc = nullptr;
    for (int i = 0; i < 2; ++i) {
        const QString item = Sessions(client, "get_Item", {i}).arguments().value(0).value<QDBusObjectPath>().path();
        if (Session(client, item, "get_Address1").arguments().value(0).value<short>() == 12) {
            path = item;
            doc = Documents()[static_cast<size_t>(Session(client, item, "get_Index").arguments().value(0).toInt())];
        }
    }
    ASSERT_FALSE(path.isEmpty());
    ASSERT_EQ(doc->Kind(), 12);
    ASSERT_TRUE(client.Listen(path, kSession, "CPReceive"));
    Session(client, path, "Advise");

    // Typing at a cell moves the cursor there and does not transmit.
    ASSERT_EQ(Session(client, path, "SendText", {Word(3), Word(5), 0, QByteArray("XY")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_NE(doc->ScreenLines().find("\r\n    XY"), std::string::npos);
    EXPECT_EQ(Session(client, path, "get_LockState").arguments().value(0).toInt(), 0);
    for (const QVariantList& bad : {QVariantList{Word(25), Word(1), 0, QByteArray("X")},
                                    QVariantList{Word(1), Word(0), 0, QByteArray("X")}})
        EXPECT_EQ(Session(client, path, "SendText", bad).errorName(), automation::kBadArgs);
    EXPECT_EQ(Session(client, path, "SendKey", {Word(0), Word(0), 0, Word(0), Word(0), Word(400)}).errorName(),
              automation::kBadArgs);
    EXPECT_TRUE(m_host->DataFrames().empty());

    // The frames the host got, by a part of their bytes.
    const auto received = [&](const std::string& part) {
        std::optional<hostsim::HostSim::DataFrame> found;
        WaitUntil([&] {
            for (const auto& data : m_host->DataFrames())
                if (data.frame.find(part) != std::string::npos)
                    found = data;
            return found.has_value();
        });
        return found;
    };

    // Clear, then an entry transmitted: it reaches the host with the session's address, and
    // the user's keys wait in that session only.
    Session(client, path, "SendKey", {Word(0), Word(0), 0, Word(0), Word(0), Word(383)});
    EXPECT_EQ(doc->ScreenLines().find("XY"), std::string::npos);
    Session(client, path, "SendText", {Word(0), Word(0), 0, QByteArray("AV PEKSHA")});
    const auto sent = received("AV PEKSHA");
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->id, 12);
    EXPECT_EQ(sent->flag, 1);
    EXPECT_NE(Session(client, path, "get_LockState").arguments().value(0).toInt(), 0);
    EXPECT_TRUE(doc->IsAutomationLocked());
    EXPECT_FALSE(Documents()[doc == Documents()[0] ? 1 : 0]->IsAutomationLocked());
    const std::string before = doc->ScreenLines();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "A");
    QApplication::sendEvent(frame.SessionTemplate().MainView(doc), &key);
    EXPECT_EQ(doc->ScreenLines(), before);

    // The reply: the host packet's session id and flag byte, the frame's address words, then
    // the text whole as the host sent it.
    ASSERT_TRUE(WaitUntil([&] { return !client.Received("CPReceive").isEmpty(); }));
    const QList<QVariant> values = client.Received("CPReceive")[0].arguments();
    EXPECT_EQ(values.value(0).value<short>(), 12);
    EXPECT_EQ(values.value(1).value<short>(), 0x10);
    EXPECT_EQ(values.value(2).value<short>(), 0x22);
    EXPECT_EQ(values.value(3).value<short>(), 6);
    EXPECT_EQ(values.value(5).toByteArray().toStdString(), reply);

    // A raw frame leaves as it is with the session's address words; printing asks for the relay.
    const std::string rawFrame("\x01\x22\x06\x00\x02PN\x03", 8);
    ASSERT_EQ(Session(client, path, "SendFrame", {QByteArray(rawFrame.data(), 8)}).type(),
              QDBusMessage::ReplyMessage);
    const auto raw = received("PN");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->id, 12);
    EXPECT_EQ(raw->flag, 1);
    EXPECT_EQ(raw->frame, rawFrame);
    EXPECT_EQ(Session(client, path, "SendFrame", {QByteArray()}).errorName(), automation::kBadArgs);
    EXPECT_FALSE(frame.IsRelayRequested());
    ASSERT_EQ(Session(client, path, "PrintText", {QByteArray("TICKET")}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(frame.IsRelayRequested());
    // The text reached the print queue, which has no printer type here.
    ASSERT_FALSE(m_boxes.Shown().empty());
    EXPECT_EQ(m_boxes.Shown().back().text, "Local Printer Undefined!");

    Session(client, path, "Unlock");
    EXPECT_EQ(Session(client, path, "get_LockState").arguments().value(0).toInt(), 0);
    QApplication::sendEvent(frame.SessionTemplate().MainView(doc), &key);
    EXPECT_NE(doc->ScreenLines(), before);

    // The next connection report unlocks too, even one that keeps the windows.
    Session(client, path, "SendText", {Word(0), Word(0), 0, QByteArray("RT")});
    EXPECT_TRUE(doc->IsAutomationLocked());
    frame.SetLinkEnded(true);
    Report("00 00 00 21 05 | 0C 01 00 22 06");
    ASSERT_EQ(Documents().size(), 2u);
    EXPECT_EQ(Documents()[1], doc);
    EXPECT_FALSE(doc->IsAutomationLocked());

    // A closed document takes its Session along; the new one gets a path never used before.
    frame.SetLinkEnded(false);
    Report("0C 01 00 22 06");
    ASSERT_TRUE(WaitUntil([&] { return Documents().size() == 1; }));
    EXPECT_EQ(Sessions(client, "get_Count").arguments().value(0).toInt(), 1);
    EXPECT_EQ(Session(client, path, "get_Index").type(), QDBusMessage::ErrorMessage);
    EXPECT_NE(Sessions(client, "get_Item", {0}).arguments().value(0).value<QDBusObjectPath>().path(), path);
}

// The printing program's road: by the bus names, against the simulator granting a session
// of kind 12, with a reply longer than a screen.
TEST_F(AutomationFrame, APrintingClientsRoadThroughTheBusNames)
{
    std::string longReply;
    for (int line = 1; line <= 30; ++line)
        longReply += "LINE " + std::to_string(line) + " \xC4\xE3\xBA\xC3\r\n";
    longReply += "END";
    StartHost("sessions 00 00 00 21 05 0C 00 00 22 86\n",
              {{"replies.txt", "DETR:TN/999-1234567890 => detr.txt\n"}, {"detr.txt", longReply}});
    CMainFrame& frame = Start();
    ComServer names;
    ASSERT_TRUE(names.Start());
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.IsLinkUp() && Documents().size() == 2; }));

    BusClient client("printer");
    const QString app = ComServer::kBusName;
    const QDBusMessage owner = client.Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "NameHasOwner", {app});
    ASSERT_TRUE(owner.arguments().value(0).toBool());
    const auto call = [&](const QString& path, const char* interface, const char* method, const QVariantList& args = {}) {
        const QDBusMessage reply = client.Call(app, path, interface, method, args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
        return reply.arguments();
    };
    ASSERT_EQ(call("/Application", kApplication, "get_Connected").value(0).value<short>(), 1);
    ASSERT_TRUE(client.Listen("", kSession, "CPReceive"));
    call("/Application", kApplication, "Advise");
    call("/Application", kApplication, "Connect", {Word(0), QByteArray("f"), QByteArray("f"), QByteArray("f")});
    call("/Application", kApplication, "get_UserName");
    const QString sessions = call("/Application", kApplication, "get_Sessions").value(0).value<QDBusObjectPath>().path();
    const int count = call(sessions, kSessions, "get_Count").value(0).toInt();
    ASSERT_EQ(count, 2);
    QString chosen;
    for (int i = 0; i < count; ++i) {
        const QString item = call(sessions, kSessions, "get_Item", {i}).value(0).value<QDBusObjectPath>().path();
        call(item, kSession, "Advise");
        if (call(item, kSession, "get_Address1").value(0).value<short>() == 12)
            chosen = item;
    }
    ASSERT_FALSE(chosen.isEmpty());
    EXPECT_EQ(call(chosen, kSession, "get_Index").value(0).toInt(), 1);
    call(chosen, kSession, "SendKey", {Word(0), Word(0), 0, Word(0), Word(0), Word(383)});
    call(chosen, kSession, "SendText", {Word(0), Word(0), 0, QByteArray("DETR:TN/999-1234567890")});
    EXPECT_TRUE(WaitHost("entry DETR:TN/999-1234567890"));

    ASSERT_TRUE(WaitUntil([&] { return !client.Received("CPReceive").isEmpty(); }));
    const QDBusMessage received = client.Received("CPReceive")[0];
    EXPECT_EQ(received.path(), chosen);
    EXPECT_EQ(received.arguments().value(0).value<short>(), 12);
    EXPECT_EQ(received.arguments().value(5).toByteArray().toStdString(), longReply);
    EXPECT_NE(call(chosen, kSession, "get_LockState").value(0).toInt(), 0);
    call(chosen, kSession, "Unlock");
    EXPECT_EQ(call(chosen, kSession, "get_LockState").value(0).toInt(), 0);

    // Another program reads the link state by the name.
    QProcess gdbus;
    gdbus.start("gdbus", {"call", "--session", "--dest", app, "--object-path", "/Application", "--method",
                          QString(kApplication) + ".get_Connected"});
    ASSERT_TRUE(WaitUntil([&] { return gdbus.state() == QProcess::NotRunning; }));
    EXPECT_EQ(gdbus.readAllStandardOutput().trimmed().toStdString(), "(int16 1,)")
        << gdbus.readAllStandardError().toStdString();
}

// A refused call as a client shows it: the error's text and its name.
TEST_F(AutomationFrame, AFailedCallIsShownWithItsTextAndName)
{
    Start();
    BusClient client("client");
    const QDBusMessage refused = Sessions(client, "get_Item", {5});
    ASSERT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    m_boxes.Answer({platform::IDOK});
    ShowComError(nullptr, refused.errorName(), refused.errorMessage());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "no session at index 5 of 0\nKavlo3.Error.NoSuchSession");
    EXPECT_EQ(m_boxes.Shown()[0].caption, "Kavlo 3");
}

} // namespace
