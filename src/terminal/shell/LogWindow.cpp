/*
 * Shows the connection log in an MDI child window and turns Enter, pressed in the view or its
 * frame, into a key-down message for the main frame. The frame registers itself with the main
 * frame when made and reports its end from closeEvent, or from the destructor if no close event
 * came. View and frame both hold a reference to the main frame, which must therefore outlive them.
 */
#include "LogWindow.h"

#include "MainFrame.h"

#include "platform/MessageTarget.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScrollBar>

namespace {
constexpr uint32_t kLogIcon = 135;
// Qt gives the main Enter key and the one on the keypad different codes.
bool IsEnter(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }
} // namespace

void PostEnterToFrame(const CMainFrame& frame)
{
    platform::PostMessage(frame.Target(), CMainFrame::WM_KEYDOWN, CMainFrame::VK_RETURN, 0);
}

CLogView::CLogView(CMainFrame& frame, QWidget* parent) : QPlainTextEdit(parent), m_frame(frame)
{
    setReadOnly(true);
    setObjectName("logView");
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
}

void CLogView::AppendLine(const std::string& line)
{
    // At 80 lines the five oldest go and the new one makes 76, so trimming happens on every fifth
    // line rather than on each.
    if (m_lines.size() >= kKeptLines)
        m_lines.erase(m_lines.begin(), m_lines.begin() + kDroppedAtOnce);
    m_lines.push_back(line);
    std::string text;
    for (const std::string& kept : m_lines)
        text += kept + "\r\n";
    // Replacing the whole text loses the scroll position, so the bar is moved to the end
    // afterwards.
    setPlainText(platform::GbkToQString(text));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void CLogView::keyPressEvent(QKeyEvent* event)
{
    if (IsEnter(event)) {
        // Taken here: it must not reach the frames above a second time.
        PostEnterToFrame(m_frame);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

CLogFrame::CLogFrame(CMainFrame& frame, QWidget* parent)
    : QMdiSubWindow(parent), m_frame(frame), m_view(new CLogView(frame))
{
    setObjectName("logFrame");
    setAttribute(Qt::WA_DeleteOnClose);
    // The view was made without a parent; setWidget hands it to this window, which then deletes
    // it.
    setWidget(m_view);
    setWindowTitle(CLogDoc::kTitle);
    const QPixmap icon = platform::LoadPixmap(kLogIcon);
    if (!icon.isNull())
        setWindowIcon(QIcon(icon));
    connect(this, &QMdiSubWindow::aboutToActivate, this, [this] { showMaximized(); });
    m_frame.RegisterLogFrame(this);
}

CLogFrame::~CLogFrame()
{
    // WA_DeleteOnClose destroys the frame after a close, so the flag prevents a second report.
    // Without a close event, as when the parent is deleted, the report is made here.
    if (!m_closed)
        m_frame.OnLogFrameClosed(this);
}

void CLogFrame::closeEvent(QCloseEvent* event)
{
    m_closed = true;
    m_frame.OnLogFrameClosed(this);
    QMdiSubWindow::closeEvent(event);
}

void CLogFrame::keyPressEvent(QKeyEvent* event)
{
    if (IsEnter(event)) {
        PostEnterToFrame(m_frame);
        event->accept();
        return;
    }
    QMdiSubWindow::keyPressEvent(event);
}
