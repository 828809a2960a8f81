// The console's main window in the test's own process: its panes and timer, the printer state
// from the printer watch (also from SpoolWatch's own thread), the menus' maintenance commands,
// the notification icon and its menu, the splash picture, the unlock sequence and the end of
// the ticketing data programs at exit.
#include "printserver/console/ConsoleApp.h"

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "printserver/common/TicketQueues.h"
#include "printserver/common/qt/PrintFrameParts.h"
#include "printserver/common/qt/SplashWnd.h"
#include "support/TestSupport.h"
#include "ConsoleTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>

namespace {

using namespace printconsole;

// The key name holds Chinese characters and is passed to the registry functions as GBK bytes, so
// the UTF-8 literal is converted first. The preview case reads its values back through this same
// key.
const std::string kPreviews = platform::Utf8ToGbk("Software\\Brimquell\\机票打印\\PREVIEW_TICKETS_BEFORE_PRINTING");

class ConsoleFrame : public consoletest::InProcessConsole {
protected:
    // Triggering the frame's own action takes the same route as a menu click: a checkable action
    // toggles before its handler runs, and a disabled one does nothing.
    void Command(int id) { m_frame->Command(id)->trigger(); }
};

// Makes a queue entry with just the fields these cases look at: the job number, a fixed kind of 2
// and the grid text. The text goes into a fixed-size field, so its size is passed along.
ticketdata::Brimquell_Ticket_Sample Ticket(int job, const char* grid)
{
    ticketdata::Brimquell_Ticket_Sample t;
    t.nJob = job;
    t.nKind = 2;
    ticketdata::SetSampleText(t.grid, sizeof t.grid, grid);
    return t;
}

// Running, not a zombie waiting to be reaped.
bool Alive(qint64 pid)
{
    // A zombie keeps its /proc entry, but its cmdline reads as empty, so opening the file is not
    // enough and one character has to be there. Once the process is reaped the open itself fails.
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    return cmdline && cmdline.peek() != std::ifstream::traits_type::eof();
}

// Submits straight to the application object without the bus, and hands back the job number it
// assigned. EXPECT is used because the ASSERT macros need a function that returns void.
int SubmitJob(CConsoleApp& app, const char* pnr)
{
    int job = 0;
    EXPECT_EQ(app.SubmitPrintJob(QVariant(QByteArray(pnr)), 1234, job), 0);
    return job;
}

TEST_F(ConsoleFrame, FixedFrameWithFivePanesAndItsTick)
{
    // An existing plain file serves as the port, so the watch finds it reachable and pane 2
    // settles on the available text before the later checks rely on it.
    const std::string port = testsupport::TempRoot() + "/lp0";
    testsupport::WriteFile(port, "");
    consoletest::WritePrintConfig("[Ports]\nLPT1=" + port + "\n");
    Start();
    EXPECT_EQ(m_frame->minimumSize(), QSize(600, 200));
    EXPECT_EQ(m_frame->maximumSize(), QSize(600, 200));
    EXPECT_FALSE(m_frame->windowFlags() & Qt::WindowMaximizeButtonHint);
    CPrintStatusBar* panes = m_frame->StatusPanes();
    ASSERT_EQ(panes->PaneCount(), 5);
    // Equal minimum and maximum widths mean a pane cannot stretch or shrink. That holds for the
    // first four panes; the fifth takes what is left.
    const int widths[] = {100, 16, 180, 70};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(panes->PaneLabel(i)->minimumWidth(), widths[i]) << i;
        EXPECT_EQ(panes->PaneLabel(i)->maximumWidth(), widths[i]) << i;
    }
    EXPECT_GT(panes->PaneLabel(4)->maximumWidth(), 1000) << "the last pane stretches";

