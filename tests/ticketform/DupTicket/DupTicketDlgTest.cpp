// The copy loop against SpoolWatch and BspSpool, loaded by name, printing into a FIFO that
// the test reads; completions come from SpoolWatch's own threads.
#include "ticketform/DupTicket/DupTicketDlg.h"

#include "outside/Config/PrintConfigFile.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "support/TestSupport.h"
#include "support/UrlOpenerRecorder.h"
#include "terminal/shell/controls/HyperLink.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A FIFO standing in for the printer: a reader thread collects what is written, and can be
// held back so that a copy stays in the middle of being written.
class FifoPrinter {
public:
    // The read end is opened before the write end, because a non-blocking open for writing fails
    // on a FIFO that has no reader. The thread starts last, when both descriptors are set.
    explicit FifoPrinter(std::string path) : m_path(std::move(path))
    {
        EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0);
        m_read = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // A writer of its own keeps the reader from seeing an end between two copies.
        m_keepOpen = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread = std::thread([this] { Run(); });
    }
    // The thread is joined before the descriptors are closed, since Run uses m_read until it sees
    // m_stop.
    ~FifoPrinter()
    {
        m_stop = true;
        m_thread.join();
        close(m_keepOpen);
        close(m_read);
    }
    // Takes effect at the reader's next pass; a read already under way still completes. While
    // held, the bytes stay in the FIFO, and a writer with more than it can hold has to wait.
    void Hold(bool hold) { m_hold = hold; }
    // Counts the unread bytes without taking them, so a test can see that a copy has begun while
    // the reader is held.
    size_t Waiting() const
    {
        int bytes = 0;
        ioctl(m_read, FIONREAD, &bytes);
        return static_cast<size_t>(bytes);
    }
    // Returns a copy made under the lock, because the reader thread may append at any moment.
    std::string Data() const
    {
        std::lock_guard lock(m_mutex);
        return m_data;
    }

private:
    void Run()
    {
        char buffer[4096];
        while (!m_stop) {
            pollfd p{m_read, POLLIN, 0};
            // The hold flag is tested first, so a held printer does not even poll. The 20 ms limit
            // on poll keeps an idle reader coming back to check m_stop, which bounds how long the
            // destructor waits.
            if (m_hold || poll(&p, 1, 20) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            const ssize_t n = read(m_read, buffer, sizeof buffer);
            // The descriptor is non-blocking, so a read may come back with an error instead of
            // data; the loop then simply goes round again.
            if (n > 0) {
                std::lock_guard lock(m_mutex);
                m_data.append(buffer, static_cast<size_t>(n));
            }
        }
    }

    std::string m_path;
    int m_read = -1;
    int m_keepOpen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hold{false};
    mutable std::mutex m_mutex;
    std::string m_data;
    std::thread m_thread;
};

// The sink captures this object, so the destructor replaces it with an empty one before the lists
// go away. The lock lets beeps arrive on another thread than the one that calls Heard.
struct Beeps {
    Beeps()
    {
        platform::SetBeepSink([this](unsigned hz, unsigned ms) {
            std::lock_guard lock(mutex);
            heard.emplace_back(hz, ms);
        });
    }
    ~Beeps() { platform::SetBeepSink({}); }
    std::vector<std::pair<unsigned, unsigned>> Heard()
    {
        std::lock_guard lock(mutex);
        return heard;
    }
    std::mutex mutex;
    std::vector<std::pair<unsigned, unsigned>> heard;
};

// Frequency in Hz, then length in ms. A busy port and a failed copy give this signal, while blank
// text gives a single longer beep of 500 ms.
const std::vector<std::pair<unsigned, unsigned>> kThreeBeeps{{2000, 300}, {2000, 300}, {2000, 300}};

