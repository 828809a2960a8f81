// The connection log every part of the terminal writes, and the status-bar panes.
#include "MainFrame.h"

#include "platform/qt/TextQt.h"

#include <QFontMetrics>
#include <QLabel>
#include <QStatusBar>

void CMainFrame::AddLogLine(const std::string& text)
{
    const std::string line =
        platform::QStringToGbk(m_clock().toString(QStringLiteral("HH:mm:ss- "))) + text;
    if (!m_connectionLog.empty()) {
        m_connectionLog += "\r\n";
    }
    m_connectionLog += line;
    // TODO(K14): append the line to the log window when one is open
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
    pane->setFixedWidth(width + pane->contentsMargins().left() + pane->contentsMargins().right());
    pane->setText(shown);
    pane->update();
}
