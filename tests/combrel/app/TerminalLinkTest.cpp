// The frame's link to the terminal against a stand-in terminal on the bus (FakeKavlo3,
// tests/peers/combrel): attaching, the status words, the sessions' replies, host commands,
// the session lock, the results sent back, and bus activation.
#include "CombrelTestSupport.h"

#include "combrel/app/BatchDialogs.h"
#include "combrel/app/ConnManager.h"
#include "combrel/app/MainFrame.h"
#include "combrel/app/Panes.h"
#include "platform/MessageBox.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "terminal/ciphers/ItemKey.h"
#include "combrel/core/Base64Coder.h"
#include "combrel/core/ItinProcess.h"

#include <QAction>
#include <QComboBox>
#include <QDBusConnectionInterface>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace combreltest;

namespace {

using Calls = std::vector<std::string>;
// The well-known bus name, passed to gdbus as the destination. The service file used for bus
// activation carries the same name.
const QString kName = QStringLiteral("Kavlo3.Application");


class Link : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        ASSERT_TRUE(m_terminal.Started());
    }
    CLeftView& Left() { return *m_frame->GetLeftView(); }
    // The session line the panel shows.
    std::string SessionText()
    {
        return qobject_cast<QComboBox*>(Left().Control(CLeftView::kSessionList))->currentText().toStdString();
    }
    bool WaitForSessionText(const std::string& text)
    {
        return testsupport::WaitUntil([&] { return SessionText() == text; });
    }
    // The unique name of the frame's own bus connection, by which the terminal lists it as a sink
    // and to which targeted signals are addressed.
    QString OurName() { return m_frame->ConnManager().Client().Bus().baseService(); }
    // Attached, then status word 6: sessions enumerated.
    void MakeReady()
    {
        m_frame->OnConnectTerminal();
        ASSERT_EQ(m_frame->ConnManager().IsAttached(), 1);
        ASSERT_EQ(m_terminal.Status(6), 1);
        // Status() returns before the frame has acted on the word, so the session text is awaited
        // as the sign that the sessions were read.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return SessionText().rfind("Session ", 0) == 0; }));
    }

    FakeTerminal m_terminal;
    platform::MessageBoxScript m_boxes;
};

TEST_F(Link, AttachingSubscribesConnectsAndSwitchesTheCommands)
{
    EXPECT_TRUE(Action(CMainFrame::kCmdConnect)->isEnabled());
    EXPECT_FALSE(Action(CMainFrame::kCmdDisconnect)->isEnabled());
    // Sets what the terminal will answer: 1 for get_Connected, which means the host link is up,
    // and the user name.
    m_terminal.Control("Configure", {QVariant::fromValue<short>(1), QByteArray("OPERATOR7")});
    m_frame->OnCommand(CMainFrame::kCmdConnect);

    // The order matters: the host link is asked about before anything is subscribed, and the
    // subscription stands before Connect is called. The user name is read once all that has
    // worked.
    EXPECT_EQ(m_terminal.CallLog(), (Calls{"/Application get_Connected", "/Application Advise",
                                           "/Application Connect 0 * * *", "/Application get_UserName"}));
    EXPECT_TRUE(Left().ControlsEnabled()) << "the panel is connected";
    EXPECT_EQ(SessionText(), "") << "no session yet";
    EXPECT_EQ(m_frame->ConnManager().IsAttached(), 1);
    EXPECT_EQ(m_frame->ConnManager().GetUserName(), "OPERATOR7");
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_FALSE(Action(CMainFrame::kCmdConnect)->isEnabled());
    EXPECT_TRUE(Action(CMainFrame::kCmdDisconnect)->isEnabled());
    // An independent client sees the advise.
    QProcess gdbus;
    gdbus.start("gdbus", {"call", "--session", "--dest", kName, "--object-path", "/Control", "--method",
                          "Kavlo3Fake.IControl.Sinks", "/Application"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return gdbus.state() == QProcess::NotRunning; }));
    // gdbus prints a tuple holding one array of strings, so a single sink appears as (['name'],).
    EXPECT_EQ(gdbus.readAllStandardOutput().trimmed().toStdString(), "(['" + OurName().toStdString() + "'],)");

    const size_t logged = m_terminal.CallLog().size();
    m_frame->OnCommand(CMainFrame::kCmdDisconnect);
    // Disconnecting takes back the subscription and makes no other call.
    EXPECT_EQ(m_terminal.CallsSince(logged), (Calls{"/Application Unadvise"}));
    EXPECT_TRUE(m_terminal.Sinks("/Application").isEmpty());
    EXPECT_EQ(m_frame->ConnManager().IsAttached(), 0);
    EXPECT_FALSE(m_frame->ConnManager().HoldsApplication());
    EXPECT_TRUE(Action(CMainFrame::kCmdConnect)->isEnabled());
    EXPECT_FALSE(Action(CMainFrame::kCmdDisconnect)->isEnabled());
}

