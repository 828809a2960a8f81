#pragma once
// CXTFlatComboBox: a combo box drawn flat in the button colours, with an optional
// type-ahead that completes the typed text from its list. Made by the fare search panel;
// UI thread only.

#include <QColor>
#include <QComboBox>

class CXTFlatComboBox : public QComboBox {
public:
    explicit CXTFlatComboBox(QWidget* parent = nullptr);

    virtual void SetAutoComplete(bool on) { m_autoComplete = on; }
    virtual bool IsMouseOver() const;
    // state 1 hot, 2 raised, 3 pressed.
    virtual void DrawFlatFrame(QPainter& painter, int state, QColor topLeft, QColor bottomRight);
    bool IsDeleting() const { return m_deleting; }
    QColor HighlightColor() const { return m_highlightColor; }
    QColor ShadowColor() const { return m_shadowColor; }
    QColor FaceColor() const { return m_faceColor; }
    int ThumbWidth() const { return m_thumbWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ReadColors();
    void OnEditUpdate(const QString& text);

    int m_thumbWidth;
    bool m_autoComplete = false;
    bool m_deleting = false;
    QColor m_highlightColor, m_shadowColor, m_faceColor;
};
