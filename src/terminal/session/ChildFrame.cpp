/*
 * Builds the two kinds of MDI child window and places both through the same cascade lookup. The
 * plain frame reports its closing through a callback that runs once. The TDE frame stacks its
 * content above a row of status labels, and the printer status goes through the same pane setter
 * as other pane texts.
 */
#include "terminal/session/ChildFrame.h"

#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/session/KavloView.h"
#include "terminal/session/core/CascadeTable.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

constexpr unsigned kPrinting = 41485, kAvailable = 41497, kNotAvailable = 41476,
                   kUndefined = 41481, kPrintType = 41482, kPrintPort = 41483;

void MoveToCascade(QMdiSubWindow& frame, int session, int index)
{
    const CascadePoint corner = SessionCascade().At(session, index);
    frame.move(corner.x, corner.y);
}

} // namespace

CChildFrame::CChildFrame(CKavloView* view, int session, QWidget* parent)
    : QMdiSubWindow(parent), m_view(view), m_session(session)
{
    setWidget(view);
    // Closing must not delete the frame; whoever owns it does that after the close callback.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void CChildFrame::ArrangeWindow(int index) { MoveToCascade(*this, m_session, index); }

void CChildFrame::closeEvent(QCloseEvent* event)
{
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted() && m_onClose) {
        // The callback is moved to a local and the member emptied before the call, so a second
        // close does not run it again and the callback may set a new one.
        auto onClose = std::move(m_onClose);
        m_onClose = nullptr;
        onClose();
    }
}

CKavloTDEChildFrame::CKavloTDEChildFrame(QWidget* content, int session, QWidget* parent)
    : QMdiSubWindow(parent), m_session(session)
{
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    if (content)
        column->addWidget(content, 1);
    m_status = new QStatusBar(holder);
    for (QLabel*& label : m_paneLabels) {
        label = new QLabel(m_status);
        m_status->addWidget(label);
    }
    column->addWidget(m_status);
    setWidget(holder);
}

void CKavloTDEChildFrame::ArrangeWindow(int index) { MoveToCascade(*this, m_session, index); }

void CKavloTDEChildFrame::SetPrinterDetails(const std::string& type, const std::string& port)
{
    m_printerDefined = !type.empty() || !port.empty();
    m_printType = type;
    m_printPort = port;
}

// Uses what SetPrinterDetails stored last, so the details have to be set first. Without type and
// port the text is "undefined" whatever the flags say; otherwise printing takes precedence over
// available.
void CKavloTDEChildFrame::ShowPrinterStatus(bool available, bool printing)
{
    std::string text;
    if (!m_printerDefined) {
        text = platform::LoadString(kUndefined);
    } else {
        text = platform::LoadString(printing ? kPrinting : available ? kAvailable : kNotAvailable);
        text += platform::LoadString(kPrintType) + m_printType + "  ";
        text += platform::LoadString(kPrintPort) + m_printPort;
    }
    SetStatusPaneText(1, 0, text);
}

void CKavloTDEChildFrame::SetStatusPaneText(int pane, unsigned, const std::string& text)
{
    if (pane < 0 || pane >= kPanes)
        return;
    QLabel* label = m_paneLabels[pane];
    label->setText(platform::GbkToQString(text));
    // The 8 extra pixels keep neighbouring texts apart.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + 8);
}

std::string CKavloTDEChildFrame::PaneText(int pane) const
{
    return pane >= 0 && pane < kPanes ? platform::QStringToGbk(m_paneLabels[pane]->text()) : std::string();
}

void CKavloTDEChildFrame::showEvent(QShowEvent* event)
{
    QMdiSubWindow::showEvent(event);
    // Only the first show maximises; later shows keep the state the user chose.
    if (!m_shown && m_openMaximized)
        showMaximized();
    m_shown = true;
}
