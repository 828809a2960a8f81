// Creation of the main frame: bars, panes, tabs, timers, the printing path, and the start
// of the user's work (or only the automation report).
#include "MainFrame.h"

#include "KavloApp.h"
#include "SpoolWatchLibrary.h"

#include "Kavlo/common/MainIniFile.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/ResourcesQt.h"
#include "platform/TextQt.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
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
constexpr uint32_t kToolbarNormalBitmap = 254;
constexpr uint32_t kUserButtonBitmap = 363;
constexpr uint32_t kCmdUserButton = 32903;
constexpr uint32_t kCmdSwitchButton = 32904;
constexpr int kUserButtonWidth = 30;
constexpr int kLinkIconPaneWidth = 13;
constexpr int kScrollMsgPaneWidth = 1500;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

QSize CMainFrame::FunctionBarDefaultSize(const QRect& workArea)
{
    return {std::min(workArea.width() / 2, 550), std::max(workArea.height(), 550)};
}

int CMainFrame::StatisticsPeriodSeconds(const std::string& sendTime)
{
    // Leading number as atoi reads it; a period the timer cannot hold is cut to its limit.
    const long long seconds = std::strtoll(sendTime.c_str(), nullptr, 10);
    if (seconds <= 0) {
        return 3600;
    }
    return static_cast<int>(std::min<long long>(seconds, INT_MAX / 1000));
}

bool CMainFrame::CreateFunctionBar(const QRect& workArea)
{
    m_functionBar = new QDockWidget(QStringLiteral("Tool Tips"), this);
    m_functionBar->setObjectName(QStringLiteral("FunctionBar"));
    platform::SetDlgCtrlID(m_functionBar, kFunctionBarId);
    m_functionBar->setAllowedAreas(Qt::RightDockWidgetArea);
    m_functionBar->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    auto* content = new QWidget(m_functionBar);
    const QSize size = FunctionBarDefaultSize(workArea);
    content->resize(size);
    m_functionBar->setWidget(content);
    m_functionBar->resize(size);
    return true;
}

bool CMainFrame::CreateHideBar()
{
    // The bar that shows or hides the function bar; its arrow follows the bar's state.
    m_hideBar = new QDockWidget(this);
    m_hideBar->setObjectName(QStringLiteral("HideBar"));
    platform::SetDlgCtrlID(m_hideBar, kHideBarId);
    m_hideBar->setTitleBarWidget(new QWidget(m_hideBar));
    m_hideBar->setAllowedAreas(Qt::RightDockWidgetArea);
    m_hideBar->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* arrow = new QToolButton(m_hideBar);
    arrow->setArrowType(Qt::LeftArrow);
    arrow->setAutoRaise(true);
    connect(arrow, &QToolButton::clicked, this, [this, arrow] {
        const bool show = !m_functionBar->isVisible();
        m_functionBar->setVisible(show);
        arrow->setArrowType(show ? Qt::RightArrow : Qt::LeftArrow);
    });
    m_hideBar->setWidget(arrow);
    m_hideBar->setFixedHeight(std::max(height(), 1));
    return true;
}

bool CMainFrame::CreateNoticeBar()
{
    m_noticeBar = new QDockWidget(QStringLiteral("Scroll Tips"), this);
    m_noticeBar->setObjectName(QStringLiteral("NoticeBar"));
    platform::SetDlgCtrlID(m_noticeBar, kNoticeBarId);
    m_noticeBar->setAllowedAreas(Qt::BottomDockWidgetArea);
    auto* content = new QWidget(m_noticeBar);
    content->resize(40, 40);
    m_noticeBar->setWidget(content);
    m_noticeBar->resize(40, 40);
    return true;
}

bool CMainFrame::CreateToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    if (!platform::BuildToolBar(*m_toolBar, kFrameResource, kToolbarNormalBitmap,
                                [](uint32_t) { /* commands come with their issue */ })) {
        return false;
    }
    m_toolBar->setContentsMargins(1, 1, 1, 1);
    m_toolBar->setIconSize(QSize(16, 16));
    // The two account buttons sit over the slots of their commands.
    const uint32_t commands[2] = {kCmdUserButton, kCmdSwitchButton};
    for (int i = 0; i < 2; ++i) {
        QAction* slot = platform::FindCommandAction(m_toolBar, commands[i]);
        if (!slot) {
            continue;
        }
        auto* button = new QToolButton(m_toolBar);
        button->setFixedWidth(kUserButtonWidth);
        button->setToolTip(slot->text());
        if (i == 1) {
            button->setIcon(QIcon(platform::LoadPixmap(kUserButtonBitmap)));
            button->setStyleSheet(QStringLiteral("background: white"));
        }
        m_toolBar->insertWidget(slot, button);
        m_toolBar->removeAction(slot);
        m_userButtons[i] = button;
    }
    return true;
}