// One way for attaching to fail. Null failPath and failMethod mean that no call is made to fail
// and the value of connected decides. The result is -1 for a failed Advise, -2 for a host link
// that is not up and -3 for another call that failed.
struct AttachCase {
    const char* name;
    const char* failPath;
    const char* failMethod;
    short connected;
    int result;
    std::vector<std::string> boxes;  // GBK texts; "" for string 61227 / 61228 by result
    Calls calls;
};

class AttachFailure : public Link, public testing::WithParamInterface<AttachCase> {};

// Attaches twice, first directly to see the result and the calls, then through the menu command to
// see the boxes. Both times the program must end detached, holding nothing of the terminal, with
// the connect command still enabled.
TEST_P(AttachFailure, IsShownAndLeavesTheProgramDetached)
{
    const AttachCase& c = GetParam();
    m_terminal.Control("Configure", {QVariant::fromValue<short>(c.connected), QByteArray("A")});
    if (c.failMethod) {
        m_terminal.Fail(c.failPath, c.failMethod, "the terminal refused");
    }
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    const int result = m_frame->ConnManager().AttachTerminal();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(m_terminal.CallLog(), c.calls);
    EXPECT_EQ(m_frame->ConnManager().IsAttached(), 0);
    EXPECT_FALSE(m_frame->ConnManager().HoldsApplication());

    // The frame's command shows the result's own box (after the call's text for -3).
    const size_t before = m_boxes.Shown().size();
    // For -3 the attach itself shows the call's error text, so one box is already there. The other
    // results are left to the frame to report.
    EXPECT_EQ(before, c.result == -3 ? 1u : 0u);
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    m_frame->OnCommand(CMainFrame::kCmdConnect);
    // For -3 the command adds two boxes, the call's text and the general one, which makes three in
    // total. For -1 and -2 it adds one, read from the string table.
    std::vector<std::string> expected = c.boxes;
    if (c.result == -1) {
        expected = {platform::LoadString(61227)};
    } else if (c.result == -2) {
        expected = {platform::LoadString(61228)};
    }
    const auto shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), before + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[before + i].text, expected[i]);
    }
    EXPECT_EQ(shown.back().Icon(), platform::MB_ICONWARNING);
    EXPECT_TRUE(Action(CMainFrame::kCmdConnect)->isEnabled());
}

