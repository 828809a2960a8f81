// The main frame built in this process: bars, timers, close, printer events.
#include "ShellTestSupport.h"

#include "platform/InstanceGuard.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/LogIn.h"
#include "terminal/shell/MainFrame.h"
#include "terminal/assistants/DlgRtkt.h"
#include "terminal/assistants/TrfdFun.h"
#include "terminal/shell/ScrollMsgBar.h"
#include "terminal/shell/controls/ButtonST.h"
#include "terminal/shell/controls/CommonTipDlg.h"
#include "terminal/shell/controls/HideBar.h"
#include "terminal/shell/controls/MDITabs.h"
#include "terminal/shell/controls/MyBar.h"
#include "terminal/shell/controls/TrueColorToolBar.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/AirportList.h"
#include "terminal/common/qt/Fonts.h"

#include <QApplication>
#include <QDockWidget>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRawFont>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <thread>

using namespace shelltest;
using Timers = std::vector<std::pair<int, int>>;
using Calls = std::vector<std::string>;

namespace {

// The time the frame's clock gives in these tests, so that the clock pane and the log lines have
// the known text 12:34:56.
const QDateTime kNoon(QDate(2026, 3, 5), QTime(12, 34, 56));

// A left click in the middle of `widget`, as the mouse gives it.
void Click(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    // The buttons argument is the state after the event: left is down on the press and nothing is
    // down on the release. Both events are handled before Click returns, so a test can check the
    // effect on its next line.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

// Builds a real frame in the test process. The app is kept as a member because it owns the frame
// that the tests hold by reference.
class Frame : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::LoadLanguageModule("KavloCn")); }

    // Builds the frame for a command line; the app's settings may be set before.
    CMainFrame& Create(std::vector<std::string> args = {"-KavloStartOuter"})
    {
        m_app = std::make_unique<CKavloApp>(std::move(args));
        m_app->TakeProgramFolder();
        // Settings are changed after the program folder is known and before the frame is
        // constructed, so both the constructor and LoadFrame see them.
        Configure(m_app->Settings());
        auto frame = std::make_unique<CMainFrame>(*m_app);
        // The clock is replaced before LoadFrame, so no text made during creation can carry the
        // real time.
        frame->SetClock([] { return kNoon; });
        EXPECT_TRUE(frame->LoadFrame());
        m_app->SetMainFrame(std::move(frame));
        return *m_app->MainFrame();
    }
    // Does nothing by default; PortFrame and RelayFrame override it to choose their printing
    // settings.
    virtual void Configure(AppSettings&) {}

    std::unique_ptr<CKavloApp> m_app;
};

TEST_F(Frame, UserStartRunsItsTimersAndCallsInOrder)
{
    CMainFrame& frame = Create();
    // The current user signs in on timer 118; 119 ends the switch state.
    EXPECT_EQ(frame.RunningTimers(), (Timers{{1, 1000}, {110, 1000}, {111, 20000}, {112, 7000}, {113, 3600000},
                                             {118, 400}, {119, 2000}, {121, 4000}}));
    EXPECT_EQ(frame.LaterCalls(), Calls{});
    EXPECT_TRUE(frame.TabResetPending());
    // The message button's slot is hidden; the refund functions wait hidden; the archives may be
    // asked once.
    int messageButtons = 0;
    // The matches are counted as well as checked, because a loop that found no message button
    // would otherwise pass.
    for (QAction* action : frame.ToolBar()->actions()) {
        if (action->data().toUInt() == CMainFrame::kCmdMessageButton) {
            ++messageButtons;
            EXPECT_FALSE(action->isVisible());
        }
    }
    EXPECT_EQ(messageButtons, 1);
    ASSERT_NE(frame.RefundFunctions(), nullptr);
    EXPECT_FALSE(frame.RefundFunctions()->isVisible());
    ASSERT_NE(frame.RtktDialog(), nullptr);
    EXPECT_FALSE(frame.RtktDialog()->isVisible());
    EXPECT_EQ(frame.RtktDialog()->parentWidget(), &frame);
    EXPECT_TRUE(frame.IsArchiveQueryPending());
    EXPECT_TRUE(frame.LanguagePending());
    EXPECT_FALSE(frame.AccountSwitchAllowed());
    EXPECT_FALSE(frame.IsAutomationStarted());
    // The lookup by class name that a second instance relies on must lead to this frame's message
    // target.
    EXPECT_EQ(platform::FindWindow(CKavloApp::kMainWindowClass), frame.Target());
    EXPECT_EQ(frame.windowTitle(), "Kavlo 3");
    EXPECT_EQ(frame.TabStyle(), 3);

    // These three stop themselves when they fire, which takes the eight timers down to five.
    // Account switching, refused above, is allowed once 119 has run.
    frame.OnTimer(121);
    frame.OnTimer(118);
    frame.OnTimer(119);
    EXPECT_TRUE(frame.AccountSwitchAllowed());
    EXPECT_EQ(frame.RunningTimers().size(), 5u);  // one-shot
    // These two go on running with a longer period after their first tick: 111 moves from 20
    // seconds to 5 minutes, 112 from 7 seconds to 30 minutes.
    frame.OnTimer(111);
    frame.OnTimer(112);
    EXPECT_EQ(frame.RunningTimers(),
              (Timers{{1, 1000}, {110, 1000}, {111, 300000}, {112, 1800000}, {113, 3600000}}));
}

