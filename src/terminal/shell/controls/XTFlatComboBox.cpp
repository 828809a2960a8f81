/*
 * An editable combo box that completes typed text from its own items and paints a flat frame over
 * the style's drawing. The event filter sees a key before the line edit does and sets m_deleting,
 * which OnEditUpdate reads when the resulting edit arrives. Painting uses colours cached by
 * ReadColors, so a change of the application palette has to read them again.
 */
#include "terminal/shell/controls/XTFlatComboBox.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <qdrawutil.h>

CXTFlatComboBox::CXTFlatComboBox(QWidget* parent) : QComboBox(parent)
{
    // Creates the line edit, so it must come before setCompleter and the hooks below. Those hooks
    // belong to this one line edit and would not follow a replacement.
    setEditable(true);
    // Only the list's own type-ahead completes.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
    m_thumbWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    ReadColors();
    lineEdit()->installEventFilter(this);
    // textEdited fires for the user's edits only, so the setText calls in OnEditUpdate do not call
    // it again.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { OnEditUpdate(text); });
}

void CXTFlatComboBox::ReadColors()
{
    const QPalette palette = QApplication::palette();
    m_highlightColor = palette.color(QPalette::Light);
    m_shadowColor = palette.color(QPalette::Dark);
    m_faceColor = palette.color(QPalette::Button);
}

// frameGeometry is in the parent's coordinates, so the cursor is mapped from screen to widget to
// parent.
bool CXTFlatComboBox::IsMouseOver() const { return frameGeometry().contains(mapToParent(mapFromGlobal(QCursor::pos()))); }

bool CXTFlatComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && m_autoComplete &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            // A held key repeats its press; only the real release ends the deleting.
            if (event->type() == QEvent::KeyPress) {
                // Without this, erasing the selected "jing" of "Beijing" would leave "Bei", which
                // matches again and brings the tail straight back.
                m_deleting = true;
            } else if (!key->isAutoRepeat()) {
                m_deleting = false;
            }
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CXTFlatComboBox::OnEditUpdate(const QString& text)
{
    if (!m_autoComplete || m_deleting || text.isEmpty()) {
        return;
    }
    QLineEdit* edit = lineEdit();
    const int start = edit->selectionStart() >= 0 ? edit->selectionStart() : edit->cursorPosition();
    const int end = edit->selectionStart() >= 0 ? start + edit->selectionLength() : edit->cursorPosition();
    // The match ignores case, and the first item that fits wins.
    const int found = findText(text, Qt::MatchStartsWith);
    if (found < 0) {
        edit->setText(text);
        edit->setSelection(start, end - start);
        // setText moves the caret to the end. After typing X inside "ab" it must return to 2 in
        // "aXb", not stay at 3.
        edit->setCursorPosition(end);
        return;
    }
    setCurrentIndex(found);
    edit->setText(itemText(found));
    if (end < text.size()) {
        edit->setSelection(start, end - start);
    } else {
        // Selects the completed tail so that the next key replaces it: "pe" with an item "PEK"
        // shows "PEK" with "K" selected. The branch above keeps the caret in place when the edit
        // was made mid-text.
        edit->setSelection(text.size(), itemText(found).size() - text.size());
    }
}

void CXTFlatComboBox::paintEvent(QPaintEvent*)
{
    QPixmap offscreen(size());
    offscreen.fill(m_faceColor);
    {
        // The inner scope ends this painter before the pixmap is drawn to the widget.
        QPainter painter(&offscreen);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, this);
        // Drawn after the style, so that it covers the style's own border.
        DrawFlatFrame(painter, 2, m_shadowColor, m_faceColor);
    }
    QPainter(this).drawPixmap(0, 0, offscreen);
}

void CXTFlatComboBox::DrawFlatFrame(QPainter& painter, int state, QColor topLeft, QColor bottomRight)
{
    const auto frame = [&](QRect r, QColor tl, QColor br) {
        // The top and left lines stop one pixel short, leaving those corners to the right and
        // bottom lines.
        painter.fillRect(r.left(), r.top(), r.width() - 1, 1, tl);
        painter.fillRect(r.left(), r.top(), 1, r.height() - 1, tl);
        painter.fillRect(r.right(), r.top(), 1, r.height(), br);
        painter.fillRect(r.left(), r.bottom(), r.width(), 1, br);
    };
    QRect r = rect();
    frame(r, topLeft, bottomRight);
    r.adjust(1, 1, -1, -1);
    frame(r, isEnabled() ? m_faceColor : m_highlightColor, isEnabled() ? m_faceColor : m_highlightColor);
    r.adjust(1, 1, -1, -1);
    // The arrow button's strip at the right edge: in a box 100 wide with a thumb of 16, r.right()
    // is 97, so the strip runs from 82 to 97.
    r.setLeft(r.right() + 1 - m_thumbWidth);
    frame(r, m_faceColor, m_faceColor);
    r.adjust(1, 1, -1, -1);
    frame(r, m_faceColor, m_faceColor);
    if (!isEnabled()) {
        return;
    }
    // Regains the row lost above and below. State 1 draws a flat light border, 2 a raised one and
    // 3 a sunken one.
    r.adjust(0, -1, 0, 1);
    switch (state) {
    case 1:
        frame(r, m_highlightColor, m_highlightColor);
        r.setLeft(r.left() - 1);
        frame(r, m_highlightColor, m_highlightColor);
        break;
    case 2:
        r.translate(1, 1);
        frame(r, m_highlightColor, m_shadowColor);
        break;
    case 3:
        r.translate(1, 1);
        frame(r, m_shadowColor, m_highlightColor);
        break;
    default:
        break;
    }
}

void CXTFlatComboBox::changeEvent(QEvent* event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        ReadColors();
    }
}
