#pragma once
// CCalenderShowStatic: the calendar strip of the round-trip price calendar page: five cells of
// three text lines each (outbound date, return date, price) between a left and a right arrow,
// and a "more combinations" button at the right end. The selected cell is drawn as an open tab
// joined to the area below; the cell under the mouse is highlighted. Clicks are posted to the
// owner window's target (WindowTarget.h). It knows nothing of prices or dates beyond its
// items' texts and dates. UI thread only.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// One cell's content; the strip owns its items.
struct CalendarStripItem {
    std::string firstLine;   // GBK: the outbound date label
    std::string secondLine;  // GBK: the return date label
    std::string thirdLine;   // GBK: the price text, "--" when unknown
    std::time_t outbound = 0;
    std::time_t ret = 0;
    int hovered = 0;
};

// What message 1041 carries in lParam: a copy of the picked cell's item in a message block
// (platform::AllocMessageBlock) that the receiver frees with platform::FreeMessageBlock, so the
// strip may replace or drop its items before the message arrives. Texts are cut to fit.
struct CalendarStripPick {
    char firstLine[64];
    char secondLine[64];
    char thirdLine[64];
    int64_t outbound;
    int64_t ret;
};

class CCalenderShowStatic : public QWidget {
public:
    static constexpr uint32_t WM_STRIP_CELL_PICKED = 1041;  // wParam 1 double-click; lParam a CalendarStripPick or 0
    static constexpr uint32_t WM_STRIP_LEFT_ARROW = 1042;
    static constexpr uint32_t WM_STRIP_RIGHT_ARROW = 1043;
    static constexpr uint32_t WM_STRIP_MORE = 1044;
    static constexpr int kCellCount = 5;
    static constexpr int kMargin = 2;
    static constexpr uint32_t kMorePicture = 328;
    static constexpr uint32_t kMoreText = 203;   // "更多组合"

    static inline const QColor kGap{230, 233, 234};
    static inline const QColor kFrame{94, 166, 240};
    static inline const QColor kArrowHover{255, 239, 177};
    static inline const QColor kTriangleHover{0, 101, 201};
    static inline const QColor kSelectedUpper{245, 245, 245};
    static inline const QColor kSelectedLower{253, 253, 253};
    static inline const QColor kUpper{253, 251, 254};
    static inline const QColor kLower{242, 251, 253};
    static inline const QColor kLineText{140, 143, 146};
    static inline const QColor kSelectedLineText{253, 127, 47};
    static inline const QColor kPriceText{252, 173, 52};
    static inline const QColor kSelectedPriceText{252, 114, 34};
    static inline const QColor kMoreTextColor{112, 182, 222};

    // Every rectangle of one layout; the five frame bars follow the selection.
    struct Layout {
        int cellHeight = 0, arrowWidth = 0, cellWidth = 0;
        QRect leftArrow, rightArrow, more;
        std::array<QRect, kCellCount> cells;
        std::vector<QRect> gaps;   // eight: left edge, after the left arrow, between cells, before and after the right arrow
        QRect topBar, leftBaseline, rightBaseline, leftColumn, rightColumn;
        std::vector<QRect> white;  // painted white around the selected cell
    };
    static Layout ComputeLayout(int width, int height, int selected);

    explicit CCalenderShowStatic(QWidget* parent = nullptr);
    ~CCalenderShowStatic() override;

    void SetNotifyWindow(QWidget* owner) { m_owner = owner; }
    // An empty list keeps the old items; otherwise they are replaced, none hovered. No repaint.
    void SetItems(const std::vector<CalendarStripItem>& items);
    // The first item whose dates are `outbound` and `ret` by whole days, or -1; with
    // `relayout` the layout and fonts are made again and the strip repaints.
    void SelectItem(std::time_t outbound, std::time_t ret, bool relayout);
    CalendarStripItem* FindItem(std::time_t outbound, std::time_t ret) const;
    void GetItems(std::vector<CalendarStripItem*>& out) const;
    CalendarStripItem* GetItemAt(int index) const;

    int SelectedIndex() const { return m_selected; }
    const Layout& CurrentLayout() const { return m_layout; }
    bool LeftArrowHovered() const { return m_leftHovered; }
    bool RightArrowHovered() const { return m_rightHovered; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Relayout();
    void PickCell(const QPoint& point, bool doubleClick);
    void Post(uint32_t message, uintptr_t wParam, CalendarStripItem* item) const;
    void DrawArrow(class QPainter& painter, const QRect& rect, bool hovered, bool pointsLeft) const;
    void DrawCell(QPainter& painter, int index, const CalendarStripItem& item) const;
    void DrawMore(QPainter& painter) const;

    QPointer<QWidget> m_owner;  // a destroyed owner gets nothing
    std::vector<std::unique_ptr<CalendarStripItem>> m_items;
    int m_selected = -1;
    QFont m_lineFont, m_priceFont, m_moreFont;
    bool m_leftHovered = false;
    bool m_rightHovered = false;
    Layout m_layout;
};