TEST_F(Frame, AutomationStartRunsOnlyTheClockAndTheStateReport)
{
    // The -Embedding argument marks the start by automation. Sign-in, language and tab work are
    // then left out, and the refund dialog is not created.
    CMainFrame& frame = Create({"-KavloStartOuter", "-Embedding"});
    EXPECT_EQ(frame.RunningTimers(), (Timers{{1, 1000}, {5, 200}}));
    EXPECT_TRUE(frame.IsAutomationStarted());
    EXPECT_FALSE(frame.LanguagePending());
    const Calls created = frame.LaterCalls();
    EXPECT_EQ(frame.RtktDialog(), nullptr);
    for (const char* never : {"BindHostLink"}) {
        EXPECT_EQ(std::count(created.begin(), created.end(), never), 0) << never;
    }
    EXPECT_FALSE(frame.TabResetPending());
    // Timer 5 fires once and posts the report (2, 1) to the frame.
    EXPECT_EQ(frame.StatusWord(), 0u);
    // The wait runs the event loop, which lets the 200 ms timer fire and its posted report be
    // handled. Until then the status word is 0.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return frame.StatusWord() == CMainFrame::kStatusConnecting; }));
    EXPECT_EQ(frame.RunningTimers(), (Timers{{1, 1000}}));
}

TEST_F(Frame, BarsAndPanes)
{
    CMainFrame& frame = Create();
    QStatusBar* status = frame.statusBar();
    std::vector<int> order;
    // Direct children exclude labels nested inside other widgets of the status bar. They come in
    // creation order, so the ids also check the order in which the panes were made.
    for (QLabel* pane : status->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        order.push_back(platform::GetDlgCtrlID(pane));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 23, 129, 3, 8}));
    EXPECT_EQ(frame.Pane(129)->width(), 13);
    EXPECT_EQ(frame.Pane(23)->text(), "WINDOW打印机");
    EXPECT_EQ(frame.FunctionBar()->windowTitle(), "Tool Tips");
    EXPECT_EQ(frame.NoticeBar()->windowTitle(), "Scroll Tips");
    EXPECT_EQ(frame.dockWidgetArea(frame.FunctionBar()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.HideBar()), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame.dockWidgetArea(frame.NoticeBar()), Qt::BottomDockWidgetArea);
    EXPECT_TRUE(frame.FunctionBar()->isHidden());
    EXPECT_TRUE(frame.NoticeBar()->isHidden());
    // The tip bar's page spans the screen; its browser waits for the first notice.
    ASSERT_NE(frame.NoticeBar()->Page(), nullptr);
    // The page's width is the full screen width less 14, whereas the function bar's size below
    // comes from the work area, which leaves out desktop panels.
    EXPECT_EQ(frame.NoticeBar()->Page()->size(),
              QSize(QGuiApplication::primaryScreen()->geometry().width() - 14, 40));
    EXPECT_EQ(frame.NoticeBar()->Page()->BrowserIfMade(), nullptr);
    EXPECT_FALSE(frame.HideBar()->isHidden());
    EXPECT_EQ(frame.toolBarArea(frame.ToolBar()), Qt::TopToolBarArea);
    EXPECT_EQ(frame.toolBarArea(frame.ToolDialogBar()), Qt::TopToolBarArea);
    EXPECT_EQ(frame.ScrollMsgBar()->palette().color(QPalette::Window), QColor(180, 180, 180));
    EXPECT_FALSE(frame.ToolBar()->actions().isEmpty());
    EXPECT_FALSE(frame.windowIcon().isNull());
    EXPECT_EQ(frame.FunctionBar()->widget()->size(),
              CMainFrame::FunctionBarDefaultSize(QGuiApplication::primaryScreen()->availableGeometry()));
}

// Bars and their pages live inside the frame: a shown frame puts no window of its own beside it.
TEST_F(Frame, ShownFrameIsTheOnlyWindow)
{
    CMainFrame& frame = Create();
    EXPECT_FALSE(frame.NoticeBar()->Page()->isWindow());
    frame.show();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.isVisible(); }));
    // Layouts show their children by queued calls.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::vector<std::string> others;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != &frame && top->isVisible()) {
            // Class, name and size are collected so that a failure tells which stray widget became
            // a window of its own.
            others.push_back(std::string(top->metaObject()->className()) + " " + top->objectName().toStdString() +
                             " " + std::to_string(top->width()) + "x" + std::to_string(top->height()));
        }
    }
    EXPECT_EQ(others, std::vector<std::string>{});
}

// What is painted, not only what is set: the bar sits in a holder whose role differs.
TEST_F(Frame, ScrollingMessageBarIsPaintedGrey)
{
    CMainFrame& frame = Create();
    frame.show();
    // grab() renders the widget as it would be drawn, and the centre pixel is read from the
    // result. The palette check in BarsAndPanes would pass even if the colour were not painted.
    const QImage shot = frame.ScrollMsgBar()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(180, 180, 180));
}

