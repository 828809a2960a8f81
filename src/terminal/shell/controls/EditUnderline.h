#pragma once
// CEditUnderline: an edit field with a one-pixel blue line across it 10 pixels above its
// bottom edge. Made by the assistant dialogs; UI thread only.

#include <QColor>
#include <QLineEdit>

class CEditUnderline : public QLineEdit {
public:
    static constexpr int kLineDistance = 10;
    static inline const QColor kLineColor{0, 0, 255};

    explicit CEditUnderline(QWidget* parent = nullptr);
    bool IsHovering() const { return m_hovering; }
    bool IsFocused() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_hovering = false;
    bool m_focused = false;
};
