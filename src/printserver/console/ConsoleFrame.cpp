// CMainFrame and CConsoleView: the console's window, its menus, status panes, notification
// icon and the unlock sequence of manual ticketing.
#include "printserver/console/ConsoleApp.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "printlink/WirePrint.h"
#include "printserver/common/qt/PrintFrameParts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>


using namespace printconsole;

namespace {

constexpr const char* kSplashFile = "WXClient.bmp";

} // namespace

// ---- CConsoleView

CConsoleView::CConsoleView(CConsoleApp& app, QWidget* parent) : QWidget(parent), m_app(app)
{
    // Without a focus policy the widget would get no key releases; the frame's focus proxy also
    // leads here.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// Keeps the last three released keys in m_kept and compares them, plus the current one, with
// m_sequence. For a sequence A B C D, releasing A, B, C leaves {A, B, C}, and D then completes it.
// Any other key shifts the window by one, so a wrong key needs no special reset.
void CConsoleView::keyReleaseEvent(QKeyEvent* event)
{
    QWidget::keyReleaseEvent(event);
    // A key held down can send repeated releases; counting them would push the earlier keys out of
    // m_kept.
    if (event->isAutoRepeat()) {
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_F12) {
        // Wipes the progress made so far: A, B, F12, C, D ends with {0, F12, C} before D and does
        // not match. A full A B C D after F12 still works, since three more keys push F12 out.
        m_kept = {0, 0, Qt::Key_F12};
        return;
    }
    // The zero test keeps a switched-off sequence from matching the zeros that m_kept starts with.
    if (m_sequence[0] != 0 && m_kept[0] == m_sequence[0] && m_kept[1] == m_sequence[1] &&
        m_kept[2] == m_sequence[2] && key == m_sequence[3]) {
        // Cleared before the command runs, so the next unlock needs all four keys again, even for
        // releases that arrive while the command is busy.
        m_kept = {};
        m_app.OnCommand(ID_MANUAL_TICKET);
        return;
    }
    m_kept = {m_kept[1], m_kept[2], key};
}

// ---- CMainFrame

CMainFrame::CMainFrame(CConsoleApp& app) : CPrintFrame(CConsoleApp::kMainWindowClass, QStringLiteral("机票打印服务器")), m_app(app)
{
    BuildMenu();
    m_view = new CConsoleView(app, this);
    setCentralWidget(m_view);
    setFocusProxy(m_view);
    // The order of the panes matters: OnTimer and UpdatePrinterStatus address them by index, 1 for
    // the printer icon, 2 for its state, 3 for the queue counts and 4 for the time.
    StartFrame({{QString(), 100, false, false},
                {QStringLiteral(" "), 16, false, false},
                {QStringLiteral("打印机状态"), 180, true, false},
                {QStringLiteral("打印任务指数显示在这里"), 70, true, false},
                {QStringLiteral("当前时间"), 0, true, true}},
               QStringLiteral("机票打印服务\n岚桥集团\n研发中心"), kSplashFile);
}

void CMainFrame::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    AddCommand(file, ID_APP_EXIT, QStringLiteral("退出(&X)"));
    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    AddCommand(tools, ID_PRINTER_CONFIG, QStringLiteral("配置打票机"));
    tools->addSeparator();
    AddCommand(tools, ID_AIRLINE_PREVIEW, QStringLiteral("显示本票票样"))->setCheckable(true);
    AddCommand(tools, ID_BSP_PREVIEW, QStringLiteral("显示BSP票样"))->setCheckable(true);
    tools->addSeparator();
    QMenu* advanced = tools->addMenu(QStringLiteral("高级选项"));
    AddCommand(advanced, ID_TEST_PRINT, QStringLiteral("打印标准测试票样"));
    advanced->addSeparator();
    AddCommand(advanced, ID_CLEAR_QUEUES, QStringLiteral("清除积票"));
    advanced->addSeparator();
    AddCommand(advanced, ID_REGISTER_SERVER, QStringLiteral("注册COM组件"));
    AddCommand(advanced, ID_DRIVER_TEST, QStringLiteral("KV3驱动程序安装测试"));
    AddCommand(advanced, ID_CONNECT_SERVER, QStringLiteral("连接打票机共享服务器"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    AddCommand(help, ID_PROGRAM_PATH, QStringLiteral("安装路径..."));
    help->addSeparator();
    AddCommand(help, ID_APP_ABOUT, QStringLiteral("关于机票打印程序(&A)..."));
    // Both menus hold items that depend on the application's state, so they are brought up to date
    // each time they open.
    for (QMenu* menu : {tools, advanced}) {
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    }
    UpdateCommandUI();
}

void CMainFrame::UpdateCommandUI()
{
    if (QAction* connect = Command(ID_CONNECT_SERVER)) {
        // Connecting makes sense just in print mode 2 while the link state is not 1: mode 1 greys
        // the item, mode 2 with link 0 enables it, mode 2 with link 1 greys it again.
        connect->setEnabled(m_app.PrintMode() == 2 && m_app.LinkState() != 1);
    }
    if (QAction* airline = Command(ID_AIRLINE_PREVIEW)) {
        // A click flips a checkable action by itself; the application's flag is what counts, so
        // the mark is set from it again here.
        airline->setChecked(m_app.AirlinePreview());
    }
    if (QAction* bsp = Command(ID_BSP_PREVIEW)) {
        bsp->setChecked(m_app.BspPreview());
    }
}

void CMainFrame::OnFrameCommand(int id)
{
    m_app.OnCommand(id);
}

void CMainFrame::OnTimer()
{
    const std::array<size_t, 3> counts = m_app.QueueCounts();
    // Counts of 3, 1 and 0 show as "INDEX:3.1.0".
    SetStatusPaneText(3, QStringLiteral("INDEX:%1.%2.%3").arg(counts[0]).arg(counts[1]).arg(counts[2]));
    SetStatusPaneText(4, PrintClockText());
    UpdatePrinterStatus();
}

void CMainFrame::UpdatePrinterStatus()
{
    const PrinterStateView view =
        DescribePrinterState(m_app.PrintMode(), m_app.LinkState(), printerwatch::LastStatus());
    // Icon 0 means no new picture, and the pane keeps the one it had.
    if (view.icon != 0) {
        StatusPanes()->SetPaneIcon(1, view.icon);
    }
    SetStatusPaneText(2, QString::fromStdString(view.text));
}

QMenu* CMainFrame::MakeTrayMenu()
{
    auto* menu = new QMenu(QStringLiteral("通知区快捷菜单"));
    // The title entry is a disabled heading, so it can't be chosen and sends no command.
    AddTrayItem(menu, ID_TRAY_TITLE, QStringLiteral("机票打印程序"), 0)->setEnabled(false);
    menu->addSeparator();
    AddTrayItem(menu, ID_SHOW_WINDOW, QStringLiteral("显示主窗口"), 138);
    AddTrayItem(menu, ID_HIDE_WINDOW, QStringLiteral("隐藏主窗口"), 129);
    menu->addSeparator();
    AddTrayItem(menu, ID_APP_EXIT, QStringLiteral("退出(&X)"), 142);
    menu->addSeparator();
    AddTrayItem(menu, ID_APP_ABOUT, QStringLiteral("关于..."), 141);
    return menu;
}

// Refuses the close while LockCount() is above 0, unless AllowClose() was called before. A refused
// close still hides the window, and the event must be ignored or Qt would carry on closing it. An
// accepted close takes down the notification icon, the server link and the timer first, then asks
// the event loop to end.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_app.LockCount() > 0 && !m_closeAllowed) {
        platform::ShowMessageBox(nullptr, platform::Utf8ToGbk("其它程序正在使用机票打印服务，请先关闭该程序"), {},
                                 platform::MB_OK | platform::MB_ICONINFORMATION);
        hide();
        event->ignore();
        return;
    }
    TrayIcon()->Remove();
    WX_Cleanup();
    StopTimer();
    event->accept();
    QCoreApplication::quit();
}