bool CMainFrame::CreateToolDialogBar()
{
    m_toolDialogBar = new QToolBar(this);
    m_toolDialogBar->setObjectName(QStringLiteral("ToolDialogBar"));
    platform::SetDlgCtrlID(m_toolDialogBar, kToolDialogBarId);
    return true;
}

bool CMainFrame::CreateStatusBar()
{
    m_statusBar = new QStatusBar(this);
    setStatusBar(m_statusBar);
    for (int id : kPaneIds) {
        auto* pane = new QLabel(m_statusBar);
        pane->setObjectName(QStringLiteral("Pane%1").arg(id));
        platform::SetDlgCtrlID(pane, id);
        if (id == kPaneMessage) {
            m_statusBar->addWidget(pane, 1);
        } else {
            m_statusBar->addPermanentWidget(pane);
        }
        m_panes[id] = pane;
    }
    m_panes[kPaneLinkIcon]->clear();
    m_panes[kPaneLinkIcon]->setFixedWidth(kLinkIconPaneWidth);
    return true;
}

bool CMainFrame::CreateScrollMsgBar()
{
    // A second status bar of one stretching pane, kept below the first.
    m_scrollMsgHolder = new QToolBar(this);
    m_scrollMsgHolder->setObjectName(QStringLiteral("ScrollMsgHolder"));
    m_scrollMsgHolder->setMovable(false);
    m_scrollMsgBar = new QStatusBar(m_scrollMsgHolder);
    m_scrollMsgBar->setObjectName(QStringLiteral("ScrollMsgBar"));
    m_scrollMsgBar->setSizeGripEnabled(false);
    auto* pane = new QLabel(m_scrollMsgBar);
    pane->setMinimumWidth(0);
    pane->resize(kScrollMsgPaneWidth, pane->height());
    m_scrollMsgBar->addWidget(pane, 1);
    m_scrollMsgBar->setAutoFillBackground(true);
    QPalette palette = m_scrollMsgBar->palette();
    palette.setColor(QPalette::Window, QColor(180, 180, 180));
    m_scrollMsgBar->setPalette(palette);
    m_scrollMsgHolder->addWidget(m_scrollMsgBar);
    addToolBar(Qt::BottomToolBarArea, m_scrollMsgHolder);
    return true;
}

void CMainFrame::CreateMdiTabs()
{
    m_mdiTabs = new QTabBar(this);
    m_mdiTabs->setObjectName(QStringLiteral("MdiTabs"));
    m_mdiTabs->setProperty("tabStyle", TabStyle());
}

void CMainFrame::DockBarBeside(QToolBar* bar, QToolBar* other)
{
    const Qt::ToolBarArea area = toolBarArea(other);
    addToolBar(area == Qt::NoToolBarArea ? Qt::TopToolBarArea : area, bar);
}

void CMainFrame::ReadCommandLineFlags()
{
    const std::string line = Lower(m_app.CommandLine());
    m_rawData = line.find("-rawdata") != std::string::npos;
    m_showAllSessions = line.find("-t") != std::string::npos;
}

int CMainFrame::OnCreate()
{
    // 1. the frame and its MDI client
    m_mdiArea = new QMdiArea(this);
    setCentralWidget(m_mdiArea);
    if (!platform::BuildMenuBar(*menuBar(), kFrameResource, [](uint32_t) {})) {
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
    addDockWidget(Qt::RightDockWidgetArea, m_functionBar);
    addDockWidget(Qt::BottomDockWidgetArea, m_noticeBar);
    LaterCall("SetupFunctionBar");
    LaterCall("SetupNoticeBar");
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
    LaterCall("StatisticsManagerApp");
    char sendTime[64] = {};
    platform::GetPrivateProfileString("BtnCnt", "SendTime", "3600", sendTime, sizeof sendTime,
                                      MainIniFilePath().c_str());
    SetTimer(m_timerStatistics, StatisticsPeriodSeconds(sendTime) * 1000);
    // 22-24. users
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
    CreateCompanionDialogs();
    SetupMessageButton();
    return 0;
}
