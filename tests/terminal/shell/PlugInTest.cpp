// The plug-ins of the real frame: their bar and menu, starting one from its folder, the
// web-terminal user's refusal, and the one-message pipe the printing program reads,
// played by a Python reader.
#include "ShellTestSupport.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/session/TimerButton.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/controls/ButtonST.h"

#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <sys/stat.h>

using namespace shelltest;

namespace {

// Drives a real CMainFrame built from a hand-made plug-in list and checks what it shows and
// starts. PlugInFrame::Create puts the list into the settings before LoadFrame, so the frame
// builds its bar from it. CombrelPipe reuses that fixture for the named pipe: a case sends a
// message, a Python process reads it on another thread, and the case compares what that process
// printed. Whether a program started or a pipe is on offer is judged by a path existing on disk.
bool Exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Bytes as the reader prints them: lower-case hex pairs run together.
std::string PlainHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned because a plain char may be negative from 0x80 up and would
    // index before the table. Byte 0x2d gives digits 2 and 13, so "2d".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Each strncpy stops one byte short of its array and the struct starts zeroed, so a text too long
// for its field is cut but still terminated. Without a picture argument BmpPath stays empty.
PLUGIN_INFO PlugIn(const std::string& key, const std::string& exe, const std::string& tip, const std::string& type,
                   const std::string& picture = "")
{
    PLUGIN_INFO info{};
    std::strncpy(info.KeyName, key.c_str(), sizeof info.KeyName - 1);
    std::strncpy(info.ExePath, exe.c_str(), sizeof info.ExePath - 1);
    std::strncpy(info.Tips, tip.c_str(), sizeof info.Tips - 1);
    std::strncpy(info.Type, type.c_str(), sizeof info.Type - 1);
    std::strncpy(info.BmpPath, picture.c_str(), sizeof info.BmpPath - 1);
    return info;
}

class PlugInFrame : public testing::Test {
protected:
    // A failed ASSERT here keeps the case body from running at all.
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")); }
    void TearDown() override
    {
        // The application goes first because it owns the frame and its windows. The button and the
        // pipe wait are reached through static calls and outlive the fixture, so a shortened wait
        // would otherwise carry over into the next case.
        m_app.reset();
        TimerButton::Release();
        CMainFrame::SetCombrelPipeWait(60000);
    }

    // The list must fit into settings.plugIns. The returned frame belongs to m_app, so the
    // reference ends with the next Create or with TearDown.
    CMainFrame& Create(const std::vector<PLUGIN_INFO>& plugIns)
    {
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        AppSettings& settings = m_app->Settings();
        settings.plugInCount = static_cast<int>(plugIns.size());
        std::copy(plugIns.begin(), plugIns.end(), settings.plugIns.begin());
        auto frame = std::make_unique<CMainFrame>(*m_app);
        // An EXPECT because ASSERT macros only work in functions that return void.
        EXPECT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        return *m_app->MainFrame();
    }

    // A program that records its folder and arguments beside itself, in "started.txt".
    static std::string RecordingProgram(const std::string& folder)
    {
        const std::string path = folder + "/p";
        // The braces send all three lines through one redirect. The shell creates the file before
        // the first echo runs, so its existence does not yet mean that it is complete. The quotes
        // keep a folder name with a space in one piece.
        testsupport::WriteFile(path, "#!/bin/sh\n{ echo \"cwd=$PWD\"; echo \"argc=$#\"; echo \"arg0=$0\"; } > \"" +
                                         folder + "/started.txt\"\n");
        chmod(path.c_str(), 0755);
        return path;
    }

    // Compares the whole title, mnemonic mark included, and gives null when no top-level entry
    // with a submenu has it.
    static QMenu* TopMenu(CMainFrame& frame, const QString& title)
    {
        for (QAction* action : frame.menuBar()->actions())
            if (action->menu() && action->text() == title)
                return action->menu();
        return nullptr;
    }

