#pragma once
// CPromptEdit: an edit field that shows a prompt while it holds no input and takes it away
// when the user starts typing. Texts are GBK. Made by its dialog (the passport grid); UI
// thread only.

#include <QColor>
#include <QLineEdit>

#include <string>

class CPromptEdit : public QLineEdit {
public:
    // Prompt colour kinds: the palette's text, highlight, disabled text and link colours.
    enum ColorKind : int { kWindowText = 0, kHighlight = 1, kGrayText = 2, kHotTrack = 3 };

    CPromptEdit(const std::string& prompt, bool restorePrompt, int colorKind, QWidget* parent = nullptr);

    // Takes the place of a control made from a template; the field then shows the prompt.
    void SubclassDlgItem(QWidget* item);
    virtual void SetPrompt(const std::string& prompt, bool restorePrompt, int colorKind);
    virtual void SetPromptText(const std::string& prompt);
    virtual std::string GetPromptText() const { return m_prompt; }
    virtual bool IsShowingPrompt() const;
    virtual bool HasInput() const;
    virtual void SetRestorePrompt(bool restore) { m_restorePrompt = restore; }
    virtual bool GetRestorePrompt() const { return m_restorePrompt; }
    virtual void SetPromptColorKind(int kind);
    virtual int GetPromptColorKind() const { return m_colorKind; }
    // Empty field: 0 and `out` untouched; else `out` = the text trimmed, its length.
    virtual int GetInputText(std::string& out) const;

    QColor PromptColor() const { return m_promptColor; }
    // The colour the text is drawn in now.
    QColor TextColor() const { return palette().color(QPalette::Text); }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReadPromptColor();
    void ApplyTextColor();
    void SetWindowText(const std::string& text);
    std::string WindowText() const;

    std::string m_prompt;
    bool m_restorePrompt;
    int m_colorKind;
    QColor m_promptColor;
};
