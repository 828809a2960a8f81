// The receipt link between desktops through the frame: the real WirePrint link on loopback,
// the scripted link peer (tests/peers/printlink) as the other desk, the stand-in terminal
// (FakeKavlo3) behind the receipt server.
#include "CombrelTestSupport.h"

#include "combrel/app/ConnManager.h"
#include "combrel/app/MainFrame.h"
#include "combrel/app/Panes.h"
#include "combrel/core/ItinProcess.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "printlink/PrintLinkHarness.h"
#include "support/Peers.h"
#include "support/ProgramProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace combreltest;

namespace {

using Calls = std::vector<std::string>;
using printlinktest::PeerProcess;
// The three numbers differ in their last digit alone, so a range typed as kT1 and "02" runs from
// kT1 to kT2.
const std::string kT1 = "7812345678901", kT2 = "7812345678902", kT3 = "7812345678903";

// Writes two uppercase digits for each byte, the form in which the peer's script takes a payload:
// "78" becomes "3738".
std::string Hex(const std::string& bytes)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string hex;
    // The loop variable is unsigned so that a byte of 0x80 or more gives an index from 8 to 15; as
    // a negative char it would index before the table.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// The payload of a peer's "wire KIND LENGTH HEX" line, with its kind.
std::pair<std::string, std::string> WireLine(const std::string& line)
{
    // The length is read just to step over it and is not compared with the payload. A line with
    // too few words leaves the kind or the payload empty.
    std::istringstream in(line);
    std::string word, kind, length, hex;
    in >> word >> kind >> length >> hex;
    std::string bytes;
    // Takes whole pairs of digits, so an odd last digit is dropped and an empty text gives an
    // empty payload. A pair that is not hexadecimal makes std::stoi throw.
    for (size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    }
    return {kind, bytes};
}

// Builds a host reply in which the service type appears twice, as the value of ServiceType and as
// the name of the element round the payload.
std::string Envelope(const std::string& serviceType, const std::string& payload)
{
    return "<Response><Flag>S</Flag><Encryption>N</Encryption><Method>0</Method><ServiceType>" + serviceType +
           "</ServiceType><COMPRESS>N</COMPRESS><" + serviceType + ">" + payload + "</" + serviceType + "></Response>";
}

// The smallest receipt reply used here. Each ticket gives a different text, which Answer() needs
// to tell a new reply from the one before.
std::string Receipt(const std::string& ticket)
{
    return Envelope("RECEIPT", "<TKTN>" + ticket + "</TKTN><AMOUNT>1200</AMOUNT>");
}

// Walks the limits of the request text: thirteen digits, then optionally a comma and a fare. Six
// digits of fare pass and seven do not; two decimals pass and three do not. A bar is refused as
// well, the character that parts a pending entry from its slot.
TEST(ReceiptRequest, OnlyATicketNumberWithAnOptionalFareIsTaken)
{
    struct Case {
        const char* text;
        bool taken;
    };
    for (const Case& c : {Case{"7812345678901", true}, Case{"7812345678901,1200.50", true},
                          Case{"7812345678901,999999", true}, Case{"7812345678901,1234567", false},
                          Case{"7812345678901,", false}, Case{",7812345678901", false},
                          Case{"781234567890", false}, Case{"ABC123", false}, Case{"7812345678901,12.345", false},
                          Case{"7812345678901|0", false}, Case{"", false}}) {
        EXPECT_EQ(CConnManager::IsReceiptRequest(c.text), c.taken) << c.text;
    }
}

// A pending entry ends in a bar and the slot to answer. The key may stand anywhere before it, so
// "xAAA61444|4" goes first although the key is not at its start, and "AAA61208|3" goes with the
// second reply. The other two have no slot after a bar and stay until ClearPending().
TEST(ReceiptPending, TheFirstEntryNamingTheKeyWithASlotIsAnsweredAndRemoved)
{
    CConnManager manager;
    for (const char* entry : {"AAA61208", "|AAA61208", "xAAA61444|4", "AAA61208|3"}) {
        manager.AddPending(entry);
    }
    manager.ReplyToClient("<doc/>", "AAA");
    EXPECT_EQ(manager.Pending(), (Calls{"AAA61208", "|AAA61208", "AAA61208|3"}))
        << "entries without a slot are never matched";
    manager.ReplyToClient("<doc/>", "AAA");
    EXPECT_EQ(manager.Pending(), (Calls{"AAA61208", "|AAA61208"}));
    // With no slotted entry left the reply goes nowhere: the result is 0 and the list keeps its
    // two entries. An empty key gives 0 too.
    EXPECT_EQ(manager.ReplyToClient("<doc/>", "AAA"), 0);
    EXPECT_EQ(manager.ReplyToClient("<doc/>", ""), 0);
    EXPECT_EQ(manager.Pending().size(), 2u);
    manager.ClearPending();
    EXPECT_TRUE(manager.Pending().empty());
}

// A frame of the printing program in one run mode on a port of the test's, attached to the
// stand-in terminal with a receipt session.
class LinkFrame : public testing::Test {
protected:
    // Writes the settings, builds the frame and brings it to the point where a session is chosen.
    // The run mode is 0 for stand-alone, 1 for a client and 2 for the server. A failed ASSERT here
    // returns from Start() but not from the test that called it.
    void Start(int runMode, const std::string& extra = "")
    {
        PlaceLanguageModules();
        platform::LoadLanguageModule("JourneyCn");
        // The settings are written before the frame is made, since LoadFrame() brings the frame up
        // with them. RECEIPTNONEXT=5 is the number the first receipt command will carry.
        WriteIni("[RECEIPT]\r\nRUNMODE=" + std::to_string(runMode) + "\r\nRECEIPTSERVERIP=127.0.0.1\r\nRECEIPTSERVERPORT=" +
                 std::to_string(m_port) + "\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=200\r\nRECEIPTNONEXT=5\r\n" + extra);
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->LoadFrame());
        // The start-up timer is stopped so that the one attach is the explicit call below, at a
        // known point in the call log.
        m_frame->KillTimer(CMainFrame::kTimerConnect);
        // Replaces the real printer with a recorder that reports success. The frame then waits for
        // a job-done message, which the tests post themselves.
        m_frame->SetReceiptPrinter([this](const std::string& document) {
            m_printed.push_back(document);
            return 1;
        });
        ASSERT_TRUE(m_terminal.Started());
        m_terminal.AddSession(12, 5);
        m_frame->OnConnectTerminal();
        // The result counts the clients the word was sent to, here just this frame.
        ASSERT_EQ(m_terminal.Status(6), 1);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ConnManager().GetCurrentSession() != nullptr; }));
        // Everything logged up to here belongs to attaching, so the first Sent() starts with what
        // the test itself causes.
        m_logged = m_terminal.CallLog().size();
    }
    // The frame goes before the members it uses. m_printed is declared after m_frame and would
    // otherwise be destroyed first, while the printer callback still refers to it.
    void TearDown() override { m_frame.reset(); }

    CItinProcess& Engine() { return m_frame->ItinProcess(); }
    CLeftView& Left() { return *m_frame->GetLeftView(); }
    // Matches the timer's id together with its interval of 40000, so the same timer running at
    // another interval counts as not running.
    bool ReplyTimerRuns()
    {
        const auto timers = m_frame->RunningTimers();
        return std::find(timers.begin(), timers.end(), std::pair<int, int>{CMainFrame::kTimerReplyTimeout, 40000}) !=
               timers.end();
    }
    // The host commands typed into the session since the last call.
    Calls Sent() { return SentCommands(m_terminal, m_logged); }
    // Sends the reply from session 0 and waits until the engine holds it. The wait compares texts,
    // so answering twice in a row with the same text would return before the second one is
    // handled.
    void Answer(const std::string& reply)
    {
        ASSERT_EQ(m_terminal.Reply(0, 12, QByteArray::fromStdString(reply)), 1);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return Engine().LastReply() == reply; })) << reply;
    }

    // Chosen when the fixture is built, so a test can start a peer or a listener on the port
    // before Start() writes it into the settings.
    uint16_t m_port = testsupport::FreeLoopbackPort();
    FakeTerminal m_terminal;
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<CMainFrame> m_frame;
    size_t m_logged = 0;
    std::vector<std::string> m_printed;
};

