// The console in the test's own process, for what a user does to its windows: closing it
// while a client holds it, manual ticketing through dialog 136, the about box.
#include "printserver/console/ConsoleApp.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/BusClient.h"
#include "support/TestSupport.h"
#include "ConsoleTestSupport.h"
#include "ticketdata/JobFile.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

using consoletest::JobFolder;
using consoletest::kBus;
using consoletest::kInterface;
using consoletest::kPath;

// Runs a real CConsoleApp against a temporary program folder, drives it through bus calls and
// OnCommand, and judges it by its message boxes, ticket queue, log and a plain file standing in as
// printer port. The fixture prepares the folder, builds the console and starts it before each test
// body, and ends it afterwards. Answers to message boxes are queued in m_boxes before the action
// that raises them, and the boxes shown add up over a whole test. Work the console finishes
// through its event loop is waited for with WaitUntil. The preview and about dialogs are built
// directly, without a console.
class ConsoleWindow : public testing::Test {
protected:
    void SetUp() override
    {
        m_program = consoletest::ProgramFolderWithLedger();
        m_app = std::make_unique<CConsoleApp>(QStringList{QStringLiteral("console")});
        ASSERT_TRUE(m_app->InitInstance());
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp threw, and m_app is still null if copying the
        // ledger peer failed.
        if (m_app) {
            m_app->ExitInstance();
        }
    }

    std::string m_program;
    // Declared before m_app so that it is destroyed after it: the console never outlives the
    // script that answers its boxes.
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<CConsoleApp> m_app;
};

TEST_F(ConsoleWindow, ClosingWhileAClientHoldsItIsRefused)
{
    testsupport::BusClient client(QStringLiteral("client"));
    ASSERT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("AddRef")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_app->LockCount(), 1);
    CMainFrame* frame = m_app->MainFrame();
    EXPECT_FALSE(frame->isVisible()) << "the console starts hidden";
    frame->show();
    // Queued before close(), because the refusal box is raised and answered inside that call.
    m_boxes.Answer({platform::IDOK});
    EXPECT_FALSE(frame->close());
    EXPECT_FALSE(frame->isVisible()) << "refused and hidden";
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(platform::GbkToUtf8(m_boxes.Shown()[0].text), "其它程序正在使用机票打印服务，请先关闭该程序");

    ASSERT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_app->LockCount(), 0);
    // Lets whatever the last release posted run, so that a question asked late would still be
    // counted below.
    QApplication::processEvents();
    EXPECT_EQ(m_boxes.Shown().size(), 1u) << "the last release closes without a question";
    // The count is already 0, so one Release too many gets an error reply instead of taking the
    // count below zero.
    EXPECT_EQ(client.Call(kBus, kPath, kInterface, QStringLiteral("Release")).errorName().toStdString(),
              "BrimquellPrinterServerConsole.Error.NotCreated");
}

TEST_F(ConsoleWindow, ManualTicketingByHand)
{
    // Set before OnCommand, which returns only when the modal dialog has ended: the timer fires
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), "手工开票");
        auto* domestic = dialog->findChild<QRadioButton*>(QStringLiteral("1000"));
        ASSERT_NE(domestic, nullptr);
        EXPECT_TRUE(domestic->isChecked()) << "国内本票 at first";
        auto* bsp = dialog->findChild<QRadioButton*>(QStringLiteral("1003"));
        ASSERT_NE(bsp, nullptr);
        EXPECT_EQ(bsp->text().toStdString(), "国际BSP");
        // The choice made here is what the job file must carry: button 1003 arrives as nKind 1
        // below.
        bsp->click();
        static_cast<QDialog*>(dialog)->accept();
    });
    m_app->OnCommand(printconsole::ID_MANUAL_TICKET);
    const std::string folder = JobFolder();
    ticketdata::PnrRecord record;
    // The job file is already on disk when OnCommand returns, so it is read without waiting; the
    // first job of this console is number 1.
    ASSERT_EQ(ticketdata::ReadJobFile(folder + "/job.origin.1", record), ticketdata::kJobFileRead);
    EXPECT_EQ(record.nKind, 1);
    EXPECT_EQ(record.nJob, 1);
    EXPECT_EQ(record.strPnrNo, "*****");
    ASSERT_EQ(record.passengers.size(), 1u);
    EXPECT_EQ(record.passengers[0].strName, "MANUAL/PASSENGER");
    // The ledger peer is a process of its own, so its trace in the program folder appears some
    // time after the command.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(m_program + "/ledger-calls.jsonl"); }))
        << "the ticketing data program started for it";
}

