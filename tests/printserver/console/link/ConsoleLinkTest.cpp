// The console in print mode 2, in the test's own process, against the scripted peer
// (tests/peers/printlink) listening as the shared print server on 127.0.0.1:5888: the link
// state in the panes and the reconnect command, the server's results turned into JobStatus
// events for a client on the bus, completed jobs sent as kind 5 and finished tickets as kind 3.
#include "printserver/console/ConsoleApp.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "printlink/PrintLinkHarness.h"
#include "printserver/common/NetMessages.h"
#include "printserver/common/qt/PrintFrameParts.h"
#include "support/BusClient.h"
#include "support/TestSupport.h"
#include "ConsoleTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDBusMessage>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace printconsole;
using consoletest::kBus;
using consoletest::kInterface;
using consoletest::kPath;
using printlinktest::PeerProcess;

// Starts a scripted peer process on the fixed port, then the console as its client, and compares
// what crosses the link with the console's panes, boxes, queues and bus events. The fixture claims
// the port and writes the configuration, but each test calls Start() itself, because whether the
// peer listens before or after that decides the case. Frames sent by the peer are written as hex
// in its script, which HexOf produces; frames it receives come back as printed lines, which
// WireLines filters and ParseFrame splits.
std::string HexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// "wire KIND LENGTH HEX" as the peer prints a frame it read.
struct Frame {
    std::string kind;
    size_t length = 0;
    // Two digits for each payload byte, empty when the line ends after the length.
    std::string hex;
};

Frame ParseFrame(const std::string& line)
{
    Frame frame;
    // Position 5 is just past "wire ". In "wire 03 4130 4F4B" a is 7 and b is 12, which gives kind
    // "03", length 4130 and the rest as hex.
    const size_t a = line.find(' ', 5);
    const size_t b = line.find(' ', a + 1);
    frame.kind = line.substr(5, a - 5);
    // Without a third space b is npos and the count becomes huge; substr then simply stops at the
    // end of the line.
    frame.length = std::stoul(line.substr(a + 1, b - a - 1));
    frame.hex = b == std::string::npos ? "" : line.substr(b + 1);
    return frame;
}

class ConsoleLink : public consoletest::InProcessConsole {
protected:
    void SetUp() override
    {
        // The port number is fixed, so tests using it cannot overlap, and a listener from an
        // earlier test must be gone before a new peer can bind.
        testsupport::HoldFixedPort(kServerPort);
        ASSERT_TRUE(printlinktest::WaitPortFree(kServerPort));
        InProcessConsole::SetUp();
        // Needs the temporary folders from the base SetUp and must be on disk before Start(), when
        // the console takes up its print mode.
        consoletest::WritePrintConfig("[PrintMode]\nMode=2\nServer=127.0.0.1\n");
    }
    bool WaitLinkUp()
    {
        return testsupport::WaitUntil([&] { return Pane(2) == "【网络共享打票机】联接UP"; });
    }
    // The peer prints other lines too, such as "listening", so only those with the five-character
    // prefix ParseFrame skips are kept.
    std::vector<std::string> WireLines(const PeerProcess& peer) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : peer.Lines()) {
            if (line.rfind("wire ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

TEST_F(ConsoleLink, ServerResultsBecomeJobEventsInOrder)
{
    // Seven frames for four events. The first pause leaves the client time to subscribe. The
    // 16-byte kind 6 names job 7; the next is one byte short and is dropped; kind 2 raises a box;
    // kind 9 is ignored; the last two bring jobs 13 and 14.
    PeerProcess peer({"listen:127.0.0.1:5888", "sleep:1500", "result:4:3:12:0:BSPOK",
                      "wire:06:" + HexOf("0000000700000006"), "wire:06:" + HexOf("000000080000000"),
                      "wire:02:4F4B", "wire:09:" + HexOf("0000000900000006X"), "result:6:0:13:1:R1",
                      "result:6:0:14:1:R2", "sleep:5000"});
    // The console must not start before the peer listens, or its first connection attempt would
    // fail and raise a box.
    ASSERT_EQ(peer.WaitLine("listening"), "listening");
    Start();
    testsupport::BusClient client(QStringLiteral("client"));
    // Listening starts before Advise, so no event can arrive unheard in between.
    ASSERT_TRUE(client.Listen(kPath, kInterface, QStringLiteral("JobStatus")));
    ASSERT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("Advise")).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(WaitLinkUp()) << Pane(2);
    EXPECT_EQ(m_frame->StatusPanes()->PaneIcon(1), 147);
    EXPECT_FALSE(m_frame->Command(ID_CONNECT_SERVER)->isEnabled()) << "the link is up";

    // For the one box that the kind 2 frame raises; the dropped and ignored frames raise none.
    m_boxes.Answer({platform::IDOK});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client.Received(QStringLiteral("JobStatus")).size() == 4; }))
        << client.Received(QStringLiteral("JobStatus")).size() << " " << testing::PrintToString(BoxTexts()) << peer.LastLine();
    std::vector<std::tuple<int, int, std::string>> events;
    for (const QDBusMessage& event : client.Received(QStringLiteral("JobStatus"))) {
        const QByteArray text = event.arguments().value(2).toByteArray();
        events.emplace_back(event.arguments().value(0).toInt(), event.arguments().value(1).toInt(), text.toStdString());
    }
    EXPECT_EQ(events, (std::vector<std::tuple<int, int, std::string>>{
                          {12, 0, "BSPOK"}, {7, 0, ""}, {13, 1, "R1"}, {14, 1, "R2"}}))
        << "a 15-byte result and kind 9 give nothing";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"连接打印共享服务器成功"}) << "kind 2";
    EXPECT_NE(testsupport::ReadFile(consoletest::LogFile()).find("*short server result dropped* kind 6, 15 bytes"),
              std::string::npos);
    // Gives back the AddRef above, so the client no longer holds the console when TearDown ends
    // it.
    client.Call(kBus, kPath, kInterface, QStringLiteral("Release"));
}

