/*
 * Turns menu clicks, notification icon clicks and posted messages into calls on one frame window.
 * Menu items and posted commands meet in OnCommand, which handles show, hide and exit and leaves
 * other ids to the subclass. Posted messages enter through OnMessage, where the subclass has the
 * first say. The constructor sets up only the window and its message target; the subclass calls
 * StartFrame later for the parts that need its overrides.
 */
#include "printserver/common/qt/PrintFrame.h"

#include "platform/InstanceGuard.h"
#include "platform/qt/QtDispatcher.h"
#include "printserver/common/qt/PrintPictures.h"
#include "printserver/common/qt/SplashWnd.h"

#include <QMenu>
#include <QStatusTipEvent>

namespace {

constexpr int kTimerMs = 1000;
constexpr const char* kWatchPort = "LPT1";
constexpr int kTrayIconId = 7788;
constexpr int kTrayIcon = 145;

} // namespace

CPrintFrame::CPrintFrame(const char* windowClass, const QString& title)
    : m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    SetUpPrintFrame(*this, title);
    m_target = platform::RegisterTarget(
        windowClass,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
    m_instanceServer = std::make_unique<InstanceServer>();
    // The server is given m_target, so the target is registered first; a failed start leaves the
    // pointer null, which the destructor tests.
    if (!m_instanceServer->Start(windowClass, m_target)) {
        m_instanceServer.reset();
    }
}

CPrintFrame::~CPrintFrame()
{
    // The watch ends before the target is unregistered, because its reports are posted to that
    // target.
    printerwatch::Stop();
    CSplashWnd::HideSplashScreen();
    platform::UnregisterTarget(m_target);
    if (m_instanceServer) {
        m_instanceServer->Stop();
    }
}

// Call this from the subclass, not from this class's constructor, where OnTimer is still pure
// virtual. The panes come before the first OnTimer because SetStatusPaneText uses m_panes
// unchecked; m_tray is still null during that first call.
void CPrintFrame::StartFrame(const std::vector<CPrintStatusBar::Pane>& panes, const QString& trayTip,
                             const char* splashFile)
{
    m_panes = new CPrintStatusBar(panes, this);
    setStatusBar(m_panes);
    m_timer.start(kTimerMs, this);
    OnTimer();
    printerwatch::Start(kWatchPort, m_target, kPrinterWatch);
    m_tray = new CPrintTrayIcon(kTrayIconId, kTrayIcon, trayTip, [this](int lParam) { OnTrayNotify(lParam); }, this);
    CSplashWnd::ShowSplashScreen(splashFile, this);
}

QAction* CPrintFrame::AddCommand(QMenu* menu, int id, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    // A second item with the same id replaces the first here, so Command returns the latest.
    m_commands[id] = action;
    return action;
}

// These items stay out of m_commands: PopupTrayMenu deletes the menu when it closes, and a stored
// pointer would dangle.
QAction* CPrintFrame::AddTrayItem(QMenu* menu, int id, const QString& text, int bitmap)
{
    QAction* action = menu->addAction(text);
    action->setData(id);
    if (bitmap != 0) {
        action->setIcon(PrintIcon(bitmap));
    }
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    return action;
}

void CPrintFrame::OnCommand(int id)
{
    switch (id) {
    case kShowWindow:
        showNormal();
        break;
    case kHideWindow:
        hide();
        break;
    case kAppExit:
        close();
        break;
    default:
        OnFrameCommand(id);
        break;
    }
    UpdateCommandUI();
}

QAction* CPrintFrame::Command(int id) const
{
    const auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

void CPrintFrame::SetStatusPaneText(int pane, const QString& text)
{
    m_panes->SetPaneText(pane, text);
}

platform::LResult CPrintFrame::OnTrayNotify(int lParam)
{
    if (lParam == CPrintTrayIcon::kLeftDoubleClick) {
        showNormal();
    } else if (lParam == CPrintTrayIcon::kRightButtonDown) {
        PopupTrayMenu(*this, MakeTrayMenu());
    }
    return lParam;
}

void CPrintFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    HideWhenMinimised(*this, event);
}

bool CPrintFrame::event(QEvent* event)
{
    // Taken before QMainWindow sees it, which would show the tip as a temporary message covering
    // the panes. Until StartFrame has made the panes, tips go to the base class.
    if (event->type() == QEvent::StatusTip && m_panes) {
        // Menu help texts go into the first pane; the other panes stay.
        SetStatusPaneText(0, static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void CPrintFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId()) {
        OnTimer();
        return;
    }
    QMainWindow::timerEvent(event);
}

platform::LResult CPrintFrame::OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    platform::LResult result = 0;
    // The subclass is asked first, so it can also take over the shared messages below; result
    // counts only when it returns true.
    if (OnFrameMessage(message, wParam, lParam, result)) {
        return result;
    }
    switch (message) {
    case kCommand:
        // Only the low 16 bits are the id: 0x00018023 gives 0x8023, which is 32803, kShowWindow.
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 1;
    case kClose:
        close();
        return 1;
    case kTrayNotify:
        return OnTrayNotify(static_cast<int>(lParam));
    case kPrinterWatch:
        UpdatePrinterStatus();
        return 1;
    case kMsgInstanceIsVisible:
        // A hidden window answers 2, which stays distinct from the 0 given for an unhandled
        // message.
        return isVisible() ? 1 : 2;
    case kMsgInstanceActivate:
        showNormal();
        raise();
        activateWindow();
        return 1;
    default:
        return 0;
    }
}
