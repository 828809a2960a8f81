// The local print queue of the real frame: jobs through BspSpool and SpoolWatch to a FIFO
// mapped as the port, the refusals, the printer pane and the print-watch dialog.
#include "ShellTestSupport.h"

#include "outside/Config/PrintConfigFile.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/PrintStatus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelltest;

namespace {

// Sends print jobs through a real CMainFrame and checks where they end: in a FIFO mapped as COM1,
// still in the queue, or refused with a message box. MapPort writes the device into the config
// file and Create then builds the frame, so a case maps before it creates. FifoReader plays the
// printer, a path through a plain file plays a dead port, and RecordedPort uses a port watcher
// that logs its calls. Port state and print results arrive through the event loop, so cases wait
// for them.
const QDateTime kNoon(QDate(2026, 3, 5), QTime(12, 34, 56));

// A job as a session hands it over: a 4-byte header, then the text.
std::string Job(const std::string& text) { return std::string("\0\0\0\0", 4) + text; }

// The reading end of a FIFO, opened before any writer so a job finds its reader.
class FifoReader {
public:
    explicit FifoReader(std::string path) : m_path(std::move(path))
    {
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0) << std::strerror(errno);
        // With O_NONBLOCK the reading end opens at once. A blocking open would wait for a writer
        // and hang the case, since the frame that writes is not built yet.
        m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(m_fd, 0);
    }
    ~FifoReader() { close(m_fd); }
    // Reads (pumping events) until `count` bytes came or the wait ends.
    std::string Read(size_t count)
    {
        std::string got;
        testsupport::WaitUntil([&] {
            char buffer[65536];
            ssize_t n;
            // read gives 0 while no writer has the FIFO open and -1 while it is empty; both end
            // this inner loop, and WaitUntil tries again. The result can be longer than `count`,
            // or shorter after a timeout, so callers compare the content.
            while ((n = read(m_fd, buffer, sizeof buffer)) > 0)
                got.append(buffer, static_cast<size_t>(n));
            return got.size() >= count;
        });
        return got;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

class PrintQueue : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        // The frame unloads the port watcher when it goes; its job threads may outlive that.
        ASSERT_TRUE(m_keepWatcher.Load("SpoolWatch"));
    }

    // COM1 of the port watcher is `device`.
    static void MapPort(const std::string& device)
    {
        testsupport::WriteFile(PrintConfigPath(), "[Ports]\r\nCOM1=" + device + "\r\n");
    }
    // A port that can never be written: a path through a plain file (as root too).
    static void MapBlockedPort()
    {
        const std::string file = testsupport::MakeTempFolder("blocked") + "/file";
        testsupport::WriteFile(file, "x");
        MapPort(file + "/port");
    }

    // Port 0 is the one shown as COM1. Settings and clock are in place before LoadFrame, so the
    // frame starts with them. The returned reference lasts as long as m_app holds this
    // application.
    CMainFrame& Create(int printerType = 1, int mode = 1)
    {
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        DIRECT_PRINT_INFO& print = m_app->Settings().directPrint;
        print.Mode = static_cast<uint8_t>(mode);
        print.Port = 0;
        print.PrinterType = static_cast<uint8_t>(printerType);
        auto frame = std::make_unique<CMainFrame>(*m_app);
        frame->SetClock([] { return kNoon; });
        EXPECT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        return *m_app->MainFrame();
    }
    void AddJob(CMainFrame& frame, const std::string& bytes)
    {
        // The length is passed along because the header's zero bytes would end a C string at once.
        // The 3 comes back as the `kind` of a queued job.
        frame.AddPrintJob(3, bytes.data(), static_cast<int>(bytes.size()));
    }
    static bool PrintWatchRuns(const CMainFrame& frame)
    {
        // A watch timer running at any period other than 5000 counts as not running.
        for (const auto& [id, period] : frame.RunningTimers())
            if (id == CMainFrame::kTimerPrintWatch)
                return period == 5000;
        return false;
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        // The search resumes one character after each hit, so overlapping hits count too.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    // Declared before m_app and so destroyed after it: the watcher is still held while the
    // application and its frame go.
    platform::Module m_keepWatcher;
    std::unique_ptr<CKavloApp> m_app;
};

TEST_F(PrintQueue, AJobReachesTheFifoOfItsPortThroughTheConverter)
{
    // The FIFO must exist with its reader open before the frame starts to look at the port.
    FifoReader reader(testsupport::TempRoot() + "/com1");
    MapPort(testsupport::TempRoot() + "/com1");
    CMainFrame& frame = Create();
    // State 0 is a port that can take a job; the blocked port reports 1.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.PortState() == 0; }));
    AddJob(frame, Job("TICKET 1"));
    EXPECT_TRUE(frame.IsPrinting());
    // The job went straight to the port, as the queue holds only jobs still waiting.
    EXPECT_TRUE(frame.PrintJobs().empty());
    // Eight characters and the form feed added at the end make 9 bytes; the 4-byte header is not
    // printed.
    EXPECT_EQ(reader.Read(9), "TICKET 1\f");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(frame.ConnectionLog(), "Success") == 1; }));
}