    ASSERT_TRUE(testsupport::WaitUntil([&] { return Pane(2) == "【本地打票机】可用"; })) << "the port is reachable";
    SubmitJob(*m_app, "PNR ONE");  // its 32788 is still posted
    m_app->Queues().ticketData.resize(2);
    m_app->Queues().tickets = {Ticket(1, "A"), Ticket(1, "B"), Ticket(1, "C")};
    // The tick is called directly, so no event loop pass can take the submitted job off its queue
    // first. One job, two ticket data records and three tickets give INDEX:1.2.3.
    m_frame->OnTimer();
    EXPECT_EQ(Pane(3), "INDEX:1.2.3");
    // Only the shape of the clock text is checked, since the time itself changes: slashes in the
    // date, a colon after the hour and an apostrophe before the seconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d'\\d\\d$"))
                    .match(QString::fromStdString(Pane(4)))
                    .hasMatch())
        << Pane(4);
    EXPECT_EQ(Pane(2), "【本地打票机】可用");
    EXPECT_EQ(panes->PaneIcon(1), 147);

    // 32800 empties every queue, the job counter goes on.
    Command(ID_CLEAR_QUEUES);
    m_frame->OnTimer();
    EXPECT_EQ(Pane(3), "INDEX:0.0.0");
    // The first job took number 1 and was cleared away. Getting 2 here shows that numbers are not
    // reused after the queues are emptied.
    EXPECT_EQ(SubmitJob(*m_app, "PNR TWO"), 2);

    m_frame->show();
    const QImage shot = m_frame->grab().toImage();
    EXPECT_EQ(shot.size(), m_frame->size());
    // The picture is saved only when the variable names a folder; otherwise the case leaves no
    // image behind.
    if (const char* folder = std::getenv("KAVLO_SCREENSHOT_DIR")) {
        shot.save(QString::fromLocal8Bit(folder) + QStringLiteral("/console-frame.png"));
    }
    // The status icon is painted: pane 1 holds pixels other than the bar's background.
    const QLabel* icon = panes->PaneLabel(1);
    // The shot covers the whole frame, so the label's centre is mapped from label to frame
    // coordinates. The background colour comes from a point two pixels inside the status bar's
    // corner.
    const QPoint at = icon->mapTo(m_frame, QPoint(icon->width() / 2, icon->height() / 2));
    const QColor background = shot.pixelColor(panes->mapTo(m_frame, QPoint(2, 2)));
    bool painted = false;
    // Searches a square of 13 by 13 pixels around the icon's centre and stops at the first one
    // that differs. A single pixel would not do, as the icon may match the background at that
    // spot.
    for (int dx = -6; dx <= 6 && !painted; ++dx) {
        for (int dy = -6; dy <= 6 && !painted; ++dy) {
            painted = shot.pixelColor(at + QPoint(dx, dy)) != background;
        }
    }
    EXPECT_TRUE(painted);
}

TEST_F(ConsoleFrame, LocalPrinterStatusFromTheWatch)
{
    // The real watch reports once from its own thread, at a time of its choosing: on a port
    // that stays unreachable that is its only report, and the case feeds its own after it.
    const std::string blocker = testsupport::TempRoot() + "/not-a-folder";
    testsupport::WriteFile(blocker, "");
    consoletest::WritePrintConfig("[Ports]\nLPT1=" + blocker + "/lp0\n");
    Start();
    const int task = printerwatch::TaskId();
    ASSERT_GT(task, 0) << "the watch on LPT1 was added";
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Pane(2) == "【本地打票机】错误"; })) << Pane(2);
    // The order of the rows matters. Status 3 has to follow status 2, because the 148 it expects
    // is the icon left by the row before. The closing 0 is the stored state that the foreign
    // report below must not change.
    const struct {
        int status;
        const char* text;
        int icon;
    } cases[] = {
        {2, "【本地打票机】正在打印", 148},
        {3, "【本地打票机】", 148},  // unknown: no state text, the icon stays
        {1, "【本地打票机】错误", 146},
        {0, "【本地打票机】可用", 147},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printerwatch::Report(task, c.status, 0), 0);
        QApplication::processEvents();
        EXPECT_EQ(Pane(2), c.text) << c.status;
        EXPECT_EQ(m_frame->StatusPanes()->PaneIcon(1), c.icon) << c.status;
    }
    // Another task's report refreshes the panes but is not stored.
    printerwatch::Report(task + 100, 1, 0);
    // The text is spoilt after the report but before events run, so only the queued refresh can
    // put it back. It returns as the available text of status 0, not the error text of the foreign
    // report's status 1.
    m_frame->SetStatusPaneText(2, QStringLiteral("stale"));
    QApplication::processEvents();
    EXPECT_EQ(Pane(2), "【本地打票机】可用");
    EXPECT_EQ(printerwatch::LastStatus(), 0);
}

TEST_F(ConsoleFrame, SpoolWatchReportsFromItsOwnThread)
{
    // LPT1 is a path below a plain file: the port cannot be reached.
    const std::string blocker = testsupport::TempRoot() + "/not-a-folder";
    testsupport::WriteFile(blocker, "");
    consoletest::WritePrintConfig("[Ports]\nLPT1=" + blocker + "/lp0\n");
    Start();
    // Nothing in this case calls Report, so the error text can only come from the watch's own
    // thread.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Pane(2) == "【本地打票机】错误"; })) << Pane(2);
    EXPECT_EQ(m_frame->StatusPanes()->PaneIcon(1), 146);
    EXPECT_EQ(printerwatch::LastStatus(), 1);
}

