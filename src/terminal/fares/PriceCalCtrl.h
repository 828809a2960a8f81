#pragma once
// CPriceCalCtrl: two consecutive months side by side as day grids, each day with an
// optional short text (a price) under its number. A click selects a day; a double-click
// confirms it and, for a day not before today, tells the parent (1242) and, for the left
// button, the parent's parent (1524, the date as yyyymmdd), both sent synchronously to the
// windows' targets (WindowTarget.h). The host sets the month, the selection and the day
// texts; the control knows nothing of fares. Made by CPriceDlg; UI thread only.

#include <QDate>
#include <QDateTime>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <map>
#include <string>

class CButtonST;

class CPriceCalCtrl : public QWidget {
public:
    static constexpr uint32_t WM_PRICECAL_DATE_CONFIRMED = 1242;  // to the parent; lParam 0 left, 1 right
    static constexpr uint32_t WM_PRICECAL_QUERY_DATE = 1524;      // to the parent's parent; wParam yyyymmdd
    static constexpr int kPrevMonthId = 1006;
    static constexpr int kNextMonthId = 1007;
    static constexpr int kDoubleClickWaitMs = 200;
    static constexpr uint32_t kDateInPastText = 64;
    static constexpr uint32_t kYearText = 65;
    static constexpr uint32_t kMonthText = 66;
    static constexpr uint32_t kFirstWeekdayText = 67;   // Sunday; 68-73 Monday to Saturday

    static inline const QColor kBackground{230, 230, 230};
    static inline const QColor kWeekdayBand{224, 74, 75};
    static inline const QColor kWeekdayText{255, 255, 255};
    static inline const QColor kMonthBackground{255, 255, 255};
    static inline const QColor kTitleText{177, 177, 172};
    static inline const QColor kDayText{153, 153, 153};
    static inline const QColor kSelectedFill{250, 188, 191};
    static inline const QColor kPriceText{98, 155, 224};

    // The bands and grids of one layout.
    struct Layout {
        QRect leftTitle, rightTitle, leftWeekdays, rightWeekdays, leftGrid, rightGrid, client;
    };

    explicit CPriceCalCtrl(QWidget* parent = nullptr);
    ~CPriceCalCtrl() override;

    void SetDisplayMonth(const QDate& date);
    // "%04d-%02d-%02d", or empty for none.
    void SetSelectedDate(const std::string& date);
    void SetDayPrice(const std::string& dateKey, const std::string& text);   // GBK text
    // An empty key removes every text.
    void ClearDayPrices(const std::string& dateKey);
    // The moment a day is checked against (its 23:59:59 must not be earlier); the
    // construction time unless set.
    void SetToday(const QDateTime& today) { m_today = today; }

    const QDate& DisplayMonth() const { return m_displayMonth; }
    const std::string& SelectedDate() const { return m_selectedDate; }
    const std::map<std::string, std::string>& DayPrices() const { return m_dayPrices; }
    // A press still waiting for a double-click.
    bool IsClickPending() const { return m_clickTimer.isActive(); }
    CButtonST* PrevButton() const { return m_prev; }
    CButtonST* NextButton() const { return m_next; }

    // The layout of a client rectangle.
    static Layout ComputeLayout(const QRect& client);
    const Layout& CurrentLayout() const { return m_layout; }
    // The day of `month` under `point` in `grid`; 0 outside the grid and in cells before
    // day 1 and after the last day.
    static int HitTest(const QPoint& point, const QRect& grid, const QDate& month);
    // The cell of `day` of `month` in `grid`, as painting fills it.
    static QRect DayRect(const QRect& grid, const QDate& month, int day);
    static int DaysInMonth(int year, int month);
    // "2024年03月", or "In MAR 2024" in the English interface.
    static QString TitleText(const QDate& month);

    // The month buttons' commands.
    void OnPrevMonth();
    void OnNextMonth();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Relayout();
    void PlaceButtons();
    void OnSingleClick();
    void OnDoubleClick(const QPoint& point, Qt::MouseButton button);
    void DrawWeekdays(class QPainter& painter, const QRect& band) const;
    void DrawMonth(class QPainter& painter, const QRect& title, const QRect& grid, const QDate& month) const;
    // The month shown in the grid under `point`; false outside both grids.
    bool MonthAt(const QPoint& point, QRect& grid, QDate& month) const;

    QDate m_displayMonth;
    QDateTime m_today;
    std::string m_selectedDate;
    std::map<std::string, std::string> m_dayPrices;
    CButtonST* m_prev = nullptr;
    CButtonST* m_next = nullptr;
    Layout m_layout;
    // A press waits this long for a double-click before it selects.
    QTimer m_clickTimer;
    QPoint m_clickPoint;
};