// One job that must not enter the queue, with the state it meets and the box it brings.
struct Refusal {
    const char* name;
    int printerType;
    std::string data;
    int waiting;           // jobs queued first
    const char* box;       // UTF-8; "" for none
};

class PrintRefusal : public PrintQueue, public testing::WithParamInterface<Refusal> {};

TEST_P(PrintRefusal, QueuesNothing)
{
    const Refusal& c = GetParam();
    // On a port that takes nothing the jobs queued first stay put, so the count before and after
    // can be compared exactly.
    MapBlockedPort();
    CMainFrame& frame = Create(c.printerType);
    for (int i = 0; i < c.waiting; ++i)
        AddJob(frame, Job("J" + std::to_string(i)));
    ASSERT_EQ(frame.PrintJobs().size(), static_cast<size_t>(c.waiting));
    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    AddJob(frame, c.data);
    EXPECT_EQ(frame.PrintJobs().size(), static_cast<size_t>(c.waiting));
    // An empty expected text means the job is dropped without a word, which the HeaderAlone row
    // checks.
    if (*c.box) {
        ASSERT_EQ(boxes.Shown().size(), 1u);
        // The box text is GBK and the expected text UTF-8, so both become QString before they are
        // compared.
        EXPECT_EQ(platform::GbkToQString(boxes.Shown()[0].text), QString::fromUtf8(c.box));
        EXPECT_EQ(boxes.Shown()[0].caption, "Kavlo 3");
    } else {
        EXPECT_TRUE(boxes.Shown().empty());
    }
}

// The rows sit on the limits: 3 bytes are short of the 4-byte header and count as empty, exactly 4
// pass that check but queue nothing, and with 30 jobs waiting the 31st is refused. The zero bytes
// need the string constructor that takes a length.
INSTANTIATE_TEST_SUITE_P(
    Frame, PrintRefusal,
    testing::Values(Refusal{"PrinterUndefined", 0, Job("T"), 0, "Local Printer Undefined!"},
                    Refusal{"NoData", 1, "", 0, "Empty Data"},
                    Refusal{"ShorterThanItsHeader", 1, std::string("\0\0\0", 3), 0, "Empty Data"},
                    Refusal{"HeaderAlone", 1, std::string("\0\0\0\0", 4), 0, ""},
                    Refusal{"QueueFull", 1, Job("T"), 30, "等待打印的队列已满,请稍后再打印"}),
    [](const auto& info) { return std::string(info.param.name); });

// `printed` includes the closing form feed. Under zh_TW and zh_HK the pair A4 A4 becomes D6 D0,
// while zh_CN sends the same bytes through untouched. A lead byte with nothing after it is kept:
// 41 A4A4 A4 prints as 41 D6D0 A4 0C.
struct Conversion {
    const char* name;
    const char* locale;
    std::string text;
    std::string printed;
};

class PrintConversion : public PrintQueue, public testing::WithParamInterface<Conversion> {};

