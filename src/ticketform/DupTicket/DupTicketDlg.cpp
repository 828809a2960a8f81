#include "ticketform/DupTicket/DupTicketDlg.h"

#include "outside/BspSpool/BspSpoolLibrary.h"
#include "outside/SpoolWatch/SpoolWatchLibrary.h"
#include "platform/Beep.h"
#include "platform/MessageBox.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/TextQt.h"
#include "terminal/shell/controls/HyperLink.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char* kCaption = "DupTicket";

// Process-wide: the completion reaches the dialog only through these.
std::atomic<bool> g_stop{false};
std::atomic<platform::TargetId> g_target{platform::kNoTarget};

// The printer libraries stay loaded for the life of the process: a completion may still
// run on SpoolWatch's thread when a dialog goes away.
SpoolWatchLibrary& SpoolWatch()
{
    static SpoolWatchLibrary* library = [] {
        auto* l = new SpoolWatchLibrary;
        l->Load();
        return l;
    }();
    return *library;
}

BspSpoolLibrary& Bsp()
{
    static BspSpoolLibrary* library = [] {
        auto* l = new BspSpoolLibrary;
        l->Load();
        return l;
    }();
    return *library;
}

void OneBeep()
{
    platform::Beep(2000, 500);
}

void PostCommand(int command)
{
    platform::PostMessage(g_target.load(), CDupTicketDlg::WM_COMMAND, static_cast<platform::WParam>(command), 0);
}

} // namespace

namespace dupticket {

void ThreeBeeps()
{
    for (int i = 0; i < 3; ++i) {
        platform::Beep(2000, 300);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("关于DupTicket"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("BSP票COPY打印工具V2005/01/19"), this));
    auto* maker = new CHyperLink(this);
    maker->setText(QStringLiteral("岚桥集团.研发中心"));
    maker->SetLinkTarget(kContactMail);
    layout->addWidget(maker, 0, Qt::AlignLeft);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

} // namespace dupticket

CDupTicketDlg::CDupTicketDlg(QWidget* parent)
    : QDialog(parent), m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    setWindowTitle(QStringLiteral("★BSP票COPY打印★"));

