/*
 * Each edit passes through OnChange, which copies the field into m_text, rewrites the field in the
 * prompt's or the user's colour and sends the trimmed text to the owner. Two flags keep the code's
 * own edits apart: under m_rewriting OnChange is not called at all, while under m_updating it
 * records the text and stops. Mouse clicks report through Notify, and navigation keys are caught
 * in event() before the editor sees them.
 */
#include "terminal/shell/controls/RichEditST.h"

#include "terminal/common/TextHelpers.h"

#include "platform/qt/TextQt.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

CRichEditST::CRichEditST(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!m_rewriting) {
            OnChange();
        }
    });
}

std::string CRichEditST::WindowText() const { return platform::QStringToGbk(toPlainText()); }

void CRichEditST::ClearQuietly()
{
    m_rewriting = true;
    clear();
    m_rewriting = false;
}

void CRichEditST::AppendColoredText(const std::string& text, QColor color, const QString& face)
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    format.setForeground(color);
    // The height is in twips, 20 to a point: the default 190 gives 9.5 points.
    format.setFontPointSize(m_charHeight / 20.0);
    format.setFontFamilies({face});
    format.setFontStyleHint(QFont::SansSerif);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(platform::GbkToQString(text), format);
    setTextCursor(cursor);
}

void CRichEditST::AppendQuietly(const std::string& text, QColor color)
{
    m_rewriting = true;
    AppendColoredText(text, color, QStringLiteral("Arial"));
    m_rewriting = false;
}

void CRichEditST::SetTextPair(const std::string& first, const std::string& second)
{
    // Both appends still reach OnChange, so m_text ends as first plus second, but nothing is
    // recoloured or sent. OnChange also resets m_filled, so SetFilledFlag has to be called after
    // this.
    m_updating = true;
    clear();
    AppendColoredText(first, kFirstBlack, QStringLiteral("Arial"));
    AppendColoredText(second, kSecondGrey, QStringLiteral("Arial"));
    m_updating = false;
}

void CRichEditST::OnChange()
{
    m_text = WindowText();
    m_filled = false;
    if (m_updating) {
        return;
    }
    m_promptShown = true;
    if (m_text == m_prompt) {
        ClearQuietly();
        AppendQuietly(m_prompt, kPromptGrey);
    }
    if (!m_text.empty() && m_text != m_prompt) {
        m_promptShown = false;
        const QTextCursor remembered = textCursor();
        // Clearing the field loses the caret and selection, so both ends are saved. Setting the
        // anchor first and then moving with KeepAnchor also restores the direction of the
        // selection.
        const int position = remembered.position(), anchor = remembered.anchor();
        ClearQuietly();
        AppendQuietly(m_text, kTextBlue);
        QTextCursor restored(document());
        restored.setPosition(anchor);
        restored.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(restored);
    }
    if (m_text != m_prompt && m_notifyWindow != platform::kNoTarget) {
        // A trimmed copy is sent, while m_text and the field keep their blanks. The pointer is to
        // a local, so the receiver must copy what it wants to keep.
        std::string trimmed = m_text;
        TrimBoth(trimmed);
        platform::SendMessage(m_notifyWindow, m_fieldId == 3 ? kMsgChangedField3 : kMsgChanged,
                              reinterpret_cast<platform::WParam>(&trimmed), m_fieldId);
        // Takes the focus back if the receiver moved it, so typing can go on.
        setFocus(Qt::OtherFocusReason);
    }
}

void CRichEditST::Notify()
{
    if (m_notifyWindow != platform::kNoTarget) {
        platform::SendMessage(m_notifyWindow, m_fieldId == 3 ? kMsgChangedField3 : kMsgChanged,
                              reinterpret_cast<platform::WParam>(&m_text), m_fieldId);
    }
}

void CRichEditST::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    if (m_text.empty()) {
        m_promptShown = true;
        // Through the change handling, which takes the prompt as the text.
        AppendColoredText(m_prompt, kPromptGrey, QStringLiteral("Arial"));
    }
}

void CRichEditST::mousePressEvent(QMouseEvent* event)
{
    // Read before the base class handles the press, because the press itself can drop the
    // selection.
    m_selectionEmptyAtPress = !textCursor().hasSelection();
    QTextEdit::mousePressEvent(event);
}

void CRichEditST::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    if (m_promptShown && m_text == m_prompt) {
        // The user may type at once.
        m_text.clear();
        ClearQuietly();
    } else {
        // A plain click with nothing selected selects the whole text. A click made while text was
        // selected leaves the caret where it fell, so a second click can position it; a drag keeps
        // its own selection.
        if (m_selectionEmptyAtPress && !textCursor().hasSelection()) {
            m_rewriting = true;
            selectAll();
            m_rewriting = false;
        }
        m_text = WindowText();
        TrimBoth(m_text);
    }
    // After a click on the prompt this sends an empty string, since m_text was cleared above.
    Notify();
}

bool CRichEditST::event(QEvent* event)
{
    // Navigation keys go to the owner, never to the field (Tab included, before focus
    // handling takes it).
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        int key = 0;
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: key = VK_RETURN; break;
        case Qt::Key_Escape: key = VK_ESCAPE; break;
        case Qt::Key_Up: key = VK_UP; break;
        case Qt::Key_Down: key = VK_DOWN; break;
        case Qt::Key_Tab: key = VK_TAB; break;
        default: break;
        }
        if (key) {
            // Accepting ShortcutOverride makes Qt deliver the key as a normal press instead of
            // running a shortcut. Only the press sends, so one key stroke gives one message.
            if (event->type() == QEvent::KeyPress) {
                platform::SendMessage(m_notifyWindow, kMsgNavigationKey, static_cast<platform::WParam>(key),
                                      m_fieldId);
            }
            event->accept();
            // The editor never gets these presses, so Enter cannot add a second line.
            return true;
        }
    }
    return QTextEdit::event(event);
}
