// CMainFrame, CMyView and CAboutDlg: the network print server's window, job list and about box.
#include "printserver/netserver/ServerApp.h"

#include "platform/MessageBox.h"
#include "platform/qt/TextQt.h"
#include "printlink/WirePrint.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>

#include <cstring>

using namespace wxserver;

namespace {

constexpr const char* kSplashFile = "WXServer.bmp";

// GBK bytes of a fixed field that may lack a terminator, hence the bounded length. The view is
// converted at once, so nothing keeps a pointer into the ticket.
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
    // With stretching on, the last column would ignore the width worked out for it below.
    header()->setStretchLastSection(false);
    for (int column = 0; column < headers.size(); ++column) {
        headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
        // The width comes from the heading's text plus 16 pixels; longer row contents do not widen
        // the column.
        header()->resizeSection(column, header()->fontMetrics().horizontalAdvance(headers[column]) + 16);
    }
}

void CMyView::OnRefresh()
{
    // Deletes the old items too. The new ones get the tree as parent, which appends and owns them,
    // so no pointer is kept.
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
    // The third column changes its meaning here: a ticket number in the rows above, the
    // passenger's name in these.
    for (const ticketdata::TicketRecord& record : queues.ticketData) {
        new QTreeWidgetItem(this, {platform::GbkToQString(record.strPnrNo),
                                   QString::number(record.passenger.nElementNo),
                                   platform::GbkToQString(record.passenger.strName)});
    }
}

// Reads the rows as displayed, not the queues, so after a change the texts stay old until the next
// OnRefresh.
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

CMainFrame::CMainFrame(CServerApp& app) : CPrintFrame(CServerApp::kMainWindowClass, ServerString(128)), m_app(app)
{
    BuildMenu();
    // Has to exist before any posted command is handled, since OnFrameCommand passes refreshes
    // straight to it.
    m_view = new CMyView(app, this);
    setCentralWidget(m_view);
    // The order fixes the pane numbers used elsewhere: 1 is the printer, 2 the counts, 3 the
    // clock. Moving a pane means changing OnTimer and UpdatePrinterStatus as well.
    StartFrame({{QString(), 160, false, false},
                {ServerString(61204), 150, true, false},
                {ServerString(60206), 100, true, false},
                {ServerString(61205), 0, true, true}},
               ServerString(61215), kSplashFile);
}

void CMainFrame::BuildMenu()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    AddCommand(file, ID_PRINT_PAUSED, QStringLiteral("打印暂停"))->setCheckable(true);
    AddCommand(file, ID_RESUME_PRINT, QStringLiteral("继续打印"));
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, QStringLiteral("退出(&X)"));
    QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
    AddCommand(tools, ID_PRINTER_CONFIG, QStringLiteral("配置打票机"));
    tools->addSeparator();
    AddCommand(tools, ID_CLIENT_LIST, QStringLiteral("客户端列表"));
    tools->addSeparator();
    QMenu* advanced = tools->addMenu(QStringLiteral("高级选项"));
    AddCommand(advanced, ID_DRIVER_TEST, QStringLiteral("KV3驱动程序安装测试"));
    advanced->addSeparator();
    AddCommand(advanced, ID_TEST_PRINT, QStringLiteral("打印标准测试票样"));
    advanced->addSeparator();
    AddCommand(advanced, ID_CLEAR_QUEUES, QStringLiteral("清除积票"));
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    AddCommand(help, ID_APP_ABOUT, QStringLiteral("关于打票机共享服务器(&A)..."));
    // Brings the pause items up to date each time the menu opens; the direct call after it sets
    // them for the start.
    connect(file, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    UpdateCommandUI();
}

// The pause item is a lamp, not a command: its tick follows Paused() and it stays disabled.
// Resuming is offered only during a pause. The server calls this whenever it sets or lifts one.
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

void CMainFrame::OnFrameCommand(int id)
{
    if (id == ID_REFRESH_LIST) {
        m_view->OnRefresh();
        return;
    }
    m_app.OnCommand(id);
}

void CMainFrame::OnTimer()
{
    const printserver::TicketQueues& queues = m_app.Queues();
    // The printf-style places become Qt's numbered ones, then are filled in order: 2 desks, 5
    // records and 1 ticket give "BUSY:2.5.1". The ticket count includes end-of-passenger markers,
    // so it can exceed the ticket rows in the list.
    SetStatusPaneText(2, ServerString(61212)
                             .replace(QStringLiteral("%d.%d.%d"), QStringLiteral("%1.%2.%3"))
                             .arg(m_app.ClientCount())
                             .arg(queues.ticketData.size())
                             .arg(queues.tickets.size()));
    SetStatusPaneText(3, PrintClockText());
    UpdatePrinterStatus();
}

void CMainFrame::UpdatePrinterStatus()
{
    const PrinterStateView view = DescribePrinterState(1, 0, printerwatch::LastStatus(), "【本机打票机】");
    SetStatusPaneText(1, QString::fromStdString(view.text));
}

QMenu* CMainFrame::MakeTrayMenu()
{
    auto* menu = new QMenu(QStringLiteral("共享程序通知区快捷菜单"));
    // The two caption items have no handler: shown disabled.
    AddTrayItem(menu, ID_TRAY_MAKER, QString::fromUtf8(kPrintMakerName), 0)->setEnabled(false);
    AddTrayItem(menu, ID_TRAY_PRODUCT, QStringLiteral("Printer Quillshare"), 0)->setEnabled(false);
    menu->addSeparator();
    AddTrayItem(menu, ID_SHOW_WINDOW, QStringLiteral("显示"), 138);
    AddTrayItem(menu, ID_HIDE_WINDOW, QStringLiteral("隐藏"), 129);
    menu->addSeparator();
    AddTrayItem(menu, ID_APP_EXIT, QStringLiteral("退出"), 142);
    menu->addSeparator();
    AddTrayItem(menu, ID_APP_ABOUT, QStringLiteral("关于..."), 141);
    return menu;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The box appears only when work waits, which includes the ticket now printing, as that is
    // still queued. Any answer but Yes keeps the server running.
    if (m_app.HasWaitingWork() &&
        platform::ShowMessageBox(nullptr, platform::QStringToGbk(ServerString(61211)), {},
                                 platform::MB_YESNO | platform::MB_ICONINFORMATION) != platform::IDYES) {
        event->ignore();
        return;
    }
    m_app.Shutdown();
    StopTimer();
    event->accept();
    // Needed because main switches off quitting with the last window; without it the event loop
    // would go on with no window.
    QCoreApplication::quit();
}

bool CMainFrame::OnFrameMessage(uint32_t message, platform::WParam wParam, platform::LParam, platform::LResult& result)
{
    // Set for every message, also those not taken; the return value tells whether this frame
    // handled it.
    result = 1;
    switch (message) {
    case WM_WX_DATA:
        // Passing through the signed type of pointer width keeps a negative slot negative.
        m_app.OnClientMessage(static_cast<int>(static_cast<intptr_t>(wParam)));
        return true;
    case WM_WX_CLIENTS:
        m_app.OnClientCount(static_cast<int>(wParam));
        return true;
    default:
        return false;
    }
}
