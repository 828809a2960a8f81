/*
 * The prompt sits in the field as ordinary text, so the code tells whether it is showing by
 * comparing the trimmed text with m_prompt. Gaining focus or a mouse press clears it, and losing
 * focus writes it back where restoring is on. ApplyTextColor uses the m_promptColor left by the
 * last ReadPromptColor, so a new colour kind or application palette needs both calls, in that
 * order.
 */
#include "terminal/shell/controls/PromptEdit.h"

#include "terminal/common/TextHelpers.h"

#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QApplication>
#include <QFocusEvent>

#include <strings.h>

namespace {

std::string Trimmed(std::string text) { return TrimBoth(text); }

} // namespace

CPromptEdit::CPromptEdit(const std::string& prompt, bool restorePrompt, int colorKind, QWidget* parent)
    : QLineEdit(parent), m_prompt(prompt), m_restorePrompt(restorePrompt), m_colorKind(colorKind)
{
    ReadPromptColor();
    ApplyTextColor();
}

void CPromptEdit::SubclassDlgItem(QWidget* item)
{
    // Geometry is relative to the parent, so the field must have the same parent as `item`.
    setGeometry(item->geometry());
    setFont(item->font());
    platform::SetDlgCtrlID(this, platform::GetDlgCtrlID(item));
    item->hide();
    SetWindowText(m_prompt);
}

std::string CPromptEdit::WindowText() const { return platform::QStringToGbk(text()); }

void CPromptEdit::SetWindowText(const std::string& text) { setText(platform::GbkToQString(text)); }

void CPromptEdit::ReadPromptColor()
{
    const QPalette palette = QApplication::palette();
    switch (m_colorKind) {
    case kWindowText: m_promptColor = palette.color(QPalette::Text); break;
    case kHighlight: m_promptColor = palette.color(QPalette::Highlight); break;
    case kGrayText: m_promptColor = palette.color(QPalette::Disabled, QPalette::Text); break;
    case kHotTrack: m_promptColor = palette.color(QPalette::Link); break;
    default: break;  // other kinds keep the colour
    }
}

void CPromptEdit::ApplyTextColor()
{
    QPalette palette = this->palette();
    // Focus alone picks the colour, not what the field holds.
    const QColor color = hasFocus() ? QApplication::palette().color(QPalette::Text) : m_promptColor;
    palette.setColor(QPalette::Active, QPalette::Text, color);
    palette.setColor(QPalette::Inactive, QPalette::Text, color);
    palette.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    setPalette(palette);
}

void CPromptEdit::SetPrompt(const std::string& prompt, bool restorePrompt, int colorKind)
{
    SetPromptText(prompt);
    m_restorePrompt = restorePrompt;
    m_colorKind = colorKind;
}

void CPromptEdit::SetPromptText(const std::string& prompt)
{
    // Stored before the test, so the comparison is with the new prompt: while "A" is showing,
    // setting "B" finds no match and writes "B".
    m_prompt = prompt;
    if (!IsShowingPrompt()) {
        SetWindowText(m_prompt);
    }
}

int CPromptEdit::GetInputText(std::string& out) const
{
    const std::string text = WindowText();
    if (text.empty()) {
        return 0;
    }
    // A field of blanks also returns 0, but unlike an empty one it does overwrite `out`, with an
    // empty string.
    out = Trimmed(text);
    return static_cast<int>(out.size());
}

bool CPromptEdit::IsShowingPrompt() const
{
    std::string input;
    GetInputText(input);
    return strcasecmp(input.c_str(), m_prompt.c_str()) == 0;
}

bool CPromptEdit::HasInput() const
{
    // An empty field does not match a non-empty prompt, so it needs the second test.
    return !IsShowingPrompt() && !Trimmed(WindowText()).empty();
}

void CPromptEdit::SetPromptColorKind(int kind)
{
    m_colorKind = kind;
    ReadPromptColor();
    ApplyTextColor();
}

void CPromptEdit::focusInEvent(QFocusEvent* event)
{
    if (IsShowingPrompt()) {
        clear();
    }
    QLineEdit::focusInEvent(event);
    ApplyTextColor();
}

void CPromptEdit::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    // Covers a prompt written while the field already had focus, when no focus event comes to
    // clear it.
    if (IsShowingPrompt()) {
        clear();
    }
}

void CPromptEdit::focusOutEvent(QFocusEvent* event)
{
    if (IsShowingPrompt()) {
        // Text equal to the prompt except for case or outer blanks, such as " name " for "Name",
        // returns to the prompt's own spelling.
        SetWindowText(m_prompt);
    } else if (m_restorePrompt && Trimmed(WindowText()).empty()) {
        SetWindowText(m_prompt);
    }
    QLineEdit::focusOutEvent(event);
    ApplyTextColor();
}

void CPromptEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        ReadPromptColor();
        ApplyTextColor();
    }
}
