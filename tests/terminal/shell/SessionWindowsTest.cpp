// Session windows in the real main frame: the "SessionDoc" template, the transmit area and
// the frame's services the documents call.
#include "ShellTestSupport.h"

#include "inputengine/Kavlo.h"
#include "platform/LocalPipe.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"
#include "terminal/session/ScreenTextPublisher.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/shell/UserAccount.h"
#include "settings/SetupStore.h"
#include "terminal/shell/controls/MDITabs.h"
#include "terminal/session/KavloView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Each test builds its own application and loaded main frame, so slots, documents and timers start
// fresh for each case. The fatal assertions in SetUp keep a test body from running when a step
// fails, which is why the tests use MainFrame() without a null check.
class SessionWindows : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::LoadLanguageModule("KavloCn"));
        m_app = std::make_unique<CKavloApp>(std::vector<std::string>{"-KavloStartOuter"});
        m_app->TakeProgramFolder();
        // The frame is loaded while this function still owns it. If LoadFrame() fails, the local
        // pointer destroys it and the application never receives a half-built frame.
        auto frame = std::make_unique<CMainFrame>(*m_app);
        ASSERT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
    }

    // The document is opened by name alone, so the slot has to be in place first, both in the slot
    // table and as the slot being opened. Open(2, 12, 5) builds the entry {0, 12, 0, 0x21, 5};
    // kept1 and sid are cut to eight bits. The result is the last document in the template's list,
    // which the tests take to be the one just opened.
    CKavloDoc* Open(int slotIndex, uint16_t kept1, uint16_t sid)
    {
        // Opening a session can raise the message about the city file, so an OK is made ready
        // before the window opens.
        m_boxes.Answer({platform::IDOK});
        const uint8_t entry[5] = {0, static_cast<uint8_t>(kept1), 0, 0x21, static_cast<uint8_t>(sid)};
        SessionSlot slot = SlotFromEntry(entry);
        m_app->SessionSlots().Slot(slotIndex) = slot;
        m_app->SessionSlots().SetSlotBeingOpened(slotIndex, slot);
        EXPECT_TRUE(m_app->OpenWindowByDocName("SessionDoc"));
        return m_app->MainFrame()->SessionTemplate().Documents().back();
    }

    std::unique_ptr<CKavloApp> m_app;
    platform::MessageBoxScript m_boxes;
};

TEST_F(SessionWindows, AMissingCityFileIsToldOnceWhenTheFirstSessionOpens)
{
    Open(0, 12, 1);
    Open(1, 12, 2);
    const auto shown = m_boxes.Shown();
    // Two openings may show one box at most, and none when the city table is loaded. The same test
    // therefore holds with or without the file.
    ASSERT_EQ(shown.size(), KavloCityTableLoaded() ? 0u : 1u);
    if (!shown.empty()) {
        EXPECT_NE(shown[0].text.find("city-pinyin.txt"), std::string::npos);
    }
}

TEST_F(SessionWindows, ASessionDocOpensInTheMdiAreaAndTransmitsThroughTheFrame)
{
    CMainFrame& frame = *m_app->MainFrame();
    CKavloDoc* doc = Open(2, 12, 5);
    EXPECT_TRUE(m_app->IsSessionSlotOpen(2));
    EXPECT_FALSE(m_app->IsSessionSlotOpen(0));
    auto* area = frame.findChild<QMdiArea*>();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->subWindowList().size(), 1);
    // Slots count from 0 but titles count from 1, so slot 2 is titled "SESSION 3".
    EXPECT_TRUE(area->subWindowList()[0]->windowTitle().startsWith("SESSION 3"));

    // The session is made active before any input, because the log is read back below under
    // ActiveSession().
    m_app->SetActiveSession(2);
    // The literal is split after \x10 because a hex escape takes every hex digit that follows, and
    // the A of "AV" would become part of it.
    doc->InputText("\x10" "AV PEKSHA\x01");
    ASSERT_EQ(frame.SendQueueLength(), 1u);
    const ExtendTranslate& queued = frame.QueuedFrame(0);
    // The string is built with the explicit length, so a zero byte inside the frame doesn't cut
    // the record short.
    const std::string record(reinterpret_cast<const char*>(queued.frame), queued.length);
    EXPECT_EQ(queued.address1, 0);    // the terminal kind
    EXPECT_EQ(queued.address2, 12);   // the slot's first kept byte
    // The second and third bytes come from the entry Open() built: 0x21 is its fourth byte and 5
    // is the sid.
    EXPECT_EQ(record.substr(0, 3), "\x01\x21\x05");
    EXPECT_NE(record.find("AV PEKSHA"), std::string::npos);
    // The entry lands in the current user's work log of the active session.
    CUserAccount* account = frame.CurrentAccount();
    ASSERT_NE(account, nullptr);
    std::string log;
    ASSERT_TRUE(account->ReadSessionLog(log, m_app->SessionSlots().ActiveSession()));
    EXPECT_NE(log.find(">AV PEKSHA"), std::string::npos);
}