// Disabled buttons show their own pictures (253), not a greyed copy of the normal ones.
TEST_F(Frame, ToolbarButtonsTakeTheirDisabledPictures)
{
    CMainFrame& frame = Create();
    const std::vector<QPixmap>& disabled = frame.ToolBar()->ImageList(CTrueColorToolBar::TB_SETDISABLEDIMAGELIST);
    const std::vector<QPixmap>& normal = frame.ToolBar()->ImageList(CTrueColorToolBar::TB_SETIMAGELIST);
    ASSERT_EQ(disabled.size(), 29u);
    ASSERT_EQ(normal.size(), 29u);
    QAction* first = platform::FindCommandAction(frame.ToolBar(), 32771);
    ASSERT_NE(first, nullptr);
    const QSize button(16, 20);
    // Qt makes a greyed copy when an icon has no disabled picture. Such a copy would differ from
    // the first picture of the disabled list, so the comparison below detects it.
    const QImage shown = first->icon().pixmap(button, QIcon::Disabled).toImage();
    // Images are brought to one pixel format first, because equal pictures in different formats do
    // not compare as equal. The second check makes sure the two lists differ for this button.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), disabled[0].toImage().convertToFormat(QImage::Format_ARGB32));
    EXPECT_NE(shown.convertToFormat(QImage::Format_ARGB32), normal[0].toImage().convertToFormat(QImage::Format_ARGB32));
}

// The hide bar's arrow asks the frame (1233), which hides the shown function bar.
TEST_F(Frame, HideBarButtonTogglesTheFunctionBar)
{
    CMainFrame& frame = Create();
    frame.show();
    CButtonST* arrow = frame.HideBar()->Button();
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(platform::GetDlgCtrlID(arrow), CHideBar::kButtonId);
    // The bar starts hidden, so the first click shows it. Visibility, the frame's flag and the
    // arrow must agree at each step: "> " while the bar is shown, "< " while it is hidden.
    Click(arrow);
    EXPECT_TRUE(frame.FunctionBar()->isVisible());
    EXPECT_TRUE(frame.IsFunctionBarShown());
    EXPECT_EQ(arrow->text(), "> ");
    Click(arrow);
    EXPECT_TRUE(frame.FunctionBar()->isHidden());
    EXPECT_FALSE(frame.IsFunctionBarShown());
    EXPECT_EQ(arrow->text(), "< ");
    // Its own close box hides it too, and the arrow follows.
    Click(arrow);
    ASSERT_TRUE(frame.FunctionBar()->isVisible());
    // Here the bar is closed without the arrow, so the frame's flag and the arrow's text have to
    // follow the bar itself.
    frame.FunctionBar()->close();
    EXPECT_EQ(arrow->text(), "< ");
    EXPECT_FALSE(frame.IsFunctionBarShown());
}

// The bar gets its pages at creation; a tab set and timer 123 choose the default tab.
TEST_F(Frame, FunctionBarTabsAndTheDefaultTabTimer)
{
    CMainFrame& frame = Create();
    CMyBar* bar = frame.FunctionBar();
    EXPECT_EQ(bar->Tabs()->GetItemCount(), 0);
    // Building the set fills in three tabs, selects index 1 and starts timer 123 with a period of
    // 1000 ms.
    bar->BuildTabs(CMyBar::kNormalTabs);
    EXPECT_EQ(bar->Tabs()->GetItemCount(), 3);
    EXPECT_EQ(bar->Tabs()->GetCurSel(), 1);
    Timers running = frame.RunningTimers();
    EXPECT_NE(std::find(running.begin(), running.end(), std::pair<int, int>{123, 1000}), running.end());
    // The handler is called directly, so the test need not wait a second. It moves the selection
    // to index 0 and stops its own timer.
    frame.OnTimer(123);  // every switch on: the fare tool
    EXPECT_EQ(bar->Tabs()->GetCurSel(), 0);
    running = frame.RunningTimers();
    EXPECT_EQ(std::find(running.begin(), running.end(), std::pair<int, int>{123, 1000}), running.end());
}

// The strip: top left below the docked toolbar, a quarter of the frame wide, string 422;
// timer 121 hides it.
TEST_F(Frame, TipStripBelowTheToolbarAQuarterWide)
{
    CMainFrame& frame = Create();
    frame.resize(1000, 700);
    frame.show();
    CCommonTipDlg* strip = GetCommonTipDlg();
    EXPECT_EQ(platform::QStringToGbk(platform::GbkToQString(strip->GetText())), platform::LoadString(422));
    // With no extra offset the strip has to lie directly against the toolbar's lower edge.
    strip->SetTopOffset(0);
    strip->ShowStrip();
    QDialog* window = strip->Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), &frame);
    EXPECT_EQ(window->x(), 0);
    // QRect::bottom() is the last row inside the rectangle, so the first free row is one further
    // down.
    EXPECT_EQ(window->y(), frame.ToolBar()->geometry().bottom() + 1);
    // Integer division: a frame 1000 wide gives a strip of 250.
    EXPECT_EQ(window->width(), frame.width() / 4);
    auto* text = qobject_cast<QLabel*>(platform::GetDlgItem(window, CCommonTipDlg::kTextId));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "正在处理用户数据, 请稍后...");
    EXPECT_TRUE(window->isVisible());
    frame.OnTimer(121);
    EXPECT_FALSE(window->isVisible());
    // A floating toolbar takes no room.
    frame.ToolBar()->setWindowFlags(Qt::Tool);
    frame.ToolBar()->show();
    ASSERT_TRUE(frame.ToolBar()->isFloating());
    strip->ShowStrip();
    // With the toolbar out of the layout the strip moves up to just under the menu bar.
    EXPECT_EQ(strip->Window()->y(), frame.menuBar()->height());
}

