#pragma once
// CBaseScrollPanel: a child dialog whose content is larger than its visible area. It owns a
// vertical and a horizontal scroll bar and moves its child controls as they scroll; the
// derived panel tells it the content size and lays out its own controls. UI thread only.

#include <QDialog>

class QScrollBar;

class CBaseScrollPanel : public QDialog {
public:
    static constexpr unsigned kTemplateId = 326;
    // Scroll codes.
    enum ScrollCode : int {
        SB_LINEUP = 0,
        SB_LINEDOWN = 1,
        SB_PAGEUP = 2,
        SB_PAGEDOWN = 3,
        SB_THUMBPOSITION = 4,
        SB_THUMBTRACK = 5,
        SB_TOP = 6,
        SB_BOTTOM = 7,
        SB_ENDSCROLL = 8,
    };

    explicit CBaseScrollPanel(QWidget* parent);

    // 0 or less keeps the stored value; the bars start again at 0.
    void SetContentSize(int height, int width);

    void OnVScroll(int code, int thumbPosition);
    void OnHScroll(int code, int thumbPosition);
    // delta < 0: towards the user, down.
    void OnMouseWheel(int delta);

    int VerticalPosition() const { return m_vPos; }
    int HorizontalPosition() const { return m_hPos; }
    QScrollBar* VerticalBar() const { return m_vBar; }
    QScrollBar* HorizontalBar() const { return m_hBar; }
    // Steps for a range: page and line of a bar, and the wheel's.
    static int PageStep(int range) { return range / 5 > 5 ? range / 5 : 5; }
    static int LineStep(int range) { return range / 20 > 5 ? range / 20 : 5; }
    static int WheelStep(int range) { return range / 10 > 5 ? range / 10 : 5; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateScrollBars();
    void LayoutBars();
    // One bar's scroll: the change for `code`, or false when nothing moves.
    static bool Change(int code, int thumb, int position, int range, int& change);
    void Move(bool vertical, int change);

    int m_contentHeight = 0, m_contentWidth = 0;
    int m_clientHeight = 0, m_clientWidth = 0;
    int m_vPos = 0, m_hPos = 0;
    QScrollBar* m_vBar;
    QScrollBar* m_hBar;
};