// A host link value of 2 fails just as 0 does. A refused Advise leaves nothing to take back, while
// a refused Connect is followed by Unadvise because the subscription was already made.
INSTANTIATE_TEST_SUITE_P(Link, AttachFailure,
    testing::Values(
        AttachCase{"AdviseFails", "/Application", "Advise", 1, -1, {},
                   {"/Application get_Connected", "/Application Advise"}},
        AttachCase{"HostLinkDown", nullptr, nullptr, 0, -2, {}, {"/Application get_Connected"}},
        AttachCase{"HostLinkWordTwo", nullptr, nullptr, 2, -2, {}, {"/Application get_Connected"}},
        AttachCase{"ConnectedCallFails", "/Application", "get_Connected", 1, -3,
                   {"the terminal refused", "It's a fatal error!"}, {"/Application get_Connected"}},
        AttachCase{"ConnectFails", "/Application", "Connect", 1, -3,
                   {"the terminal refused", "It's a fatal error!"},
                   {"/Application get_Connected", "/Application Advise", "/Application Connect 0 * * *",
                    "/Application Unadvise"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The status word is a set of bits: 4 says the terminal is available and 2 that the host link is
// up. So 6 and 7 are ready words, while 4 alone means the link is down.
TEST_F(Link, TheFirstReadyWordEnumeratesOnceAndTakesTheLastSessionOfWordTwelve)
{
    m_terminal.AddSession(12, 5);
    m_terminal.AddSession(3, 6);
    m_terminal.AddSession(12, 7);
    m_terminal.AddSession(41, 8);
    m_frame->OnConnectTerminal();
    const size_t logged = m_terminal.CallLog().size();
    ASSERT_EQ(m_terminal.Status(6), 1);
    ASSERT_TRUE(WaitForSessionText("Session 7"));
    EXPECT_TRUE(Left().ControlsEnabled());
    Calls expected{"/Application get_Sessions", "/Sessions get_Count"};
    for (int i = 0; i < 4; ++i) {
        const std::string path = "/Sessions/" + std::to_string(i);
        expected.push_back("/Sessions get_Item " + std::to_string(i));
        expected.push_back(path + " Advise");
        expected.push_back(path + " get_Address1");
        // The index is asked for sessions whose Address1 is 12 and for no others. These are
        // positions 0 and 2 with indexes 5 and 7, and the later one stays as the current session.
        if (i == 0 || i == 2) {
            expected.push_back(path + " get_Index");
        }
    }
    EXPECT_EQ(m_terminal.CallsSince(logged), expected);
    EXPECT_EQ(m_frame->ConnManager().GetCurrentSessionIndex(), 7);
    EXPECT_EQ(m_frame->ConnManager().Sessions().size(), 4u) << "every session is kept";

    // Later words do not enumerate again.
    const size_t again = m_terminal.CallLog().size();
    // The text is blanked first, so its return proves that the second word was handled. The empty
    // call list then shows that the session was remembered and not read again.
    Left().ShowSessionText("");
    m_terminal.Status(7);
    ASSERT_TRUE(WaitForSessionText("Session 7"));
    EXPECT_EQ(m_terminal.CallsSince(again), Calls{});

    // A word without the host link clears the lists and detaches.
    m_frame->ItinProcess().AddTicket("7841234567890");
    Left().AddListLine("7841234567890");
    m_frame->ConnManager().AddPending("784123456789061208|2");
    m_terminal.Status(4);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Left().ControlsEnabled(); }));
    EXPECT_TRUE(m_frame->ConnManager().Pending().empty()) << "the other desks' requests are dropped";
    EXPECT_TRUE(Left().ListLines().empty());
    EXPECT_EQ(SessionText(), "");
    EXPECT_TRUE(m_frame->ItinProcess().Tickets().empty());
    // The sessions are released in order before the application object they came from.
    EXPECT_EQ(m_terminal.CallsSince(again), (Calls{"/Sessions/0 Unadvise", "/Sessions/1 Unadvise", "/Sessions/2 Unadvise",
                                                   "/Sessions/3 Unadvise", "/Application Unadvise"}));
    EXPECT_TRUE(m_frame->ConnManager().Sessions().empty());
    EXPECT_EQ(m_frame->ConnManager().GetCurrentSession(), nullptr);
    EXPECT_FALSE(m_frame->ConnManager().HoldsApplication());
    EXPECT_TRUE(Action(CMainFrame::kCmdConnect)->isEnabled());
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// The host link bit is set, but the one session has first value 3. With no session to type into,
// the program detaches as if the link were down.
TEST_F(Link, NoSessionOfWordTwelveCountsAsLinkDown)
{
    m_terminal.AddSession(3, 1);
    m_frame->OnConnectTerminal();
    // Attaching alone enables the panel, so the change awaited below can come from nothing but the
    // status word.
    ASSERT_TRUE(Left().ControlsEnabled());
    m_terminal.Status(6);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !Left().ControlsEnabled(); }));
    EXPECT_EQ(m_frame->ConnManager().IsAttached(), 0);
}