TEST_F(ConsoleFrame, PreviewSwitchesWriteBothValues)
{
    Start();
    // Reads both values afresh on each call. The fallback 9 stands for a value that is absent,
    // which keeps "not written" apart from a written 0 or 1.
    const auto values = [] {
        return std::make_pair(platform::RegGetDWord(platform::Hive::CurrentUser, kPreviews, "BSP_PREVIEW").value_or(9),
                              platform::RegGetDWord(platform::Hive::CurrentUser, kPreviews, "AIRLINE_PREVIEW")
                                  .value_or(9));
    };
    QAction* bsp = m_frame->Command(ID_BSP_PREVIEW);
    QAction* airline = m_frame->Command(ID_AIRLINE_PREVIEW);
    EXPECT_FALSE(bsp->isChecked());
    Command(ID_BSP_PREVIEW);
    // One click writes both values: the airline switch was not touched, yet it reads 0 and not the
    // fallback 9.
    EXPECT_EQ(values(), std::make_pair(1u, 0u));
    EXPECT_TRUE(bsp->isChecked());
    Command(ID_BSP_PREVIEW);
    EXPECT_EQ(values(), std::make_pair(0u, 0u));
    EXPECT_FALSE(bsp->isChecked());
    Command(ID_AIRLINE_PREVIEW);
    EXPECT_EQ(values(), std::make_pair(0u, 1u));
    EXPECT_TRUE(airline->isChecked());
    EXPECT_TRUE(m_app->AirlinePreview());
}

TEST_F(ConsoleFrame, DiagnosticViewsEmptyWhatTheyShow)
{
    Start();
    SubmitJob(*m_app, "PNR ONE");
    SubmitJob(*m_app, "PNR TWO");
    // One OK is queued for each of the two jobs before the command runs, since the boxes come up
    // inside OnCommand.
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    m_app->OnCommand(ID_VIEW_JOBS);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"任务号：1\nPNR数据：\nPNR ONE", "任务号：2\nPNR数据：\nPNR TWO"}));
    EXPECT_EQ(m_app->QueueCounts()[0], 0u);
    // The messages posted by the two submissions are still waiting and run now. The view has
    // already emptied the job queue, so they find nothing to pass to the ledger.
    QApplication::processEvents();
    EXPECT_FALSE(std::filesystem::exists(m_program + "/ledger-calls.jsonl")) << "those jobs never reach the ledger";

    ticketdata::TicketRecord record;
    record.strPnrNo = "ABC123";
    record.passenger.strName = "ZHANG/SAN";
    ticketdata::SegmentRecord first, second;
    first.strOrigin = "PEK";
    first.strDest = "SHA";
    first.strFlight = "CA1501";
    second.strOrigin = "SHA";
    second.strDest = "CAN";
    second.strFlight = "MU5301";
    record.segments = {first, second};
    m_app->Queues().ticketData = {record};
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    m_app->OnCommand(ID_VIEW_TICKET_DATA);
    // The texts add up over the whole case: two from the job view, then two for this one record,
    // the first with the passenger and the second with a line for each segment. The new ones are
    // therefore at 2 and 3.
    ASSERT_EQ(BoxTexts().size(), 4u);
    EXPECT_EQ(BoxTexts()[2], "PNR:ABC123\nPASSENGER NAME:ZHANG/SAN\n");
    EXPECT_EQ(BoxTexts()[3], "PEK->SHA CA1501\nSHA->CAN MU5301\n");
    EXPECT_TRUE(m_app->Queues().ticketData.empty());

    // The ticket view hands each ticket to the preview and prints nothing.
    m_app->Queues().tickets = {Ticket(3, "FIRST   "), Ticket(3, "SECOND")};
    std::vector<std::string> previews;
    // The preview is modal and holds OnCommand until it is closed, so this runs from a timer
    // inside the dialog's event loop. It tries again every 10 ms until a dialog is up, notes its
    // text, rejects it, and arms itself once more for the second ticket.
    std::function<void()> closeNext = [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            QTimer::singleShot(10, closeNext);
            return;
        }
        previews.push_back(dialog->findChild<QPlainTextEdit*>()->toPlainText().toStdString());
        static_cast<QDialog*>(dialog)->reject();
        if (previews.size() < 2) {
            QTimer::singleShot(10, closeNext);
        }
    };
    QTimer::singleShot(10, closeNext);
    m_app->OnCommand(ID_VIEW_TICKETS);
    // The blanks after FIRST are gone: the preview trims trailing spaces and ends the row with a
    // line break.
    EXPECT_EQ(previews, (std::vector<std::string>{"FIRST\n", "SECOND\n"}));
    EXPECT_TRUE(m_app->Queues().tickets.empty());
}

