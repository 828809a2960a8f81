// Creation of the main frame in its order: bars, timers, the printing path, and the start
// of the user's work (or only the automation report). The bars themselves: MainFrameBars.cpp.
#include "MainFrame.h"
#include "terminal/web/panels/LccLog.h"
#include "ScrollMsgBar.h"

#include "KavloApp.h"
#include "terminal/web/FuncStatManager.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"
#include "controls/MDITabs.h"
#include "controls/MyBar.h"
#include "controls/HideBar.h"
#include "controls/TrueColorToolBar.h"
#include "terminal/session/TimerButton.h"

#include "terminal/common/MainIniFile.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QVBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

constexpr uint32_t kFrameResource = 128;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

int CMainFrame::StatisticsPeriodSeconds(const std::string& sendTime)
{
    // Leading number as atoi reads it; a period the timer cannot hold is cut to its limit.
    const long long seconds = std::strtoll(sendTime.c_str(), nullptr, 10);
    if (seconds <= 0) {
        return 3600;
    }
    return static_cast<int>(std::min<long long>(seconds, INT_MAX / 1000));
}

void CMainFrame::ReadCommandLineFlags()
{
    const std::string line = Lower(m_app.CommandLine());
    m_rawData = line.find("-rawdata") != std::string::npos;
    m_showAllSessions = line.find("-t") != std::string::npos;
    // The same switch writes the web debug log.
    SetLccLogSwitch(m_showAllSessions);
}

int CMainFrame::OnCreate()
{
    // 1. the frame and its MDI client
    // The sessions' area holds the tab strip (step 11) above the MDI client.
    auto* sessions = new QWidget(this);
    auto* column = new QVBoxLayout(sessions);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_mdiArea = new CMDIClientWnd(sessions);
    column->addWidget(m_mdiArea, 1);
    setCentralWidget(sessions);
    if (!platform::BuildMenuBar(*menuBar(), kFrameResource, [this](uint32_t id) { OnCommand(id); })) {
        return -1;
    }
    setWindowIcon(QIcon(platform::LoadPixmap(kFrameResource)));

    // 2-4. function bar, show/hide bar, notice bar
    QRect workArea(0, 0, 1024, 768);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        workArea = screen->availableGeometry();
    }
    if (!CreateFunctionBar(workArea) || !CreateHideBar() || !CreateNoticeBar()) {
        return -1;
    }
    // 5-7. toolbar, tool dialog bar, status bar
    if (!CreateToolBar() || !CreateToolDialogBar() || !CreateStatusBar()) {
        return -1;
    }
    // 8. docking
    addDockWidget(Qt::RightDockWidgetArea, m_hideBar);
    // Beside the hide bar, not under it: the arrow stays at its left edge.
    addDockWidget(Qt::RightDockWidgetArea, m_functionBar);
    splitDockWidget(m_hideBar, m_functionBar, Qt::Horizontal);
    addDockWidget(Qt::BottomDockWidgetArea, m_noticeBar);
    m_functionBar->CreatePages();
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        m_noticeBar->CreatePage(screen ? screen->geometry().width() : workArea.width());
    }
    // 9. the scrolling-message bar; function and notice bars start hidden
    if (!CreateScrollMsgBar()) {
        return -1;
    }
    m_functionBar->hide();
    m_noticeBar->hide();
    m_hideBar->show();
    // 10. toolbar at the top, the tool dialog bar beside it
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    DockBarBeside(m_toolDialogBar, m_toolBar);
    // The server's countdown button sits on the toolbar and counts on timer 124.
    TimerButton::SetHost(m_toolBar, [this] { SetTimer(m_timerButton, 1000); });
    // 11. tab strip
    CreateMdiTabs();
    // 12. clock
    SetTimer(kTimerClock, 1000);
    // 13. command-line flags
    ReadCommandLineFlags();
    // 14. printing path
    StartPrintingPath();
    // 15-17. plug-in bar, menu objects, DirectPrint
    BuildPlugInBar();
    StartDirectPrint();
    // 18. title
    setWindowTitle(platform::GbkToQString(platform::LoadString(0xE000)));
    // 19. the port check
    CheckSpoolIo();
    // 20. automation: only the state report
    if (m_app.IsAutomationStart()) {
        SetTimer(kTimerAutomationState, 200);
        m_automationStarted = true;
        return 0;
    }
    // 21. the user's work
    m_languagePending = true;
    SetTimer(m_timerCommands, 1000);
    SetTimer(m_timerUpdateTip, 20000);
    SetTimer(m_timerUpdateCheck, 7000);
    CFuncStatManager::GetInstance()->SetSettings(&m_app);
    char sendTime[64] = {};
    platform::GetPrivateProfileString("BtnCnt", "SendTime", "3600", sendTime, sizeof sendTime,
                                      MainIniFilePath().c_str());
    SetTimer(m_timerStatistics, StatisticsPeriodSeconds(sendTime) * 1000);
    // 22-24. users; the settings library tells this frame of its user changes
    SetSettingsOwner(m_target);
    RestoreUserAccounts();
    LoadCurrentUser();
    // 25. the account switch waits for timer 121
    m_accountSwitchAllowed = false;
    SetTimer(m_timerAccountSwitch, 4000);
    // 26-27. host link and the first sign-in
    BindHostLink();
    ActivateCurrentUser();
    RefreshUserButtonTip();
    // 28-29. companions and the message button
    CreateRefundFunctions();
    CreateCompanionDialogs();
    SetupMessageButton();
    m_archiveQueryPending = true;
    return 0;
}
