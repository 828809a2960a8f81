/*
 * Return and keypad Enter both post the command; without an owner, only QLineEdit reacts.
 */
#include "EditDer.h"

#include <QKeyEvent>

void CEditDer::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_owner != platform::kNoTarget) {
        platform::PostMessage(m_owner, WM_COMMAND, kCreateCommand, 0);
    }
    QLineEdit::keyPressEvent(event);
}