    std::unique_ptr<CKavloApp> m_app;
};

// The list comes in as agent, tool, agent and must come out as /opt/a, /opt/b, /opt/t, with
// command ids counted from 1200 in the new order. Types are spelled "agent" and "AGENT" to show
// that case does not matter.
TEST_F(PlugInFrame, AgentsFirstThenASeparatorThenTheOthersOnTheBarAndInTheMenu)
{
    const std::string folder = testsupport::MakeTempFolder("pictures");
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/a.bmp"), "BMP"));
    CMainFrame& frame = Create({PlugIn("K1", "/opt/a", "First agent", "agent", folder + "/a.bmp"),
                                PlugIn("K2", "/opt/t", "A tool", "TOOL", folder + "/missing.bmp"),
                                PlugIn("K3", "/opt/b", "Second agent", "AGENT")});
    ASSERT_NE(frame.PlugInBar(), nullptr);
    EXPECT_EQ(frame.PlugInBar()->windowTitle(), "Plugin");
    EXPECT_TRUE(frame.IsPlugInBarShown());

    const std::vector<CButtonST*>& buttons = frame.PlugInButtons();
    // Fatal, since the loop below indexes the three expected entries by button position.
    ASSERT_EQ(buttons.size(), 3u);
    // The two agents stand 24 apart, at 7 and 31. The next slot, 2 * 24 + 7 = 55, goes to the
    // countdown button, which pushes the separator to 57 and the tool to 68.
    const std::vector<std::tuple<unsigned, QRect, const char*>> expected = {
        {1200, QRect(7, 2, 22, 26), "/opt/a"}, {1201, QRect(31, 2, 22, 26), "/opt/b"}, {1202, QRect(68, 2, 23, 24), "/opt/t"}};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->property("command").toUInt(), std::get<0>(expected[i])) << i;
        EXPECT_EQ(buttons[i]->geometry(), std::get<1>(expected[i])) << i;
        EXPECT_EQ(frame.PlugInPaths()[i], std::get<2>(expected[i])) << i;
    }
    ASSERT_NE(frame.PlugInSeparator(), nullptr);
    EXPECT_EQ(frame.PlugInSeparator()->geometry(), QRect(57, 2, 5, 23));
    // The picture when it can be read, none when not.
    EXPECT_FALSE(buttons[0]->StateImage(0).isNull());
    // Button 1 is K3, which names no picture, and button 2 is K2, whose file does not exist; both
    // end up with a null image rather than an error.
    EXPECT_TRUE(buttons[1]->StateImage(0).isNull());
    EXPECT_TRUE(buttons[2]->StateImage(0).isNull());
    // The countdown button moved behind the two agents.
    ASSERT_NE(TimerButton::Existing(), nullptr);
    EXPECT_EQ(TimerButton::Existing()->parent(), frame.PlugInBar());
    EXPECT_EQ(TimerButton::Existing()->x(), 2 * 24 + 7);

    // The separator takes a place in the tips but not among the buttons, so behind it the two
    // indexes differ by one: "A tool" is tip 3 and button 2.
    EXPECT_EQ(frame.PlugInTips(), (std::vector<std::string>{"First agent", "Second agent", "SEPARATOR", "A tool"}));
    frame.BuildPlugInMenu();
    const QList<QAction*> top = frame.menuBar()->actions();
    // The menu is found by position, as the sixth entry of the menu bar, so there must be more
    // than five.
    ASSERT_GT(top.size(), 5);
    ASSERT_NE(top[5]->menu(), nullptr);
    EXPECT_EQ(top[5]->text(), "插件(&P)");
    QStringList items;
    // Flattens every item to its caption and command id, with "-" for a separator, so that one
    // comparison covers order, text and ids.
    for (QAction* item : top[5]->menu()->actions())
        items << (item->isSeparator() ? QString("-") : item->text() + " " + item->data().toString());
    EXPECT_EQ(items, (QStringList{"First agent 1200", "Second agent 1201", "-", "A tool 1202"}));

    // 32840 hides and shows the bar; its item is checked by the flag.
    EXPECT_TRUE(frame.OnUpdateCommand(CMainFrame::kCmdPlugInBar).checked);
    frame.OnCommand(CMainFrame::kCmdPlugInBar);
    EXPECT_FALSE(frame.IsPlugInBarShown());
    EXPECT_TRUE(frame.PlugInBar()->isHidden());
    EXPECT_FALSE(frame.OnUpdateCommand(CMainFrame::kCmdPlugInBar).checked);
    // The item stays enabled while the bar is hidden, or the bar could not be brought back from
    // the menu.
    EXPECT_TRUE(frame.OnUpdateCommand(CMainFrame::kCmdPlugInBar).enabled);
}

