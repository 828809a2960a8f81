// The receipt printer on real parts: the port watcher writing into a FIFO mapped as the
// port, and a raw job sent by IPP to a small printer peer on a loopback port.
#include "CombrelTestSupport.h"

#include "combrel/app/ItineraryApp.h"
#include "combrel/app/PrintProcess.h"
#include "combrel/core/ReceiptText.h"
#include "outside/Config/PrintConfigFile.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/qt/Automation.h"
#include "support/Peers.h"
#include "support/ProgramProcess.h"

#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace combreltest;

namespace {

// The IPP test expects only the text between the TKT tags to reach the printer, put through
// FormatReceiptText. The third line is handed to that function too, so what becomes of it is
// decided there and not by the tag parsing.
const std::string kDocument = "<R><TKT>RECEIPT 0000000101\r\nPEK CAN 1200.00\r\nnot printed</TKT></R>";

class PrintProcess : public testing::Test {
protected:
    // The target has to exist before a test builds its CPrintProcess, because the first report of
    // the port task can come straight after construction.
    void SetUp() override
    {
        // The main window as the port watcher's events find it: by class name.
        m_target = platform::RegisterTarget(
            CItineraryApp::kMainWindowClass,
            [this](uint32_t message, platform::WParam wParam, platform::LParam) {
                // The thread id is kept so that a test can check where the handler ran. wParam is
                // narrowed to int to compare it with PortTaskId().
                m_messages.push_back({message, static_cast<int>(wParam), std::this_thread::get_id()});
                return 0;
            },
            m_dispatcher);
    }
    // The handler captures this, so it is taken off here, while the fixture's members are still
    // alive.
    void TearDown() override { platform::UnregisterTarget(m_target); }

    // Takes whole "KEY=value\r\n" lines for the RECEIPT section; an empty string leaves the
    // section without keys. A printer that is already built also needs LoadSettings() to see the
    // change.
    void Settings(const std::string& receipt)
    {
        WriteIni("[RECEIPT]\r\n" + receipt);
        // Without this reset a later read could still be served from the values cached for the
        // previous file.
        platform::ResetProfileCacheForTests();
    }
    // The count is the total held in m_messages, not the number of new ones, so a test that waits
    // for a further message clears the list first.
    bool WaitForMessage(size_t count)
    {
        // The handler runs inside WaitAndProcess, so messages are recorded only while this loop
        // pumps. It gives up after 100 rounds.
        for (int i = 0; i < 100 && m_messages.size() < count; ++i) {
            m_dispatcher.WaitAndProcess(100);
        }
        return m_messages.size() >= count;
    }

    struct Message {
        uint32_t id;
        int wParam;
        std::thread::id thread;
    };
    platform::QueueDispatcher m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::vector<Message> m_messages;
    platform::MessageBoxScript m_boxes;
};

// Reads a FIFO until its writer, once there, closes it (before the writer opens it a read
// also sees the end: that one is waited out, for up to 10 s).
std::string ReadFifo(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (int idle = 0; idle < 1000;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 && bytes.empty()) {
            ++idle;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (n == 0 || errno != EINTR) {
            // Reached at the end of the data or on a read error other than EINTR. An interrupted
            // read falls through and is tried again without counting as idle.
            break;
        }
    }
    return bytes;
}

} // namespace