TEST_F(SessionWindows, UserIndexesMapToTheFourAccountSlots)
{
    // Indexes 0 to 3 give accounts of their own, and index 4 shares the account of index 3. All
    // other indexes tried are refused.
    CMainFrame& frame = *m_app->MainFrame();
    std::vector<EXTERNAL_USER_INFO> further(2);
    std::memset(further.data(), 0, further.size() * sizeof(EXTERNAL_USER_INFO));
    ASSERT_TRUE(setExternalUserInfo(further));
    CUserAccount* accounts[4] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(frame.GetUserAccount(i, &accounts[i]));
    }
    ASSERT_TRUE(frame.GetUserAccount(3, &accounts[3]));
    EXPECT_TRUE(accounts[0] != accounts[1] && accounts[1] != accounts[2] && accounts[2] != accounts[3]);
    CUserAccount* out = nullptr;
    ASSERT_TRUE(frame.GetUserAccount(4, &out));
    EXPECT_EQ(out, accounts[3]);
    for (int index : {5, -1, 100}) {
        // The pointer is filled beforehand so that a write on the refused path would show. A false
        // result must leave the caller's pointer as it was.
        CUserAccount* untouched = accounts[0];
        EXPECT_FALSE(frame.GetUserAccount(index, &untouched)) << index;
        EXPECT_EQ(untouched, accounts[0]);
    }
    // Index 5 has no account, yet it can be set as the current one. CurrentAccount() then returns
    // null, so its callers have to check for that.
    frame.SetCurrentUserIndex(5);
    EXPECT_EQ(frame.CurrentAccount(), nullptr);
}

TEST_F(SessionWindows, ActiveSessionFontLinksAndClosing)
{
    CMainFrame& frame = *m_app->MainFrame();
    Open(0, 12, 1);
    Open(1, 12, 2);
    m_app->SetActiveSession(1);
    EXPECT_EQ(m_app->SessionSlots().ActiveSession(), 1);
    // The active flag moves with the active session: just one of the two open slots carries it.
    EXPECT_EQ(m_app->SessionSlots().Slot(1).active, 1);
    EXPECT_EQ(m_app->SessionSlots().Slot(0).active, 0);
    // Both 32 and -1 get the fixed colour 0xFF0000, whereas 5 gets the value held in the font link
    // table.
    EXPECT_EQ(frame.GetFontLinkColor(32), 0xFF0000u);
    EXPECT_EQ(frame.GetFontLinkColor(-1), 0xFF0000u);
    FONT_LINK_TABLE table{};
    GetFontLink(table);
    EXPECT_EQ(frame.GetFontLinkColor(5), table[5]);

    // A window closing while a user switch waits starts the sign-in of the new user.
    SessionDocTemplate& sessions = frame.SessionTemplate();
    // The timer is stopped first, so finding it running at the end proves that closing the window
    // started it.
    frame.KillTimer(118);
    frame.SetUserSwitchPending(true);
    // The front document is the one opened first, in slot 0. Closing it must free that slot alone
    // and leave slot 1 open.
    sessions.CloseDocument(sessions.Documents().front());
    EXPECT_FALSE(m_app->IsSessionSlotOpen(0));
    EXPECT_TRUE(m_app->IsSessionSlotOpen(1));
    const auto timers = frame.RunningTimers();
    EXPECT_NE(std::find(timers.begin(), timers.end(), std::make_pair(118, 400)), timers.end());
}

