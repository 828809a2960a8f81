// CMainFrame, CMyView and CAboutDlg: the network print server's window, job list and about box.
#include "printserver/netserver/ServerApp.h"

#include "platform/InstanceGuard.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/TextQt.h"
#include "printlink/WirePrint.h"
#include "printserver/common/qt/PrintPictures.h"
#include "printserver/common/qt/SplashWnd.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>

#include <cstring>

using namespace wxserver;

namespace {

constexpr int kTimerMs = 1000;
constexpr const char* kWatchPort = "LPT1";
constexpr const char* kSplashFile = "WXServer.bmp";

QString FieldText(const char* field, size_t size)
{
    return platform::GbkToQString(std::string_view(field, strnlen(field, size)));
}

} // namespace

// ---- CMyView

CMyView::CMyView(CServerApp& app, QWidget* parent) : QTreeWidget(parent), m_app(app)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setFrameShape(QFrame::StyledPanel);
    const QStringList headers = {QStringLiteral("PNR NO"), QStringLiteral("PAX NO"), QStringLiteral("DETAIL")};
    setHeaderLabels(headers);
    header()->setStretchLastSection(false);
    for (int column = 0; column < headers.size(); ++column) {
        headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
        header()->resizeSection(column, header()->fontMetrics().horizontalAdvance(headers[column]) + 16);
    }
}

void CMyView::OnRefresh()
{
    clear();
    const printserver::TicketQueues& queues = m_app.Queues();
    // The tickets that wait (not the end-of-passenger markers), then the passengers.
    for (const ticketdata::Brimquell_Ticket_Sample& sample : queues.tickets) {
        if (sample.nJob < 0) {
            continue;
        }
        new QTreeWidgetItem(this, {FieldText(sample.szPnrNo, sizeof sample.szPnrNo),
                                   QString::number(sample.nPassengerNo),
                                   FieldText(sample.szTicketNo, sizeof sample.szTicketNo)});
    }
    for (const ticketdata::TicketRecord& record : queues.ticketData) {
        new QTreeWidgetItem(this, {platform::GbkToQString(record.strPnrNo),
                                   QString::number(record.passenger.nElementNo),
                                   platform::GbkToQString(record.passenger.strName)});
    }
}

std::vector<std::string> CMyView::RowTexts() const
{
    std::vector<std::string> rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = topLevelItem(i);
        rows.push_back((row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2)).toStdString());
    }
    return rows;
}

// ---- CAboutDlg

CAboutDlg::CAboutDlg(QWidget* parent)
    : CPrintAboutDlg(QStringLiteral("关于打票机共享服务器"),
                     {QStringLiteral("打票机共享服务器1.0.0.0"), QStringLiteral("BUILD:200407221920")}, parent)
{
}

// ---- CMainFrame