// Follows three requests from one desk through the three ways a command gets started: the first at
// once on arrival, the second when the printer reports its job done, the third straight from the
// handling of the second reply.
TEST_F(LinkFrame, AServerRunsEachRequestThroughItsTerminalAndAnswersTheDeskThatAsked)
{
    Start(2);
    const std::string port = std::to_string(m_port);
    // The peer runs its steps in order. It reads the first answer before it sends the other two
    // requests, so these arrive while the server is still waiting for its printer.
    PeerProcess desk({"connect:127.0.0.1:" + port, "wire:05:" + Hex(kT1), "readwire:1",
                      "wire:05:" + Hex(kT2 + ",1200.50"), "wire:05:" + Hex(kT3), "readwire:2"});
    ASSERT_EQ(desk.WaitLine("connected"), "connected");

    // A domestic request: the ticket and 61208 queued for slot 0, run at once.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_frame->ConnManager().Pending().empty(); }));
    EXPECT_EQ(m_frame->ConnManager().Pending(), Calls{kT1 + "61208|0"});
    EXPECT_FALSE(Left().ControlsEnabled());
    // The receipt number from the settings is padded to ten digits, so 5 becomes 0000000005.
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-PRINV " + kT1 + ",{ITTN=0000000005}"});
    Answer(Receipt(kT1));
    const auto [kind, reply] = WireLine(desk.WaitLine("wire"));
    EXPECT_EQ(kind, "FF");
    ASSERT_EQ(m_printed.size(), 1u) << "the server prints on its own printer";
    EXPECT_EQ(reply, m_printed[0]);
    EXPECT_NE(reply.find("<TKTN>" + kT1 + "</TKTN>"), std::string::npos) << reply;
    EXPECT_TRUE(m_frame->ShownDocuments().empty()) << "the desk that asked shows it";
    EXPECT_TRUE(m_frame->IsWaitingPrinter());

    // The next requests wait while the printer has not reported its job done.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ConnManager().Pending().size() == 2; }));
    // The form of the request picks the receipt: kT2 came with a fare and is queued under 61444,
    // kT3 came without one and is queued under 61208. The fare is not part of the entry but is
    // kept in the engine's own list.
    EXPECT_EQ(m_frame->ConnManager().Pending(), (Calls{kT2 + "61444|0", kT3 + "61208|0"}));
    EXPECT_EQ(Engine().Fares(), Calls{"1200.50"});
    EXPECT_TRUE(Sent().empty()) << "queued, not started";
    platform::PostMessage(m_frame->Target(), CMainFrame::kMsgPrinterJobDone, 0, 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ConnManager().IsBusy() == 1; }));
    const Calls sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    // Finding the text at position 0 with rfind is a test for a prefix.
    EXPECT_EQ(sent[0].rfind("BRIMQUELL-", 0), 0u) << sent[0];
    EXPECT_NE(sent[0].find(kT2), std::string::npos) << sent[0];
    EXPECT_NE(sent[0].find("1200.50"), std::string::npos) << "the international receipt with its fare: " << sent[0];
    EXPECT_EQ(Engine().GetMode(), CItinProcess::kInternationalReceipt);
    // A printer report while that command is out starts nothing and loses nothing.
    platform::PostMessage(m_frame->Target(), CMainFrame::kMsgPrinterJobDone, 0, 0);
    // The condition never holds, so this waits out the 200 milliseconds. Without it the checks
    // below could run before the posted message had been handled.
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(Sent().empty());
    // kT2 left the engine's list when its command went out, so kT3 is the one still waiting.
    EXPECT_EQ(Engine().Tickets(), Calls{kT3 + "61208"});
    Answer(Receipt(kT2));
    // The reply loop takes the last request up.
    EXPECT_EQ(Sent(), Calls{"BRIMQUELL-PRINV " + kT3 + ",{ITTN=0000000007}"});
    Answer(Receipt(kT3));
    // Four lines are "connected" and one wire line for each of the three answers, so the answers
    // to kT2 and kT3 stand at positions 2 and 3.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return desk.Lines().size() == 4; }));
    for (size_t i : {2u, 3u}) {
        const auto [nextKind, next] = WireLine(desk.Lines()[i]);
        EXPECT_EQ(nextKind, "FF");
        EXPECT_NE(next.find("<TKTN>" + (i == 2 ? kT2 : kT3) + "</TKTN>"), std::string::npos) << next;
    }
    EXPECT_TRUE(m_frame->ConnManager().Pending().empty());
    EXPECT_EQ(desk.WaitExit(), 0);
    EXPECT_EQ(m_boxes.Shown().size(), 0u);
}