class DupTicketDlgTest : public testing::Test {
protected:
    // The dialog finds cp_config.xml by a relative name, so each test gets a current folder of its
    // own. That folder belongs to the whole process, hence the old one is kept for TearDown.
    void SetUp() override
    {
        m_oldFolder = std::filesystem::current_path();
        m_folder = testsupport::MakeTempFolder("cwd");
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override { std::filesystem::current_path(m_oldFolder); }

    // LPT1 is the FIFO (or `device`); cp_config.xml names `port` when given.
    void MapPort(const std::string& device)
    {
        testsupport::WriteFile(PrintConfigPath(), "[Ports]\nLPT1=" + device + "\n");
    }
    // Call it before the dialog is made, as the constructor already reads the file. A later
    // version is read through the IDC_UPDATE button.
    void WriteConfig(const std::string& xml) { testsupport::WriteFile(m_folder + "/cp_config.xml", xml); }

    // An item that is null or not a QLineEdit gives the same empty string as an empty edit.
    static std::string Text(QWidget* item)
    {
        if (auto* edit = dynamic_cast<QLineEdit*>(item)) {
            return edit->text().toStdString();
        }
        return {};
    }
    // click() runs the handler before it returns, so answers to message boxes the start may show
    // have to be queued before this call.
    static void Start(CDupTicketDlg& dlg, const QString& count, const QString& text)
    {
        dynamic_cast<QLineEdit*>(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNT))->setText(count);
        dynamic_cast<QPlainTextEdit*>(dlg.GetDlgItem(CDupTicketDlg::IDC_TICKET))->setPlainText(text);
        dynamic_cast<QPushButton*>(dlg.GetDlgItem(CDupTicketDlg::IDC_START))->click();
    }
    // A copy ends with its one form feed, so this counts finished copies; one still being written
    // is not included.
    static size_t Copies(const std::string& data) { return static_cast<size_t>(std::count(data.begin(), data.end(), '\f')); }

    // As fixture members, the box script and the beep sink are in place before a test body makes
    // its dialog, and they outlive it.
    platform::MessageBoxScript m_boxes;
    Beeps m_beeps;
    std::filesystem::path m_oldFolder;
    std::string m_folder;
};

// More than a FIFO holds, so a copy is still being written while the reader waits.
QString BigTicket()
{
    QString big;
    // 1200 rows of 79 characters come to about 96,000 bytes once padded to 80 columns, against the
    // 65,536 a Linux pipe holds by default.
    for (int i = 0; i < 1200; ++i) {
        big += QString(79, 'C') + "\n";
    }
    return big;
}

// The edit box separates lines with a bare "\n", yet the output is laid out in rows, so the dialog
// has to turn these into the "\r\n" that ComposeCopyText splits at. One copy is 30 + 50 + 85 + 1 =
// 166 bytes.
const QString kTicket = QString(30, 'A') + "\n" + QString(85, 'B') + "     \n";
const std::string kPrinted = std::string(30, 'A') + std::string(50, ' ') + std::string(85, 'B') + "\f";

TEST_F(DupTicketDlgTest, CountThreePrintsThreeCopiesThenStops)
{
    WriteConfig("<CONFIG><SPEED>3000</SPEED></CONFIG>");
    FifoPrinter printer(m_folder + "/lp");
    MapPort(m_folder + "/lp");
    CDupTicketDlg dlg;
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_EQ(dlg.Settings().port, "LPT1");
    EXPECT_EQ(dlg.Settings().speed, 3000);
    EXPECT_EQ(Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNT)), "1");

    Start(dlg, "3", kTicket);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNTDOWN)) == "STOP"; }));
    // The dialog can show STOP before the reader thread has collected the last bytes, so the
    // output needs a wait of its own.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Copies(printer.Data()) == 3; }));
    EXPECT_EQ(printer.Data(), kPrinted + kPrinted + kPrinted);
    // The finished loop rests at -1, not at 0.
    EXPECT_EQ(dlg.RemainingCount(), -1);
    EXPECT_TRUE(m_beeps.Heard().empty());
}

TEST_F(DupTicketDlgTest, StopDuringACopyIgnoresItsCompletion)
{
    FifoPrinter printer(m_folder + "/lp");
    MapPort(m_folder + "/lp");
    CDupTicketDlg dlg;
    printer.Hold(true);
    Start(dlg, "3", BigTicket());
    // Bytes in the held FIFO prove that the first copy is under way; without this wait, Stop could
    // be handled before anything was written.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return printer.Waiting() > 0; }));
    dynamic_cast<QPushButton*>(dlg.GetDlgItem(CDupTicketDlg::IDC_STOP))->click();
    EXPECT_EQ(Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNTDOWN)), "STOP");
    printer.Hold(false);

    // Stop does not cut the copy in progress: once the reader runs again, that copy arrives whole,
    // with its form feed.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Copies(printer.Data()) == 1; }));
    // Time for a second copy, had one been started.
    testsupport::WaitUntil([&] { return Copies(printer.Data()) > 1; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(Copies(printer.Data()), 1u);
    // Each row is padded to 80 except the last, which keeps its 79 characters (the - 1); the form
    // feed adds the + 1. That makes 96,000 bytes.
    EXPECT_EQ(printer.Data().size(), 1200u * 80u - 1u + 1u);
    EXPECT_EQ(Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNTDOWN)), "STOP");
}