// The new bars as a user first sees them: toolbar pictures, tab strip hidden without
// windows, the arrow at the right.
TEST_F(Frame, ScreenshotShowsTheNewBars)
{
    CMainFrame& frame = Create();
    frame.resize(1024, 700);
    frame.show();
    const QImage shot = frame.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The toolbar shows pictures (not the strips' transparent colour).
    const QRect tools = frame.ToolBar()->geometry();
    // Magenta marks the transparent parts of the picture strips, so one such pixel would mean the
    // mask was not applied. The dark pixels show that something was really drawn, since an empty
    // grey bar would have no magenta either.
    int magenta = 0, dark = 0;
    for (int x = tools.left(); x < tools.right(); ++x) {
        for (int y = tools.top(); y < tools.bottom(); ++y) {
            const QColor c = shot.pixelColor(x, y);
            magenta += c == QColor(255, 0, 255);
            dark += c.lightness() < 100;
        }
    }
    EXPECT_EQ(magenta, 0);
    EXPECT_GT(dark, 50);
    EXPECT_FALSE(frame.MdiTabs()->isVisible());
    EXPECT_TRUE(frame.HideBar()->isVisible());
    EXPECT_GT(frame.HideBar()->x(), frame.width() / 2);
    // With the function bar shown and its tabs built.
    Click(frame.HideBar()->Button());
    frame.FunctionBar()->BuildTabs(CMyBar::kNormalTabs);
    // Lets the docking layout settle before the second picture is taken and the positions are
    // compared.
    QApplication::processEvents();
    const QImage withBar = frame.grab().toImage();
    EXPECT_TRUE(frame.FunctionBar()->Tabs()->Bar()->isVisible());
    EXPECT_GT(frame.FunctionBar()->x(), frame.HideBar()->x());
    EXPECT_GT(frame.FunctionBar()->height(), frame.height() / 2);
    // KAVLO_SCREENSHOT_DIR keeps the pictures for a person to look at.
    if (const char* keep = std::getenv("KAVLO_SCREENSHOT_DIR")) {
        shot.save(QString::fromUtf8(keep) + "/frame.png");
        withBar.save(QString::fromUtf8(keep) + "/frame-with-bar.png");
    }
}

// What a second instance asks, asked from another thread while this one runs the window.
template <typename Ask>
auto AskAsASecondInstance(Ask ask)
{
    // launch::async forces a thread of its own; a deferred call would run inside get() on this
    // thread and could not act as another instance.
    auto answer = std::async(std::launch::async, ask);
    // This thread has to keep handling events while the other one asks, because the questions are
    // answered by the frame living here. Calling get() straight away would block the very loop
    // that must reply.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return answer.get();
}

TEST_F(Frame, SecondInstanceSeesItsStateAndBringsAMinimisedWindowBack)
{
    CMainFrame& frame = Create();
    const auto find = [] { return FindRunningInstance(CKavloApp::kMainWindowClass); };
    // The frame has been created but not shown, which counts as Hidden. A minimised frame, tested
    // next, already counts as Visible.
    EXPECT_EQ(AskAsASecondInstance(find), RunningInstance::Hidden);
    frame.showMinimized();
    ASSERT_TRUE(frame.isMinimized());
    EXPECT_EQ(AskAsASecondInstance(find), RunningInstance::Visible);
    // Activation is asked for from the other thread, yet its effect on the window can be checked
    // as soon as the answer is back.
    EXPECT_TRUE(AskAsASecondInstance([] { return ActivateRunningInstance(CKavloApp::kMainWindowClass); }));
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_TRUE(frame.isVisible());
}

TEST_F(Frame, MenuAndToolbarCommandsReachTheFrame)
{
    CMainFrame& frame = Create();
    platform::FindCommandAction(frame.menuBar(), 32858)->trigger();
    EXPECT_TRUE(frame.IsLogWindowShown());
    // Connect asks for the user in the login dialog.
    bool loginShown = false;
    // The login dialog is modal, so trigger() does not return until it is closed. The check is
    // queued first and runs inside the dialog's loop; closing the dialog there lets the test go
    // on.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            loginShown = dynamic_cast<CLogIn*>(dialog) != nullptr;
            dialog->close();
        }
    });
    platform::FindCommandAction(frame.ToolBar(), 32771)->trigger();
    EXPECT_TRUE(loginShown);
    // The account buttons stand in the slots of their commands.
    EXPECT_EQ(platform::FindCommandAction(frame.ToolBar(), 32903), nullptr);
}

