// The network print server's window in the test's own process (offscreen): the four panes,
// the job list, the closing question, the notification menu and the about box.
#include "printserver/netserver/ServerApp.h"

#include "outside/Config/PrintConfigFile.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "printlink/WirePrint.h"
#include "printlink/PrintLinkHarness.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace wxserver;

// Sets only what the job list shows, the PNR, the passenger number and the ticket number, plus the
// job number that tells a ticket from an end marker. The rest keeps its defaults.
ticketdata::Brimquell_Ticket_Sample Sample(int job, const char* pnr, int passenger, const char* number)
{
    ticketdata::Brimquell_Ticket_Sample sample;
    sample.nJob = job;
    sample.nPassengerNo = passenger;
    ticketdata::SetSampleText(sample.szPnrNo, sizeof sample.szPnrNo, pnr);
    ticketdata::SetSampleText(sample.szTicketNo, sizeof sample.szTicketNo, number);
    return sample;
}

// The element number and name fill the passenger column and the detail column of a record's row.
ticketdata::TicketRecord Record(const char* pnr, int element, const char* name)
{
    ticketdata::TicketRecord record;
    record.strPnrNo = pnr;
    record.passenger = {element, name};
    return record;
}

class ServerWindow : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::HoldFixedPort(kServerPort);
        ASSERT_TRUE(printlinktest::WaitPortFree(kServerPort));
        testsupport::UseTempProgramFolder();
        // LPT1 below a plain file stays unreachable: the printer watch reports "error" once.
        const std::string blocker = testsupport::TempRoot() + "/not-a-folder";
        testsupport::WriteFile(blocker, "");
        testsupport::WriteFile(PrintConfigPath(), "[Ports]\nLPT1=" + blocker + "/lp0\n");
        m_app = std::make_unique<CServerApp>(QStringList{QStringLiteral("server")});
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->MainFrame();
    }
    void TearDown() override { m_app->ExitInstance(); }
    std::string Pane(int index) const { return m_frame->StatusPanes()->PaneText(index).toStdString(); }

    // Stands before the application so that it is destroyed after it and can still meet boxes
    // raised on the way out.
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<CServerApp> m_app;
    CMainFrame* m_frame = nullptr;
};

TEST_F(ServerWindow, PanesCountDesksRecordsAndSamplesAndShowThePrinterState)
{
    EXPECT_FALSE(m_frame->isVisible()) << "the server starts hidden";
    EXPECT_EQ(m_frame->windowTitle().toStdString(), "打票机共享服务器");
    EXPECT_EQ(m_frame->size(), QSize(600, 200));
    CPrintStatusBar* panes = m_frame->StatusPanes();
    ASSERT_EQ(panes->PaneCount(), 4);
    EXPECT_EQ(panes->PaneLabel(0)->width(), 160);
    EXPECT_EQ(panes->PaneLabel(1)->width(), 150);
    EXPECT_EQ(panes->PaneLabel(2)->width(), 100);
    // The three numbers are connected desks, waiting records and waiting samples, in that order.
    EXPECT_EQ(Pane(2), "BUSY:0.0.0");

    // Reports two desks by message, without any real connection, so the first number can be tested
    // alone.
    platform::SendMessage(m_frame->Target(), WM_WX_CLIENTS, 2, 0);
    auto& queues = m_app->Queues();
    for (int i = 0; i < 3; ++i) {
        queues.ticketData.push_back(Record("REC", i + 1, "NAME/X"));
    }
    for (int i = 0; i < 5; ++i) {
        queues.tickets.push_back(Sample(i, "S", 1, "999-1"));
    }
    // The panes are refreshed by the timer handler; calling it directly spares the test a wait for
    // the real timer.
    m_frame->OnTimer();
    EXPECT_EQ(Pane(2), "BUSY:2.3.5");
    // A date with slashes, then the time with an apostrophe before the seconds. Only the shape is
    // checked, as the clock moves on.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d'\\d\\d$"))
                    .match(QString::fromStdString(Pane(3)))
                    .hasMatch())
        << Pane(3);

    // The printer states as the watch reports them, fed after the real watch's one report
    // from its own thread, which would otherwise overwrite one of them.
    ASSERT_TRUE(testsupport::WaitUntil([] { return printerwatch::LastStatus() == 1; }));
    struct Case {
        int status;
        const char* text;
    };
    // Status 7 is none of the known ones: the pane then shows the bare label with no state behind
    // it.
    for (const Case& c : {Case{0, "【本机打票机】可用"}, Case{1, "【本机打票机】错误"}, Case{2, "【本机打票机】正在打印"},
                          Case{7, "【本机打票机】"}}) {
        printerwatch::Report(printerwatch::TaskId(), c.status, 0);
        m_frame->OnTimer();
        EXPECT_EQ(Pane(1), c.text) << c.status;
    }

    m_frame->OnCommand(ID_REFRESH_LIST);
    EXPECT_EQ(m_frame->View()->topLevelItemCount(), 8) << "five tickets, then three records";
    m_frame->show();
    // Drawing the window into an image works without a real display. The picture is saved only
    // when the environment variable names a folder; the test result does not depend on that.
    const QImage shot = m_frame->grab().toImage();
    EXPECT_EQ(shot.size(), m_frame->size());
    if (const char* folder = std::getenv("KAVLO_SCREENSHOT_DIR")) {
        shot.save(QString::fromLocal8Bit(folder) + QStringLiteral("/wxserver-frame.png"));
    }
}