bool CMainFrame::OnFrameMessage(uint32_t message, platform::WParam wParam, platform::LParam lParam,
                                platform::LResult& result)
{
    // Preset for the handled messages; for the others the return value false tells the caller that
    // nothing was done here.
    result = 1;
    switch (message) {
    case WM_TICKET_IMAGE: {
        // lParam carries a message block that this handler owns and must free. The sample is
        // copied out first, so OnTicketImage works on its own copy and the block is released
        // before any long work starts. The sender has to post a block that holds a complete
        // sample.
        auto* block = reinterpret_cast<void*>(lParam);
        ticketdata::Brimquell_Ticket_Sample image = *static_cast<ticketdata::Brimquell_Ticket_Sample*>(block);
        platform::FreeMessageBlock(block);
        m_app.OnTicketImage(image);
        return true;
    }
    case WM_LEDGER_DONE:
        m_app.OnLedgerDone(static_cast<int>(wParam));
        return true;
    case WM_WX_DATA:
        // The reply is not read here but posted back as a command, so OnServerReply runs from a
        // later message through the usual command path.
        platform::PostMessage(Target(), WM_COMMAND, ID_SERVER_REPLY, 0);
        return true;
    case WM_WX_LINK:
        m_app.OnServerLink(static_cast<int>(wParam));
        return true;
    case kMsgTicketPrinted:
        // The completion value is signed but travels in wParam; going through intptr_t brings a
        // negative status such as -1 back unchanged.
        m_app.OnTicketPrinted(static_cast<int>(static_cast<intptr_t>(wParam)));
        return true;
    case kMsgTestPrinted:
        m_app.OnTestPrinted(static_cast<int>(static_cast<intptr_t>(wParam)));
        return true;
    default:
        return false;
    }
}
