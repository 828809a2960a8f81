// The update prompt strip on the real frame, offscreen: the timers that download and offer,
// the strip's two templates and its place, its three links, a stale cache, the frame's
// check-for-update command and message 1403.
#include "UpdateFixture.h"

#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/UpdateManager.h"
#include "terminal/shell/UpdateTipDlg.h"
#include "terminal/shell/controls/TrueColorToolBar.h"

#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/qt/ResourcesQt.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include "terminal/shell/controls/CommonTipDlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace updatetest;

// Drives a real main frame through its update behaviour by calling OnTimer and OnCommand directly,
// posting messages and clicking the strip's links, then reads back the strip, the recorded message
// boxes, the connection log and the ini files. Timer 112 starts a download and timer 111 offers
// what the cache holds; Create stops both, so a tick happens where a case asks for it. Message
// boxes are answered from a script, so an answer has to be queued before the action that raises
// the box.
bool TimerRunsAt(const CMainFrame& frame, int id, int period)
{
    for (const auto& [running, ms] : frame.RunningTimers()) {
        // The first entry with the id decides, so a timer running at another period gives false
        // just as a stopped one does.
        if (running == id)
            return ms == period;
    }
    return false;
}

// A left click on a control of the strip, as the user gives it: the label passes it on.
void Click(QWidget* control)
{
    // A null control, such as a link the template lacks, fails here and returns from this helper
    // alone; the calling test goes on.
    ASSERT_NE(control, nullptr);
    const QPointF at = QPointF(control->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, control->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // No release follows, so the link has to act on the press. sendEvent runs the handlers before
    // it returns, which lets callers check the effects of a click on the next line.
    QApplication::sendEvent(control, &press);
}

// A script in `folder` named `name` that appends its folder and arguments to `marks`.
void RecordingProgram(const std::string& folder, const std::string& name, const std::string& marks)
{
    const std::string path = folder + "/" + name;
    // The script appends, so a second start would add lines instead of hiding the first. Started
    // without arguments in /a it writes just "cwd=/a"; an argument b adds the line "arg=b".
    testsupport::WriteFile(path, "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; } >> '" +
                                     marks + "'\n");
    // The file is written as plain text and needs its execute bit before it can be started as a
    // program.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class UpdatePrompt : public UpdateTest {
protected:
    // Makes the app, loads the frame and hands it over. The app owns the frame from then on, so
    // the returned reference is good as long as m_app is.
    CMainFrame& Create()
    {
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        auto frame = std::make_unique<CMainFrame>(*m_app);
        EXPECT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        CMainFrame& made = *m_app->MainFrame();
        // The cases tick the update timers themselves.
        made.KillTimer(111);
        made.KillTimer(112);
        made.resize(900, 600);
        made.show();
        return made;
    }
    // A complete update in the cache, as a download leaves it.
    void CacheUpdate(const char* version, const char* force = "false")
    {
        testsupport::WriteFile(CacheIni(), std::string("[Version]\r\nForceUpdate=") + force +
                                               "\r\nBuildDate=20261201\r\nClientVersion=" + version + "\r\n");
        testsupport::WriteFile(CacheFolder() + "/UpdateInfo.txt", "notes");
    }
    CUpdateTipDlg& Prompt() { return *GetUpdateTipDlg(); }
    // Gives null when the strip has no window yet as well as when its template has no such
    // control; the template test relies on the second to see that the ignore link is absent.
    QWidget* Control(int id) { return Prompt().Window() ? platform::GetDlgItem(Prompt().Window(), id) : nullptr; }
    bool LogHas(const std::string& text)
    {
        // Searches the whole log by substring, so it tells that a text was logged at some time,
        // not how often or when. Create must have run first.
        return m_app->MainFrame()->ConnectionLog().find(text) != std::string::npos;
    }

    // Declared before m_app and therefore destroyed after it, so the script is still in place
    // while the app and its frame go down.
    platform::MessageBoxScript m_boxes;
    std::unique_ptr<CKavloApp> m_app;
};

// Follows one update from the check tick to the offer: the tick logs and starts the download, its
// progress lines reach the frame's log, and the strip comes up without a tick of timer 111.
TEST_F(UpdatePrompt, TheCheckTimerDownloadsAndTheProgressAndTheStripReachTheFrame)
{
    PublishStandard();
    CMainFrame& frame = Create();
    frame.OnTimer(112);
    // Create stopped this timer, so finding it here shows that the tick armed it again, at 30
    // minutes (30 * 60 * 1000 = 1800000 ms).
    EXPECT_TRUE(TimerRunsAt(frame, 112, 1800000));
    EXPECT_TRUE(LogHas("Check update files from remote"));
    // The download runs on a thread of its own, so the strip is waited for; if it stays away, the
    // connection log is printed with the failure.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Prompt().IsShown(); }, std::chrono::seconds(20)))
        << frame.ConnectionLog();
    EXPECT_TRUE(WaitForUpdateThreads(std::chrono::seconds(5)));
    EXPECT_EQ(Prompt().TemplateId(), CUpdateTipDlg::kTemplateNormal);
    EXPECT_TRUE(LogHas("Client version: 3.9.8.10, update version: 3.9.9.0"));
    EXPECT_TRUE(LogHas("Fetch 5 update files"));
    EXPECT_EQ(Value("Version", "ClientVersion", CacheIni()), "3.9.9.0");
    // A successful download raises no box; the strip is the sole offer.
    EXPECT_EQ(m_boxes.Shown().size(), 0u);
}

TEST_F(UpdatePrompt, TheStripTakesItsTemplateAndLiesAtTheLeftEdgeBelowTheDockedToolBar)
{
    struct Case {
        const char* force;
        unsigned templateId;
        bool ignoreLink;
    };
    CMainFrame& frame = Create();
    // Both cases use the same frame, so the second one also checks that a strip already shown as
    // optional changes to the compulsory template.
    for (const Case& c : {Case{"false", CUpdateTipDlg::kTemplateNormal, true},
                          Case{"true", CUpdateTipDlg::kTemplateCompulsory, false}}) {
        SCOPED_TRACE(c.force);
        CacheUpdate("3.9.9.0", c.force);
        // The case before left the frame at 1000 by 650; going back to 900 makes the later growth
        // a real change of width again.
        frame.resize(900, 600);
        frame.OnTimer(111);
        // The offer timer is armed again by its own tick, at 5 minutes (5 * 60 * 1000 = 300000
        // ms).
        EXPECT_TRUE(TimerRunsAt(frame, 111, 300000));
        ASSERT_TRUE(Prompt().IsShown());
        EXPECT_EQ(Prompt().TemplateId(), c.templateId);
        QDialog* strip = Prompt().Window();
        // The strip is a child of the frame and not a window of its own, which is why its geometry
        // below can be compared in the frame's coordinates.
        EXPECT_FALSE(strip->isWindow());
        // QRect::bottom() is the last row inside the rectangle, so the strip starts one row
        // further down. A tool bar at y 20 with height 30 has bottom 49, and the strip then lies
        // at y 50.
        EXPECT_EQ(strip->geometry().topLeft(), QPoint(0, frame.ToolBar()->geometry().bottom() + 1));
        EXPECT_EQ(strip->width(), frame.width());
        EXPECT_GT(strip->height(), 0);
        EXPECT_LT(strip->height(), 40);  // one line
        EXPECT_EQ(strip->palette().color(QPalette::Window), QColor(255, 255, 0));
        EXPECT_EQ(Control(CUpdateTipDlg::kLinkUpgrade)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        EXPECT_EQ(Control(CUpdateTipDlg::kLinkDetail)->cursor().shape(), Qt::PointingHandCursor);
        // A forced update can't be ignored: its template has no such link, and the lookup gives
        // null.
        EXPECT_EQ(Control(CUpdateTipDlg::kLinkIgnore) != nullptr, c.ignoreLink);
        auto* lead = qobject_cast<QLabel*>(Control(CUpdateTipDlg::kTextLead));
        ASSERT_NE(lead, nullptr);
        EXPECT_TRUE(lead->text().startsWith(QString::fromUtf8(" ！您安装的功能有新版本下载，")));
        // The frame grows: the strip is checked again and follows its width.
        frame.resize(1000, 650);
        ASSERT_TRUE(Prompt().IsShown());
        EXPECT_EQ(Prompt().Window()->width(), 1000);
    }
}

// The common tip strip lies below the update strip while that is shown, else right below the bars.
TEST_F(UpdatePrompt, TheTipStripIsPlacedBelowTheUpdateStripWhileItIsShown)
{
    CMainFrame& frame = Create();
    CCommonTipDlg& tip = *GetCommonTipDlg();
    frame.PlaceTipStrip();
    ASSERT_NE(tip.Window(), nullptr);
    EXPECT_TRUE(tip.Window()->isVisible());
    // With no update strip shown, the tip strip needs no extra offset; its position now is the
    // base for the comparison below.
    EXPECT_EQ(tip.GetTopOffset(), 0);
    const int plainTop = tip.Window()->y();

    CacheUpdate("3.9.9.0");
    frame.OnTimer(111);
    ASSERT_TRUE(Prompt().IsShown());
    frame.PlaceTipStrip();
    // The offset is exactly the height of the update strip. If that is 24 and the tip lay at y 60
    // before, it lies at y 84 now.
    EXPECT_EQ(tip.GetTopOffset(), Prompt().Window()->height());
    EXPECT_TRUE(tip.Window()->isVisible());
    EXPECT_EQ(tip.Window()->y(), plainTop + Prompt().Window()->height());

    Prompt().HideTip();
    // The tip is placed again after the update strip is hidden, and the offset is read from that
    // new placement.
    frame.PlaceTipStrip();
    EXPECT_EQ(tip.GetTopOffset(), 0);
}

TEST_F(UpdatePrompt, IgnoringHidesTheVersionUntilTheCheckCommandEmptiesTheValue)
{
    CacheUpdate("3.9.9.0");
    CMainFrame& frame = Create();
    frame.OnTimer(111);
    ASSERT_TRUE(Prompt().IsShown());
    Click(Control(CUpdateTipDlg::kLinkIgnore));
    // The ignored version is kept in the installed ini, not in the cache, so the cached update
    // stays complete and can be offered again later.
    EXPECT_EQ(Value("Version", "IgnoreVersion", Installed()), "3.9.9.0");
    EXPECT_FALSE(Prompt().IsShown());
    frame.OnTimer(111);
    // Growing the frame makes it check the strip again, so neither a tick nor a resize may bring
    // back the ignored version.
    frame.resize(950, 600);
    EXPECT_FALSE(Prompt().IsShown());

    // The command finds 3.9.9.0 newer; OK forgets the ignored version and starts the
    // download, which finds that version in the cache already.
    m_boxes.Answer({platform::IDOK});
    // The command asks first and acts on the queued OK. Emptying IgnoreVersion is what lets the
    // last tick of this test offer the cached version again.
    frame.OnCommand(CMainFrame::kCmdCheckForUpdates);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text,
              platform::Utf8ToGbk("检测到最新版本为3.9.9.0, 点击确定在后台下载更新，完成后会指引您执行升级"));
    EXPECT_EQ(m_boxes.Shown()[0].caption, "");
    EXPECT_EQ(m_boxes.Shown()[0].Buttons(), platform::MB_OKCANCEL);
    EXPECT_EQ(Value("Version", "IgnoreVersion", Installed()), "");
    EXPECT_TRUE(LogHas("Check update files from remote"));
    EXPECT_TRUE(WaitForUpdateThreads(std::chrono::seconds(10)));
    EXPECT_TRUE(m_service.ApiRequests("getUpdateFiles").empty());
    frame.OnTimer(111);
    EXPECT_TRUE(Prompt().IsShown());
}

TEST_F(UpdatePrompt, AnInstalledVersionNewerThanTheCacheRemovesTheCacheInProcess)
{
    CacheUpdate("3.9.7.0");
    const std::string outside = testsupport::MakeTempFolder("outside");
    testsupport::WriteFile(outside + "/keep.txt", "kept");
    // A link inside the cache points to a folder outside it. Removing the cache must take away the
    // link itself and leave the file behind it untouched.
    std::filesystem::create_directory_symlink(outside, CacheFolder() + "/link");
    CMainFrame& frame = Create();
    frame.OnTimer(111);
    EXPECT_FALSE(std::filesystem::exists(CacheFolder()));
    EXPECT_EQ(testsupport::ReadFile(outside + "/keep.txt"), "kept");  // no link followed out
    EXPECT_FALSE(Prompt().IsShown());
    // The folder is gone as soon as the tick returns, but the log line is given time to arrive.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return LogHas("Delete update cache dir"); }));
}

TEST_F(UpdatePrompt, TheUpgradeLinkAsksThenStartsTheUpgradeProgramAndClosesTheFrame)
{
    const std::string marks = shelltest::ProgramFolder() + "/upgrade.txt";
    // The recording script takes the place of the upgrade program in the program folder, so the
    // link's start can be observed without any file being replaced.
    RecordingProgram(shelltest::ProgramFolder(), "KavloUpdate", marks);
    CacheUpdate("3.9.9.0");
    CMainFrame& frame = Create();
    frame.OnTimer(111);
    ASSERT_TRUE(Prompt().IsShown());

    m_boxes.Answer({platform::IDCANCEL});
    Click(Control(CUpdateTipDlg::kLinkUpgrade));
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::Utf8ToGbk("升级后将立即重启软件, 要继续吗？"));
    EXPECT_EQ(m_boxes.Shown()[0].caption, platform::Utf8ToGbk("提示"));
    EXPECT_EQ(m_boxes.Shown()[0].Buttons(), platform::MB_OKCANCEL);
    // Lets a close that was queued by mistake take effect before the frame is checked to be still
    // open.
    QApplication::processEvents();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(LogHas("Execute update"));

    m_boxes.Answer({platform::IDOK});
    Click(Control(CUpdateTipDlg::kLinkUpgrade));
    EXPECT_TRUE(LogHas("Execute update, run 'KavloUpdate.bat' file to copy files"));
    // The frame goes after the program was started, and possibly not within the click, so its
    // closing is waited for.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !frame.isVisible(); }));
    // The program runs detached: give it time to write what it got.
    const std::string expected = "cwd=" + shelltest::ProgramFolder() + "\n";
    // The whole content is compared, so the program must run in the program folder and get no
    // arguments: an extra "arg=" line would keep this from matching. A file written halfway is
    // simply read again.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return std::filesystem::exists(marks) && testsupport::ReadFile(marks) == expected; }))
        << (std::filesystem::exists(marks) ? testsupport::ReadFile(marks) : "nothing started");
}