TEST_F(ConsoleWindow, ALedgerThatCannotStartIsTold)
{
    // Removed only after InitInstance has succeeded, so the failure belongs to the command that
    // needs the program and not to the start of the console.
    std::filesystem::remove(m_program + "/IssueLedger");
    QTimer::singleShot(0, [] { static_cast<QDialog*>(QApplication::activeModalWidget())->accept(); });
    m_boxes.Answer({platform::IDOK});
    m_app->OnCommand(printconsole::ID_MANUAL_TICKET);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(platform::GbkToUtf8(m_boxes.Shown()[0].text), "无法启动 " + m_program + "/IssueLedger");
    const std::string log = testsupport::TempRoot() + "/config/Brimquell/PrintServerConsole/BrimquellPrinterServerConsole.log";
    EXPECT_NE(testsupport::ReadFile(log).find("*cannot start*"), std::string::npos);
}

// Makes a queue entry. In the tests below kinds 1 and 3 take the BSP path with its duplicate
// question, kind 2 takes the airline path, and grid is both the printed text and what makes two
// tickets duplicates.
ticketdata::Brimquell_Ticket_Sample Ticket(int job, int kind, const char* grid)
{
    ticketdata::Brimquell_Ticket_Sample t;
    t.nJob = job;
    t.nKind = kind;
    ticketdata::SetSampleText(t.szAirline, sizeof t.szAirline, "CA");
    ticketdata::SetSampleText(t.grid, sizeof t.grid, grid);
    return t;
}

TEST_F(ConsoleWindow, RefusedAndRepeatedTickets)
{
    const std::string port = testsupport::TempRoot() + "/printer.out";
    testsupport::WriteFile(port, "");
    // Written after the console has started and changed again between two prints, so this test
    // relies on the port settings being read anew for printing.
    const std::string config = testsupport::TempRoot() + "/config/Brimquell/PrintConfig.ini";
    const std::string log = testsupport::TempRoot() + "/config/Brimquell/PrintServerConsole/BrimquellPrinterServerConsole.log";
    // A reference to the live queue: assigning to it loads the console, and its becoming empty
    // shows that a run has ended.
    auto& tickets = m_app->Queues().tickets;
    const auto logHas = [&](const char* text) { return testsupport::ReadFile(log).find(text) != std::string::npos; };

    // The same BSP grid twice: the duplicate question; No empties the queue.
    testsupport::WriteFile(config, "[Printer]\nPort=TKT\nPrintOption=5000\n[Ports]\nTKT=" + port + "\n");
    // The first BSP A prints. The second has the same grid, raises the question and is answered
    // No, which also discards BSP C, so the port file ends as one "BSP A" and a form feed.
    tickets = {Ticket(3, 3, "BSP A"), Ticket(3, 3, "BSP A"), Ticket(3, 3, "BSP C")};
    m_boxes.Answer({platform::IDNO});
    m_app->OnCommand(printconsole::ID_PRINT_ONE_TICKET);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tickets.empty(); }));
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(platform::GbkToUtf8(m_boxes.Shown()[0].text).rfind("打票程序检测到BSP票重复打印", 0), 0u);
    EXPECT_TRUE(logHas("*duplicate bsp ticket printing cancelled*"));
    EXPECT_EQ(testsupport::ReadFile(port), "BSP A\f");

    // A printer that is not ready: retry Yes re-posts (and meets the duplicate question, Yes),
    // then No throws the whole queue away.
    testsupport::WriteFile(config, "[Printer]\nPort=NOSUCHPORT\n");
    // BSP B finds no port: Yes tries it again, the retry counts as a duplicate: Yes, the port is
    // still missing: No, and BSP D goes with it. Three boxes on top of the first make four.
    tickets = {Ticket(4, 1, "BSP B"), Ticket(4, 1, "BSP D")};
    m_boxes.Answer({platform::IDYES, platform::IDYES, platform::IDNO});
    m_app->OnCommand(printconsole::ID_PRINT_ONE_TICKET);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tickets.empty(); }));
    EXPECT_EQ(m_boxes.Shown().size(), 4u);
    EXPECT_TRUE(logHas("*BSP RETRY*"));
    EXPECT_TRUE(logHas("*BSP CANCEL(ALL REMOVED)*"));

    // An airline ticket refused: only it is dropped, the next one is tried.
    tickets = {Ticket(5, 2, "AIR X"), Ticket(5, 2, "AIR Y"), printserver::EndOfPassengerMarker(-1)};
    // One No for each airline ticket, since a refusal here drops a single entry: boxes five and
    // six, at indexes 4 and 5.
    m_boxes.Answer({platform::IDNO, platform::IDNO});
    m_app->OnCommand(printconsole::ID_PRINT_ONE_TICKET);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_boxes.Shown().size() == 6u; }));
    EXPECT_EQ(platform::GbkToUtf8(m_boxes.Shown()[4].text),
              "AIR X\f\n\n" + std::string(74, '-') + "\n打印机未准备好（请检查打印机）,是否还要打印这张票？");
    // The end-of-passenger marker has to leave the queue as well, and it does so without a box of
    // its own.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tickets.empty(); }));
    EXPECT_TRUE(logHas("*AIRLINE TICKET CANCELLED*"));
    EXPECT_EQ(platform::GbkToUtf8(m_boxes.Shown()[5].text).rfind("AIR Y", 0), 0u) << "then the next ticket";
    // All six scripted answers were used: one, then three, then two.
    EXPECT_EQ(m_boxes.Unanswered(), 0u);
}