TEST_F(Link, RepliesOfWordTwelveReachTheFrameWhileACommandIsOut)
{
    m_terminal.AddSession(12, 5);
    m_terminal.AddSession(12, 6);
    MakeReady();
    // The count before any reply is the baseline. Replies travel to the frame in allocated message
    // blocks, and the count must be back here once they are handled.
    const size_t blocks = platform::LiveMessageBlocks();
    CItinProcess& engine = m_frame->ItinProcess();
    // A reply of another first value is not the program's; had it arrived, it would have
    // ended the busy state before the real one.
    m_frame->ConnManager().SetBusy(1);
    m_terminal.Reply(1, 3, "NOT FOR US");
    m_terminal.Reply(0, 12, "FIRST SESSION");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return engine.LastReply() == "FIRST SESSION"; }));
    EXPECT_EQ(m_frame->ConnManager().IsBusy(), 0);
    // Without a command out a reply is not taken.
    m_terminal.Reply(1, 12, "UNASKED");
    // Waits out 300 milliseconds so that the unasked reply has had its chance to arrive before the
    // old text is checked.
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(engine.LastReply(), "FIRST SESSION");
    m_frame->ConnManager().SetBusy(1);
    m_terminal.Reply(1, 12, "SECOND SESSION\r>");
    // The length is given because the data contains a zero byte; without it QByteArray would stop
    // after the first byte.
    m_terminal.Control("CurConf", {QByteArray("\x0c\x00\x01\x02\x03", 5)});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return engine.LastReply() == "SECOND SESSION\r>"; }));
    EXPECT_EQ(platform::LiveMessageBlocks(), blocks) << "the handler frees each copy";
    EXPECT_EQ(m_frame->ConnManager().IsAttached(), 1);
    EXPECT_EQ(m_frame->ConnManager().Sessions().size(), 2u);
}

TEST_F(Link, SignalsOfAnotherClientCountForNothing)
{
    m_terminal.AddSession(12, 5);
    MakeReady();
    const size_t logged = m_terminal.CallLog().size();
    testsupport::BusClient stray("stray");
    // Builds a signal with the terminal's paths, interfaces and members, sent straight to the
    // frame. The sender is the one thing that differs from a real signal.
    const auto send = [&](const char* path, const char* interfaceName, const char* member, const QVariantList& args) {
        QDBusMessage signal = QDBusMessage::createTargetedSignal(OurName(), path, interfaceName, member);
        signal.setArguments(args);
        ASSERT_TRUE(stray.Bus().send(signal));
    };
    // Qt sends a short as a 16-bit D-Bus integer, which keeps the signature of the forged reply
    // that of a CPReceive with 16-bit values.
    const auto w = [](int v) { return QVariant::fromValue<short>(short(v)); };
    // Without the busy flag any reply would be ignored, and the forged one would prove nothing.
    m_frame->ConnManager().SetBusy(1);
    send("/Sessions/0", "Kavlo3.ISession", "CPReceive", {w(12), w(0), w(0), w(0), w(0), QByteArray("FORGED")});
    // Word 4 lacks the host link bit, so taking it would detach the program.
    send("/Application", "Kavlo3.IApplication", "StatusChange", {4, QByteArray("x")});
    // The terminal's own reply comes after them and is the one taken.
    m_terminal.Reply(0, 12, "REAL");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ItinProcess().LastReply() == "REAL"; }));
    EXPECT_EQ(m_frame->ConnManager().IsAttached(), 1);
    // One lock query belongs to the handling of the one real reply; nothing else was called.
    EXPECT_EQ(m_terminal.CallsSince(logged), (Calls{"/Sessions/0 get_LockState"}));
}