TEST_F(PlugInFrame, WithoutPlugInsTheBarHidesAndTheMenuGoes)
{
    CMainFrame& frame = Create({});
    EXPECT_FALSE(frame.IsPlugInBarShown());
    EXPECT_TRUE(frame.PlugInBar()->isHidden());
    EXPECT_TRUE(frame.PlugInButtons().empty());
    // A plug-in menu left from before is taken away.
    frame.menuBar()->addMenu("插件(&P)");
    // Proves that the leftover is there first, so its absence afterwards is the work of
    // BuildPlugInMenu.
    ASSERT_NE(TopMenu(frame, "插件(&P)"), nullptr);
    frame.BuildPlugInMenu();
    EXPECT_EQ(TopMenu(frame, "插件(&P)"), nullptr);
    // Relies on the Release in TearDown: a button kept from an earlier case would be found here.
    EXPECT_EQ(TimerButton::Existing(), nullptr);
}

TEST_F(PlugInFrame, APlugInStartsAloneFromItsOwnFolder)
{
    CMainFrame::SetCombrelPipeWait(200);
    // The space in the folder name is deliberate: argc=0 and the full arg0 below show that the
    // path was not split at it.
    const std::string folder = testsupport::TempRoot() + "/A B";
    const std::string program = RecordingProgram(folder);
    CMainFrame& frame = Create({PlugIn("Combrel", program, "Print", "AGENT")});
    frame.PlugInButtons()[0]->click();
    const std::string started = folder + "/started.txt";
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Exists(started); }));
    // A second wait, because the file can be seen while still empty; arg0 is the last line the
    // script writes.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return testsupport::ReadFile(started).find("arg0") != std::string::npos; }));
    EXPECT_EQ(testsupport::ReadFile(started), "cwd=" + folder + "\nargc=0\narg0=" + program + "\n");
}

TEST_F(PlugInFrame, AWebTerminalUserIsWarnedAndNothingStarts)
{
    // The host in this Url and the first server name given to the account below are the same,
    // 127.0.0.1.
    testsupport::WriteFile(platform::ProgramFile("Kavlo3.ini"), "[QXHttpServer]\r\nUrl=http://127.0.0.1\r\n");
    const std::string folder = testsupport::MakeTempFolder("combrel");
    CMainFrame& frame = Create({PlugIn("Combrel", RecordingProgram(folder), "Print", "AGENT")});
    CUserAccount* account = frame.CurrentAccount();
    ASSERT_NE(account, nullptr);
    MUL_KAVLO_INFO& record = account->Records().KavloInfo;
    std::strcpy(record.UserName, "AGENT1");
    std::strcpy(record.ServerName[0], "127.0.0.1");
    record.ServerNo = 0;

    platform::MessageBoxScript boxes;
    // One answer for each box expected: the refused start and the refused itinerary settings.
    boxes.Answer({platform::IDOK, platform::IDOK});
    frame.StartCombrel(0);
    frame.OnCommand(CMainFrame::kCmdItinerarySettings);
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[0].text, "The Combrel doesn't support qxt-user at present!");
    EXPECT_EQ(boxes.Shown()[1].text, "There is no permission for qxt-user to set the Itinerary at present!");
    for (const auto& box : boxes.Shown()) {
        EXPECT_EQ(box.caption, "Kavlo 3");
        EXPECT_EQ(box.Icon(), platform::MB_ICONWARNING);
    }
    // Nothing comes up in a while either.
    EXPECT_FALSE(testsupport::WaitUntil([&] { return Exists(folder + "/started.txt"); }, std::chrono::milliseconds(300)));
    EXPECT_FALSE(Exists(platform::RuntimeFolder() + "/CombrelPipe"));
}