// Each refusal is answered with an error document on the same link and noted in the log. The
// queue, the engine, the panel and the host session stay as they were.
TEST_F(LinkFrame, AServerAnswersRefusedRequestsAtOnceWithoutABoxOrAHostCommand)
{
    Start(2);
    const std::string port = std::to_string(m_port);
    // Four texts that are not a ticket with an optional fare, and one good ticket sent under kind
    // 06 instead of 05. The last text begins with a valid ticket, so a check of the beginning
    // alone would let it through.
    PeerProcess desk({"connect:127.0.0.1:" + port, "wire:05:" + Hex("../../etc"), "wire:05:" + Hex("," + kT1),
                      "wire:05:" + Hex(kT1 + ",1234567"), "wire:06:" + Hex(kT1), "wire:05:" + Hex(kT1 + "\r\nSI"),
                      "readwire:5"});
    for (int i = 0; i < 5; ++i) {
        // The first line is "connected", so answer i is there once i + 2 lines are: two lines for
        // the first answer, six for the fifth.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return desk.Lines().size() >= static_cast<size_t>(i) + 2; }))
            << "answer " << i;
    }
    const Calls lines = desk.Lines();
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto [kind, reply] = WireLine(lines[i]);
        EXPECT_EQ(kind, "FF");
        EXPECT_NE(reply.find("<ErrorReason>Receipt request refused"), std::string::npos) << reply;
    }
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(m_frame->ConnManager().Pending().empty());
    EXPECT_TRUE(Engine().Tickets().empty());
    EXPECT_EQ(m_boxes.Shown().size(), 0u);
    EXPECT_TRUE(Left().ControlsEnabled());
    const auto& log = m_frame->LogEntries();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const CMainFrame::LogEntry& e) { return e.message.find("refused from slot 0") != std::string::npos; }),
              5);
}