// Session 9 is the later of the two with first value 12, so the calls go to /Sessions/1. The busy
// flag is set by a command that was typed and holds back the next one until ReleaseSession().
TEST_F(Link, AHostCommandClearsTheScreenThenTypesTheTextAndWaitsForItsRelease)
{
    m_terminal.AddSession(12, 5);
    m_terminal.AddSession(12, 9);
    MakeReady();
    CConnManager& link = m_frame->ConnManager();
    size_t logged = m_terminal.CallLog().size();
    EXPECT_EQ(link.SendHostCommand("DETR:TN/7841234567890"), 1);
    EXPECT_EQ(link.IsBusy(), 1);
    EXPECT_EQ(m_terminal.CallsSince(logged),
              (Calls{"/Sessions/1 SendKey 0 0 0 0 0 383", "/Sessions/1 SendText 0 0 0 DETR:TN/7841234567890"}));
    logged = m_terminal.CallLog().size();
    // Returns 0 without touching the terminal, so the text of the command that is out stays
    // undisturbed.
    EXPECT_EQ(link.SendHostCommand("DETR:TN/7841234567891"), 0) << "one command at a time";
    EXPECT_EQ(m_terminal.CallsSince(logged), Calls{});

    // The fake locks the session on SendText: the release unlocks it, once.
    link.ReleaseSession();
    EXPECT_EQ(link.IsBusy(), 0);
    EXPECT_EQ(m_terminal.CallsSince(logged), (Calls{"/Sessions/1 get_LockState", "/Sessions/1 Unlock"}));
    logged = m_terminal.CallLog().size();
    link.ReleaseSession();
    // The session is already unlocked, so the release asks for the state and stops there.
    EXPECT_EQ(m_terminal.CallsSince(logged), (Calls{"/Sessions/1 get_LockState"}));
    EXPECT_TRUE(m_boxes.Shown().empty());

    // The busy flag was cleared above, so this refusal comes from being detached.
    link.SetAttached(0);
    EXPECT_EQ(link.SendHostCommand("X"), 0);
}

// Names the session call that fails and the way to reach it: through ReleaseSession() when
// viaRelease is set, otherwise through SendHostCommand().
struct SessionErrorCase {
    const char* name;
    const char* method;
    bool viaRelease;
};

class SessionCallError : public Link, public testing::WithParamInterface<SessionErrorCase> {};