// The printing program's side of the pipe, run beside the test.
std::future<testsupport::ProgramRun> StartReader()
{
    // The async policy forces a thread of its own, leaving this one free to pump the frame's
    // events. A deferred launch would never report ready to the polling in ReaderOutput.
    return std::async(std::launch::async, [] {
        return testsupport::RunProgram({"/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/combrel/pipe_reader.py",
                                        platform::RuntimeFolder() + "/CombrelPipe"});
    });
}

std::string ReaderOutput(std::future<testsupport::ProgramRun>& reader)
{
    // Polls with a zero wait instead of going straight to get(), which would block this thread and
    // the events the frame needs to serve the pipe.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                       std::chrono::seconds(20)));
    return reader.get().out;
}

class CombrelPipe : public PlugInFrame {
protected:
    void SetUp() override
    {
        PlugInFrame::SetUp();
        // Starts from the long wait, so that a message is not dropped while Python is still
        // starting.
        CMainFrame::SetCombrelPipeWait(60000);
    }
    // The pipe's path is there while a message waits for its reader and goes once it was read or
    // dropped.
    static bool Served() { return Exists(platform::RuntimeFolder() + "/CombrelPipe"); }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(CombrelPipe, TheReaderGetsTheOneMessageThenThePipeCloses)
{
    CMainFrame& frame = Create({});
    frame.SendToCombrelPipe("-t:7812345678901");
    auto reader = StartReader();
    // The count is 3 characters for "-t:" and 13 digits, so the 16 bytes carry no terminating
    // zero.
    EXPECT_EQ(ReaderOutput(reader), "message 16 " + PlainHex("-t:7812345678901") + "\nclosed\n");
    EXPECT_TRUE(testsupport::WaitUntil([] { return !Served(); }));
}

TEST_F(CombrelPipe, ASecondMessageWhileOneWaitsIsDroppedAndLogged)
{
    CMainFrame& frame = Create({});
    frame.SendToCombrelPipe("first");
    // The first message must be on offer before the second is sent, so that the two are sure to
    // meet.
    ASSERT_TRUE(testsupport::WaitUntil(Served));
    frame.SendToCombrelPipe("second");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(frame.ConnectionLog(), "message dropped") == 1; }));
    EXPECT_NE(frame.ConnectionLog().find("(second)"), std::string::npos);
    auto reader = StartReader();
    EXPECT_EQ(ReaderOutput(reader), "message 5 6669727374\nclosed\n");
}

TEST_F(CombrelPipe, AMessageNoReaderTookInTimeIsDroppedAndTheNextIsServed)
{
    CMainFrame& frame = Create({});
    CMainFrame::SetCombrelPipeWait(300);
    frame.SendToCombrelPipe("lost");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Count(frame.ConnectionLog(), "no reader came") == 1; }));
    EXPECT_NE(frame.ConnectionLog().find("(lost)"), std::string::npos);
    EXPECT_FALSE(Served());
    // The short wait served only to lose the first message; the next reader needs time to start.
    CMainFrame::SetCombrelPipeWait(60000);
    frame.SendToCombrelPipe("next");
    auto reader = StartReader();
    EXPECT_EQ(ReaderOutput(reader), "message 4 6e657874\nclosed\n");
}

// The limit is inclusive: 51201 bytes bring the error box and no pipe, while 51200 go through.
TEST_F(CombrelPipe, TheLargestMessageGoesWholeAndOneByteMoreIsRefused)
{
    CMainFrame& frame = Create({});
    platform::MessageBoxScript boxes;
    boxes.Answer({platform::IDOK});
    frame.SendToCombrelPipe(std::string(51201, 'x'));
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Named pipe write failed");
    EXPECT_EQ(boxes.Shown()[0].caption, "Kavlo 3");
    EXPECT_FALSE(Served());

    frame.SendToCombrelPipe(std::string(51200, 'y'));
    auto reader = StartReader();
    const std::string out = ReaderOutput(reader);
    EXPECT_EQ(out.substr(0, 14), "message 51200 ");
    // 14 for the prefix, two digits for each byte, a newline and 7 for "closed\n" make 102422.
    EXPECT_EQ(out.size(), 14 + 2 * 51200 + 1 + 7u);
}

} // namespace