TEST_F(PrintProcess, APortReceiptReachesTheFifoAndItsEndComesToTheWindowThread)
{
    const std::string fifo = testsupport::TempRoot() + "/receipt.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Maps the port name RCPT to the FIFO. This must be in place before the printer is built,
    // since the constructor already opens the port's task.
    testsupport::WriteFile(PrintConfigPath(), "[Ports]\nRCPT=" + fifo + "\n");
    Settings("PRINTMODE=0\r\nPRINTPORT=RCPT\r\nPRINTADJUST=1\r\n");
    // A reader that has not started reading: a long job fills the FIFO and keeps the port busy.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // O_NONBLOCK let the open return although no writer was there yet. It is cleared again because
    // ReadFifo would take the EAGAIN of an empty FIFO for the end of the job.
    fcntl(reader, F_SETFL, 0);

    CPrintProcess printer;
    ASSERT_GT(printer.PortTaskId(), 0);
    EXPECT_TRUE(printer.IsPrinterReady());
    EXPECT_TRUE(WaitForMessage(1)) << "the task's first report: the port is free";
    // Drops the first report, so that the next WaitForMessage(1) can only be met by a report made
    // after the job.
    m_messages.clear();

    std::string lines;
    for (int i = 0; i < 1200; ++i) {
        lines += "LINE " + std::to_string(i) + "\r\n";
    }
    const std::string document = "<TKT>" + lines + "</TKT>";
    // 1 is the success result. The call returns before anything has been read from the FIFO, so
    // the writing goes on behind it.
    ASSERT_EQ(printer.PrintReceipt(document), 1);
    EXPECT_EQ(printer.PrintReceipt(kDocument), CPrintProcess::kPrinterNotReady) << "the port is still writing";
    EXPECT_FALSE(printer.IsPrinterReady());

    std::string got = ReadFifo(reader);
    close(reader);
    // The whole content is compared, which also shows that the receipt refused above was not
    // queued behind the first one. The 1 matches PRINTADJUST=1 in the settings.
    EXPECT_EQ(got, combrel::FormatReceiptText(lines, 1)) << "the conversion keeps the page as it is";
    ASSERT_TRUE(WaitForMessage(1)) << "the free port is told to the window";
    EXPECT_EQ(m_messages[0].id, 1027u);
    EXPECT_EQ(m_messages[0].wParam, printer.PortTaskId());
    // The handler must run on the thread that pumps m_dispatcher, here the test's own, and not on
    // the one that writes to the port.
    EXPECT_EQ(m_messages[0].thread, std::this_thread::get_id());
    EXPECT_TRUE(printer.IsPrinterReady());

    // A port the task does not watch is refused by the watcher itself.
    Settings("PRINTMODE=0\r\nPRINTPORT=NOSUCHPORT\r\n");
    // Only the settings are read again; the printer object stays the same, and with it the task
    // opened for RCPT.
    printer.LoadSettings();
    EXPECT_EQ(printer.PrintPort(), "NOSUCHPORT");
    // The result differs from the case of a printer without a task, which answers kPrinterNotReady
    // in the next test.
    EXPECT_EQ(printer.PrintReceipt(kDocument), CPrintProcess::kPrintingError);
}

TEST_F(PrintProcess, PortSettingsAndTheirDefaults)
{
    Settings("");
    {
        // The scope ends this printer before the settings change and the second one is built.
        CPrintProcess printer;
        EXPECT_EQ(printer.PrintMode(), 0);
        EXPECT_EQ(printer.PrintPort(), "0") << "a missing port reads as \"0\"";
        EXPECT_EQ(printer.PortTaskId(), -1) << "no port of that name";
        EXPECT_FALSE(printer.IsPrinterReady());
        EXPECT_EQ(printer.PrintReceipt(kDocument), CPrintProcess::kPrinterNotReady);
        // The answer is queued before the call that shows the box.
        m_boxes.Answer({platform::IDOK});
        printer.ShowPrinterStatus();
        ASSERT_EQ(m_boxes.Shown().size(), 1u);
        EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(61289));
        // This form is given the mode and the name as arguments instead of using the loaded
        // settings.
        EXPECT_FALSE(printer.IsPrinterReady(2, "anything")) << "print mode 2 is never ready";
    }
    Settings("PRINTPORT=\r\n");
    CPrintProcess printer;
    EXPECT_EQ(printer.PortTaskId(), -1) << "an empty port opens no task";
}

TEST_F(PrintProcess, ARawReceiptReachesTheIppPrinterAsConverted)
{
    const std::string spool = testsupport::MakeTempFolder("ipp");
    const uint16_t port = testsupport::FreeLoopbackPort();
    testsupport::Child peer({"/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/combrel/ipp_printer.py",
                             "--port", std::to_string(port), "--spool", spool});
    // The printer must not be asked before the peer listens, or a slow start would look like a
    // printer that is gone.
    ASSERT_TRUE(testsupport::WaitListening(port));
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print";
    // In mode 1 the printer is the one named by PRINTWINNAME, here an IPP address. The empty
    // PRINTPORT keeps a port task from being opened.
    Settings("PRINTMODE=1\r\nPRINTWINNAME=" + uri + "\r\nPRINTPORT=\r\n");
    CPrintProcess printer;
    EXPECT_TRUE(printer.IsPrinterReady());

    ASSERT_EQ(printer.PrintReceipt(kDocument), 1);
    // The file is read without waiting, so the job has to be with the peer when PrintReceipt
    // returns. The second argument is 0 because PRINTADJUST is not set here, unlike in the port
    // test.
    EXPECT_EQ(testsupport::ReadFile(spool + "/job-1.prn"),
              combrel::FormatReceiptText("RECEIPT 0000000101\r\nPEK CAN 1200.00\r\nnot printed", 0));
    EXPECT_EQ(testsupport::ReadFile(spool + "/job-1.name"), CPrintProcess::kRawJobTitle);

    // The test receipt is the configured text as a receipt.
    Settings("PRINTMODE=1\r\nPRINTWINNAME=" + uri + "\r\nPRINTPORT=\r\nTESTTICKET=TEST LINE\\r\\n\r\n");
    printer.LoadSettings();
    printer.PrintTestReceipt();
    // The settings file holds the four characters \r\n spelled out after TEST LINE, and the
    // printed text has a real line end, so the escapes are resolved on the way.
    EXPECT_EQ(testsupport::ReadFile(spool + "/job-2.prn"), combrel::FormatReceiptText("TEST LINE\r\n", 0));

    peer.Stop();
    EXPECT_FALSE(printer.IsPrinterReady()) << "a printer that is gone";
    // A printer that cannot be reached gives kPrintingError here, whereas a port without a task
    // gives kPrinterNotReady.
    EXPECT_EQ(printer.PrintReceipt(kDocument), CPrintProcess::kPrintingError);
    m_boxes.Answer({platform::IDOK});
    printer.PrintTestReceipt();
    // One box for two failed prints: PrintReceipt only returns its error, and PrintTestReceipt
    // tells the user.
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(61289));
    EXPECT_FALSE(std::filesystem::exists(spool + "/job-3.prn"));
}

