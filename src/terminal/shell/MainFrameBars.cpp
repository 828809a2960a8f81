// The frame's bars, panes and tabs as plain Qt widgets, each made by one function that
// creation calls in its order.
#include "MainFrame.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"

#include <QAction>
#include <QBoxLayout>
#include <QDockWidget>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr uint32_t kFrameResource = 128;
constexpr uint32_t kToolbarNormalBitmap = 254;
constexpr uint32_t kToolbarDisabledBitmap = 253;
constexpr uint32_t kUserButtonBitmap = 363;
constexpr uint32_t kCmdUserButton = 32903;
constexpr uint32_t kCmdSwitchButton = 32904;
constexpr int kUserButtonWidth = 30;
constexpr int kLinkIconPaneWidth = 13;
constexpr int kScrollMsgPaneWidth = 1500;

} // namespace

QSize CMainFrame::FunctionBarDefaultSize(const QRect& workArea)
{
    return {std::min(workArea.width() / 2, 550), std::max(workArea.height(), 550)};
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
    m_hideBar->setWidget(arrow);  // the dock area gives it the frame's height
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
                                [this](uint32_t id) { OnCommand(id); })) {
        return false;
    }
    // Disabled buttons take their slot of the disabled strip, as the normal ones do of theirs.
    const QSize button = m_toolBar->iconSize();
    const QPixmap disabled = platform::LoadPixmap(kToolbarDisabledBitmap);
    int slot = 0;
    for (QAction* action : m_toolBar->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        const int x = slot++ * button.width();
        if (!disabled.isNull() && x + button.width() <= disabled.width() && !action->icon().isNull()) {
            QIcon icon = action->icon();
            icon.addPixmap(disabled.copy(x, 0, button.width(), std::min(button.height(), disabled.height())),
                           QIcon::Disabled);
            action->setIcon(icon);
        }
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
    // Inside a toolbar the bar would fill with the button colour; it fills with its own.
    m_scrollMsgBar->setBackgroundRole(QPalette::Window);
    QPalette palette = m_scrollMsgBar->palette();
    palette.setColor(QPalette::Window, QColor(180, 180, 180));
    m_scrollMsgBar->setPalette(palette);
    m_scrollMsgHolder->addWidget(m_scrollMsgBar);
    addToolBar(Qt::BottomToolBarArea, m_scrollMsgHolder);
    return true;
}

void CMainFrame::CreateMdiTabs()
{
    // Laid out between the bars and the MDI client, never over the menu bar.
    QWidget* sessions = centralWidget();
    m_mdiTabs = new QTabBar(sessions);
    m_mdiTabs->setObjectName(QStringLiteral("MdiTabs"));
    m_mdiTabs->setProperty("tabStyle", TabStyle());
    static_cast<QBoxLayout*>(sessions->layout())->insertWidget(0, m_mdiTabs);
}

void CMainFrame::DockBarBeside(QToolBar* bar, QToolBar* other)
{
    const Qt::ToolBarArea area = toolBarArea(other);
    addToolBar(area == Qt::NoToolBarArea ? Qt::TopToolBarArea : area, bar);
}