// Every menu title answers the mouse: nothing of the frame lies over the menu bar, and a
// press at the title's centre opens its menu.
TEST_F(Frame, MenuTitlesOpenWithTheMouse)
{
    CMainFrame& frame = Create();
    frame.resize(1024, 768);
    frame.show();
    QCoreApplication::processEvents();
    QMenuBar* bar = frame.menuBar();
    int menus = 0;
    for (QAction* action : bar->actions()) {
        // Entries without a submenu have nothing to open; the count below makes sure the loop did
        // not skip everything.
        if (!action->menu()) {
            continue;
        }
        ++menus;
        const QPoint centre = bar->mapTo(&frame, bar->actionGeometry(action).center());
        // childAt gives the widget on top at that point. Anything lying over the menu bar would be
        // returned here in place of the bar.
        QWidget* hit = frame.childAt(centre);
        EXPECT_EQ(hit, bar) << action->text().toStdString();
        ASSERT_NE(hit, nullptr);
        // The press goes where a real one would: to the widget under the point.
        const QPointF local = hit->mapFrom(&frame, centre);
        // The centre is converted back into the coordinates of the widget that was hit, since a
        // mouse event needs positions local to its receiver.
        QMouseEvent press(QEvent::MouseButtonPress, local, hit->mapToGlobal(local), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(hit, &press);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return action->menu()->isVisible(); }))
            << action->text().toStdString();
        // The menu is closed before the next title is tried, because an open popup would take over
        // the mouse.
        action->menu()->hide();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !action->menu()->isVisible(); }));
    }
    EXPECT_GE(menus, 2);
    // The tab strip has its own place above the sessions, below the bars.
    EXPECT_GE(frame.MdiTabs()->mapTo(&frame, QPoint(0, 0)).y(),
              frame.ToolBar()->geometry().bottom());
}

// The interface's Chinese face names resolve to a font that holds the menu titles and the
// first-use note, not to a Latin face with the characters left to fallbacks.
TEST_F(Frame, ChineseFaceNamesResolveToAFontWithTheTexts)
{
    // The substitutes must be in place before the fonts are created, or the face names would
    // resolve without them.
    ASSERT_TRUE(InstallChineseFaceSubstitutes());
    CMainFrame& frame = Create();
    QString texts = platform::GbkToQString(platform::LoadString(34));
    for (QAction* action : frame.menuBar()->actions()) {
        texts += action->text();
    }
    for (const char* face : {"宋体", "新宋体", "微软雅黑"}) {
        // QRawFont stands for the one physical font that the name resolved to. It knows no
        // fallbacks, so a character missing from that font is reported even though ordinary
        // drawing would borrow it from another.
        const QRawFont raw = QRawFont::fromFont(CreateSimpleFont(QString::fromUtf8(face), 12, false));
        ASSERT_TRUE(raw.isValid()) << face;
        // UCS-4 gives whole code points, so a character outside the basic plane is checked once
        // and not as two surrogates. Spaces and control characters, such as line breaks in the
        // note, need no glyph and are skipped.
        for (const char32_t c : texts.toUcs4()) {
            if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control) {
                continue;
            }
            EXPECT_TRUE(raw.supportsCharacter(c))
                << face << " resolves to " << raw.familyName().toStdString() << ", which lacks U+"
                << std::hex << static_cast<uint32_t>(c);
        }
    }
}

TEST_F(Frame, CreationFailsWithoutTheFrameResources)
{
    // A language table with a single string and no menus or toolbars. LoadFrame has to report
    // false so that the caller can stop the start.
    const KavloStringEntry strings[] = {{0xE000, "Kavlo 3"}};
    platform::InstallLanguageTables("Bare", strings);
    // The app is declared before the frame because the frame is given a reference to it and must
    // be destroyed first.
    CKavloApp app({"-KavloStartOuter"});
    CMainFrame frame(app);
    EXPECT_FALSE(frame.LoadFrame());
}

struct SizeCase {
    const char* name;
    QRect workArea;
    QSize bar;
};

class FunctionBarSize : public testing::TestWithParam<SizeCase> {};

TEST_P(FunctionBarSize, HalfTheWidthAtMost550AndTheHeightAtLeast550)
{
    // Half of 1000 is 500 and stays below the limit, while half of 1600 is cut to 550. A height of
    // 400 is raised to 550 and 700 is kept. The work area's position, 30 down in the last case,
    // has no influence.
    EXPECT_EQ(CMainFrame::FunctionBarDefaultSize(GetParam().workArea), GetParam().bar);
}

INSTANTIATE_TEST_SUITE_P(Frame, FunctionBarSize,
    testing::Values(SizeCase{"W1000H700", QRect(0, 0, 1000, 700), QSize(500, 700)},
                    SizeCase{"W1600H400", QRect(0, 0, 1600, 400), QSize(550, 550)},
                    SizeCase{"W1101H550", QRect(0, 30, 1101, 550), QSize(550, 550)}),
    [](const auto& info) { return std::string(info.param.name); });

