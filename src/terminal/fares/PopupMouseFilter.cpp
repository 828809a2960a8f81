/*
 * Watches mouse presses across the application and runs a callback once when one falls outside a
 * popup and its keep-open rectangles. PopupWatchSlot holds one filter at a time, and the filter
 * never consumes an event.
 */
#include "terminal/fares/PopupMouseFilter.h"

#include <QApplication>
#include <QMouseEvent>

QRect ScreenRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

PopupMouseFilter::PopupMouseFilter(QWidget* popup, std::vector<QRect> keepOpen, std::function<void()> close)
    : QObject(qApp), m_popup(popup), m_keepOpen(std::move(keepOpen)), m_close(std::move(close))
{
    qApp->installEventFilter(this);
    m_installed = true;
}

PopupMouseFilter::~PopupMouseFilter()
{
    if (m_installed) {
        qApp->removeEventFilter(this);
    }
}

void PopupMouseFilter::Remove()
{
    if (m_installed) {
        qApp->removeEventFilter(this);
        m_installed = false;
    }
    // Dropping the callback releases what it captured at once, while deletion waits for the event
    // loop because this can run from inside eventFilter.
    m_close = nullptr;
    deleteLater();
}

bool PopupMouseFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only the press as the window receives it: the same press propagated to parents
    // passes here again.
    if (event->type() != QEvent::MouseButtonPress || !m_installed || !m_popup || !watched->isWidgetType()) {
        return false;
    }
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton) {
        return false;
    }
    const QPoint at = press->globalPosition().toPoint();
    if (m_popup->isVisible() && ScreenRect(m_popup).contains(at)) {
        return false;
    }
    for (const QRect& keep : m_keepOpen) {
        if (keep.contains(at)) {
            return false;
        }
    }
    // The callback is moved to a local first: it may call Remove, which clears m_close and would
    // otherwise destroy the function while it runs.
    if (m_close) {
        // The press still reaches its widget, as the next hook would pass it on.
        auto close = std::move(m_close);
        m_close = nullptr;
        close();
    }
    return false;
}

void PopupWatchSlot::Install(QWidget* popup, std::vector<QRect> keepOpen, std::function<void()> close)
{
    // The old filter goes first; otherwise it would stay on the application with no slot to remove
    // it.
    Remove();
    m_popup = popup;
    m_filter = new PopupMouseFilter(popup, std::move(keepOpen), std::move(close));
}

void PopupWatchSlot::Remove()
{
    if (m_popup && m_filter) {
        m_filter->Remove();
        m_filter = nullptr;
        m_popup = nullptr;
    }
}