TEST_F(DupTicketDlgTest, ACompletionQueuedBeforeStopStartsNoCopy)
{
    FifoPrinter printer(m_folder + "/lp");
    MapPort(m_folder + "/lp");
    CDupTicketDlg dlg;
    printer.Hold(true);
    Start(dlg, "3", BigTicket());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return printer.Waiting() > 0; }));
    // A completion that posted its next command just before Stop was handled.
    CDupTicketDlg::OnCopyDone(0, 0, nullptr);
    // No wait stands between the completion and this call, so what the completion posted is still
    // queued when Stop is handled and is delivered only afterwards.
    dlg.OnStop();
    printer.Hold(false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Copies(printer.Data()) == 1; }));
    testsupport::WaitUntil([&] { return Copies(printer.Data()) > 1; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(Copies(printer.Data()), 1u);
    EXPECT_EQ(Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNTDOWN)), "STOP");
}

TEST_F(DupTicketDlgTest, SettingsFileWithOnlyAPortKeepsTheRest)
{
    WriteConfig("<?xml version=\"1.0\" encoding=\"gb2312\"?><CONFIG><PORT>LPT2</PORT></CONFIG>");
    CDupTicketDlg dlg;
    EXPECT_EQ(dlg.Settings().port, "LPT2");
    EXPECT_EQ(dlg.Settings().type, 5);
    EXPECT_EQ(dlg.Settings().speed, 5000);

    // 更新配置 reads it again.
    WriteConfig("<CONFIG><TYPE>7</TYPE></CONFIG>");
    dynamic_cast<QPushButton*>(dlg.GetDlgItem(CDupTicketDlg::IDC_UPDATE))->click();
    // The second file names no port, and LPT2 from the first one stays: a new read is laid over
    // the current settings, not over the defaults.
    EXPECT_EQ(dlg.Settings().port, "LPT2");
    EXPECT_EQ(dlg.Settings().type, 7);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(DupTicketDlgTest, MissingSettingsFileIsToldAndDefaultsStay)
{
    // Queued before the dialog exists, because the constructor itself shows the box.
    m_boxes.Answer({platform::IDOK});
    CDupTicketDlg dlg;
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "cannot find config file:<cp_config.xml>, use default");
    EXPECT_EQ(dlg.Settings().port, "LPT1");
    EXPECT_EQ(dlg.Settings().type, 5);
    EXPECT_EQ(dlg.Settings().speed, 5000);
}

TEST_F(DupTicketDlgTest, BusyPortBeepsThreeTimesAndPrintsNothing)
{
    WriteConfig("<CONFIG/>");
    // A port whose device lies under a plain file cannot be reached.
    testsupport::WriteFile(m_folder + "/file", "x");
    MapPort(m_folder + "/file/lp");
    CDupTicketDlg dlg;
    Start(dlg, "2", kTicket);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_beeps.Heard().size() >= 3; }));
    // The condition is never true, so this just lets 300 ms pass in which a fourth beep would be
    // heard.
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(m_beeps.Heard(), kThreeBeeps);
    EXPECT_FALSE(std::filesystem::exists(m_folder + "/file/lp"));
    // The countdown still shows the full count: a busy port neither uses up a copy nor puts STOP
    // there.
    EXPECT_EQ(Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNTDOWN)), "2");
}

TEST_F(DupTicketDlgTest, PortTheWatcherDoesNotKnowCountsAsBusy)
{
    // MapPort sets up LPT1 alone and is not called here, so PRN has no device behind it.
    WriteConfig("<CONFIG><PORT>PRN</PORT></CONFIG>");
    CDupTicketDlg dlg;
    Start(dlg, "1", kTicket);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_beeps.Heard().size() >= 3; }));
    EXPECT_EQ(m_beeps.Heard(), kThreeBeeps);
}