TEST_P(PrintConversion, TextAsPrinted)
{
    // Set before Create, so that the frame and the modules it loads start under this locale.
    setenv("LC_ALL", GetParam().locale, 1);
    FifoReader reader(testsupport::TempRoot() + "/com1");
    MapPort(testsupport::TempRoot() + "/com1");
    CMainFrame& frame = Create();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.PortState() == 0; }));
    AddJob(frame, Job(GetParam().text));
    // Compared as hex so that a failure shows readable bytes.
    EXPECT_EQ(testsupport::ToHex(reader.Read(GetParam().printed.size())), testsupport::ToHex(GetParam().printed));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(frame.ConnectionLog(), "Success") == 1; }));
}

// 中 is A4 A4 in Big5 and D6 D0 in GB; 文 A4 E5 and CE C4.
INSTANTIATE_TEST_SUITE_P(
    Frame, PrintConversion,
    testing::Values(
        Conversion{"TraditionalPairsBecomeGb", "zh_TW.UTF-8", testsupport::Hex("41 A4A4 42 A4E5 43"),
                   testsupport::Hex("41 D6D0 42 CEC4 43 0C")},
        Conversion{"TraditionalLastLeadByteStays", "zh_HK.UTF-8", testsupport::Hex("41 A4A4 A4"),
                   testsupport::Hex("41 D6D0 A4 0C")},
        Conversion{"SimplifiedUnchanged", "zh_CN.UTF-8", testsupport::Hex("41 A4A4 42"),
                   testsupport::Hex("41 A4A4 42 0C")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintQueue, ABusyPortKeepsTheNextJobAndTheWatchAsksAfterThirteenTicks)
{
    FifoReader reader(testsupport::TempRoot() + "/com1");
    MapPort(testsupport::TempRoot() + "/com1");
    CMainFrame& frame = Create();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.PortState() == 0; }));
    // More than the FIFO holds: the writer waits for a reader that does not read.
    const std::string big(200 * 1024, 'B');
    AddJob(frame, Job(big));
    // The big job has left the queue although its writing is stuck: a Linux pipe holds 64 KiB by
    // default, far less than 200 KiB. The port is therefore busy for the next one.
    ASSERT_TRUE(frame.PrintJobs().empty());
    AddJob(frame, Job("NEXT"));
    ASSERT_EQ(frame.PrintJobs().size(), 1u);
    EXPECT_TRUE(PrintWatchRuns(frame));

    int shown = 0;
    // Runs inside the dialog's own event loop and has to close it, or the OnTimer call that opened
    // it would never return.
    const auto answer = [&] {
        if (auto* dialog = dynamic_cast<CPrintStatus*>(QApplication::activeModalWidget())) {
            ++shown;
            dialog->reject();  // keep noticing
        }
    };
    for (int tick = 1; tick <= 13; ++tick) {
        // The answer is queued just before the thirteenth tick, because that OnTimer call blocks
        // until the dialog closes.
        if (tick == 13)
            QTimer::singleShot(0, answer);
        frame.OnTimer(CMainFrame::kTimerPrintWatch);
    }
    EXPECT_EQ(shown, 1);
    // The count starts over after the question, and the watch goes on with the job still queued.
    EXPECT_EQ(frame.PrintWatchTicks(), 0);
    EXPECT_TRUE(PrintWatchRuns(frame));
    EXPECT_EQ(frame.PrintJobs().size(), 1u);

    // Once the reader takes the data the port is free again and the next job follows.
    const std::string printed = reader.Read(big.size() + 1 + 5);
    EXPECT_EQ(printed.size(), big.size() + 6);
    EXPECT_EQ(printed.substr(printed.size() - 5), "NEXT\f");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(frame.ConnectionLog(), "Success") == 2; }));
    EXPECT_TRUE(frame.PrintJobs().empty());
    // With no job left waiting the watch stops by itself.
    EXPECT_FALSE(PrintWatchRuns(frame));
}

// `ok` presses button 1 instead of 2, and `tick` clicks the clear box first. The two act apart:
// `ok` alone decides whether the watch goes on, `tick` alone whether the two jobs stay.
struct WatchAnswer {
    const char* name;
    bool ok;
    bool tick;
    bool watching;  // timer 4 runs afterwards
    size_t left;    // jobs left
};

