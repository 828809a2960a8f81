/*
 * Supplies the parts a print program's main frame is built from, and carries the printer's state
 * from a SpoolWatch thread to the window. The path starts in printerwatch::Report, which stores
 * the status and posts a message; the UI thread can then read LastStatus, have
 * DescribePrinterState turn it into text and icon, and put both into the status bar. The watch
 * keeps its state in process-wide atomics, so a new Start replaces the earlier watch. The other
 * parts work on the window or menu they are given and share no state.
 */
#include "printserver/common/qt/PrintFrameParts.h"

#include "outside/SpoolWatch/SpoolWatchLibrary.h"
#include "printserver/common/qt/PrintPictures.h"

#include "terminal/shell/controls/HyperLink.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <ctime>

#include <atomic>
#include <mutex>

// ---- The frame

namespace {

// The about box's links: the maker's site and its mail address.
constexpr const char* kSiteAddress = "https://www.brimquell.example/";
constexpr const char* kMailAddress = "mailto:support@brimquell.example";

} // namespace

void SetUpPrintFrame(QMainWindow& frame, const QString& title)
{
    frame.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint);
    frame.setWindowTitle(title);
    frame.setFixedSize(600, 200);
    frame.setWindowIcon(PrintIcon(128));
}

QString PrintClockText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The _r form fills the caller's own struct instead of a buffer shared by the process.
    localtime_r(&now, &local);
    char time[64];
    std::strftime(time, sizeof time, "%Y/%m/%d %H:%M'%S", &local);
    return QString::fromLatin1(time);
}

void HideWhenMinimised(QMainWindow& frame, QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && (frame.windowState() & Qt::WindowMinimized)) {
        // Hiding waits for the next pass of the event loop, when the state change has been dealt
        // with. The minimised bit is cleared first so that a later show does not bring back a
        // minimised window, and passing the frame as context drops the call if the frame is
        // destroyed before then.
        QTimer::singleShot(0, &frame, [&frame] {
            frame.setWindowState(frame.windowState() & ~Qt::WindowMinimized);
            frame.hide();
        });
    }
}

// Takes over the menu, which must be allocated with new; popup returns at once, so the caller must
// not keep the pointer. The menu's right edge meets the pointer: at x 500 a menu 120 wide starts
// at 380.
void PopupTrayMenu(QWidget& frame, QMenu* menu)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    frame.activateWindow();
    menu->popup(QCursor::pos() - QPoint(menu->sizeHint().width(), 0));
}

CPrintAboutDlg::CPrintAboutDlg(const QString& title, const QStringList& lines, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(title + QStringLiteral("(RELEASE VERSION)"));
    auto* layout = new QVBoxLayout(this);
    for (const QString& line : lines) {
        layout->addWidget(new QLabel(line, this));
    }
    for (const char* target : {kSiteAddress, kMailAddress}) {
        auto* link = new CHyperLink(this);
        link->setText(QString::fromLatin1(target));
        link->SetLinkTarget(target);
        layout->addWidget(link);
    }
    layout->addWidget(new QLabel(QString::fromUtf8(kPrintMakerName), this));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok);
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("closeTimer"));
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QDialog::accept);
    // The time runs from construction, not from when the box is shown. The timer is a child of the
    // dialog and ends with it, so an earlier click on the button leaves nothing to fire.
    timer->start(kCloseMs);
}

// ---- CPrintStatusBar

CPrintStatusBar::CPrintStatusBar(const std::vector<Pane>& panes, QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (const Pane& pane : panes) {
        auto* label = new QLabel(pane.text, this);
        label->setFrameShape(pane.border ? QFrame::Panel : QFrame::NoFrame);
        label->setFrameShadow(QFrame::Sunken);
        // The width of a stretching pane is ignored; it gets stretch factor 1 in addWidget
        // instead.
        if (!pane.stretch) {
            label->setFixedWidth(pane.width);
        }
        addWidget(label, pane.stretch ? 1 : 0);
        m_panes.push_back(label);
        // Both vectors grow together, so one index serves a pane's label and its picture id.
        m_icons.push_back(0);
    }
}

// This is the range check for the pane methods: a bad index gives null, and they then do nothing
// or return an empty value.
QLabel* CPrintStatusBar::PaneLabel(int index) const
{
    return index >= 0 && index < PaneCount() ? m_panes[static_cast<size_t>(index)] : nullptr;
}

void CPrintStatusBar::SetPaneText(int index, const QString& text)
{
    if (QLabel* label = PaneLabel(index)) {
        label->setText(text);
        // Painted at once, so the text shows even if the caller keeps the UI thread busy
        // afterwards.
        label->repaint();
    }
}

QString CPrintStatusBar::PaneText(int index) const
{
    const QLabel* label = PaneLabel(index);
    return label ? label->text() : QString();
}