TEST_F(DupTicketDlgTest, FailedCopyBeepsAndStops)
{
    WriteConfig("<CONFIG/>");
    // A FIFO that nobody reads: the copy cannot be written.
    ASSERT_EQ(mkfifo((m_folder + "/lp").c_str(), 0600), 0);
    MapPort(m_folder + "/lp");
    CDupTicketDlg dlg;
    Start(dlg, "3", kTicket);
    // Unlike a busy port, which leaves the count standing, a copy that fails ends the loop with
    // STOP after the first of the three.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNTDOWN)) == "STOP"; }));
    EXPECT_EQ(m_beeps.Heard(), kThreeBeeps);
}

TEST_F(DupTicketDlgTest, CountBelowOneIsRefused)
{
    WriteConfig("<CONFIG/>");
    FifoPrinter printer(m_folder + "/lp");
    MapPort(m_folder + "/lp");
    CDupTicketDlg dlg;
    m_boxes.Answer({platform::IDOK});
    Start(dlg, "0", kTicket);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    // The refused 0 is replaced by 1, and the empty countdown below shows that the loop never
    // began.
    EXPECT_EQ(Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNT)), "1");
    EXPECT_EQ(Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNTDOWN)), "");
    testsupport::WaitUntil([&] { return !printer.Data().empty(); }, std::chrono::milliseconds(500));
    EXPECT_TRUE(printer.Data().empty());
}

TEST_F(DupTicketDlgTest, CountThatIsNoNumberRunsWithTheOneBefore)
{
    WriteConfig("<CONFIG/>");
    FifoPrinter printer(m_folder + "/lp");
    MapPort(m_folder + "/lp");
    CDupTicketDlg dlg;
    m_boxes.Answer({platform::IDOK});
    // The count before is the 1 a new dialog starts with, so after the message exactly one copy is
    // printed.
    Start(dlg, "two", kTicket);
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Text(dlg.GetDlgItem(CDupTicketDlg::IDC_COUNTDOWN)) == "STOP"; }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Copies(printer.Data()) == 1; }));
    EXPECT_EQ(printer.Data(), kPrinted);
}

TEST_F(DupTicketDlgTest, BlankTextBeepsOnce)
{
    WriteConfig("<CONFIG/>");
    FifoPrinter printer(m_folder + "/lp");
    MapPort(m_folder + "/lp");
    CDupTicketDlg dlg;
    // Blank rows compose to an empty text, so there is nothing to send and the port gets no form
    // feed either.
    Start(dlg, "1", "   \n  \n");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_beeps.Heard().empty(); }));
    EXPECT_EQ(m_beeps.Heard(), (std::vector<std::pair<unsigned, unsigned>>{{2000, 500}}));
    EXPECT_TRUE(printer.Data().empty());
}

} // namespace

namespace {

TEST(DupTicketAbout, TheMakerIsALinkThatOpensANewMail)
{
    dupticket::CAboutDlg about;
    about.show();
    // The dialog has to be on screen first, so that the link has its final size when the click
    // position is taken from its rectangle.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return about.isVisible(); }));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于DupTicket"));
    QStringList texts;
    std::vector<CHyperLink*> links;
    for (QLabel* label : about.findChildren<QLabel*>()) {
        texts << label->text();
        if (auto* link = dynamic_cast<CHyperLink*>(label)) {
            links.push_back(link);
        }
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("BSP票COPY打印工具V2005/01/19"))) << texts.join("|").toStdString();
    ASSERT_EQ(links.size(), 1u) << texts.join("|").toStdString();
    CHyperLink& link = *links[0];
    EXPECT_EQ(link.text(), QStringLiteral("岚桥集团.研发中心"));
    EXPECT_EQ(link.GetLinkTarget(), dupticket::CAboutDlg::kContactMail);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(std::string(dupticket::CAboutDlg::kContactMail).rfind("mailto:", 0), 0u);

    // A click opens the mail through the desktop and marks the link visited.
    testsupport::UrlOpenerRecorder mailer({"mailto"});
    const QPointF centre = QRectF(link.rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, link.mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The buttons argument is the state after the event, hence NoButton on release although the
    // left button caused it. sendEvent delivers at once, so the result can be checked without a
    // wait.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, link.mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&link, &press);
    QApplication::sendEvent(&link, &release);
    EXPECT_EQ(mailer.Opened(), std::vector<QString>{QString::fromLatin1(dupticket::CAboutDlg::kContactMail)});
    EXPECT_TRUE(link.IsVisited());
}

} // namespace