TEST_P(SessionCallError, ShowsItsTextAndDetaches)
{
    m_terminal.AddSession(12, 5);
    MakeReady();
    CConnManager& link = m_frame->ConnManager();
    // Session 0 starts out locked, or ReleaseSession() would stop after reading the state and the
    // Unlock case would not reach its failing call.
    m_terminal.Control("SetLockState", {0, 1});
    m_terminal.Fail("/Sessions/0", GetParam().method, "session gone");
    m_boxes.Answer({platform::IDOK});
    if (GetParam().viaRelease) {
        link.ReleaseSession();
    } else {
        EXPECT_EQ(link.SendHostCommand("RT ABC12"), 0);
        // A command that failed half way must not leave the busy flag set, or the link would
        // refuse commands after attaching again.
        EXPECT_EQ(link.IsBusy(), 0);
    }
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "session gone\r\nPlease restart Combrel.exe");
    EXPECT_EQ(m_boxes.Shown()[0].caption, platform::LoadString(57344));
    EXPECT_EQ(link.IsAttached(), 0);
    EXPECT_TRUE(link.Sessions().empty());
    EXPECT_FALSE(link.HoldsApplication());
    EXPECT_TRUE(m_terminal.Sinks("/Application").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Link, SessionCallError,
    testing::Values(SessionErrorCase{"SendKey", "SendKey", false}, SessionErrorCase{"SendText", "SendText", false},
                    SessionErrorCase{"LockState", "get_LockState", true}, SessionErrorCase{"Unlock", "Unlock", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Link, AWordWithoutTheAvailableBitEndsTheProcessWithoutAskingTheTerminal)
{
    m_terminal.AddSession(12, 5);
    bool ended = false;
    // A link of the test's own, with a callback in place of ending the process, so the test can
    // see the decision and carry on.
    CConnManager link(QDBusConnection::sessionBus(), [&] { ended = true; });
    ASSERT_EQ(link.AttachTerminal(), 0);
    ASSERT_EQ(link.OnStatusChange(6), 1);
    const size_t logged = m_terminal.CallLog().size();
    // Word 2 has the host link bit but not the available bit of 4. The terminal is taken to be
    // going away, so everything is dropped locally and no Unadvise is sent, unlike with word 4.
    EXPECT_EQ(link.OnStatusChange(2), 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(link.IsAttached(), 0);
    EXPECT_TRUE(link.Sessions().empty());
    EXPECT_FALSE(link.HoldsApplication());
    EXPECT_EQ(m_terminal.CallsSince(logged), Calls{});
}

// Decrypts one item with the openssl tool, a check independent of the program's own encryption.
// The decoded key text holds the key in its first 16 bytes and the initial vector in the next 16.
// If openssl fails to start, the result is an empty string.
std::string Decrypt(const std::string& item)
{
    const std::string key = Base64DecodeString(ItemKeyText());
    const auto hex = [](const std::string& bytes) {
        static const char* digits = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    };
    QProcess openssl;
    // The tool takes key and vector as hexadecimal digits. The -A switch makes it read the base64
    // text as one line, as the items come without line breaks.
    openssl.start("openssl", {"enc", "-d", "-aes-128-cbc", "-base64", "-A", "-K",
                              QString::fromStdString(hex(key.substr(0, 16))), "-iv",
                              QString::fromStdString(hex(key.substr(16, 16)))});
    openssl.write(QByteArray::fromStdString(item));
    // The end of the input lets openssl write its last block and exit; without it the wait below
    // would run into its time limit.
    openssl.closeWriteChannel();
    openssl.waitForFinished();
    return openssl.readAllStandardOutput().toStdString();
}

TEST_F(Link, ThePrintDialogsReturnButtonSendsTheRunsResults)
{
    TicketJob done;
    done.ticketNo = "7811234567890";
    done.result = "Succeed";
    done.printed = true;
    // Puts a finished ticket in directly, in place of a real print run.
    m_frame->DoneTickets() = {done};
    CDlgTicketPrint& dialog = m_frame->TicketPrint();
    dialog.ShowForRun(true);
    dialog.AddResultRow(done);
    dialog.MarkFilled(true);
    QTest::mouseClick(qobject_cast<QPushButton*>(platform::GetDlgItem(&dialog, CDlgTicketPrint::kReturn)),
                      Qt::LeftButton);
    const Calls log = m_terminal.CallLog();
    ASSERT_EQ(log.size(), 1u);
    const std::string prefix = "/MainFrame PrintResults ;";
    ASSERT_EQ(log[0].rfind(prefix, 0), 0u) << log[0];
    // The log shows the terminating zero byte as a backslash and a 0, so two characters are cut
    // from the end. The semicolon that opens the item is already part of the prefix.
    EXPECT_EQ(Decrypt(log[0].substr(prefix.size(), log[0].size() - prefix.size() - 2)), "Succeed");
}

TEST_F(Link, ResultsGoBackAsOneTextOfItemsTheTerminalDecrypts)
{
    TicketJob first, second;
    first.result = "Succeed";
    second.result = "TICKET NOT FOUND";
    m_frame->DoneTickets() = {first, second};
    // The results of used receipt numbers are sent too, after those of the tickets, which makes
    // three items.
    m_frame->UsedReceiptNumbers() = {{"1234567890", "Succeed"}};
    m_frame->SendResultsToTerminal();
    const Calls log = m_terminal.CallLog();
    ASSERT_EQ(log.size(), 1u);
    const std::string prefix = "/MainFrame PrintResults ";
    ASSERT_EQ(log[0].rfind(prefix, 0), 0u) << log[0];
    ASSERT_EQ(log[0].substr(log[0].size() - 2), "\\0") << "sent with its terminating zero";
    const std::string text = log[0].substr(prefix.size(), log[0].size() - prefix.size() - 2);
    ASSERT_EQ(text[0], ';');
    std::vector<std::string> items;
    size_t start = 1;
    // A semicolon stands before each item and none after the last. From ";A;B;C" the loop takes A
    // and B, and C is added after it.
    for (size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1) {
        items.push_back(text.substr(start, end - start));
    }
    items.push_back(text.substr(start));
    ASSERT_EQ(items.size(), 3u) << text;
    EXPECT_EQ(Decrypt(items[0]), "Succeed");
    EXPECT_EQ(Decrypt(items[1]), "TICKET NOT FOUND");
    EXPECT_EQ(Decrypt(items[2]), "Succeed");
    EXPECT_TRUE(m_boxes.Shown().empty());

    // An empty run sends an empty text.
    m_frame->ClearRun();
    // With no results the text is empty and the call still goes out, carrying nothing but the
    // terminating zero.
    m_frame->SendResultsToTerminal();
    EXPECT_EQ(m_terminal.CallsSince(1), (Calls{prefix + "\\0"}));
}

TEST_F(Link, ResultsThatDoNotFitTheBlockAreCutAfterTheLastWholeItem)
{
    TicketJob job;
    // The padding of the cipher takes 100 bytes to 112, which base64 writes as 152 characters.
    // With its semicolon an item is 153 long, and 600 of them make 91800, more than the block
    // holds.
    job.result = std::string(100, 'R');
    m_frame->DoneTickets().assign(600, job);
    const size_t logged = m_frame->LogEntries().size();
    const std::string text = m_frame->BuildResultText();
    ASSERT_LT(text.size(), CMainFrame::kResultBlockSize);
    // The text opens with a semicolon at 0, so the position of the second one is the length of an
    // item with its semicolon. The items are equally long, so a remainder would mean a cut inside
    // an item.
    const size_t item = text.find(';', 1);
    ASSERT_NE(item, std::string::npos);
    EXPECT_EQ(text.size() % item, 0u) << "whole items only";
    const size_t sent = text.size() / item;
    // One more item would go past the block less one byte, which is kept for the terminating zero.
    EXPECT_GT(text.size() + item, CMainFrame::kResultBlockSize - 1) << "as many as fit";
    ASSERT_EQ(m_frame->LogEntries().size(), logged + 1);
    // One log entry tells how many results were left out, as in "N of 600".
    EXPECT_EQ(m_frame->LogEntries().back().message.rfind(std::to_string(600 - sent) + " of 600", 0), 0u)
        << m_frame->LogEntries().back().message;
}

TEST(LinkWithoutTerminal, NothingIsSentAndNoBoxIsShown)
{
    PlaceLanguageModules();
    platform::LoadLanguageModule("JourneyCn");
    platform::MessageBoxScript boxes;
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    TicketJob job;
    job.result = "Succeed";
    frame.DoneTickets() = {job};
    // Confirms that no terminal owns the name; the results are then dropped without a box.
    ASSERT_FALSE(frame.ConnManager().Client().IsRunning());
    frame.SendResultsToTerminal();
    EXPECT_TRUE(boxes.Shown().empty());
    // Nor does anything start a terminal for it.
    FakeTerminal none({}, false);
    EXPECT_FALSE(none.NameOwned());
}

// A bus of the test's own, whose service folder in the test's home names the fake terminal.
class ActivationBus : public testsupport::PrivateBus {
public:
    // Has to run before the bus is made, so that the service is there when the bus looks for it.
    // Returns true when the file was copied; a file already in the folder makes copy_file throw.
    static bool PlaceServiceFile()
    {
        const std::string folder = testsupport::TempRoot() + "/data/dbus-1/services";
        std::filesystem::create_directories(folder);
        return std::filesystem::copy_file(testsupport::BinDir() + "/fake-terminal/Kavlo3.Application.service",
                                          folder + "/Kavlo3.Application.service");
    }
    ActivationBus() = default;
    // Qt keeps a named connection until it is told to drop it. This body runs before the base
    // destructor, so the connection goes while the PrivateBus part still exists.
    ~ActivationBus() { QDBusConnection::disconnectFromBus(QStringLiteral("combrel-activation")); }
};

TEST(LinkActivation, WithNoTerminalOnTheBusAttachingStartsItAndWaitsForItsName)
{
    PlaceLanguageModules();
    platform::LoadLanguageModule("JourneyCn");
    platform::MessageBoxScript boxes;
    ASSERT_TRUE(ActivationBus::PlaceServiceFile());
    ActivationBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    FakeTerminal terminal(bus.Address(), false);
    ASSERT_FALSE(terminal.NameOwned());
    {
        // The inner scope ends the link before the terminal is told to quit, so the link does not
        // see the terminal go away.
        CConnManager link(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("combrel-activation")));
        EXPECT_EQ(link.AttachTerminal(), 0);
        EXPECT_TRUE(terminal.NameOwned());
        EXPECT_EQ(terminal.CallLog(), (Calls{"/Application get_Connected", "/Application Advise",
                                             "/Application Connect 0 * * *", "/Application get_UserName"}));
        EXPECT_EQ(link.GetUserName(), "AGENT1");
    }
    EXPECT_TRUE(boxes.Shown().empty());
    terminal.Control("Quit");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !terminal.NameOwned(); }));
}