struct SendTimeCase {
    const char* name;
    const char* value;
    int seconds;
};

class StatisticsPeriod : public testing::TestWithParam<SendTimeCase> {};

// The leading digits count, so "12abc" gives 12. Zero, negative numbers and texts without a number
// give the default of 3600. Huge values stop at 2147483, the largest number of seconds whose
// milliseconds still fit a 32-bit int: 2147483 * 1000 = 2147483000.
TEST_P(StatisticsPeriod, FromSendTime)
{
    EXPECT_EQ(CMainFrame::StatisticsPeriodSeconds(GetParam().value), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(Frame, StatisticsPeriod,
    testing::Values(SendTimeCase{"Default", "3600", 3600}, SendTimeCase{"Minute", "60", 60},
                    SendTimeCase{"LeadingNumber", "12abc", 12}, SendTimeCase{"Zero", "0", 3600},
                    SendTimeCase{"Negative", "-5", 3600}, SendTimeCase{"NoNumber", "abc", 3600},
                    SendTimeCase{"Empty", "", 3600}, SendTimeCase{"Huge", "99999999999", 2147483}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frame, SendTimeOfTheIniGivesTimer113)
{
    // The ini file has to exist before Create(), because timer 113 is started while the frame
    // loads. Ninety seconds become a period of 90000 ms.
    testsupport::WriteFile(ProgramFolder() + "/Kavlo3.ini", "[BtnCnt]\r\nSendTime=90\r\n");
    CMainFrame& frame = Create();
    const Timers running = frame.RunningTimers();
    EXPECT_NE(std::find(running.begin(), running.end(), std::make_pair(113, 90000)), running.end());
}

TEST_F(Frame, ConstructionMakesTheAirportListOfTheProgramFolder)
{
    // Written in GBK, and before the frame is built, since the constructor reads the list.
    testsupport::WriteFile(ProgramFolder() + "/airports.txt",
                           platform::Utf8ToGbk("10,BJS,中国,China,北京,首都,Beijing,北京,"
                                               "Capital Airport,a,bj,PEK\r\n"));
    CMainFrame& frame = Create();
    CAirportList* list = frame.AirportList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Kind(), kAirportListAirports);
    ASSERT_EQ(list->AllRecords().size(), 1u);
    // The search key is put together from several fields: the code PEK in lower case, country and
    // city joined, the Latin names joined in lower case without "Airport", and the short form bj.
    // Searching for "bj" then finds the record.
    EXPECT_EQ(list->AllRecords()[0]->key, platform::Utf8ToGbk("pek 中国北京 beijingcapital bj"));
    EXPECT_EQ(list->Search("bj")->size(), 1u);
}

struct ShowAllCase {
    const char* name;
    std::vector<std::string> args;
    bool showAll;
    bool rawData;
};

class CommandLineFlags : public Frame, public testing::WithParamInterface<ShowAllCase> {};

TEST_P(CommandLineFlags, DashTAnywhereAndRawData)
{
    // The usual start argument comes first in each case. It contains a t but no "-t", so it does
    // not switch the flag on by itself.
    std::vector<std::string> args{"-KavloStartOuter"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    CMainFrame& frame = Create(args);
    EXPECT_EQ(frame.ShowAllSessions(), GetParam().showAll);
    EXPECT_EQ(frame.RawDataLogging(), GetParam().rawData);
}

// The flag is found as "-t" anywhere in an argument and in either case, so "x-tz" sets it. "-Hide"
// and "-RawData" do not contain that pair and leave it off.
INSTANTIATE_TEST_SUITE_P(Frame, CommandLineFlags,
    testing::Values(ShowAllCase{"None", {}, false, false},
                    ShowAllCase{"DashT", {"-t"}, true, false},
                    ShowAllCase{"InsideAWord", {"x-tz"}, true, false},
                    ShowAllCase{"UpperCase", {"-T"}, true, false},
                    ShowAllCase{"Hide", {"-Hide"}, false, false},
                    ShowAllCase{"RawData", {"-RawData"}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Frame, ClockPaneAndLogLinesReadTheClock)
{
    CMainFrame& frame = Create();
    // The tick is given by hand. The pane takes its text from the replaced clock and is made as
    // wide as that text, trailing spaces included, plus its margins.
    frame.OnTimer(1);
    QLabel* clock = frame.Pane(8);
    EXPECT_EQ(clock->text(), "12:34:56     ");
    EXPECT_EQ(clock->width(), QFontMetrics(frame.statusBar()->font()).horizontalAdvance("12:34:56     ") +
                                  clock->contentsMargins().left() + clock->contentsMargins().right());
    frame.AddLogLine("first");
    frame.AddLogLine(platform::QStringToGbk("第二"));
    // The line break stands between entries and not after the last one, and the texts stay in GBK.
    EXPECT_EQ(frame.ConnectionLog(), "12:34:56- first\r\n12:34:56- " + platform::QStringToGbk("第二"));
}

TEST_F(Frame, CloseWhileAClientHoldsTheProgramAsksAndCancelKeepsEverything)
{
    CMainFrame& frame = Create();
    frame.show();
    // Marks the program as in use by an automation client, which is what makes close() ask.
    m_app->SetApplicationHeld(true);
    const Calls before = frame.LaterCalls();
    platform::MessageBoxScript boxes;
    // The answer is queued before close(), because the question is raised inside it. Cancel makes
    // the close event be refused, so close() returns false.
    boxes.Answer({platform::IDCANCEL});
    EXPECT_FALSE(frame.close());
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(platform::GbkToQString(boxes.Shown()[0].text).left(8), "宏或其它应用正在");
    EXPECT_EQ(platform::GbkToQString(boxes.Shown()[0].caption), "系统提示");
    EXPECT_EQ(boxes.Shown()[0].flags, platform::MB_ICONQUESTION | platform::MB_OKCANCEL);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.ToolBar()->isHidden());
    EXPECT_EQ(frame.RunningTimers().size(), 8u);
    Calls after = frame.LaterCalls();
    // Cut back to the earlier length, the list must start with the same calls; a shorter list
    // would be padded with empty strings and fail too. The loop looks at entries added since, and
    // the last check demands that there are none.
    after.resize(before.size());
    EXPECT_EQ(after, before);
    for (size_t i = before.size(); i < frame.LaterCalls().size(); ++i) {
        EXPECT_EQ(frame.LaterCalls()[i].find("TunnelProxy"), std::string::npos);
        EXPECT_NE(frame.LaterCalls()[i], "RemovePlugInButtons");
    }
    // Nothing at all was let go: the relay stays connected, the counters stay.
    EXPECT_EQ(frame.LaterCalls(), before);
}

TEST_F(Frame, CloseWithoutAClientAsksNothing)
{
    CMainFrame& frame = Create();
    frame.show();
    platform::MessageBoxScript boxes;
    // Puts the frame into the connecting state first, so that the status word of 0 after closing
    // is a real change. The message is handled before the call returns.
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 12, 1);
    ASSERT_EQ(frame.StatusWord(), CMainFrame::kStatusConnecting);
    EXPECT_TRUE(frame.close());
    EXPECT_TRUE(boxes.Shown().empty());
    // The link is reported down and no longer connecting.
    EXPECT_EQ(frame.StatusWord(), 0u);
    // The app still owns the closed frame, so its state can be read here; closing must have
    // stopped the clock timer as well.
    EXPECT_TRUE(frame.RunningTimers().empty());
}

// A frame whose printing goes through a port task of the test watcher.
class PortFrame : public Frame {
protected:
    void SetUp() override
    {
        Frame::SetUp();
        // The test watcher has to be in place, with the state it will report, before Create()
        // builds the frame that loads it.
        PlaceModule(KAVLO_TEST_SPOOLWATCH, "SpoolWatch");
        setenv("TEST_SPOOLWATCH_STATE", "1", 1);
    }
    void Configure(AppSettings& settings) override
    {
        settings.directPrint.Mode = 1;
        // Port index 4 is LPT1, as the PortName cases below show, and that name appears in the
        // watcher's call list.
        settings.directPrint.Port = 4;
    }
};

TEST_F(PortFrame, WatcherCallbacksReachTheFrameOnItsOwnThread)
{
    CMainFrame& frame = Create();
    EXPECT_EQ(frame.SpoolTaskId(), 7);
    EXPECT_EQ(testsupport::ReadFile(ProgramFolder() + "/spoolwatch.calls"), "SV_AddTask LPT1\nSV_IOCheck\n");
    // The watcher reported state 1 from its own thread.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.PortState() == 1; }));
    EXPECT_EQ(frame.PrinterEventThread(), std::this_thread::get_id());

    std::thread watcher([] {
        // The frame's own task is 7. A status for task 3 must leave no trace in the log.
        CMainFrame::OnSpoolJobStatus(3, -8, strdup("another task"));  // not the frame's task
        CMainFrame::OnSpoolJobStatus(7, -8, strdup("paper out"));
        // Code -6 has an empty text and there is no message, so the log gains a line with the time
        // alone. That line marks the end of the sequence for the wait below.
        CMainFrame::OnSpoolJobStatus(7, -6, nullptr);
    });
    watcher.join();
    // The posts arrive in order: the empty status line is the last.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const std::string& log = frame.ConnectionLog();
        // The expected ending is 12 characters long: CR LF, eight for the time, then a dash and a
        // space. The size check keeps the subtraction from going below zero.
        return log.size() > 12 && log.compare(log.size() - 12, 12, "\r\n12:34:56- ") == 0;
    }));
    // The text for code -8 comes first and the watcher's own message follows on a line without a
    // time.
    EXPECT_EQ(frame.ConnectionLog(),
              "12:34:56- Printer is not ready to accept printing job\r\npaper out\r\n12:34:56- ");
    EXPECT_EQ(frame.PrinterEventThread(), std::this_thread::get_id());
    // The port's state 1 shows in the printer pane.
    EXPECT_EQ(frame.Pane(23)->text(), "本地打印机状态:不可用  本地打印机端口:LPT1    本地打印机类型:Undefined");
    EXPECT_EQ(platform::LiveMessageBlocks(), 0u);  // every copy freed by its handler
}

