// The connection log every part of the terminal writes, the log window and the status-bar
// panes.
#include "KavloApp.h"
#include "LogWindow.h"
#include "MainFrame.h"

#include "controls/MDITabs.h"

#include "platform/qt/TextQt.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

// Keeps a bounded list of time-stamped lines and mirrors each new one into the log window if it is
// open. The list outlives the window, so a newly opened one is filled from it, and closing the
// window resets the toggle state. The status-bar panes are looked up by id, and an unknown id is
// ignored.
void CMainFrame::AddLogLine(const std::string& text)
{
    const std::string line =
        platform::QStringToGbk(m_clock().toString(QStringLiteral("HH:mm:ss- "))) + text;
    m_logLines.push_back(line);
    if (m_logLines.size() > kMaxLogLines)
        m_logLines.pop_front();
    if (CLogView* view = LogView())
        view->AppendLine(line);
}

std::string CMainFrame::ConnectionLog() const
{
    std::string text;
    for (const std::string& line : m_logLines) {
        if (!text.empty())
            text += "\r\n";
        text += line;
    }
    return text;
}

CLogView* CMainFrame::LogView() const { return m_logFrame ? m_logFrame->View() : nullptr; }

void CMainFrame::RegisterLogFrame(CLogFrame* frame)
{
    // The first frame stays registered; a later one does not replace it.
    if (!m_logFrame)
        m_logFrame = frame;
}

void CMainFrame::OnLogFrameClosed(CLogFrame* frame)
{
    // Only the registered frame may clear the pointer and the show flag. Without that reset, the
    // next toggle after a close would hide instead of open.
    if (m_logFrame != frame)
        return;
    m_logFrame = nullptr;
    m_showLogWindow = false;
    if (m_mdiTabs)
        m_mdiTabs->Update();
}

void CMainFrame::OpenLogWindow()
{
    auto* frame = new CLogFrame(*this);
    if (m_mdiArea)
        m_mdiArea->addSubWindow(frame);
    frame->show();
    frame->lower();
}

void CMainFrame::OnShowLogWindow()
{
    m_showLogWindow = !m_showLogWindow;
    if (m_showLogWindow) {
        // Noted before the call, because a window that was already open has received its lines one
        // by one and would show them twice.
        const bool existed = m_logFrame;
        m_app.OpenWindowByDocName(CLogDoc::kDocName);
        if (!existed && m_logFrame)
            m_logFrame->View()->AppendLine(ConnectionLog());
    } else if (m_logFrame) {
        m_logFrame->close();
    }
    if (m_mdiTabs)
        m_mdiTabs->Update();
}

QLabel* CMainFrame::Pane(int id) const
{
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

void CMainFrame::SetPaneText(int, int id, const std::string& text)
{
    QLabel* pane = Pane(id);
    if (!pane) {
        return;
    }
    const QString shown = platform::GbkToQString(text);
    const int width = QFontMetrics(m_statusBar->font()).horizontalAdvance(shown);
    // The width follows the text, measured in the status bar's font, plus the label's own margins.
    pane->setFixedWidth(width + pane->contentsMargins().left() + pane->contentsMargins().right());
    pane->setText(shown);
    pane->update();
}