// The program as a process: it attaches on its own start-up timer, stray words of other
// clients leave it running, and the terminal's closing word ends it with code 0.
TEST(LinkProcess, TheTerminalsClosingWordEndsTheProgramAndNoOneElsesDoes)
{
    PlaceLanguageModules();
    FakeTerminal terminal;
    ASSERT_TRUE(terminal.Started());
    terminal.AddSession(12, 5);
    CombrelProcess combrel;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return terminal.Sinks("/Application").size() == 1; },
                                       std::chrono::seconds(20)));
    // The only sink is the program, so this is its unique bus name, needed to address the stray
    // signal to it.
    const QString program = terminal.Sinks("/Application").first();
    ASSERT_EQ(terminal.Status(6), 1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return terminal.Sinks("/Sessions/0").size() == 1; }));

    testsupport::BusClient stray("stray");
    // The same closing word that ends the program further down, sent from another connection. A
    // program that did not look at the sender would stop here.
    QDBusMessage word = QDBusMessage::createTargetedSignal(program, "/Application", "Kavlo3.IApplication", "StatusChange");
    word.setArguments({2, QByteArray("x")});
    ASSERT_TRUE(stray.Bus().send(word));
    // Leaves half a second for the stray word to act before the process is checked.
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(combrel.IsRunning()) << "a word of another client";

    terminal.Status(2);
    // Wait() gives the exit code, so 0 shows an orderly end on the terminal's own word.
    EXPECT_EQ(combrel.Wait(), 0);
    EXPECT_TRUE(combrel.Boxes().empty());
}

} // namespace