// Without a port task a job registers one for its own run: COM1 here, which cannot take it.
class RelayFrame : public Frame {
protected:
    void Configure(AppSettings& settings) override { settings.directPrint.PrinterType = 1; }
};

TEST_F(RelayFrame, RelayCallbacksAreCopiedToTheWindowsThread)
{
    // The path given for COM1 lies below the ini file itself. A regular file cannot contain
    // another, so the port cannot be opened and the job stays in the queue to be inspected.
    testsupport::WriteFile(testsupport::TempRoot() + "/config/Brimquell/PrintConfig.ini",
                           "[Ports]\r\nCOM1=" + testsupport::TempRoot() + "/config/Brimquell/PrintConfig.ini/port\r\n");
    CMainFrame& frame = Create();
    std::thread relay([] {
        // The literal is split because \x07abc would be read as one long hex escape. The explicit
        // length of 7 keeps the zero bytes, which would otherwise end the string.
        std::string bytes("\x01\x00\x00\x07" "abc", 7);
        CMainFrame::OnDirectPrintData(2, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
        // If the frame kept the pointer and not a copy, the job checked below would contain x
        // characters.
        bytes.assign(7, 'x');  // the sender's buffer may change at once
        CMainFrame::OnDirectPrintState(1);
    });
    relay.join();
    // The state is sent after the data and posts keep their order, so once the relay is up the
    // data has been handled as well.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return frame.RelayUp(); }));
    // The frame became a print job of the relay's slot, waiting for the port.
    ASSERT_EQ(frame.PrintJobs().size(), 1u);
    // The first four bytes are taken off and a form feed is added after "abc". The kind below is
    // the 2 passed with the data.
    EXPECT_EQ(frame.PrintJobs().front().data, "abc\f");
    EXPECT_EQ(frame.PrintJobs().front().kind, 2);
    EXPECT_EQ(frame.PrinterEventThread(), std::this_thread::get_id());
    EXPECT_EQ(platform::LiveMessageBlocks(), 0u);
}

struct StatusCase {
    const char* name;
    int code;
    const char* text;
};

class SpoolStatus : public Frame, public testing::WithParamInterface<StatusCase> {};

TEST_P(SpoolStatus, TextByCode)
{
    // The text comes in the GBK encoding of the program and is converted before the comparison.
    EXPECT_EQ(platform::GbkToQString(CMainFrame::SpoolStatusText(GetParam().code)), GetParam().text);
}

// Codes without a text of their own, such as 5 and -1000, give an empty string, and so does -6.
// Code -7 is not covered by these cases.
INSTANTIATE_TEST_SUITE_P(Frame, SpoolStatus,
    testing::Values(StatusCase{"Success", 0, "Success"}, StatusCase{"BadId", -1, "ID is invalid"},
                    StatusCase{"NullBuffer", -2, "Buffer is null"}, StatusCase{"BadPort", -3, "Port is invalid"},
                    StatusCase{"Reentrance", -4, "Function reentrance"},
                    StatusCase{"RedoFailed", -5, "Redo() Failed!\n请将此问题报告给 support@example.com"},
                    StatusCase{"Minus6Empty", -6, ""}, StatusCase{"NotReady", -8, "Printer is not ready to accept printing job"},
                    StatusCase{"Starting", -9, "启动程序"}, StatusCase{"NoDescriptor", -10, "cannot create new job descriptor"},
                    StatusCase{"Minus1000", -1000, ""}, StatusCase{"Other", 5, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct PortCase {
    const char* name;
    int port;
    const char* text;
};

class PortName : public testing::TestWithParam<PortCase> {};

// Indexes 0 to 3 are COM1 to COM4 and 4 to 7 are LPT1 to LPT4. The cases outside that range, -1
// and 9, give an empty name.
TEST_P(PortName, ByIndex) { EXPECT_EQ(CMainFrame::GetPortName(GetParam().port), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Frame, PortName,
    testing::Values(PortCase{"Com1", 0, "COM1"}, PortCase{"Com4", 3, "COM4"}, PortCase{"Lpt1", 4, "LPT1"},
                    PortCase{"Lpt4", 7, "LPT4"}, PortCase{"Negative", -1, ""}, PortCase{"Nine", 9, ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// Minimising or hiding the frame leaves the function bar shown as far as the arrow goes.
TEST_F(Frame, HidingTheFrameKeepsTheFunctionBarShown)
{
    CMainFrame& frame = Create();
    frame.show();
    Click(frame.HideBar()->Button());
    ASSERT_TRUE(frame.IsFunctionBarShown());
    // Hiding the frame makes its children invisible without hiding them one by one. The bar's flag
    // and the arrow must not take this for the user closing the bar, so it is back when the frame
    // is shown again.
    frame.hide();
    EXPECT_TRUE(frame.IsFunctionBarShown());
    EXPECT_EQ(frame.HideBar()->Button()->text(), "> ");
    frame.show();
    EXPECT_TRUE(frame.FunctionBar()->isVisible());
}