TEST_F(ConsoleLink, ADeadServerIsToldAndTheReconnectFindsItLater)
{
    // Queued before Start(), since nothing listens on the port and the failure box may come at any
    // moment after it.
    m_boxes.Answer({platform::IDOK});
    Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_boxes.Shown().empty(); }));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"连接打印共享服务器失败"});
    EXPECT_EQ(m_boxes.Shown()[0].Icon(), platform::MB_ICONINFORMATION);
    EXPECT_EQ(Pane(2), "【网络共享打票机】联接DOWN");
    EXPECT_EQ(m_frame->StatusPanes()->PaneIcon(1), 146);
    EXPECT_TRUE(m_frame->Command(ID_CONNECT_SERVER)->isEnabled());

    // While down, a finished ticket waits at the head of the queue.
    int job = 0;
    ASSERT_EQ(m_app->SubmitPrintJob(QVariant(QByteArray("IMAGE")), kImageType, job), 0);
    // Gives the console's posted work a chance to run, so a ticket wrongly taken from the queue
    // would show in the count below.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(m_app->QueueCounts()[2], 1u);

    PeerProcess peer({"listen:127.0.0.1:5888", "sleep:5000"});
    ASSERT_EQ(peer.WaitLine("listening"), "listening");
    m_frame->Command(ID_CONNECT_SERVER)->trigger();
    ASSERT_TRUE(WaitLinkUp()) << Pane(2);
    EXPECT_FALSE(m_frame->Command(ID_CONNECT_SERVER)->isEnabled());
    // Still only the box about the failure: a reconnect that succeeds shows itself in the pane
    // alone.
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
}

TEST_F(ConsoleLink, ThePrinterConfigurationOpensTheLinkAgain)
{
    m_boxes.Answer({platform::IDOK});
    Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_boxes.Shown().empty(); })) << "no server yet";
    // Started only after the failure was told, so the link can come up only through the command
    // below.
    PeerProcess peer({"listen:127.0.0.1:5888", "sleep:5000"});
    ASSERT_EQ(peer.WaitLine("listening"), "listening");
    bool dialog = false;
    // Fires inside the modal dialog that trigger() opens below. The dialog is rejected, which
    // shows that the link is opened again even when nothing was changed.
    QTimer::singleShot(50, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialog = true;
            static_cast<QDialog*>(modal)->reject();
        }
    });
    m_frame->Command(ID_PRINTER_CONFIG)->trigger();
    EXPECT_TRUE(dialog) << "the configuration dialog came first";
    EXPECT_TRUE(WaitLinkUp()) << Pane(2);
}

