// CMainFrame and CConsoleView: the console's window, its menus, status panes, notification
// icon and the unlock sequence of manual ticketing.
#include "printserver/console/ConsoleApp.h"

#include "platform/InstanceGuard.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/qt/QtDispatcher.h"
#include "printlink/WirePrint.h"
#include "printserver/common/qt/PrintFrameParts.h"
#include "printserver/common/qt/PrintPictures.h"
#include "printserver/common/qt/SplashWnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>


using namespace printconsole;

namespace {

constexpr int kTimerMs = 1000;
constexpr const char* kWatchPort = "LPT1";
constexpr const char* kSplashFile = "WXClient.bmp";

} // namespace

// ---- CConsoleView

CConsoleView::CConsoleView(CConsoleApp& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void CConsoleView::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    if (event->isAutoRepeat()) {
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_F12) {
        m_kept = {0, 0, Qt::Key_F12};
        return;
    }
    if (m_sequence[0] != 0 && m_kept[0] == m_sequence[0] && m_kept[1] == m_sequence[1] &&
        m_kept[2] == m_sequence[2] && key == m_sequence[3]) {
        m_kept = {};
        m_app.OnCommand(ID_MANUAL_TICKET);
        return;
    }
    m_kept = {m_kept[1], m_kept[2], key};
}

// ---- CMainFrame

CMainFrame::CMainFrame(CConsoleApp& app)
    : m_app(app), m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    SetUpPrintFrame(*this, QStringLiteral("机票打印服务器"));
    m_target = platform::RegisterTarget(
        CConsoleApp::kMainWindowClass,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
    m_instanceServer = std::make_unique<InstanceServer>();
    if (!m_instanceServer->Start(CConsoleApp::kMainWindowClass, m_target)) {
        m_instanceServer.reset();
    }
    BuildMenu();
    m_view = new CConsoleView(app, this);
    setCentralWidget(m_view);
    setFocusProxy(m_view);
    m_panes = new CPrintStatusBar({{QString(), 100, false, false},
                                   {QStringLiteral(" "), 16, false, false},
                                   {QStringLiteral("打印机状态"), 180, true, false},
                                   {QStringLiteral("打印任务指数显示在这里"), 70, true, false},
                                   {QStringLiteral("当前时间"), 0, true, true}},
                                  this);
    setStatusBar(m_panes);
    m_timer.start(kTimerMs, this);
    OnTimer();
    printerwatch::Start(kWatchPort, m_target, kMsgPrinterWatch);
    m_tray = new CPrintTrayIcon(kTrayIconId, 145, QStringLiteral("机票打印服务\n岚桥集团\n研发中心"),
                                [this](int lParam) { OnTrayNotify(lParam); }, this);
    CSplashWnd::ShowSplashScreen(kSplashFile, this);
}

CMainFrame::~CMainFrame()
{
    printerwatch::Stop();
    CSplashWnd::HideSplashScreen();
    platform::UnregisterTarget(m_target);
    if (m_instanceServer) {
        m_instanceServer->Stop();
    }
}