class PrintWatch : public PrintQueue, public testing::WithParamInterface<WatchAnswer> {};

TEST_P(PrintWatch, DialogAnswer)
{
    const WatchAnswer& c = GetParam();
    MapBlockedPort();
    CMainFrame& frame = Create();
    AddJob(frame, Job("A"));
    AddJob(frame, Job("B"));
    ASSERT_EQ(frame.PrintJobs().size(), 2u);
    ASSERT_TRUE(PrintWatchRuns(frame));
    // With 12 ticks already counted, the single OnTimer below is the thirteenth and asks.
    frame.SetPrintWatchTicks(12);
    QString caption;
    // Queued ahead of OnTimer, which blocks in the dialog. The captured references stay good
    // because the lambda runs before that call returns. A failed ASSERT leaves only the lambda,
    // not the case.
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CPrintStatus*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        caption = dialog->windowTitle();
        if (c.tick)
            qobject_cast<QAbstractButton*>(platform::GetDlgItem(dialog, CPrintStatus::kClearQueueId))->click();
        qobject_cast<QAbstractButton*>(platform::GetDlgItem(dialog, c.ok ? 1 : 2))->click();
    });
    frame.OnTimer(CMainFrame::kTimerPrintWatch);
    EXPECT_EQ(caption, "打印机超时（不可用）");
    EXPECT_EQ(PrintWatchRuns(frame), c.watching);
    EXPECT_EQ(frame.PrintJobs().size(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Frame, PrintWatch,
                         testing::Values(WatchAnswer{"ContinueNoticing", false, false, true, 2},
                                         WatchAnswer{"DontNoticeLater", true, false, false, 2},
                                         WatchAnswer{"DontNoticeAndClear", true, true, false, 0},
                                         WatchAnswer{"ContinueAndClear", false, true, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintQueue, ThePaneShowsThePortAndTypeAndReportsTheStateToTheStatusWord)
{
    MapBlockedPort();
    // Type 11 lies past the named types, which is why the pane ends in "Unknow".
    CMainFrame& frame = Create(11);
    // The watcher's own report of the blocked port comes first.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.PortState() == 1; }));
    const auto pane = [&] { return frame.Pane(CMainFrame::kPanePrinter)->text(); };
    // The argument means unavailable, the opposite sense of IsPrinterAvailable: false shows a
    // usable printer.
    frame.ShowPrinterPaneState(false);
    EXPECT_EQ(pane(), "本地打印机状态:可用  本地打印机端口:COM1    本地打印机类型:Unknow");
    EXPECT_TRUE(frame.IsPrinterAvailable());
    // The pane and the flag change at once, but the status word follows later and has to be waited
    // for.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.StatusWord() & CMainFrame::kStatusPrinter; }));
    frame.ShowPrinterPaneState(true);
    EXPECT_EQ(pane(), "本地打印机状态:不可用  本地打印机端口:COM1    本地打印机类型:Unknow");
    EXPECT_FALSE(frame.IsPrinterAvailable());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !(frame.StatusWord() & CMainFrame::kStatusPrinter); }));
}

// The port watcher of the tests, which records the ticket flag and refuses on request.
class RecordedPort : public PrintQueue {
protected:
    void SetUp() override
    {
        PrintQueue::SetUp();
        PlaceModule(KAVLO_TEST_SPOOLWATCH, "SpoolWatch");
    }
    CMainFrame& CreateReady(int printerType, int32_t ierMode = 0)
    {
        CMainFrame& frame = Create(printerType);
        // Set after the frame is loaded but before any job, so the mode must be read when a job is
        // printed.
        frame.App().Settings().directPrint.IER.PrintMode = ierMode;
        EXPECT_TRUE(testsupport::WaitUntil([&] { return frame.PortState() == 0; }));
        return frame;
    }
    // Gives the last print call without its newline, or "" when there was none. If the line has no
    // newline yet, the length becomes huge and substr takes the rest of the text.
    static std::string LastPrint()
    {
        const std::string calls = testsupport::ReadFile(ProgramFolder() + "/spoolwatch.calls");
        const size_t at = calls.rfind("SV_TicketPrint");
        return at == std::string::npos ? "" : calls.substr(at, calls.find('\n', at) - at);
    }
};