TEST_F(ConsoleWindow, TestTicketPrintsTheExactGridAndLeavesTheTicketQueueAlone)
{
    const std::string port = testsupport::TempRoot() + "/printer.out";
    testsupport::WriteFile(port, "");
    testsupport::WriteFile(testsupport::TempRoot() + "/config/Brimquell/PrintConfig.ini",
                           "[Printer]\nPort=TKT\nPrintOption=5000\n[Ports]\nTKT=" + port + "\n");
    // A ticket already waiting when the test print starts; if the test print's completion took the
    // head of the queue, this one would be lost.
    ticketdata::Brimquell_Ticket_Sample waiting;
    waiting.nJob = 5;
    waiting.nKind = 2;
    m_app->Queues().tickets.push_back(waiting);
    m_app->OnCommand(printconsole::ID_TEST_PRINT);
    const std::string log = testsupport::TempRoot() + "/config/Brimquell/PrintServerConsole/BrimquellPrinterServerConsole.log";
    // The log line is the sign that printing has ended, so the port file is read only after it.
    // The log may not exist yet, hence the check before reading.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return std::filesystem::exists(log) && testsupport::ReadFile(log).find("*test ticket printed* 0") != std::string::npos;
    }));
    const std::string printed = testsupport::ReadFile(port);
    ASSERT_GE(printed.size(), 12u * 80);
    // Rows are 80 bytes with no line ends between them, so the twelfth row starts at byte 11 * 80
    // = 880.
    EXPECT_EQ(printed.substr(11 * 80, 5), "1BCDE");
    EXPECT_EQ(printed.back(), '\f');
    ASSERT_EQ(m_app->Queues().tickets.size(), 1u) << "the completion is the test ticket's own";
    EXPECT_EQ(m_app->Queues().tickets.front().nJob, 5);
}

TEST(ConsolePreview, AnswersOfItsButtons)
{
    struct Case {
        const char* button;
        bool image;
        int answer;
    };
    // The print button answers 18; cancel answers 52 for a ticket and 86 when the image flag is
    // set.
    for (const Case c : {Case{"打印", false, 18}, Case{"取消", false, 52}, Case{"取消", true, 86}}) {
        SCOPED_TRACE(c.button);
        CPreviewDlg preview(std::string(100, 'X'), c.image);
        auto* lines = preview.findChild<QPlainTextEdit*>();
        ASSERT_NE(lines, nullptr);
        EXPECT_TRUE(lines->isReadOnly());
        // Every character as wide as the next, whatever the font database says of the face.
        const QFontMetrics metrics(lines->font());
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('.')), metrics.horizontalAdvance(QLatin1Char('M')));
        // 100 characters are broken at column 80: a row of 80 and a row of 20, each with its own
        // line end.
        EXPECT_EQ(lines->toPlainText().toStdString(), std::string(80, 'X') + "\n" + std::string(20, 'X') + "\n");
        // Buttons are found by their caption, and click() sets the answer without the dialog ever
        // being shown.
        for (QPushButton* button : preview.findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8(c.button)) {
                button->click();
            }
        }
        EXPECT_EQ(preview.Answer(), c.answer);
    }
}

TEST(ConsoleAbout, TitleAndItsOwnEnd)
{
    CAboutDlg about;
    EXPECT_TRUE(about.windowTitle().endsWith(QStringLiteral("(RELEASE VERSION)")));
    auto* timer = about.findChild<QTimer*>(QStringLiteral("closeTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 30000);
    about.show();
    // Restarts the dialog's own timer with 1 ms, so what closes the window is its real timeout
    // handling.
    timer->start(1);  // its end, without waiting half a minute
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !about.isVisible(); }));
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

} // namespace
