// The frame's bars, panes and tabs, each made by one function that creation calls in its
// order.
#include "MainFrame.h"
#include "ScrollMsgBar.h"
#include "UserListDlg.h"

#include "controls/ButtonST.h"
#include "controls/CommonTipDlg.h"
#include "controls/HideBar.h"
#include "controls/MDITabs.h"
#include "controls/MyBar.h"
#include "controls/TrueColorToolBar.h"

#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloView.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QAction>
#include <QBoxLayout>
#include <QDockWidget>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

// Builds the frame's docks, toolbars, status panes and tab strip, and holds a few calls that act
// on them. Each creator leaves its widget in a member that later code uses, so the order of
// creation matters: the hide bar, for one, is handed to a function bar that must already exist.
// Only CreateToolBar can report failure, when its resource or its pictures do not load. The
// toolbar and its two account buttons lead back to OnCommand.
constexpr uint32_t kFrameResource = 128;
constexpr uint32_t kToolbarNormalBitmap = 254;
constexpr uint32_t kToolbarDisabledBitmap = 253;
constexpr uint32_t kUserButtonBitmap = 363;
constexpr uint32_t kCmdUserButton = 32903;
constexpr uint32_t kCmdSwitchButton = 32904;
constexpr int kUserButtonWidth = 30;
constexpr int kLinkIconPaneWidth = 13;

} // namespace

QSize CMainFrame::FunctionBarDefaultSize(const QRect& workArea)
{
    // Half the work area's width but at most 550, and its full height but at least 550: an area of
    // 1920 by 1040 gives 550 by 1040, one of 1000 by 500 gives 500 by 550.
    return {std::min(workArea.width() / 2, 550), std::max(workArea.height(), 550)};
}

bool CMainFrame::CreateFunctionBar(const QRect& workArea)
{
    m_functionBar = new CMyBar(this);
    m_functionBar->setObjectName(QStringLiteral("FunctionBar"));
    m_functionBar->setAllowedAreas(Qt::RightDockWidgetArea);
    m_functionBar->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                               QDockWidget::DockWidgetClosable);
    const QSize size = FunctionBarDefaultSize(workArea);
    m_functionBar->widget()->resize(size);
    m_functionBar->resize(size);
    m_functionBarWidth = size.width();
    // The bar reaches the frame through two functions: one gives the current account's user name,
    // or an empty string when there is no account, the other starts a frame timer.
    m_functionBar->SetFrameLink({
        [this] {
            CUserAccount* account = CurrentAccount();
            if (!account)
                return std::string();
            const MUL_KAVLO_INFO& record = account->Records().KavloInfo;
            // The name may fill its whole array without a closing zero, so the length is bounded
            // by the array's size.
            return std::string(record.UserName, strnlen(record.UserName, sizeof record.UserName));
        },
        [this](int id, int ms) { SetTimer(id, ms); },
    });
    // Keeps the flag true to the bar when it reports itself hidden, since OnRightBar toggles from
    // this flag and the menu's check mark shows it.
    m_functionBar->SetOnHidden([this] { m_functionBarShown = false; });
    return true;
}

bool CMainFrame::CreateHideBar()
{
    // The bar that shows or hides the function bar; its arrow follows the bar's state.
    m_hideBar = new CHideBar(this);
    m_hideBar->setObjectName(QStringLiteral("HideBar"));
    platform::SetDlgCtrlID(m_hideBar, kHideBarId);
    m_hideBar->setAllowedAreas(Qt::RightDockWidgetArea);
    m_hideBar->SetBarHeight(height());
    m_hideBar->SetNotifyWindow(m_target);
    // CreateFunctionBar must have run before this point, as the function bar has to exist to
    // receive the hide bar.
    m_functionBar->SetHideBar(m_hideBar);
    return true;
}

bool CMainFrame::CreateNoticeBar()
{
    m_noticeBar = new CTipScrollBar(*this);
    return true;
}

void CMainFrame::AddScrollMsg(const ScrollMsg& notice) { m_scrollMsgBar->AddScrollMsg(notice); }

void CMainFrame::ShowMessagePage() { m_noticeBar->ShowMessagePage(); }

void CMainFrame::OpenNoticePane(const std::string& from, const std::string& url)
{
    // The names are compared exactly, letter case included. Any other sender gives kNoPane, and
    // the call ends without bringing up the bar.
    const int pane = from == "Hotel" ? CMyBar::kHotelPane
                     : from == "Car" ? CMyBar::kCarPane
                     : from == "Airline" ? CMyBar::kAirlinePane
                                         : CMyBar::kNoPane;
    if (pane == CMyBar::kNoPane)
        return;
    ShowFunctionBar();
    m_functionBar->OpenWebPane(pane, url);
}