void CPrintStatusBar::SetPaneIcon(int index, int pictureId)
{
    QLabel* label = PaneLabel(index);
    const QPixmap picture = PrintPicture(pictureId);
    if (!label || picture.isNull()) {
        return;
    }
    // A QLabel holds either text or a picture, so this replaces the pane's text.
    label->setPixmap(picture);
    m_icons[static_cast<size_t>(index)] = pictureId;
}

int CPrintStatusBar::PaneIcon(int index) const
{
    return PaneLabel(index) ? m_icons[static_cast<size_t>(index)] : 0;
}

// ---- printer state

PrinterStateView DescribePrinterState(int printMode, int linkState, int printerStatus, const char* localPrefix)
{
    // Mode 2 looks only at linkState and ignores printerStatus and localPrefix: link state 1 gives
    // the text ending in "联接UP" with icon 147. In other modes linkState is ignored, and status 2
    // gives localPrefix plus "正在打印" with icon 148. An unlisted state yields the prefix alone and
    // icon 0.
    PrinterStateView view;
    if (printMode == 2) {
        view.text = "【网络共享打票机】";
        if (linkState == 0) {
            view.text += "联接DOWN";
            view.icon = 146;
        } else if (linkState == 1) {
            view.text += "联接UP";
            view.icon = 147;
        }
        return view;
    }
    view.text = localPrefix;
    switch (printerStatus) {
    case 0:
        view.text += "可用";
        view.icon = 147;
        break;
    case 1:
        view.text += "错误";
        view.icon = 146;
        break;
    case 2:
        view.text += "正在打印";
        view.icon = 148;
        break;
    default:
        break;
    }
    return view;
}

// ---- printer watch

namespace printerwatch {
namespace {

// Atomic because Report writes and reads these on SpoolWatch's thread while the UI thread uses
// them; -1 means that no task is watched.
std::atomic<int> g_task{-1};
std::atomic<int> g_status{0};
std::atomic<platform::TargetId> g_frame{platform::kNoTarget};
std::atomic<uint32_t> g_message{0};
SpoolWatchLibrary& Watcher()
{
    static SpoolWatchLibrary* library = [] {
        auto* l = new SpoolWatchLibrary;  // stays loaded: its threads call back into us
        l->Load();
        return l;
    }();
    return *library;
}

// Held while a task is added, so a first report waits until the id is known.
std::mutex g_adding;

} // namespace

bool Start(const char* port, platform::TargetId frame, uint32_t message)
{
    Stop();
    // Status, message and frame are set before the task is added, since a report may arrive as
    // soon as it exists.
    g_status = 0;
    g_message = message;
    g_frame = frame;
    std::lock_guard lock(g_adding);
    int task = -1;
    // The lock is held until g_task is written. Report takes the same non-recursive mutex, so it
    // must not be called on this thread from inside addTask.
    if (!Watcher().addTask || Watcher().addTask(port, &task, &Report) != SV_OK) {
        return false;
    }
    g_task = task;
    return true;
}

void Stop()
{
    // The frame is cleared first, so a report that comes in while the task is being deleted finds
    // no target to post to.
    g_frame = platform::kNoTarget;
    // The exchange hands the id out once, so a repeated Stop, or one before a first Start, deletes
    // nothing.
    const int task = g_task.exchange(-1);
    if (task != -1) {
        if (Watcher().deleteTask) {
            Watcher().deleteTask(task);
        }
    }
}

int TaskId()
{
    return g_task;
}

int LastStatus()
{
    return g_status;
}

int Report(int taskId, int status, int)
{
    {
        // Taken only to wait for a running Start. Without it a quick first report would be
        // compared with -1 and its status lost.
        std::lock_guard lock(g_adding);
    }
    // A report from another task leaves the status alone, yet the message below is still posted.
    if (taskId == g_task.load()) {
        g_status = status;
    }
    const platform::TargetId frame = g_frame.load();
    if (frame != platform::kNoTarget) {
        // The message carries no status, so the receiver has to ask LastStatus, which gives the
        // newest value even when several messages have queued up.
        platform::PostMessage(frame, g_message.load(), 0, 0);
    }
    return 0;
}

} // namespace printerwatch

// ---- CPrintTrayIcon

CPrintTrayIcon::CPrintTrayIcon(int id, int iconId, const QString& tip, std::function<void(int)> onNotify,
                               QObject* parent)
    : QObject(parent), m_id(id), m_icon(PrintIcon(iconId)), m_onNotify(std::move(onNotify))
{
    m_icon.setToolTip(tip);
    // Other activation reasons, such as a single click, are ignored. The icon stays out of the
    // notification area until Add is called.
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            OnNotify(kLeftDoubleClick);
        } else if (reason == QSystemTrayIcon::Context) {
            OnNotify(kRightButtonDown);
        }
    });
}

void CPrintTrayIcon::Add()
{
    m_icon.show();
}

void CPrintTrayIcon::Remove()
{
    m_icon.hide();
}

int CPrintTrayIcon::OnNotify(int lParam)
{
    // An empty handler is allowed; the return value is lParam in either case.
    if (m_onNotify) {
        m_onNotify(lParam);
    }
    return lParam;
}