// The frame is the asking side here. One request is out at a time, and the reply timer runs from
// sending until the last reply is in.
TEST_F(LinkFrame, AClientSendsEachRequestToTheServerAndShowsTheReplies)
{
    const std::string port = std::to_string(m_port);
    const std::string doc1 = "<Response><RECEIPT><TKTN>" + kT1 + "</TKTN></RECEIPT></Response>";
    const std::string doc2 = "<Response><RECEIPT><TKTN>" + kT2 + "</TKTN></RECEIPT></Response>";
    // The scripted server reads one request before each answer. A client that sent both tickets at
    // once would not change the replies, so the order of requests is checked from the server's own
    // lines.
    PeerProcess server({"listen:127.0.0.1:" + port, "readwire:1", "wire:FF:" + Hex(doc1), "readwire:1",
                        "wire:FF:" + Hex(doc2), "readwire:1", "wire:FF:" + Hex(doc1)});
    // Start(1) needs a server to connect to, so the peer has to be listening before the frame
    // comes up.
    ASSERT_EQ(server.WaitLine("listening"), "listening");
    Start(1);

    // Two tickets of a range: the first goes out, the next after the first reply.
    Left().SelectFunction(61208);
    // The two extra digits give the end of the range by replacing the ticket's last two:
    // 7812345678901 followed by 02 means 7812345678901 to 7812345678902.
    Left().SetEntryText(kT1 + "02");
    ASSERT_TRUE(Left().OnCreateJob());
    EXPECT_TRUE(ReplyTimerRuns());
    EXPECT_EQ(WireLine(server.WaitLine("wire")), (std::pair<std::string, std::string>{"05", kT1}));
    // The server's peer answers each request at once: both replies shown, the second request
    // sent after the first reply, and nothing after the last.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ShownDocuments().size() == 2; }))
        << testing::PrintToString(server.Lines());
    EXPECT_EQ(m_frame->ShownDocuments(), (Calls{doc1, doc2}));
    EXPECT_EQ(m_frame->Documents(), (Calls{doc1, doc2}));
    ASSERT_EQ(server.Lines().size(), 4u);
    EXPECT_EQ(WireLine(server.Lines()[3]), (std::pair<std::string, std::string>{"05", kT2}));
    EXPECT_EQ(Left().ListLines(), (Calls{kT1, kT2}));
    EXPECT_FALSE(ReplyTimerRuns());
    EXPECT_TRUE(Left().ControlsEnabled());

    // An international receipt carries its fare.
    Left().SelectFunction(61444);
    Left().SetEntryText(kT1);
    Left().SetFareBoxText("1200");
    ASSERT_TRUE(Left().OnCreateJob());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Lines().size() == 5; }));
    // The fare follows the ticket after a comma, the same form that the server's
    // IsReceiptRequest() takes.
    EXPECT_EQ(WireLine(server.Lines()[4]), (std::pair<std::string, std::string>{"05", kT1 + ",1200"}));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ShownDocuments().size() == 3; }));
    EXPECT_TRUE(Sent().empty()) << "the client's own terminal is not asked";
    EXPECT_EQ(m_boxes.Shown().size(), 0u);
}

