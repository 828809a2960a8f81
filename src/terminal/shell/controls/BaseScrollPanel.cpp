/*
 * Scrolls a dialog's child controls by moving them against the scroll position. A bar action
 * becomes a scroll code, Change turns the code into a clamped distance, and Move applies it to the
 * position, the bar and the children; the wheel goes to Move directly. A new content size or a
 * resize sets both positions to 0 without moving children, so placing them for position 0 is left
 * to the derived panel.
 */
#include "terminal/shell/controls/BaseScrollPanel.h"

#include "platform/qt/ResourcesQt.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

CBaseScrollPanel::CBaseScrollPanel(QWidget* parent) : QDialog(parent)
{
    // A QDialog is a window of its own by default; this makes it an embedded child.
    setWindowFlags(Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    m_vBar = new QScrollBar(Qt::Vertical, this);
    m_hBar = new QScrollBar(Qt::Horizontal, this);
    // The bars' own steps map to the panel's scroll codes.
    const auto codeOf = [](int action, int& code) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; return true;
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; return true;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; return true;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; return true;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; return true;
        default: return false;
        }
    };
    for (QScrollBar* bar : {m_vBar, m_hBar}) {
        // Qt emits this signal after the slider position has changed but before the value follows,
        // so sliderPosition is where the user asked to go. Putting the stored position back lets
        // the panel's own step sizes decide the result.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar, codeOf](int action) {
            int code = 0;
            const int thumb = bar->sliderPosition();
            // The panel sets the position itself.
            bar->setSliderPosition(bar == m_vBar ? m_vPos : m_hPos);
            if (codeOf(action, code)) {
                bar == m_vBar ? OnVScroll(code, thumb) : OnHScroll(code, thumb);
            }
        });
    }
    UpdateScrollBars();
}

void CBaseScrollPanel::SetContentSize(int height, int width)
{
    if (height > 0) {
        m_contentHeight = height;
    }
    if (width > 0) {
        m_contentWidth = width;
    }
    UpdateScrollBars();
}

void CBaseScrollPanel::UpdateScrollBars()
{
    // Contents stay where they are; only the bars and positions start again. The size is
    // the widget's own: a hidden panel gets its resize event only when shown.
    m_clientWidth = width();
    m_clientHeight = height();
    const QSignalBlocker v(m_vBar), h(m_hBar);
    // Content 500 high in a 300-high panel gives a range of 0 to 200; content that fits gives 0.
    m_vBar->setRange(0, std::max(m_contentHeight - m_clientHeight, 0));
    m_vBar->setPageStep(std::max(m_clientHeight, 1));
    m_vBar->setValue(0);
    m_vPos = 0;
    m_hBar->setRange(0, std::max(m_contentWidth - m_clientWidth, 0));
    m_hBar->setPageStep(std::max(m_clientWidth, 1));
    m_hBar->setValue(0);
    m_hPos = 0;
    LayoutBars();
}

void CBaseScrollPanel::LayoutBars()
{
    const int v = m_vBar->sizeHint().width(), h = m_hBar->sizeHint().height();
    // The bars lie over the content: showing one does not reduce the client size used to decide on
    // the other.
    const bool needV = m_contentHeight > m_clientHeight, needH = m_contentWidth > m_clientWidth;
    m_vBar->setVisible(needV);
    m_hBar->setVisible(needH);
    // Each bar is shortened by the thickness of the other when both show, which keeps the corner
    // free.
    m_vBar->setGeometry(width() - v, 0, v, height() - (needH ? h : 0));
    m_hBar->setGeometry(0, height() - h, width() - (needV ? v : 0), h);
    m_vBar->raise();
    m_hBar->raise();
}

void CBaseScrollPanel::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    UpdateScrollBars();
}

// With a range of 200 a line is 10 and a page 40; at position 195 a line down is cut to 5, so the
// steps end exactly at the range. A negative range, from content smaller than the panel, stops
// downward steps at once.
bool CBaseScrollPanel::Change(int code, int thumb, int position, int range, int& change)
{
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
        if (position <= 0) {
            return false;
        }
        change = -std::min(code == SB_LINEUP ? LineStep(range) : PageStep(range), position);
        return true;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        if (position >= range) {
            return false;
        }
        change = std::min(code == SB_LINEDOWN ? LineStep(range) : PageStep(range), range - position);
        return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        change = thumb - position;
        return true;
    default:
        return false;
    }
}

void CBaseScrollPanel::Move(bool vertical, int change)
{
    int& position = vertical ? m_vPos : m_hPos;
    QScrollBar* bar = vertical ? m_vBar : m_hBar;
    position += change;
    {
        // The signals are blocked so that setting the bar does not report a further scroll.
        const QSignalBlocker block(bar);
        bar->setValue(position);
    }
    // Direct children are enough, as deeper widgets travel with their parents. The bars are
    // children too and must stay in place.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != m_vBar && child != m_hBar) {
            child->move(child->pos() - (vertical ? QPoint(0, change) : QPoint(change, 0)));
        }
    }
}

void CBaseScrollPanel::OnVScroll(int code, int thumbPosition)
{
    int change = 0;
    if (Change(code, thumbPosition, m_vPos, m_contentHeight - m_clientHeight, change)) {
        Move(true, change);
    }
}

void CBaseScrollPanel::OnHScroll(int code, int thumbPosition)
{
    int change = 0;
    if (Change(code, thumbPosition, m_hPos, m_contentWidth - m_clientWidth, change)) {
        Move(false, change);
    }
}

// Just the sign of delta counts: each event moves one wheel step, 20 for a range of 200, or what
// is left of it.
void CBaseScrollPanel::OnMouseWheel(int delta)
{
    const int range = m_contentHeight - m_clientHeight;
    const int step = WheelStep(range);
    if (delta < 0 && m_vPos < range) {
        Move(true, std::min(step, range - m_vPos));
    } else if (delta >= 0 && m_vPos > 0) {
        Move(true, -std::min(step, m_vPos));
    }
}

void CBaseScrollPanel::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->angleDelta().y());
    // Accepting the event keeps the wheel from also scrolling a parent, even when this panel is at
    // its end.
    event->accept();
}