bool CMainFrame::CreateToolBar()
{
    m_toolBar = new CTrueColorToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    // Each button built from the resource calls OnCommand with its own id, the same entry the two
    // account buttons use below.
    if (!platform::BuildToolBar(*m_toolBar, kFrameResource, kToolbarNormalBitmap,
                                [this](uint32_t id) { OnCommand(id); })) {
        return false;
    }
    m_toolBar->setContentsMargins(1, 1, 1, 1);
    // The two account buttons sit over the slots of their commands.
    const uint32_t commands[2] = {kCmdUserButton, kCmdSwitchButton};
    // A command the toolbar lacks keeps -1 here: its button is not made, and the picture step
    // further down skips it.
    int slotImages[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        QAction* slot = platform::FindCommandAction(m_toolBar, commands[i]);
        if (!slot) {
            continue;
        }
        const QList<QAction*> actions = m_toolBar->actions();
        // The picture index is the number of actions before the slot, separators left out: with
        // one button, a separator and then the slot, it is 1. The widget put in for the first slot
        // counts as one action too, so the count for the second slot still holds.
        slotImages[i] = static_cast<int>(std::count_if(actions.begin(), actions.begin() + actions.indexOf(slot),
                                                       [](QAction* a) { return !a->isSeparator(); }));
        auto* button = new CButtonST(m_toolBar);
        button->setFixedWidth(kUserButtonWidth);
        button->SetTipText(platform::QStringToGbk(slot->text()).c_str());
        // The second button has a fixed picture of its own. The first opens the user list and gets
        // its picture only after the strip has been loaded.
        if (i == 1) {
            button->SetStateBitmaps(kUserButtonBitmap, Qt::white, 0, Qt::white);
            button->SetStateColor(CButtonST::BTNST_COLOR_BK_OUT, Qt::white);
            button->SetStateColor(CButtonST::BTNST_COLOR_BK_IN, Qt::white);
        } else {
            button->ResetDropDown();
            button->SetDropDownMaker([this](CButtonST* owner, uint8_t mode) -> CDropDownDlg* {
                return new CUserListDlg(owner, mode, UserListHost());
            });
        }
        // Copied for the click handler, which runs long after this pass of the loop has ended.
        const uint32_t command = commands[i];
        connect(button, &QAbstractButton::clicked, this, [this, command] { OnCommand(command); });
        // The widget goes in before the slot comes out, because insertWidget needs the slot still
        // in the toolbar to find the position.
        m_toolBar->insertWidget(slot, button);
        m_toolBar->removeAction(slot);
        m_userButtons[i] = button;
    }
    // True-colour pictures: normal and hot from one strip, disabled from another.
    if (!m_toolBar->LoadImages(16, kToolbarNormalBitmap, kToolbarNormalBitmap, kToolbarDisabledBitmap)) {
        return false;
    }
    // The current-user button shows its slot's picture.
    const std::vector<QPixmap>& images = m_toolBar->ImageList(CTrueColorToolBar::TB_SETIMAGELIST);
    // The range check covers both a missing slot and a strip with fewer pictures than the toolbar
    // has buttons.
    if (m_userButtons[0] && slotImages[0] >= 0 && slotImages[0] < static_cast<int>(images.size())) {
        m_userButtons[0]->SetStateBitmaps(images[slotImages[0]].toImage(), m_toolBar->LastTransparentColor(), QImage(),
                                          QColor());
    }
    GetCommonTipDlg()->SetFrame(this, m_toolBar);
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
        // The message pane takes the spare width through its stretch of 1. The others are
        // permanent widgets, which Qt keeps at the right end, where temporary messages do not
        // cover them.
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
    m_scrollMsgBar = new CScrollMsgBar(m_scrollMsgHolder);
    // OnMessageBar shows and hides the holder, and this bar goes with it.
    m_scrollMsgHolder->addWidget(m_scrollMsgBar);
    addToolBar(Qt::BottomToolBarArea, m_scrollMsgHolder);
    return true;
}

void CMainFrame::CreateMdiTabs()
{
    // Laid out between the bars and the MDI client, never over the menu bar.
    m_mdiTabs = new CMDITabs;
    m_mdiTabs->setObjectName(QStringLiteral("MdiTabs"));
    m_mdiTabs->setProperty("tabStyle", TabStyle());
    // The cast checks nothing, so the central widget must already have a box layout when this
    // runs. The two style flags are independent and may be combined.
    m_mdiTabs->CreateTabs(static_cast<QBoxLayout*>(centralWidget()->layout()), m_mdiArea,
                          (m_tabStyleFirst ? CMDITabs::kTabsOnTop : 0) | (m_tabStyleSecond ? CMDITabs::kShowIcons : 0));
    // Given as a function and not as a value, so the strip reads the flag as it stands at the time
    // of asking.
    m_mdiTabs->SetShowLogWindow([this] { return m_showLogWindow; });
    // A session view answers the tab strip's menu query (33684); frames of hidden session
    // kinds get no tab.
    m_mdiTabs->SetMenuQuery([](QMdiSubWindow* window) -> QMenu* {
        auto* view = qobject_cast<CKavloView*>(window->widget());
        // The view returns the menu's pointer as the message result. A window that holds something
        // other than a session view yields null.
        return view ? reinterpret_cast<QMenu*>(platform::SendMessage(view->Target(), CKavloView::kMsgTabMenu, 0, 0))
                    : nullptr;
    });
    m_mdiTabs->SetOpenedHiddenQuery([](QMdiSubWindow* window) {
        auto* frame = qobject_cast<CChildFrame*>(window);
        return frame && frame->IsHiddenKind();
    });
}

void CMainFrame::DockBarBeside(QToolBar* bar, QToolBar* other)
{
    // Qt reports NoToolBarArea for a bar that is not docked in this window; the new bar then goes
    // to the top.
    const Qt::ToolBarArea area = toolBarArea(other);
    addToolBar(area == Qt::NoToolBarArea ? Qt::TopToolBarArea : area, bar);
}