TEST_F(UpdatePrompt, TheDetailLinkOpensTheReleaseNotesInTheDesktopsEditor)
{
    const std::string programs = testsupport::MakeTempFolder("programs");
    const std::string marks = programs + "/opened.txt";
    RecordingProgram(programs, "mousepad", marks);
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The folder with the recording mousepad comes first in the search path, so it is found before
    // an installed editor of that name.
    setenv("PATH", (programs + ":/usr/bin:/bin").c_str(), 1);
    CacheUpdate("3.9.9.0");
    CMainFrame& frame = Create();
    frame.OnTimer(111);
    Click(Control(CUpdateTipDlg::kLinkDetail));
    // The script writes its folder first, so the argument line is looked for within the text;
    // which folder the editor starts in is left open.
    const std::string expected = "arg=" + CacheFolder() + "/UpdateInfo.txt\n";
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        return std::filesystem::exists(marks) && testsupport::ReadFile(marks).find(expected) != std::string::npos;
    }));
    // The environment belongs to the whole process, so the old search path is put back for the
    // tests that follow.
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(UpdatePrompt, TheCheckCommandTellsAFailureTheNewestVersionOrANewerOne)
{
    struct Case {
        const char* name;
        const char* version;  // empty: the service is down
        const char* text;
        const char* caption;
        int answer;
    };
    const Case cases[] = {
        {"service down", "", "无法获取更新信息！", "Kavlo 3", platform::IDOK},
        {"same version", "3.9.8.10", "您使用的软件已经是最新版本！", "Kavlo 3", platform::IDOK},
        {"no version", "-", "您使用的软件已经是最新版本！", "Kavlo 3", platform::IDOK},
        {"newer, cancelled", "3.9.9.0", "检测到最新版本为3.9.9.0, 点击确定在后台下载更新，完成后会指引您执行升级", "",
         platform::IDCANCEL},
    };
    // An ignored version is set beforehand so that the end of the test can tell whether a
    // cancelled box has left it alone.
    testsupport::WriteFile(Installed(), "[Version]\r\nClientVersion=3.9.8.10\r\nIgnoreVersion=3.9.9.0\r\n");
    CMainFrame& frame = Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // For the failing case the ini names a free local port with no service behind it. The
        // other cases install the working service again, so their order doesn't matter.
        if (c.version[0] == '\0')
            testsupport::WriteFile(shelltest::ProgramFolder() + "/KavloUpdate.ini",
                                   "[Server]\r\nHost=127.0.0.1:" + std::to_string(testsupport::FreeLoopbackPort()) + "\r\n");
        else
            m_service.InstallInto(shelltest::ProgramFolder());
        // The "-" case makes a working service answer with an empty version. That counts as up to
        // date and not as a failure, unlike a service that can't be reached.
        m_service.SetVersion(c.version[0] == '-' ? "" : c.version, "false", "", "");
        m_boxes.Answer({c.answer});
        // The recorded boxes add up over the cases, so each case is checked as one more than
        // before, with its box at the back.
        const size_t before = m_boxes.Shown().size();
        frame.OnCommand(CMainFrame::kCmdCheckForUpdates);
        ASSERT_EQ(m_boxes.Shown().size(), before + 1);
        EXPECT_EQ(m_boxes.Shown().back().text, platform::Utf8ToGbk(c.text));
        EXPECT_EQ(m_boxes.Shown().back().caption, c.caption);
    }
    // Cancel leaves the ignored version and starts nothing.
    EXPECT_EQ(Value("Version", "IgnoreVersion", Installed()), "3.9.9.0");
    EXPECT_FALSE(LogHas("Check update files from remote"));
    EXPECT_TRUE(m_service.ApiRequests("getUpdateFiles").empty());
}