TEST_F(ConsoleFrame, DriverTestAndProgramPath)
{
    Start();
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    Command(ID_DRIVER_TEST);
    Command(ID_PROGRAM_PATH);
    ASSERT_EQ(BoxTexts().size(), 2u);
    // Whether the driver is installed depends on the machine, so the expected text is picked with
    // the check itself.
    EXPECT_EQ(BoxTexts()[0], printserver::CheckPrinterDriver() ? "恭喜，KV3 驱动程序安装成功" : "注意，请检查KV3 驱动程序");
    EXPECT_EQ(BoxTexts()[1], QCoreApplication::applicationFilePath().toStdString());
    EXPECT_EQ(m_boxes.Shown()[1].Icon(), platform::MB_ICONINFORMATION);
}

TEST_F(ConsoleFrame, MinimiseHidesAndTheTrayBringsItBack)
{
    Start();
    CPrintTrayIcon* tray = m_frame->TrayIcon();
    EXPECT_EQ(tray->Id(), 7788);
    EXPECT_EQ(tray->Tip().toStdString(), "机票打印服务\n岚桥集团\n研发中心");
    m_frame->show();
    m_frame->showMinimized();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !m_frame->isVisible(); })) << "minimising hides";
    // The handler returns the message it was given and has already restored the window by then, as
    // the next two checks do not wait.
    EXPECT_EQ(tray->OnNotify(CPrintTrayIcon::kLeftDoubleClick), CPrintTrayIcon::kLeftDoubleClick);
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_FALSE(m_frame->isMinimized());
    // The callback message through the frame's target, as the icon posts it.
    EXPECT_EQ(platform::SendMessage(m_frame->Target(), WM_TRAY_NOTIFY, 0, 0x0200), 0x0200) << "other mouse messages";
    EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(ConsoleFrame, TrayMenuItemsAndBitmaps)
{
    Start();
    // The menu comes back as a raw pointer, and this case takes ownership of it.
    std::unique_ptr<QMenu> menu(m_frame->MakeTrayMenu());
    std::vector<std::pair<std::string, int>> items;
    for (QAction* action : menu->actions()) {
        items.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(),
                           action->isSeparator() ? 0 : action->data().toInt());
        if (!action->isSeparator()) {
            // Both sides are true only for the title: it has no icon, and each other entry that is
            // not a separator must have one.
            EXPECT_EQ(action->icon().isNull(), action->data().toInt() == ID_TRAY_TITLE) << items.back().first;
        }
    }
    EXPECT_EQ(items, (std::vector<std::pair<std::string, int>>{{"机票打印程序", 32811}, {"-", 0}, {"显示主窗口", 32803},
                                                               {"隐藏主窗口", 32804}, {"-", 0}, {"退出(&X)", 57665},
                                                               {"-", 0}, {"关于...", 57664}}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    m_frame->show();
    // Separators count as actions too: index 0 is the title, 1 a separator, 2 shows the window and
    // 3 hides it.
    menu->actions()[3]->trigger();
    EXPECT_FALSE(m_frame->isVisible());
    menu->actions()[2]->trigger();
    EXPECT_TRUE(m_frame->isVisible());
}

TEST_F(ConsoleFrame, SplashPictureForASecondOrUntilAPress)
{
    // The picture has to be in the program folder before Start, because the splash is already
    // expected right after it.
    std::filesystem::copy_file(testsupport::SourceDir() + "/data/WXClient.bmp", m_program + "/WXClient.bmp");
    Start();
    CSplashWnd* splash = CSplashWnd::Current();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->size(), QSize(320, 120));
    // This edit field has nothing to do with the splash. The splash still swallows the first key
    // press sent to it, so the text stays empty; the same event sent again, with the splash gone,
    // types the letter.
    QLineEdit edit;
    edit.show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&edit, &press);
    EXPECT_EQ(CSplashWnd::Current(), nullptr) << "a key press hides the picture";
    EXPECT_EQ(edit.text(), QString()) << "and goes no further";
    QApplication::sendEvent(&edit, &press);
    EXPECT_EQ(edit.text(), QStringLiteral("a"));

    // Shown again, it goes by itself after a second.
    CSplashWnd::ShowSplashScreen("WXClient.bmp", m_frame);
    ASSERT_NE(CSplashWnd::Current(), nullptr);
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(testsupport::WaitUntil([] { return CSplashWnd::Current() == nullptr; }, std::chrono::seconds(3)));
    // The limit sits 100 ms under the full second to allow for timer inaccuracy.
    EXPECT_GE(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(900));

    // A truncated file and a file that is no BMP show nothing.
    const std::string whole = testsupport::ReadFile(m_program + "/WXClient.bmp");
    // The first variant is cut to half its bytes. The second keeps the full length and changes
    // just the first six bytes, so only its signature and the start of its header are wrong.
    for (const std::string& broken : {whole.substr(0, whole.size() / 2), std::string("GIF89a") + whole.substr(6)}) {
        testsupport::WriteFile(m_program + "/WXClient.bmp", broken);
        CSplashWnd::ShowSplashScreen("WXClient.bmp", m_frame);
        EXPECT_EQ(CSplashWnd::Current(), nullptr);
    }
    EXPECT_TRUE(m_boxes.Shown().empty()) << "and says nothing";
}