    m_ticket = new QPlainTextEdit(this);
    QPalette palette = m_ticket->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(10, 234, 10));
    m_ticket->setPalette(palette);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(16);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    m_ticket->setFont(font);
    m_ticket->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_ticket->setMinimumSize(680, 360);

    m_countEdit = new QLineEdit(QString::number(m_count), this);
    m_countdown = new QLineEdit(this);
    m_countdown->setEnabled(false);
    auto* start = new QPushButton(QStringLiteral("开始打印"), this);
    auto* stop = new QPushButton(QStringLiteral("停止"), this);
    auto* update = new QPushButton(QStringLiteral("更新配置"), this);
    // The two commands of the copy loop have buttons that nobody sees or presses.
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    auto* next = new QPushButton(QStringLiteral("NEXT"), this);
    for (QPushButton* hidden : {print, next}) {
        hidden->setEnabled(false);
        hidden->hide();
    }
    m_items = {{IDC_TICKET, m_ticket}, {IDC_COUNT, m_countEdit}, {IDC_COUNTDOWN, m_countdown},
               {IDC_START, start},     {IDC_STOP, stop},         {IDC_UPDATE, update},
               {IDC_PRINT, print},     {IDC_NEXT, next}};

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("COUNT"), this));
    controls->addWidget(m_countEdit);
    controls->addWidget(new QLabel(QStringLiteral("COUNTDOWN"), this));
    controls->addWidget(m_countdown);
    controls->addStretch();
    controls->addWidget(start);
    controls->addWidget(stop);
    controls->addWidget(update);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ticket);
    layout->addLayout(controls);

    connect(start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(stop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(update, &QPushButton::clicked, this, [this] { OnUpdateConfig(); });

    m_target = platform::RegisterTarget(
        kClassName,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
    g_target = m_target;
    ReadSettings();
}

CDupTicketDlg::~CDupTicketDlg()
{
    g_target.compare_exchange_strong(m_target, platform::kNoTarget);
    platform::UnregisterTarget(m_target);
}

QWidget* CDupTicketDlg::GetDlgItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

void CDupTicketDlg::ReadSettings()
{
    const std::string name(dupticket::kConfigFileName);
    if (!dupticket::ReadCopyPrintSettings(name, m_settings)) {
        platform::ShowMessageBox(this, dupticket::MissingConfigMessage(name), kCaption, platform::MB_OK);
    }
}

void CDupTicketDlg::OnUpdateConfig()
{
    ReadSettings();
}

void CDupTicketDlg::OnStart()
{
    bool number = false;
    const int count = m_countEdit->text().trimmed().toInt(&number);
    if (!number) {
        platform::ShowMessageBox(this, platform::QStringToGbk(QStringLiteral("请输入一个整数。")), kCaption,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        m_countEdit->setText(QString::number(m_count));
    } else if (count < 1) {
        // Below one the run would never reach its end: refused.
        platform::ShowMessageBox(this, platform::QStringToGbk(QStringLiteral("打印份数至少为1。")), kCaption,
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        m_countEdit->setText(QString::number(m_count));
        return;
    } else {
        m_count = count;
    }
    m_remaining = m_count;
    m_countdown->setText(QString::number(m_remaining));
    g_stop = false;
    Post(IDC_PRINT);
}

void CDupTicketDlg::OnStop()
{
    m_remaining = -1;
    m_countdown->setText(QStringLiteral("STOP"));
    g_stop = true;
}

void CDupTicketDlg::OnNext()
{
    // A completion posted just before Stop must not start another copy.
    if (g_stop) {
        return;
    }
    const int n = m_remaining;
    m_remaining = n - 1;
    if (n == 1) {
        Post(IDC_STOP);
        return;
    }
    m_countdown->setText(QString::number(m_remaining));
    Post(IDC_PRINT);
}

bool CDupTicketDlg::PortIsFree()
{
    SpoolWatchLibrary& watch = SpoolWatch();
    if (!watch.addTask || !watch.queryTask || !watch.deleteTask) {
        return false;
    }
    int task = 0;
    // A port the watcher does not know cannot take a job either.
    if (watch.addTask(m_settings.port.c_str(), &task, nullptr) != SV_OK) {
        return false;
    }
    int state = 0, extra = 0;
    const int queried = watch.queryTask(task, &state, &extra);
    watch.deleteTask(task);
    return queried == SV_OK && state == 0;
}

void CDupTicketDlg::OnPrint()
{
    if (g_stop) {
        return;
    }
    m_ticketText = platform::QStringToGbk(m_ticket->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
    if (m_ticketText.empty()) {
        return;
    }
    const std::string text = dupticket::ComposeCopyText(m_ticketText);
    if (text.empty()) {
        OneBeep();
        return;
    }
    if (!PortIsFree()) {
        dupticket::ThreeBeeps();
        return;
    }
    BspSpoolLibrary& bsp = Bsp();
    unsigned char* block = nullptr;
    int length = 0;
    if (bsp.convert) {
        bsp.convert(text.data(), &block, static_cast<int>(text.size()), &length, m_settings.type, 0);
    }
    if (!block || length <= 0) {
        if (block && bsp.free) {
            bsp.free(block);
        }
        OneBeep();
        return;
    }
    const std::string data(reinterpret_cast<const char*>(block), static_cast<size_t>(length));
    bsp.free(block);
    SpoolWatchLibrary& watch = SpoolWatch();
    int job = 0;
    const int queued = watch.ticketPrint
        ? watch.ticketPrint(reinterpret_cast<const unsigned char*>(data.data()), length, m_settings.port.c_str(),
                            nullptr, &CDupTicketDlg::OnCopyDone, m_settings.speed, &job, 0)
        : SV_ERR_ID;
    if (queued != SV_OK) {
        // No completion will come for a job that was not taken: the run ends here.
        dupticket::ThreeBeeps();
        Post(IDC_STOP);
    }
}

void CDupTicketDlg::OnCopyDone(int, int code, char* textBlock)
{
    std::free(textBlock);
    if (g_stop) {
        return;
    }
    if (code != 0) {
        dupticket::ThreeBeeps();
        PostCommand(IDC_STOP);
        return;
    }
    PostCommand(IDC_NEXT);
}

void CDupTicketDlg::OnSysCommand(int id)
{
    if (id >= IDM_ABOUTBOX && id <= IDM_ABOUTBOX + 15) {
        dupticket::CAboutDlg about(this);
        about.exec();
    }
}

void CDupTicketDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window menu's about item lives in the dialog's context menu.
    QMenu menu(this);
    menu.addAction(QStringLiteral("关于 DupTicket(&A)..."), this, [this] { OnSysCommand(IDM_ABOUTBOX); });
    menu.exec(event->globalPos());
}

void CDupTicketDlg::Post(int command)
{
    platform::PostMessage(m_target, WM_COMMAND, static_cast<platform::WParam>(command), 0);
}

platform::LResult CDupTicketDlg::OnMessage(uint32_t message, platform::WParam wParam, platform::LParam)
{
    if (message != WM_COMMAND) {
        return 0;
    }
    switch (static_cast<int>(wParam)) {
    case IDC_PRINT:
        OnPrint();
        break;
    case IDC_NEXT:
        OnNext();
        break;
    case IDC_STOP:
        OnStop();
        break;
    case IDC_START:
        OnStart();
        break;
    case IDC_UPDATE:
        OnUpdateConfig();
        break;
    default:
        break;
    }
    return 0;
}
