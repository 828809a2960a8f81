// The network print server as users meet it: the program as its own process on 5888, a
// console in print mode 2 (in the test's process, on the test's bus, its jobs completed by the
// ticketing data peer) and a second desk (the scripted WirePrint peer) connected beside it.
#include "outside/Config/PrintConfigFile.h"
#include "platform/Profile.h"
#include "printlink/PrintLinkHarness.h"
#include "support/BusClient.h"
#include "support/ProgramProcess.h"
#include "support/TestSupport.h"
#include "ConsoleTestSupport.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using consoletest::kBus;
using consoletest::kInterface;
using consoletest::kPath;
using printlinktest::PeerProcess;

// One loopback connect per call, closed at once whatever the result. It succeeds as soon as the
// port accepts connections, so the server sees this probe as a desk that comes and goes before the
// test's own peers connect.
bool ServerListening()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(printconsole::kServerPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

class ServerProcess : public consoletest::InProcessConsole {
protected:
    void SetUp() override
    {
        testsupport::HoldFixedPort(printconsole::kServerPort);
        ASSERT_TRUE(printlinktest::WaitPortFree(printconsole::kServerPort));
        InProcessConsole::SetUp();
        m_port = testsupport::TempRoot() + "/printer.out";
        // The airline stock holds ten numbers, 1234567890 to 1234567899. Three passengers at two
        // tickets each use six of them, so the job fits and four remain.
        consoletest::WritePrintConfig("[PrintMode]\nMode=2\nServer=127.0.0.1\n[Printer]\nFormatFile=" +
                                      testsupport::SourceDir() +
                                      "/tests/printserver/common/fixtures/two_per_ticket.xml"
                                      "\nPort=TKT\nPrintOption=5000\n"
                                      "[Stock.2.CA]\nPrefix=999\nNext=1234567890\nLast=1234567899\n"
                                      "[Ports]\nTKT=" +
                                      m_port + "\n");
    }
    void StartServer()
    {
        m_server = std::make_unique<testsupport::ProgramProcess>(testsupport::ProgramStart{
            testsupport::BinDir() + "/BrimquellWXServer", {}, {}, {}, {}, "server-boxes"});
        // Creating the process does not mean it listens yet. Without this wait the scripted desk,
        // which connects right after, could be refused.
        ASSERT_TRUE(testsupport::WaitUntil(ServerListening, std::chrono::seconds(15)));
    }

    std::string m_port;
    std::unique_ptr<testsupport::ProgramProcess> m_server;
};

TEST_F(ServerProcess, AConsolesJobPrintsAtTheServerAndOnlyThatConsoleHearsTheResults)
{
    StartServer();
    // This desk connects before the console and stays for the whole job. Its "expectclose" step
    // keeps it reading until the server hangs up, so bytes meant for the console would show up as
    // an additional line.
    PeerProcess other({"connect:127.0.0.1:5888", "expectclose"});
    ASSERT_EQ(other.WaitLine("connected"), "connected");
    Start();
    testsupport::BusClient client(QStringLiteral("client"));
    // Listening starts before the job is submitted, so that no JobStatus signal can be sent
    // unheard.
    ASSERT_TRUE(client.Listen(kPath, kInterface, QStringLiteral("JobStatus")));
    ASSERT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("Advise")).type(), QDBusMessage::ReplyMessage);
    // The job is submitted only after the pane reports the link to the server as up.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Pane(2) == "【网络共享打票机】联接UP"; })) << Pane(2);

    int job = 0;
    const std::string pnr =
        testsupport::ReadFile(testsupport::SourceDir() + "/tests/printserver/console/fixtures/three_by_three.xml");
    ASSERT_EQ(m_app->SubmitPrintJob(QVariant(QByteArray(pnr.data(), static_cast<qsizetype>(pnr.size()))), 1234, job), 0);
    // One signal is due per passenger and not per ticket, so six tickets give three.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client.Received(QStringLiteral("JobStatus")).size() == 3; },
                                       std::chrono::seconds(30)))
        << client.Received(QStringLiteral("JobStatus")).size() << " " << testing::PrintToString(BoxTexts());
    const auto events = client.Received(QStringLiteral("JobStatus"));
    // Each number is the stock prefix, the first ticket's number and the last two digits of the
    // second ticket. The first passenger takes 1234567890 and 1234567891, so the next one starts
    // at 92.
    const char* numbers[] = {"999-1234567890-91", "999-1234567892-93", "999-1234567894-95"};
    const char* names[] = {"ZHANG/SAN", "LI/SI", "WANG/WU"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        // The signal carries the job number that SubmitPrintJob handed back, then a status that is
        // 0 here, then the report as bytes.
        EXPECT_EQ(events[i].arguments().value(0).toInt(), job);
        EXPECT_EQ(events[i].arguments().value(1).toInt(), 0);
        const std::string report = events[i].arguments().value(2).toByteArray().toStdString();
        EXPECT_NE(report.find(numbers[i]), std::string::npos) << report;
        EXPECT_NE(report.find(names[i]), std::string::npos) << report;
    }
    const std::string printed = testsupport::ReadFile(m_port);
    // Each printed ticket ends in one form feed, so three passengers at two tickets make six.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\f'), 6);
    // The stock moves on in the configuration file itself: 1234567890 plus six tickets used.
    EXPECT_EQ(platform::ReadProfileString("Stock.2.CA", "Next", "", PrintConfigPath()), "1234567896");

    // The server ends: the other desk had heard nothing before its link closed.
    m_boxes.Answer({platform::IDOK});
    m_server->Signal(SIGTERM);
    // The peer's lines are complete only after it has exited, and it exits when the ending server
    // closes the link. Hence the order: signal, wait, then compare.
    EXPECT_EQ(other.WaitExit(), 0);
    EXPECT_EQ(other.Lines(), (std::vector<std::string>{"connected", "closed"})) << "no \"extra\" bytes read";
    EXPECT_TRUE(m_server->WaitEnded(std::chrono::seconds(10)));
    // Read after the process has ended, so a box raised during shutdown would be counted too.
    EXPECT_TRUE(m_server->BoxRecords().empty());
}

} // namespace