void ReleaseKeys(QWidget* view, std::initializer_list<Qt::Key> keys)
{
    // Only releases are sent, as the sequence is followed by them. Each one is delivered
    // synchronously, so a dialog opened by the last key has been closed again before this returns.
    for (const Qt::Key key : keys) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(view, &release);
    }
}

TEST_F(ConsoleFrame, UnlockSequenceRunsManualTicketing)
{
    // The sequence is stored before Start so that the console finds it when it comes up.
    platform::RegSetString(platform::Hive::CurrentUser, platform::Utf8ToGbk("Software\\Brimquell\\机票打印\\MANUAL_TICKETING"),
                           "UNLOCK_KEYS", "Ctrl+Alt+K+L");
    Start();
    int dialogs = 0;
    std::function<void()> closeDialogs = [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            EXPECT_EQ(dialog->windowTitle().toStdString(), "手工开票");
            ++dialogs;
            static_cast<QDialog*>(dialog)->reject();
        }
    };
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, closeDialogs);
    // Ticks inside the modal dialog's own event loop; without it nobody would close the dialog and
    // sendEvent would not return.
    watcher.start(10);
    QWidget* view = m_frame->View();
    ReleaseKeys(view, {Qt::Key_Control, Qt::Key_Alt, Qt::Key_F12, Qt::Key_K, Qt::Key_L});
    EXPECT_EQ(dialogs, 0) << "F12 between two keys spoils the sequence";
    ReleaseKeys(view, {Qt::Key_Control, Qt::Key_Alt, Qt::Key_K, Qt::Key_K});
    EXPECT_EQ(dialogs, 0);
    // The extra A in front does no harm: the last four releases are what has to match.
    ReleaseKeys(view, {Qt::Key_A, Qt::Key_Control, Qt::Key_Alt, Qt::Key_K, Qt::Key_L});
    EXPECT_EQ(dialogs, 1);
    ReleaseKeys(view, {Qt::Key_L});
    EXPECT_EQ(dialogs, 1) << "the kept keys were cleared";
}

TEST_F(ConsoleFrame, NoUnlockSequenceByDefault)
{
    Start();
    int dialogs = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            ++dialogs;
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    watcher.start(10);
    // No UNLOCK_KEYS value is written in this case. Key_unknown comes last to show that an unset
    // sequence is not matched by a key without a code either.
    ReleaseKeys(m_frame->View(), {Qt::Key_Control, Qt::Key_Alt, Qt::Key_K, Qt::Key_L, Qt::Key_unknown});
    EXPECT_EQ(dialogs, 0);
}

TEST_F(ConsoleFrame, LedgersStillOpenAreEndedAtExit)
{
    // The real ticketing data program, which waits for its operator.
    std::filesystem::remove(m_program + "/IssueLedger");
    // The link can only be made once the old entry is removed, since create_symlink fails on an
    // existing name.
    std::filesystem::create_symlink(testsupport::BinDir() + "/IssueLedger", m_program + "/IssueLedger");
    Start();
    SubmitJob(*m_app, "PNR ONE");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !m_app->LedgerPids().empty(); }));
    const qint64 pid = m_app->LedgerPids().front();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Alive(pid); })) << "it waits for the operator";
    const auto started = std::chrono::steady_clock::now();
    m_app->ExitInstance();
    // The application object is destroyed within the measured time, so its destructor counts
    // towards the limit as well. The pid was copied earlier because LedgerPids is gone after this.
    m_app.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(7)) << "a bounded wait";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !Alive(pid); }, std::chrono::seconds(2)));
}

} // namespace
