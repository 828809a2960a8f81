/*
 * Lets QLineEdit paint itself and then draws a line over the result, while the enter, leave and
 * focus handlers keep two flags that callers can read and that the painting does not use.
 */
#include "terminal/shell/controls/EditUnderline.h"

#include <QPainter>

CEditUnderline::CEditUnderline(QWidget* parent) : QLineEdit(parent) {}

void CEditUnderline::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(kLineColor, 1));
    // Measured up from the bottom: a field 30 pixels high gets its line at y 20.
    const int y = height() - kLineDistance;
    painter.drawLine(0, y, width(), y);
}

void CEditUnderline::enterEvent(QEnterEvent* event)
{
    QLineEdit::enterEvent(event);
    m_hovering = true;
    update();
}

void CEditUnderline::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    m_hovering = false;
    update();
}

void CEditUnderline::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    m_focused = true;
    update();
}

void CEditUnderline::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_focused = false;
    update();
}