TEST_F(UpdatePrompt, MessageFourteenOThreeLogsWarnsOrOffersAndFreesItsText)
{
    CacheUpdate("3.9.9.0");
    CMainFrame& frame = Create();
    // Counted once the frame exists, so blocks still alive from its creation don't disturb the
    // comparison at the end.
    const size_t blocks = platform::LiveMessageBlocks();
    const auto post = [&](int kind, const std::string& text) {
        // The text travels in a block of its own with the closing zero, so "done" takes 5 bytes.
        // The test never frees a block after posting it; that is left to the frame.
        auto* block = static_cast<char*>(platform::AllocMessageBlock(text.size() + 1));
        std::memcpy(block, text.c_str(), text.size() + 1);
        ASSERT_TRUE(platform::PostMessage(frame.Target(), CMainFrame::kMsgUpdateNotify, kind,
                                          reinterpret_cast<platform::LParam>(block), true));
    };
    m_boxes.Answer({platform::IDOK});
    post(0, "progress line");
    post(1, platform::Utf8ToGbk("自动更新无法创建文件"));
    // Posted last, so once it has brought up the strip the progress line and the warning have been
    // handled too. Timer 111 is stopped, so the strip can come from this message alone.
    post(2, "done");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Prompt().IsShown(); }));
    EXPECT_TRUE(LogHas("progress line"));
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::Utf8ToGbk("自动更新无法创建文件"));
    EXPECT_EQ(m_boxes.Shown()[0].caption, "");
    EXPECT_EQ(m_boxes.Shown()[0].Icon(), platform::MB_ICONWARNING);
    // Back at the count from before the posts: the blocks of all three kinds were freed, whether
    // their text was logged, shown in a box or not used.
    EXPECT_EQ(platform::LiveMessageBlocks(), blocks);
}

} // namespace