struct FlagCase {
    const char* name;
    int printerType;
    int32_t ierMode;
    int flag;
};

class TicketFlag : public RecordedPort, public testing::WithParamInterface<FlagCase> {};

TEST_P(TicketFlag, ByTypeAndIerMode)
{
    CMainFrame& frame = CreateReady(GetParam().printerType, GetParam().ierMode);
    AddJob(frame, Job("T"));
    EXPECT_EQ(LastPrint(), "SV_TicketPrint COM1 2 flag " + std::to_string(GetParam().flag));
}

// The flag needs both conditions: type 8 with mode 3 gives 1, while type 8 with mode 2 and type 9
// with mode 3 give 0.
INSTANTIATE_TEST_SUITE_P(Frame, TicketFlag,
                         testing::Values(FlagCase{"Atb2WithIerMode3", 8, 3, 1}, FlagCase{"Atb2WithIerMode2", 8, 2, 0},
                                         FlagCase{"Ier557WithIerMode3", 9, 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordedPort, ARefusedPrintKeepsTheJobAtTheHeadAndLogsIt)
{
    // Makes the test watcher answer a print with -8; set before the frame is built, so it holds
    // from the first call.
    setenv("TEST_SPOOLWATCH_PRINT", "-8", 1);
    CMainFrame& frame = CreateReady(1);
    AddJob(frame, Job("FIRST"));
    ASSERT_EQ(frame.PrintJobs().size(), 1u);
    // The queued job has already lost its 4-byte header and gained the form feed, so it is kept in
    // the form the port gets.
    EXPECT_EQ(frame.PrintJobs().front().data, "FIRST\f");
    EXPECT_EQ(frame.PrintJobs().front().kind, 3);
    EXPECT_FALSE(frame.IsPrinting());
    // The expected log text comes from the string resource itself, so the check does not depend on
    // its wording.
    EXPECT_EQ(Count(frame.ConnectionLog(), platform::LoadString(41478)), 1u);
}

TEST_F(RecordedPort, WhilePrintingTheUnavailablePaneSaysSo)
{
    CMainFrame& frame = CreateReady(1);
    AddJob(frame, Job("T"));
    ASSERT_TRUE(frame.IsPrinting());
    frame.ShowPrinterPaneState(true);
    // During a job the pane gives the printing notice in place of the port name and printer type.
    EXPECT_EQ(frame.Pane(CMainFrame::kPanePrinter)->text(), "本地打印机状态:不可用  本地打印机端口:    打印作业中    ");
    frame.ShowPrinterPaneState(false);
    // Once the printer is shown as available again, the frame no longer counts as printing.
    EXPECT_FALSE(frame.IsPrinting());
}

TEST(PrintNames, PortEightIsTheDesktopsDefaultQueue)
{
    // No print server answers here, so only the environment can name a default.
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort())).c_str(), 1);
    // Both variables are cleared, since CUPS accepts either as the name of the default queue.
    unsetenv("LPDEST");
    unsetenv("PRINTER");
    EXPECT_EQ(CMainFrame::GetPortName(8), "");
    setenv("PRINTER", "TestQueue", 1);
    EXPECT_EQ(CMainFrame::GetPortName(8), "TestQueue");
    // PRINTER is still set here, yet port 9 gets no name from it.
    EXPECT_EQ(CMainFrame::GetPortName(9), "");
}

TEST(PrintNames, PrinterTypes)
{
    // Covers both ends of the range: 0 and 10 have names, while -1 and 11 just outside fall back
    // to "Unknow".
    const std::vector<std::pair<int, const char*>> names = {
        {0, "Undefined"}, {1, "Type4(EPSON9Pins)"}, {5, "Type8(BSP)"}, {8, "ATB2"},
        {10, "Type7 pro(continue line)"}, {11, "Unknow"}, {-1, "Unknow"}};
    for (const auto& [type, name] : names)
        EXPECT_EQ(CMainFrame::GetPrinterTypeName(type), name) << type;
}

} // namespace