TEST_F(ServerWindow, TheJobListShowsTheWaitingTicketsThenTheRecords)
{
    auto& queues = m_app->Queues();
    queues.ticketData = {Record("AB1234", 2, "ZHANG/SAN"), Record("AB1234", 3, "LI/SI")};
    m_frame->OnCommand(ID_REFRESH_LIST);
    EXPECT_EQ(m_frame->View()->RowTexts(),
              (std::vector<std::string>{"AB1234|2|ZHANG/SAN", "AB1234|3|LI/SI"}))
        << "no sample waits: the records from the first row on";

    queues.tickets = {Sample(7, "CD5678", 1, "999-1234567890"), Sample(7, "CD5678", 1, "999-1234567891"),
                      ticketdata::Brimquell_Ticket_Sample{}};
    // A marker is an otherwise empty sample known by its job number alone. It closes the tickets
    // of one passenger and stands in the same queue as them, so the list has to pass over it.
    queues.tickets.back().nJob = ticketdata::kEndOfPassengerJob;
    queues.tickets.push_back(Sample(9, "EF9012", 4, "781-5000000000"));
    // The refresh goes by message this time and by a direct OnCommand call above; both ways must
    // rebuild the list.
    platform::SendMessage(m_frame->Target(), WM_COMMAND, ID_REFRESH_LIST, 0);
    EXPECT_EQ(m_frame->View()->RowTexts(),
              (std::vector<std::string>{"CD5678|1|999-1234567890", "CD5678|1|999-1234567891", "EF9012|4|781-5000000000",
                                        "AB1234|2|ZHANG/SAN", "AB1234|3|LI/SI"}))
        << "the marker has no row; a desk's own sample standing last has one";
    QTreeWidget* view = m_frame->View();
    EXPECT_EQ(view->headerItem()->text(0).toStdString(), "PNR NO");
    EXPECT_EQ(view->headerItem()->text(1).toStdString(), "PAX NO");
    EXPECT_EQ(view->headerItem()->text(2).toStdString(), "DETAIL");

    // 清除积票 empties the list through 32811.
    m_frame->OnCommand(ID_CLEAR_QUEUES);
    // The rows go only when a later refresh is handled, not inside the clear command, hence the
    // wait.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return m_frame->View()->topLevelItemCount() == 0; }));
}

TEST_F(ServerWindow, ClosingAsksOnlyWhileWorkWaits)
{
    // The server starts hidden, so without this the later check that "No" keeps the window would
    // prove nothing.
    m_frame->show();
    m_app->Queues().tickets.push_back(Sample(1, "P", 1, "1"));
    m_boxes.Answer({platform::IDNO});
    // close() returns false when the window refuses the close event, which is what answering No
    // must lead to.
    EXPECT_FALSE(m_frame->close());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    // The box text is held in GBK and has to be converted before it can be compared with this
    // UTF-8 literal.
    EXPECT_EQ(platform::GbkToUtf8(m_boxes.Shown()[0].text), "目前还有等待打印的机票，确实要退出吗？");
    EXPECT_EQ(m_boxes.Shown()[0].flags, platform::MB_YESNO | platform::MB_ICONINFORMATION);
    EXPECT_TRUE(m_frame->isVisible()) << "No keeps the window";
    // Without a system tray, as can be the case offscreen, the icon cannot be required, so either
    // condition will do.
    EXPECT_TRUE(m_frame->TrayIcon()->IsAdded() || !QSystemTrayIcon::isSystemTrayAvailable());

    m_app->Queues().tickets.clear();
    EXPECT_TRUE(m_frame->close());
    // The count is still the one from the first attempt; a second question would make it two.
    EXPECT_EQ(m_boxes.Shown().size(), 1u) << "nothing waits: no question";
    EXPECT_FALSE(m_frame->TrayIcon()->IsAdded());
}

TEST_F(ServerWindow, TheTrayMenuAndTheAboutBox)
{
    // The caller owns the menu it gets, so it is held here and deleted at the end of the test.
    std::unique_ptr<QMenu> menu(m_frame->MakeTrayMenu());
    EXPECT_EQ(menu->title().toStdString(), "共享程序通知区快捷菜单");
    std::vector<std::string> items;
    for (QAction* action : menu->actions()) {
        // Turns the menu into plain strings, "-" for a separator and " (off)" behind a disabled
        // entry, so one comparison covers order, texts and states. The first two entries are
        // disabled and serve as captions.
        items.push_back(action->isSeparator() ? "-"
                                              : action->text().toStdString() + (action->isEnabled() ? "" : " (off)"));
    }
    EXPECT_EQ(items, (std::vector<std::string>{std::string(kPrintMakerName) + " (off)", "Printer Quillshare (off)", "-",
                                               "显示", "隐藏", "-", "退出", "-", "关于..."}));
    m_frame->OnCommand(ID_SHOW_WINDOW);
    EXPECT_TRUE(m_frame->isVisible());
    m_frame->OnCommand(ID_HIDE_WINDOW);
    EXPECT_FALSE(m_frame->isVisible());

    // The dialog is built but not run, so no box has to be answered and its labels can be read
    // directly.
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle().toStdString(), "关于打票机共享服务器(RELEASE VERSION)");
    std::vector<std::string> texts;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        texts.push_back(label->text().toStdString());
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "BUILD:200407221920"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "打票机共享服务器1.0.0.0"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), kPrintMakerName), texts.end());
    // The timer is found by its object name, so renaming it breaks this lookup. Only the interval
    // of 30 seconds is checked; the test does not wait for it to fire.
    auto* timer = about.findChild<QTimer*>(QStringLiteral("closeTimer"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 30000);
}

} // namespace