CMainFrame::CMainFrame(CServerApp& app) : m_app(app), m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    SetUpPrintFrame(*this, ServerString(128));
    m_target = platform::RegisterTarget(
        CServerApp::kMainWindowClass,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
    m_instanceServer = std::make_unique<InstanceServer>();
    if (!m_instanceServer->Start(CServerApp::kMainWindowClass, m_target)) {
        m_instanceServer.reset();
    }
    BuildMenu();
    m_view = new CMyView(app, this);
    setCentralWidget(m_view);
    m_panes = new CPrintStatusBar({{QString(), 160, false, false},
                                   {ServerString(61204), 150, true, false},
                                   {ServerString(60206), 100, true, false},
                                   {ServerString(61205), 0, true, true}},
                                  this);
    setStatusBar(m_panes);
    m_timer.start(kTimerMs, this);
    OnTimer();
    printerwatch::Start(kWatchPort, m_target, kMsgPrinterWatch);
    m_tray = new CPrintTrayIcon(kTrayIconId, 145, ServerString(61215), [this](int lParam) { OnTrayNotify(lParam); },
                                this);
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
    add(file, ID_PRINT_PAUSED, QStringLiteral("打印暂停"))->setCheckable(true);
    add(file, ID_RESUME_PRINT, QStringLiteral("继续打印"));
    file->addSeparator();
    add(file, ID_APP_EXIT, QStringLiteral("退出(&X)"));
    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    add(tools, ID_PRINTER_CONFIG, QStringLiteral("配置打票机"));
    tools->addSeparator();
    add(tools, ID_CLIENT_LIST, QStringLiteral("客户端列表"));
    tools->addSeparator();
    QMenu* advanced = tools->addMenu(QStringLiteral("高级选项"));
    add(advanced, ID_DRIVER_TEST, QStringLiteral("KV3驱动程序安装测试"));
    advanced->addSeparator();
    add(advanced, ID_TEST_PRINT, QStringLiteral("打印标准测试票样"));
    advanced->addSeparator();
    add(advanced, ID_CLEAR_QUEUES, QStringLiteral("清除积票"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    add(help, ID_APP_ABOUT, QStringLiteral("关于打票机共享服务器(&A)..."));
    connect(file, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    UpdateCommandUI();
}

QAction* CMainFrame::Command(int id) const
{
    const auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second;
}

void CMainFrame::UpdateCommandUI()
{
    if (QAction* paused = Command(ID_PRINT_PAUSED)) {
        paused->setChecked(m_app.Paused());
        paused->setEnabled(false);
    }
    if (QAction* resume = Command(ID_RESUME_PRINT)) {
        resume->setEnabled(m_app.Paused());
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
    case ID_REFRESH_LIST:
        m_view->OnRefresh();
        break;
    default:
        m_app.OnCommand(id);
        break;
    }
    UpdateCommandUI();
}

void CMainFrame::OnTimer()
{
    const printserver::TicketQueues& queues = m_app.Queues();
    m_panes->SetPaneText(2, ServerString(61212)
                                .replace(QStringLiteral("%d.%d.%d"), QStringLiteral("%1.%2.%3"))
                                .arg(m_app.ClientCount())
                                .arg(queues.ticketData.size())
                                .arg(queues.tickets.size()));
    m_panes->SetPaneText(3, PrintClockText());
    UpdatePrinterStatus();
}

void CMainFrame::UpdatePrinterStatus()
{
    const PrinterStateView view = DescribePrinterState(1, 0, printerwatch::LastStatus(), "【本机打票机】");
    m_panes->SetPaneText(1, QString::fromStdString(view.text));
}

QMenu* CMainFrame::MakeTrayMenu()
{
    auto* menu = new QMenu(QStringLiteral("共享程序通知区快捷菜单"));
    const auto add = [this, menu](int id, const QString& text, int bitmap) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        if (bitmap != 0) {
            action->setIcon(PrintIcon(bitmap));
        }
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        return action;
    };
    // The two caption items have no handler: shown disabled.
    add(ID_TRAY_MAKER, QString::fromUtf8(kPrintMakerName), 0)->setEnabled(false);
    add(ID_TRAY_PRODUCT, QStringLiteral("Printer Quillshare"), 0)->setEnabled(false);
    menu->addSeparator();
    add(ID_SHOW_WINDOW, QStringLiteral("显示"), 138);
    add(ID_HIDE_WINDOW, QStringLiteral("隐藏"), 129);
    menu->addSeparator();
    add(ID_APP_EXIT, QStringLiteral("退出"), 142);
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
    if (m_app.HasWaitingWork() &&
        platform::ShowMessageBox(nullptr, platform::QStringToGbk(ServerString(61211)), {},
                                 platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES) {
        event->ignore();
        return;
    }
    m_app.Shutdown();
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
        m_panes->SetPaneText(0, static_cast<QStatusTipEvent*>(event)->tip());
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
    case WM_WX_DATA:
        m_app.OnClientMessage(static_cast<int>(static_cast<intptr_t>(wParam)));
        return 1;
    case WM_WX_CLIENTS:
        m_app.OnClientCount(static_cast<int>(wParam));
        return 1;
    case WM_TRAY_NOTIFY:
        return OnTrayNotify(static_cast<int>(lParam));
    case kMsgPrinterWatch:
        UpdatePrinterStatus();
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