void CMainFrame::BuildMenu()
{
    const auto add = [this](QMenu* menu, int id, const QString& text) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        m_commands[id] = action;
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    add(file, ID_APP_EXIT, QStringLiteral("退出(&X)"));
    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    add(tools, ID_PRINTER_CONFIG, QStringLiteral("配置打票机"));
    tools->addSeparator();
    add(tools, ID_AIRLINE_PREVIEW, QStringLiteral("显示本票票样"))->setCheckable(true);
    add(tools, ID_BSP_PREVIEW, QStringLiteral("显示BSP票样"))->setCheckable(true);
    tools->addSeparator();
    QMenu* advanced = tools->addMenu(QStringLiteral("高级选项"));
    add(advanced, ID_TEST_PRINT, QStringLiteral("打印标准测试票样"));
    advanced->addSeparator();
    add(advanced, ID_CLEAR_QUEUES, QStringLiteral("清除积票"));
    advanced->addSeparator();
    add(advanced, ID_REGISTER_SERVER, QStringLiteral("注册COM组件"));
    add(advanced, ID_DRIVER_TEST, QStringLiteral("KV3驱动程序安装测试"));
    add(advanced, ID_CONNECT_SERVER, QStringLiteral("连接打票机共享服务器"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    add(help, ID_PROGRAM_PATH, QStringLiteral("安装路径..."));
    help->addSeparator();
    add(help, ID_APP_ABOUT, QStringLiteral("关于机票打印程序(&A)..."));
    for (QMenu* menu : {tools, advanced}) {
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    }
    UpdateCommandUI();
}

QAction* CMainFrame::Command(int id) const
{
    const auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

void CMainFrame::UpdateCommandUI()
{
    if (QAction* connect = Command(ID_CONNECT_SERVER)) {
        connect->setEnabled(m_app.PrintMode() == 2 && m_app.LinkState() != 1);
    }
    if (QAction* airline = Command(ID_AIRLINE_PREVIEW)) {
        airline->setChecked(m_app.AirlinePreview());
    }
    if (QAction* bsp = Command(ID_BSP_PREVIEW)) {
        bsp->setChecked(m_app.BspPreview());
    }
}

void CMainFrame::OnCommand(int id)
{
    switch (id) {
    case ID_SHOW_WINDOW:
        showNormal();
        break;
    case ID_HIDE_WINDOW:
        hide();
        break;
    case ID_APP_EXIT:
        close();
        break;
    default:
        m_app.OnCommand(id);
        break;
    }
    UpdateCommandUI();
}

void CMainFrame::SetStatusPaneText(int pane, const QString& text)
{
    m_panes->SetPaneText(pane, text);
}

void CMainFrame::OnTimer()
{
    const std::array<size_t, 3> counts = m_app.QueueCounts();
    SetStatusPaneText(3, QStringLiteral("INDEX:%1.%2.%3").arg(counts[0]).arg(counts[1]).arg(counts[2]));
    SetStatusPaneText(4, PrintClockText());
    UpdatePrinterStatus();
}

void CMainFrame::UpdatePrinterStatus()
{
    const PrinterStateView view =
        DescribePrinterState(m_app.PrintMode(), m_app.LinkState(), printerwatch::LastStatus());
    if (view.icon != 0) {
        m_panes->SetPaneIcon(1, view.icon);
    }
    SetStatusPaneText(2, QString::fromStdString(view.text));
}

QMenu* CMainFrame::MakeTrayMenu()
{
    auto* menu = new QMenu(QStringLiteral("通知区快捷菜单"));
    const auto add = [this, menu](int id, const QString& text, int bitmap) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        if (bitmap != 0) {
            action->setIcon(PrintIcon(bitmap));
        }
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        return action;
    };
    add(ID_TRAY_TITLE, QStringLiteral("机票打印程序"), 0)->setEnabled(false);
    menu->addSeparator();
    add(ID_SHOW_WINDOW, QStringLiteral("显示主窗口"), 138);
    add(ID_HIDE_WINDOW, QStringLiteral("隐藏主窗口"), 129);
    menu->addSeparator();
    add(ID_APP_EXIT, QStringLiteral("退出(&X)"), 142);
    menu->addSeparator();
    add(ID_APP_ABOUT, QStringLiteral("关于..."), 141);
    return menu;
}

platform::LResult CMainFrame::OnTrayNotify(int lParam)
{
    if (lParam == CPrintTrayIcon::kLeftDoubleClick) {
        showNormal();
    } else if (lParam == CPrintTrayIcon::kRightButtonDown) {
        PopupTrayMenu(*this, MakeTrayMenu());
    }
    return lParam;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_app.LockCount() > 0 && !m_closeAllowed) {
        platform::ShowMessageBox(nullptr, platform::Utf8ToGbk("其它程序正在使用机票打印服务，请先关闭该程序"), {},
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        hide();
        event->ignore();
        return;
    }
    m_tray->Remove();
    WX_Cleanup();
    m_timer.stop();
    event->accept();
    QCoreApplication::quit();
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    HideWhenMinimised(*this, event);
}

bool CMainFrame::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        // Menu help texts go into the first pane; the other panes stay.
        SetStatusPaneText(0, static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void CMainFrame::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId()) {
        OnTimer();
        return;
    }
    QMainWindow::timerEvent(event);
}

platform::LResult CMainFrame::OnMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam)
{
    switch (message) {
    case WM_COMMAND:
        OnCommand(static_cast<int>(wParam & 0xFFFF));
        return 1;
    case WM_CLOSE:
        close();
        return 1;
    case WM_TICKET_IMAGE: {
        auto* block = reinterpret_cast<void*>(lParam);
        ticketdata::Brimquell_Ticket_Sample image = *static_cast<ticketdata::Brimquell_Ticket_Sample*>(block);
        platform::FreeMessageBlock(block);
        m_app.OnTicketImage(image);
        return 1;
    }
    case WM_LEDGER_DONE:
        m_app.OnLedgerDone(static_cast<int>(wParam));
        return 1;
    case WM_WX_DATA:
        platform::PostMessage(m_target, WM_COMMAND, ID_SERVER_REPLY, 0);
        return 1;
    case WM_WX_LINK:
        m_app.OnServerLink(static_cast<int>(wParam));
        return 1;
    case WM_TRAY_NOTIFY:
        return OnTrayNotify(static_cast<int>(lParam));
    case kMsgPrinterWatch:
        UpdatePrinterStatus();
        return 1;
    case kMsgTicketPrinted:
        m_app.OnTicketPrinted(static_cast<int>(static_cast<intptr_t>(wParam)));
        return 1;
    case kMsgTestPrinted:
        m_app.OnTestPrinted(static_cast<int>(static_cast<intptr_t>(wParam)));
        return 1;
    case kMsgInstanceIsVisible:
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