TEST_F(ConsoleLink, FinishedTicketsTravelAsKind3AndLeaveTheQueue)
{
    // The peer reads exactly two frames, one for each ticket submitted, then stays connected so
    // that the link does not drop during the checks.
    PeerProcess peer({"listen:127.0.0.1:5888", "readwire:2", "sleep:3000"});
    ASSERT_EQ(peer.WaitLine("listening"), "listening");
    Start();
    ASSERT_TRUE(WaitLinkUp()) << Pane(2);
    int first = 0;
    int second = 0;
    ASSERT_EQ(m_app->SubmitPrintJob(QVariant(QByteArray("FIRST TICKET")), kImageType, first), 0);
    ASSERT_EQ(m_app->SubmitPrintJob(QVariant(QByteArray("SECOND TICKET")), kImageType, second), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WireLines(peer).size() == 2; })) << peer.LastLine();
    const std::vector<std::string> lines = WireLines(peer);
    for (size_t i = 0; i < 2; ++i) {
        const Frame frame = ParseFrame(lines[i]);
        EXPECT_EQ(frame.kind, "03");
        // The payload alone; the 5 bytes missing from 4,135 are the frame's header.
        EXPECT_EQ(frame.length, 4130u) << "a 4,135-byte frame";
        const std::string bytes = testsupport::Hex(frame.hex);
        ticketdata::Brimquell_Ticket_Sample sample;
        // Given bytes, Serialize fills the sample from them, so the frame's payload is the ticket
        // structure itself.
        ASSERT_TRUE(sample.Serialize(std::string_view(bytes)));
        EXPECT_EQ(sample.nJob, i == 0 ? first : second) << "in queue order";
        // Only as many characters as were submitted are compared, whatever follows them in the
        // grid.
        EXPECT_EQ(std::string(sample.grid, std::strlen(i == 0 ? "FIRST TICKET" : "SECOND TICKET")),
                  i == 0 ? "FIRST TICKET" : "SECOND TICKET");
    }
    // Waited for, because the peer can report a frame before the console has taken the ticket off
    // its queue.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return m_app->QueueCounts()[2] == 0; })) << "each left the queue";
}

TEST_F(ConsoleLink, CompletedJobsTravelAsKind5AndAnOversizedOneIsRefused)
{
    PeerProcess peer({"listen:127.0.0.1:5888", "readwire:2", "sleep:3000"});
    ASSERT_EQ(peer.WaitLine("listening"), "listening");
    Start();
    ASSERT_TRUE(WaitLinkUp()) << Pane(2);
    int job = 0;
    ASSERT_EQ(m_app->SubmitPrintJob(QVariant(QByteArray("RT ABC123")), 1234, job), 0);
    // This job first passes through the ticketing data program, a separate process, hence the
    // longer limit.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WireLines(peer).size() == 1; }, std::chrono::seconds(15)))
        << peer.LastLine();
    const Frame frame = ParseFrame(WireLines(peer)[0]);
    EXPECT_EQ(frame.kind, "05");
    std::string file = testsupport::ReadFile(consoletest::JobFolder() + "/job.completed." + std::to_string(job));
    // Makes sure that there are line ends to convert, or the comparison below would say little.
    ASSERT_NE(file.find('\n'), std::string::npos);
    std::string expected;
    // Builds the expected payload: an existing CR is removed before CR LF is added, so "A\r\nB"
    // becomes "A\r\nB\r\n" with no CR doubled.
    for (size_t at = 0; at < file.size();) {
        size_t end = file.find('\n', at);
        // A last line without a line feed runs to the end of the file; at then passes the size and
        // the loop ends.
        end = end == std::string::npos ? file.size() : end;
        std::string line = file.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        expected += line + "\r\n";
        at = end + 1;
    }
    EXPECT_EQ(testsupport::Hex(frame.hex), expected) << "the output file, each line ended by CR LF";

    // A job file longer than one frame carries is refused and told; nothing goes out for it.
    setenv("LEDGER_MODE", "big", 1);
    // The environment is inherited when a process starts, so the mode is set before this job is
    // submitted and removed only once the box shows that its output was handled.
    m_boxes.Answer({platform::IDOK});
    ASSERT_EQ(m_app->SubmitPrintJob(QVariant(QByteArray("RT DEF456")), 1234, job), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_boxes.Shown().empty(); }, std::chrono::seconds(15)));
    unsetenv("LEDGER_MODE");
    EXPECT_NE(BoxTexts()[0].find("无法发送到打印共享服务器"), std::string::npos) << BoxTexts()[0];
    EXPECT_NE(testsupport::ReadFile(consoletest::LogFile()).find("*job file too long for the print server*"),
              std::string::npos);
    // A finished ticket serves as a marker: frames arrive in order, so if the second one is kind
    // 3, nothing was sent for the refused job.
    int image = 0;
    ASSERT_EQ(m_app->SubmitPrintJob(QVariant(QByteArray("AFTER")), kImageType, image), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return WireLines(peer).size() == 2; })) << peer.LastLine();
    EXPECT_EQ(ParseFrame(WireLines(peer)[1]).kind, "03") << "the refused job sent nothing";
}

} // namespace