TEST_F(SessionWindows, EachPaintedScreenGoesToTheSubscribersOfTheScreenTextPipe)
{
    CMainFrame& frame = *m_app->MainFrame();
    CKavloDoc* doc = Open(4, 12, 5);
    RcvData reply;
    // The literal is split after \x02 because the digit 1 would otherwise be read as part of the
    // hex escape.
    reply.data = "\x02" "1. CA1501 PEKSHA\x03";
    reply.length = static_cast<uint32_t>(reply.data.size());

    // Not registered: nothing serves the pipe.
    EXPECT_FALSE(platform::LocalPipe::Connect(ScreenTextPublisher::kPipeName, 100).IsOpen());
    // The pipe is served only after this message, which answers 1 on success. The failed
    // connection just before it shows the state without registration.
    ASSERT_EQ(platform::SendMessage(frame.Target(), CMainFrame::kMsgScreenTextOn, 0, 0), 1);
    platform::LocalPipe reader = platform::LocalPipe::Connect(ScreenTextPublisher::kPipeName, 2000);
    ASSERT_TRUE(reader.IsOpen()) << reader.Error();
    // A connected reader may not be counted as a subscriber yet. Without this wait the screen
    // could be painted before the reader is on the list, and the read below would time out.
    ASSERT_TRUE(testsupport::WaitUntil([] { return ScreenTextPublisher::Instance().SubscriberCount() == 1; }));
    doc->QueueReceived(reply);
    // QueueReceived() is followed by a direct call of the tick, so the reply is handled here
    // without waiting for a timer.
    doc->OnReceiveTick();
    std::string message;
    ASSERT_EQ(reader.Read(message, 5000), platform::PipeRead::Message);
    // The message starts with the slot index and a newline, here "4\n". After these 2 bytes come
    // 24 rows of 82 bytes, 1970 in all. The screen text follows the header directly, without the
    // 0x02 that opened the reply.
    EXPECT_EQ(message.substr(0, 2), "4\n");
    EXPECT_EQ(message.size(), 2u + 24 * 82);
    EXPECT_EQ(message.substr(2, 16), "1. CA1501 PEKSHA");

    platform::SendMessage(frame.Target(), CMainFrame::kMsgScreenTextOff, 0, 0);
    // Switching the service off also ends connections that are already open, so the reader sees a
    // closed pipe and not a timeout.
    EXPECT_EQ(reader.Read(message, 2000), platform::PipeRead::Closed);
}

} // namespace

// The tab strip follows the session windows, and a right click on a session's tab shows the
// menu its view answers the query with.
TEST_F(SessionWindows, SessionTabsAndTheViewsTabMenu)
{
    CMainFrame& frame = *m_app->MainFrame();
    // A child widget counts as visible only while its parents are shown, so the checks on the tab
    // strip need a visible frame.
    frame.show();
    Open(0, 12, 1);
    Open(1, 12, 2);
    QApplication::processEvents();
    CMDITabs* tabs = frame.MdiTabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_TRUE(tabs->isVisible());
    QMdiSubWindow* window = tabs->TabWindow(0);
    ASSERT_NE(window, nullptr);
    auto* view = qobject_cast<CKavloView*>(window->widget());
    ASSERT_NE(view, nullptr);
    QMenu* shown = nullptr;
    // The popup menu runs its own event loop inside sendEvent(). This timer fires in that loop,
    // notes which menu is up and closes it; otherwise the test would hang there.
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (shown) {
            shown->close();
        }
    });
    const QPoint at = tabs->tabRect(0).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tabs->mapToGlobal(at));
    QApplication::sendEvent(tabs, &event);
    EXPECT_EQ(shown, view->TabMenu());
    EXPECT_NE(shown, window->systemMenu());

    SessionDocTemplate& sessions = frame.SessionTemplate();
    // Closing the front document moves the next one to the front, so the same line twice closes
    // both sessions.
    sessions.CloseDocument(sessions.Documents().front());
    sessions.CloseDocument(sessions.Documents().front());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return tabs->count() == 0; }));
    EXPECT_FALSE(tabs->isVisible());
}