TEST_F(LinkFrame, StandAloneNeitherListensNorConnects)
{
    // A listener where a client would connect.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    Start(0);
    // Gives a connection that should not come 300 milliseconds to show up.
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "no connection came";
    // Has to be closed before the next check, or the connect() below would reach this listener and
    // not show whether the frame listens.
    close(listener);

    // And nothing listens on the port.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    EXPECT_EQ(m_frame->ConnManager().GetRunMode(), 0);
}

// Two desks as users have them: the program as the receipt server in a process of its own
// (its own program folder and runtime folder), attached to the stand-in terminal and printing
// on an IPP printer, and a client frame here asking it for a receipt.
TEST(ReceiptDesks, AClientGetsItsReceiptFromTheServerDesksTerminalAndPrinter)
{
    PlaceLanguageModules();
    platform::LoadLanguageModule("JourneyCn");
    platform::MessageBoxScript boxes;
    FakeTerminal terminal;
    ASSERT_TRUE(terminal.Started());
    terminal.AddSession(12, 5);
    // Both ports are picked here because they go into the settings of processes that start later.
    const uint16_t linkPort = testsupport::FreeLoopbackPort();
    const uint16_t printerPort = testsupport::FreeLoopbackPort();
    const std::string spool = testsupport::MakeTempFolder("server-printer");
    testsupport::Child printer({"/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/combrel/ipp_printer.py",
                                "--port", std::to_string(printerPort), "--spool", spool});
    ASSERT_TRUE(testsupport::WaitListening(printerPort));

    const std::string serverHome = testsupport::MakeTempFolder("server-desk");
    const std::string serverRuntime = testsupport::MakeTempFolder("server-runtime");
    // A runtime folder under XDG_RUNTIME_DIR is meant to be open to its owner alone.
    chmod(serverRuntime.c_str(), 0700);
    // The server counts from 41 and the client further down from 5, so the number in the host
    // command shows whose settings were used.
    testsupport::WriteFile(serverHome + "/Itinerary.ini",
                           "[RECEIPT]\r\nRUNMODE=2\r\nRECEIPTSERVERPORT=" + std::to_string(linkPort) +
                               "\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=200\r\nRECEIPTNONEXT=41\r\nPRINTMODE=1\r\n"
                               "PRINTWINNAME=ipp://127.0.0.1:" + std::to_string(printerPort) + "/ipp/print\r\nPRINTPORT=\r\n");
    testsupport::ProgramProcess server({testsupport::BinDir() + "/Combrel", {}, {}, {}, 
                                        {{"KAVLO_HOME", serverHome}, {"XDG_RUNTIME_DIR", serverRuntime}}, "server-boxes"});
    // The longer limit covers the start of a whole process. One sink on the application object
    // means that the server has attached.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return terminal.Sinks("/Application").size() == 1; }, std::chrono::seconds(20)));
    ASSERT_EQ(terminal.Status(6), 1);
    // The status word makes the server look up its sessions, so its subscription to session 0
    // shows that it can take a reply. The link port is awaited next, before the client tries to
    // connect to it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return terminal.Sinks("/Sessions/0").size() == 1; }));
    ASSERT_TRUE(testsupport::WaitListening(linkPort));

    WriteIni("[RECEIPT]\r\nRUNMODE=1\r\nRECEIPTSERVERIP=127.0.0.1\r\nRECEIPTSERVERPORT=" + std::to_string(linkPort) +
             "\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=200\r\nRECEIPTNONEXT=5\r\n");
    auto client = std::make_unique<CMainFrame>();
    ASSERT_TRUE(client->LoadFrame());
    client->KillTimer(CMainFrame::kTimerConnect);
    client->OnConnectTerminal();
    // Two receivers now: the server process and the client frame are both attached to the one
    // terminal.
    ASSERT_EQ(terminal.Status(6), 2);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client->ConnManager().GetCurrentSession() != nullptr; }));

    size_t mark = terminal.CallLog().size();
    CLeftView& left = *client->GetLeftView();
    left.SelectFunction(61208);
    left.SetEntryText(kT1);
    ASSERT_TRUE(left.OnCreateJob());
    // The server desk types the command with its own receipt number, and the host answers it.
    Calls commands;
    // SentCommands() moves the mark forward, so a poll returns just what is new. The results are
    // gathered outside the lambda so that nothing found by an earlier poll is lost.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const Calls more = SentCommands(terminal, mark);
        commands.insert(commands.end(), more.begin(), more.end());
        return !commands.empty();
    }));
    EXPECT_EQ(commands, Calls{"BRIMQUELL-PRINV " + kT1 + ",{ITTN=0000000041}"});
    EXPECT_EQ(client->ConnManager().IsBusy(), 0) << "the client's own session is not used";
    // The doubled backslashes put the characters backslash-r and backslash-n into the reply, not a
    // real line break.
    const std::string reply = Envelope("RECEIPT", "<TKTN>" + kT1 + "</TKTN><TKT>RECEIPT " + kT1 + "\\r\\n</TKT>");
    // Both desks receive the reply. The client has no command out, so it leaves the reply alone
    // and gets its document from the server over the link.
    ASSERT_EQ(terminal.Reply(0, 12, QByteArray::fromStdString(reply)), 2);

    ASSERT_TRUE(testsupport::WaitUntil([&] { return client->ShownDocuments().size() == 1; }));
    EXPECT_NE(client->ShownDocuments()[0].find("<TKTN>" + kT1 + "</TKTN>"), std::string::npos);
    // Printing and answering the client are separate, so the spooled job is awaited on its own.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(spool + "/job-1.prn"); }));
    EXPECT_NE(testsupport::ReadFile(spool + "/job-1.prn").find(kT1), std::string::npos) << "printed on the server's printer";
    EXPECT_TRUE(left.ControlsEnabled());
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(server.BoxRecords().empty());
    // The client is destroyed first, so no frame is left holding a link when the server process is
    // killed.
    client.reset();
    server.Kill();
}

} // namespace
