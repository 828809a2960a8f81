// The print relay as the frame starts and stops it, against the scripted relay peer on the
// relay's fixed port 50000: served here, a client of the relay server, and the close.
#include "ShellTestSupport.h"

#include "outside/Config/PrintConfigFile.h"
#include "platform/Module.h"
#include "platform/qt/ResourcesQt.h"
#include "printlink/DirectPrint.h"
#include "printlink/PrintLinkHarness.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using printlinktest::PeerProcess;

namespace {

// Runs the print relay through a real frame and plays the other end with a scripted peer process
// on the same fixed port. SetUp claims the port and waits until it is free, Create builds the
// application and frame with the relay settings under test, and TearDown ends listener and link
// before the application goes. Where the frame is the client, the peer has to be listening before
// the frame connects. Where the frame serves, the peer is started after it.
const std::string kPort = std::to_string(kDirectPrintPort);

class RelayFrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        ASSERT_TRUE(m_keepWatcher.Load("SpoolWatch"));
        // Suites of other worktrees may run the relay's tests at the same time.
        testsupport::HoldFixedPort(kDirectPrintPort);
        ASSERT_TRUE(printlinktest::WaitPortFree(kDirectPrintPort));
    }
    void TearDown() override
    {
        // Neither a listener nor a link is left to the next test, while the frame still lives.
        if (m_app && m_app->MainFrame()) {
            DirectPrintInitialize("127.0.0.3", nullptr, nullptr);
            Disconnect();
        }
        m_app.reset();
    }

    CMainFrame& Create(int mode, bool serves, const char* server = "")
    {
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        DIRECT_PRINT_INFO& print = m_app->Settings().directPrint;
        print.Mode = static_cast<uint8_t>(mode);
        print.ServesPrinter = serves ? 1 : 0;
        std::strncpy(print.RelayServer, server, sizeof print.RelayServer - 1);
        print.PrinterType = 1;
        auto frame = std::make_unique<CMainFrame>(*m_app);
        // EXPECT and not ASSERT, because this function returns a reference.
        EXPECT_TRUE(frame->LoadFrame());
        // The application owns the frame from here on, so the reference returned is taken from it
        // and lasts until TearDown resets it.
        m_app->SetMainFrame(std::move(frame));
        return *m_app->MainFrame();
    }

    platform::Module m_keepWatcher;
    std::unique_ptr<CKavloApp> m_app;
};

TEST_F(RelayFrameTest, ServingTheDeskPrintsWhatAClientSends)
{
    const std::string fifo = testsupport::TempRoot() + "/com1";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // Opening the pipe for reading without O_NONBLOCK would block until a writer came. It is
    // opened before the frame exists, so the port finds a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // Written before Create, so that the frame finds COM1 mapped to the pipe.
    testsupport::WriteFile(PrintConfigPath(), "[Ports]\r\nCOM1=" + fifo + "\r\n");
    CMainFrame& frame = Create(1, true);
    EXPECT_TRUE(frame.RelayUp());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.PortState() == 0; }));

    PeerProcess client({"connect:127.0.0.1:" + kPort, "relay:" + testsupport::ToHex("RELAYED"), "sleep:200", "close"});
    std::string printed;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        char buffer[256];
        ssize_t n;
        // read gives 0 while no writer has the pipe open and -1 while it is empty. Both end this
        // loop, and the next round of the wait tries again.
        while ((n = read(reader, buffer, sizeof buffer)) > 0)
            printed.append(buffer, static_cast<size_t>(n));
        // Seven characters of "RELAYED" and the form feed after them make 8.
        return printed.size() >= 8;
    }));
    EXPECT_EQ(printed, "RELAYED\f");
    EXPECT_EQ(client.WaitExit(), 0);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return frame.ConnectionLog().find("Success") != std::string::npos; }));
    close(reader);
}

TEST_F(RelayFrameTest, ModeTwoConnectsToTheRelayServerAndTheCloseDisconnectsOnce)
{
    PeerProcess server({"listen:127.0.0.2:" + kPort, "readrelay:1", "expectclose"});
    // Loading the frame already connects in this mode, so the peer must be listening first.
    ASSERT_FALSE(server.WaitLine("listening").empty());
    CMainFrame& frame = Create(2, false, "127.0.0.2");
    ASSERT_TRUE(frame.RelayUp());
    LocalToPrint("X", 1);
    // 58 is the hexadecimal code of the letter X.
    EXPECT_EQ(server.WaitLine("relay"), "relay 5 58");
    EXPECT_TRUE(frame.close());
    EXPECT_FALSE(frame.RelayUp());
    EXPECT_EQ(server.WaitLine("closed"), "closed");
    EXPECT_EQ(server.WaitExit(), 0);
}

TEST_F(RelayFrameTest, ModeOneConnectsOnlyOnceTheRelayWasAskedFor)
{
    PeerProcess server({"listen:127.0.0.2:" + kPort, "readrelay:1", "expectclose"});
    ASSERT_FALSE(server.WaitLine("listening").empty());
    CMainFrame& frame = Create(1, false, "127.0.0.2");
    // In mode 1 loading the frame makes no connection, although the server is listening.
    EXPECT_FALSE(frame.RelayUp());
    EXPECT_EQ(IsConnected(), 0);
    // The request has to be set before StartDirectPrint, which then connects as mode 2 did on
    // loading.
    frame.SetRelayRequested(true);
    frame.StartDirectPrint();
    ASSERT_TRUE(frame.RelayUp());
    LocalToPrint("Y", 1);
    EXPECT_EQ(server.WaitLine("relay"), "relay 5 59");
    // This time the link is ended by an explicit call while the frame stays open.
    frame.DisconnectDirectPrint();
    EXPECT_EQ(server.WaitLine("closed"), "closed");
}

} // namespace