TEST_F(PrintProcess, ReadinessFollowsThePrintersStateAndAJobItRefusesFails)
{
    // The options are added to the peer's command line, and ready is what IsPrinterReady must then
    // say.
    struct Case {
        std::vector<std::string> options;
        bool ready;
    };
    // State and reasons both count: a low-media warning leaves a processing printer ready, while
    // "paused" blocks an idle one. In "none,media-empty-error" the blocking reason comes second,
    // so looking at the first entry alone would not do.
    const Case cases[] = {
        {{"--state", "idle"}, true},
        {{"--state", "processing", "--reasons", "media-low-warning"}, true},
        {{"--state", "stopped"}, false},
        {{"--state", "idle", "--reasons", "paused"}, false},
        {{"--state", "processing", "--reasons", "none,media-empty-error"}, false},
        {{"--refuse"}, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own spool folder, port and peer, so nothing carries over from the
        // case before.
        const std::string spool = testsupport::MakeTempFolder("ipp");
        const uint16_t port = testsupport::FreeLoopbackPort();
        std::vector<std::string> argv = {"/usr/bin/python3",
                                         testsupport::SourceDir() + "/tests/peers/combrel/ipp_printer.py", "--port",
                                         std::to_string(port), "--spool", spool};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        // The last option names the case in a failure message, for example "stopped" or
        // "media-low-warning".
        SCOPED_TRACE(argv.back());
        testsupport::Child peer(argv);
        ASSERT_TRUE(testsupport::WaitListening(port));
        const std::string uri = "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print";
        Settings("PRINTMODE=1\r\nPRINTWINNAME=" + uri + "\r\nPRINTPORT=\r\n");
        CPrintProcess printer;
        EXPECT_EQ(printer.IsPrinterReady(), c.ready);
        // This peer reports itself ready and then turns the job down, so readiness is no promise
        // that a print succeeds.
        if (c.options[0] == "--refuse") {
            EXPECT_EQ(printer.PrintReceipt(kDocument), CPrintProcess::kPrintingError);
        }
    }
}

namespace {

using Calls = std::vector<std::string>;

TEST_F(PrintProcess, TheConsoleIsHeldForItsLifeAndTakesEachTicketAsAJobOfType7788)
{
    ConsoleStandIn& console = *ConsoleStandIn::Instance();
    std::vector<std::pair<unsigned, unsigned>> beeps;
    // The sink writes into a local vector by reference, so it is replaced at the end of the test,
    // before the vector goes.
    platform::SetBeepSink([&](unsigned hz, unsigned ms) { beeps.emplace_back(hz, ms); });
    // The name is in GBK bytes that are not valid UTF-8, so a conversion through UTF-8 on the way
    // would change them and fail the comparison below.
    const std::string ticket = "<PNR><NAME>\xD5\xC5\xC8\xFD</NAME></PNR>";
    {
        CPrintProcess printer;
        ASSERT_TRUE(printer.HasConsole());
        // Building the printer makes exactly one call, the one that takes the reference.
        EXPECT_EQ(console.Calls(), Calls{"AddRef"});
        EXPECT_EQ(printer.SubmitToConsole(ticket), 1);
        ASSERT_EQ(console.Jobs().size(), 1u);
        EXPECT_EQ(console.Jobs()[0].text.toStdString(), ticket) << "GBK bytes as they stand";
        EXPECT_EQ(console.Jobs()[0].type, 7788);
        EXPECT_EQ(beeps, (std::vector<std::pair<unsigned, unsigned>>{{1000, 100}}));

        // An error reply and a failing result are raised with their codes.
        struct Case {
            const char* errorName;
            int result;
            platform::HRESULT code;
            const char* text;
        };
        // The first case is an error reply, raised as E_FAIL with the reply's text. The second is
        // a normal reply whose result is a failing HRESULT, which is raised under its own code.
        for (const Case& c : {Case{"BrimquellPrinterServerConsole.Error.NotCreated", 0, platform::E_FAIL, "call AddRef first"},
                              Case{"", static_cast<int>(0x80070005), static_cast<platform::HRESULT>(0x80070005), "0x80070005"}}) {
            // An empty name switches the error reply off again, so the second case is judged by
            // its result alone.
            console.FailSubmits(c.errorName, c.errorName[0] ? c.text : "");
            console.SetSubmitResult(c.result);
            try {
                printer.SubmitToConsole(ticket);
                ADD_FAILURE() << "no error raised for " << c.text;
            } catch (const CConsoleError& error) {
                EXPECT_EQ(error.Code(), c.code);
                EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
            }
        }
        console.FailSubmits("", "");
    }
    // The reference is given back when the printer goes out of scope, as the console's last call.
    EXPECT_EQ(console.Calls().back(), "Release");
    EXPECT_TRUE(m_boxes.Shown().empty());
    platform::SetBeepSink({});
}

TEST_F(PrintProcess, AConsoleThatCannotBeHadIsToldAndSubmittingRaisesEPointer)
{
    ConsoleStandIn::Instance()->SetOnBus(false);
    {
        CPrintProcess printer;
        EXPECT_FALSE(printer.HasConsole());
        ASSERT_EQ(m_boxes.Shown().size(), 1u);
        // 0x80040154 is the COM code for a class that is not registered, used here for a name
        // nobody owns on the bus.
        EXPECT_EQ(m_boxes.Shown()[0].text, "BrimquellPrinterServerConsole.BrimquellPrinterServer, error code: 0x80040154");
        try {
            printer.SubmitToConsole("<PNR/>");
            ADD_FAILURE() << "no error raised";
        } catch (const CConsoleError& error) {
            EXPECT_EQ(error.Code(), platform::E_POINTER);
            EXPECT_NE(std::string(error.what()).find("0x80004003"), std::string::npos) << error.what();
        }
    }

    // A console the bus knows but cannot start.
    ASSERT_TRUE(platform::WriteServiceFile(CPrintProcess::kConsoleName, "/bin/false", {}));
    // The bus is started after the service file is written. /bin/false exits at once without
    // taking the name, so the start is tried and fails.
    testsupport::PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    {
        CPrintProcess printer(QDBusConnection::connectToBus(bus.Address(), QStringLiteral("console-start")));
        EXPECT_FALSE(printer.HasConsole());
        // Shown() keeps counting through the test, so the new box is the second. Its code,
        // 0x80080005, is COM's failed server start, distinct from the unregistered class above.
        ASSERT_EQ(m_boxes.Shown().size(), 2u);
        EXPECT_EQ(m_boxes.Shown()[1].text, "BrimquellPrinterServerConsole.BrimquellPrinterServer, error code: 0x80080005");
    }
    // The named connection is closed only after the printer that used it is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("console-start"));
}

// The real console on the bus: it takes the reference, the ticket with its type, and closes
// once the reference is given back.
TEST(RealConsole, HoldsTheConsoleTakesTheTicketAndLetsItCloseOnRelease)
{
    ConsoleStandIn::Instance()->SetOnBus(false);
    platform::MessageBoxScript boxes;
    testsupport::ProgramProcess console(
        {testsupport::BinDir() + "/BrimquellPrinterServerConsole", {}, {}, {1, 1, 1, 1}, {}, "console-boxes"});
    const QString name = QString::fromLatin1(CPrintProcess::kConsoleName);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value(); },
        std::chrono::seconds(20)));
    const std::string log = testsupport::TempRoot() + "/config/Brimquell/PrintServerConsole/BrimquellPrinterServerConsole.log";
    const std::string ticket = "<PNR><PNRNO>ABC123</PNRNO></PNR>";
    {
        CPrintProcess printer;
        ASSERT_TRUE(printer.HasConsole());
        EXPECT_EQ(printer.SubmitToConsole(ticket), 1);
        // The log is written by another process, so the test polls it until the ticket appears.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ReadFile(log).find(ticket) != std::string::npos; }))
            << testsupport::ReadFile(log);
        EXPECT_NE(testsupport::ReadFile(log).find("*Job received*"), std::string::npos);
        EXPECT_TRUE(console.IsRunning()) << "held open by the reference";
    }
    EXPECT_TRUE(console.WaitEnded(std::chrono::seconds(15))) << "the last reference given back closes it";
    EXPECT_TRUE(boxes.Shown().empty());
}

} // namespace
