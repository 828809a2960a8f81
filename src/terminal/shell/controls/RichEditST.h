#pragma once
// CRichEditST: a one-line rich edit field that shows its prompt in grey Arial and the
// user's text in blue, and reports each change and click (1225, or 1244 for field 3) and
// each navigation key (1227) to its owner target. Texts are GBK. Made by the fare search
// panel; UI thread only.

#include "platform/MessageTarget.h"

#include <QColor>
#include <QTextEdit>

#include <string>

class CRichEditST : public QTextEdit {
public:
    static constexpr uint32_t kMsgChanged = 1225;       // wParam const std::string*, lParam field
    static constexpr uint32_t kMsgChangedField3 = 1244;
    static constexpr uint32_t kMsgNavigationKey = 1227; // wParam the virtual key, lParam field
    // Virtual keys of the navigation keys.
    static constexpr int VK_TAB = 0x09, VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_UP = 0x26, VK_DOWN = 0x28;
    static inline const QColor kPromptGrey{153, 153, 153};
    static inline const QColor kTextBlue{0, 0, 255};
    static inline const QColor kFirstBlack{0, 0, 0};
    static inline const QColor kSecondGrey{49, 49, 49};

    explicit CRichEditST(QWidget* parent = nullptr);

    void SetNotifyWindow(platform::TargetId target) { m_notifyWindow = target; }
    void SetFieldId(int id) { m_fieldId = id; }
    void SetPromptText(const std::string& prompt) { m_prompt = prompt; }
    void SetCharHeight(int twips) { m_charHeight = twips; }
    void SetTextPair(const std::string& first, const std::string& second);
    void SetFilledFlag(bool filled) { m_filled = filled; }
    bool IsFilled() const { return m_filled; }
    bool IsEmptyOrPrompt() const { return m_text.empty() || m_text == m_prompt; }
    bool IsPromptShown() const { return m_promptShown; }
    const std::string& Text() const { return m_text; }
    void AppendColoredText(const std::string& text, QColor color, const QString& face);

protected:
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnChange();
    void Notify();
    std::string WindowText() const;
    // Clears the field without the change handling seeing it.
    void ClearQuietly();
    void AppendQuietly(const std::string& text, QColor color);

    bool m_promptShown = true;
    std::string m_text;
    platform::TargetId m_notifyWindow = platform::kNoTarget;
    int m_fieldId = 0;
    bool m_updating = false;
    bool m_selectionEmptyAtPress = false;
    bool m_filled = false;
    std::string m_prompt;
    int m_charHeight = 190;
    bool m_rewriting = false;
};
