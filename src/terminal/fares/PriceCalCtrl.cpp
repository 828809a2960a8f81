/*
 * Shows two consecutive months with prices under their days and turns clicks into a chosen date.
 * ComputeLayout divides the client area, and painting, button placement and hit-testing all read
 * the resulting m_layout. m_displayMonth may be any day of the left month; the right month is
 * derived from it. A press only starts m_clickTimer, whose timeout selects the day, so a
 * double-click can cancel it and confirm the date to the parent windows instead. Prices are stored
 * under date texts and looked up by DateKey, so both must have the same form.
 */
#include "terminal/fares/PriceCalCtrl.h"

#include "terminal/fares/WindowTarget.h"
#include "terminal/shell/controls/ButtonST.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/HostDate.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/qt/Fonts.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

namespace {

constexpr const char* kCaption = "Kavlo 3";
constexpr const char* kMonthFace = "微软雅黑";

// A rectangle by its edges, right and bottom outside it.
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// The zero padding matters because this text is the key of m_dayPrices: 7 March 2025 is
// "2025-03-07".
std::string DateKey(int year, int month, int day)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// The date of a "%04d-%02d-%02d" text; null when it reads as none.
QDate ParseDateKey(const std::string& text)
{
    int year = 0, month = 0, day = 0;
    // Padding is not required here, so "2025-3-7" reads as well. Three numbers that form no
    // calendar date give an invalid QDate, which DrawMonth checks for.
    if (std::sscanf(text.c_str(), "%d-%d-%d", &year, &month, &day) != 3) {
        return {};
    }
    return QDate(year, month, day);
}

// Sunday 0 to Saturday 6 of the month's first day.
int FirstDayOfWeek(const QDate& month)
{
    // Qt counts Monday 1 to Sunday 7, so the remainder turns Sunday into 0 and leaves the other
    // days as they are.
    return QDate(month.year(), month.month(), 1).dayOfWeek() % 7;
}

QDate FirstOfNextMonth(const QDate& month)
{
    // Going to day 1 first keeps the step exact, since addMonths shortens a day the next month
    // lacks.
    return QDate(month.year(), month.month(), 1).addMonths(1);
}

} // namespace

CPriceCalCtrl::CPriceCalCtrl(QWidget* parent)
    : QWidget(parent),
      m_displayMonth(QDate::currentDate()),
      m_today(QDateTime::currentDateTime())
{
    m_clickTimer.setSingleShot(true);
    m_clickTimer.setInterval(kDoubleClickWaitMs);
    QObject::connect(&m_clickTimer, &QTimer::timeout, this, [this] { OnSingleClick(); });
    // Qt then does not clear the background, so paintEvent has to cover the whole widget, which
    // its full-size buffer does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The layout comes first because PlaceButtons reads the title rectangles from it.
    Relayout();
    PlaceButtons();
}

CPriceCalCtrl::~CPriceCalCtrl()
{
    // The buttons go before the control's own window.
    delete m_prev;
    delete m_next;
}

// Works in twelfths of the height: one for the title, one for the weekdays, ten for the grid. A
// client 700 wide and 241 high has bottom 240 and q 20, so the title spans 0 to 20, the weekdays
// 20 to 40 and the grid 40 to 240. The halves end at 348 and start at 352, leaving a gap of four
// pixels. The right edge is the plain width, which presumes a client that starts at x 0, as rect()
// does.
CPriceCalCtrl::Layout CPriceCalCtrl::ComputeLayout(const QRect& client)
{
    const int left = client.left();
    const int top = client.top();
    const int bottom = client.top() + client.height() - 1;
    const double width = client.width();
    const double q = (bottom - top) / 12.0;
    const double half = width / 2;
    const int row1 = static_cast<int>(top + q);
    const int row2 = static_cast<int>(top + 2 * q);
    const int leftEnd = static_cast<int>(half - 2);
    const int rightStart = static_cast<int>(half + 2);
    const int right = static_cast<int>(width);
    Layout layout;
    layout.client = client;
    layout.leftGrid = Edges(left, row2, leftEnd, bottom);
    layout.rightGrid = Edges(rightStart, row2, right, bottom);
    layout.leftTitle = Edges(left, top, leftEnd, row1);
    layout.rightTitle = Edges(rightStart, top, right, row1);
    layout.leftWeekdays = Edges(left, row1, leftEnd, row2);
    layout.rightWeekdays = Edges(rightStart, row1, right, row2);
    return layout;
}

void CPriceCalCtrl::Relayout()
{
    m_layout = ComputeLayout(rect());
}

void CPriceCalCtrl::PlaceButtons()
{
    const QRect& lt = m_layout.leftTitle;
    const QRect& rt = m_layout.rightTitle;
    // A tenth of the title height stays free above and below each button.
    const double h = lt.height() / 10.0;
    const int margin = lt.width() / 100;
    const int leftTop = static_cast<int>(lt.top() + h);
    const int leftBottom = static_cast<int>(lt.top() + lt.height() - h);
    const int prevLeft = lt.left() + margin;
    // Width and height are both leftBottom - leftTop, so this button is square.
    const QRect prev = Edges(prevLeft, leftTop, prevLeft + leftBottom - leftTop, leftBottom);
    const int rightTop = static_cast<int>(rt.top() + h);
    const int rightBottom = static_cast<int>(rt.top() + rt.height() - h);
    const int rtRight = rt.left() + rt.width();
    const QRect next = Edges(rtRight - (rightBottom - rightTop) - rtRight / 100, rightTop,
                             rtRight - margin, rightBottom);
    // Runs again on every resize, so the buttons are created once and afterwards only moved;
    // m_prev stands for both.
    if (!m_prev) {
        m_prev = new CButtonST(this);
        m_prev->setText(QStringLiteral("<"));
        m_prev->setFocusPolicy(Qt::NoFocus);
        platform::SetDlgCtrlID(m_prev, kPrevMonthId);
        QObject::connect(m_prev, &QAbstractButton::clicked, this, [this] { OnPrevMonth(); });
        m_next = new CButtonST(this);
        m_next->setText(QStringLiteral(">"));
        m_next->setFocusPolicy(Qt::TabFocus);
        platform::SetDlgCtrlID(m_next, kNextMonthId);
        QObject::connect(m_next, &QAbstractButton::clicked, this, [this] { OnNextMonth(); });
    }
    m_prev->setGeometry(prev);
    m_next->setGeometry(next);
}

void CPriceCalCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Relayout();
    PlaceButtons();
    update();
}

void CPriceCalCtrl::SetDisplayMonth(const QDate& date)
{
    m_displayMonth = date;
    update();
}

// The text is parsed when drawn, and an empty one means no selection.
void CPriceCalCtrl::SetSelectedDate(const std::string& date)
{
    m_selectedDate = date;
    update();
}

// The key must be padded as DateKey writes it: a price under "2025-3-7" would be stored but never
// drawn. A second text for the same day replaces the first.
void CPriceCalCtrl::SetDayPrice(const std::string& dateKey, const std::string& text)
{
    m_dayPrices[dateKey] = text;
    update();
}

// An empty key clears every day; a key without a price changes nothing.
void CPriceCalCtrl::ClearDayPrices(const std::string& dateKey)
{
    if (dateKey.empty()) {
        m_dayPrices.clear();
    } else {
        m_dayPrices.erase(dateKey);
    }
    update();
}

// Months count from 1, and a number not listed here gives 31.
int CPriceCalCtrl::DaysInMonth(int year, int month)
{
    switch (month) {
    case 2:
        return IsLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

QString CPriceCalCtrl::TitleText(const QDate& month)
{
    char text[64];
    if (GetInterfaceLanguage() == kLanguageEnglish) {
        // MonthAbbrev takes a month counted from 0, so March is passed as 2.
        std::snprintf(text, sizeof text, "In %s %04d", MonthAbbrev(month.month() - 1).c_str(), month.year());
    } else {
        std::snprintf(text, sizeof text, "%04d%s%02d%s", month.year(), platform::LoadString(kYearText).c_str(),
                      month.month(), platform::LoadString(kMonthText).c_str());
    }
    return platform::GbkToQString(text);
}

// Reverses DayRect up to rounding, so the two must change together. March 2025 starts on a
// Saturday, 6: in a grid 350 wide and 210 high, a point 10 right and 80 down is column 0, row 2,
// and 14 + 0 - 6 + 1 gives day 9. The result is 0 outside the grid and on cells without a day.
int CPriceCalCtrl::HitTest(const QPoint& point, const QRect& grid, const QDate& month)
{
    if (!grid.contains(point) || grid.width() <= 0 || grid.height() <= 0) {
        return 0;
    }
    const int column = ((point.x() - grid.left()) * 7) / grid.width();
    const int row = ((point.y() - grid.top()) * 6) / grid.height();
    int day = row * 7 + column - FirstDayOfWeek(month) + 1;
    if (day < 1) {
        // Cells before the first day give -5 to 0, which become 37 to 42, above any month's
        // length, and so end as 0 below.
        day += 42;
    }
    return day > DaysInMonth(month.year(), month.month()) ? 0 : day;
}

// Six rows are enough for any month, as 6 leading blanks and 31 days make 37 of 42 cells. For 9
// March 2025 the index is 6 + 9 - 1 = 14, so column 0 of the third row.
QRect CPriceCalCtrl::DayRect(const QRect& grid, const QDate& month, int day)
{
    const double cw = grid.width() / 7.0;
    const double ch = grid.height() / 6.0;
    const int index = FirstDayOfWeek(month) + day - 1;
    const int column = index % 7;
    const int row = index / 7 + 1;
    // Each edge is computed from the grid's origin and then truncated, so neighbouring cells share
    // an edge and rounding does not build up across the grid.
    return Edges(static_cast<int>(grid.left() + column * cw), static_cast<int>(grid.top() + (row - 1) * ch),
                 static_cast<int>(grid.left() + (column + 1) * cw), static_cast<int>(grid.top() + row * ch));
}

void CPriceCalCtrl::paintEvent(QPaintEvent*)
{
    QPixmap buffer(size());
    // An empty widget gives a null pixmap, on which no painter can work.
    if (buffer.isNull()) {
        return;
    }
    QPainter painter(&buffer);
    painter.fillRect(rect(), kBackground);
    Relayout();
    DrawWeekdays(painter, m_layout.leftWeekdays);
    DrawWeekdays(painter, m_layout.rightWeekdays);
    DrawMonth(painter, m_layout.leftTitle, m_layout.leftGrid, m_displayMonth);
    DrawMonth(painter, m_layout.rightTitle, m_layout.rightGrid, FirstOfNextMonth(m_displayMonth));
    // The buffer's painter must finish before the pixmap is drawn on the screen.
    painter.end();
    QPainter screen(this);
    screen.drawPixmap(0, 0, buffer);
}

void CPriceCalCtrl::DrawWeekdays(QPainter& painter, const QRect& band) const
{
    painter.fillRect(band, kWeekdayBand);
    // The division comes first and drops the remainder: a band 20 high gives 6 * 2 = 12.
    painter.setFont(CreateArialFont((band.height() / 3) * 2, false));
    painter.setPen(kWeekdayText);
    const double step = band.width() / 7.0;
    for (int i = 0; i < 7; ++i) {
        const QRect cell = Edges(static_cast<int>(band.left() + i * step), band.top(),
                                 static_cast<int>(band.left() + (i + 1) * step), band.top() + band.height());
        // The seven weekday texts have consecutive ids, and column 0 stands over the Sundays, as
        // FirstDayOfWeek counts them.
        painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                         platform::GbkToQString(platform::LoadString(kFirstWeekdayText + i)));
    }
}

void CPriceCalCtrl::DrawMonth(QPainter& painter, const QRect& title, const QRect& grid, const QDate& month) const
{
    painter.fillRect(title, kMonthBackground);
    // Six rows of three text lines make 18, so a day number and its price fit in a cell: a grid
    // 200 high gives 11 in cells of about 33.
    const int fontHeight = grid.height() / 18;
    painter.setFont(CreateSimpleFont(QString::fromUtf8(kMonthFace), fontHeight, true));
    painter.setPen(kTitleText);
    painter.drawText(title, Qt::AlignCenter | Qt::TextSingleLine, TitleText(month));

    painter.fillRect(grid, kMonthBackground);
    painter.setFont(CreateSimpleFont(QString::fromUtf8(kMonthFace), fontHeight, false));
    const int days = DaysInMonth(month.year(), month.month());
    const QDate selected = m_selectedDate.empty() ? QDate() : ParseDateKey(m_selectedDate);
    for (int day = 1; day <= days; ++day) {
        const QRect cell = DayRect(grid, month, day);
        const std::string key = DateKey(month.year(), month.month(), day);
        if (selected.isValid() && selected == QDate(month.year(), month.month(), day)) {
            // One pixel stays free above and below, so marked cells do not touch the rows next to
            // them.
            painter.fillRect(cell.adjusted(0, 1, 0, -1), kSelectedFill);
        }
        painter.setPen(kDayText);
        painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop, QString::number(day));
        const auto price = m_dayPrices.find(key);
        if (price != m_dayPrices.end()) {
            painter.setPen(kPriceText);
            // The leading line break puts the price under the day number in the same cell, which
            // is why the single-line flag is absent here.
            painter.drawText(cell, Qt::AlignHCenter | Qt::AlignTop,
                             QStringLiteral("\n") + platform::GbkToQString(price->second));
        }
    }
}

// Finds which month a point lies in and hands back its grid for HitTest. On titles, weekday bands
// and the gap between the months it returns false and leaves grid and month untouched.
bool CPriceCalCtrl::MonthAt(const QPoint& point, QRect& grid, QDate& month) const
{
    if (m_layout.leftGrid.contains(point)) {
        grid = m_layout.leftGrid;
        month = m_displayMonth;
        return true;
    }
    if (m_layout.rightGrid.contains(point)) {
        grid = m_layout.rightGrid;
        month = FirstOfNextMonth(m_displayMonth);
        return true;
    }
    return false;
}

void CPriceCalCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        // The point is kept because the timeout that selects the day brings no event with it.
        m_clickPoint = event->position().toPoint();
        m_clickTimer.start();
    }
    QWidget::mousePressEvent(event);
}

void CPriceCalCtrl::OnSingleClick()
{
    QRect grid;
    QDate month;
    if (!MonthAt(m_clickPoint, grid, month)) {
        return;
    }
    const int day = HitTest(m_clickPoint, grid, month);
    // A blank cell keeps the earlier selection. Past days can be selected here; only a
    // double-click checks the date.
    if (day != 0) {
        m_selectedDate = DateKey(month.year(), month.month(), day);
        update();
    }
}

void CPriceCalCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The double-click takes the place of the press's single click.
    m_clickTimer.stop();
    // The base handler is not called, because QWidget's passes a double-click on to
    // mousePressEvent, which would start the timer again.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        OnDoubleClick(event->position().toPoint(), event->button());
    }
}

void CPriceCalCtrl::OnDoubleClick(const QPoint& point, Qt::MouseButton button)
{
    QRect grid;
    QDate month;
    if (!MonthAt(point, grid, month)) {
        return;
    }
    const int day = HitTest(point, grid, month);
    if (day == 0) {
        return;
    }
    update();
    const QDate date(month.year(), month.month(), day);
    // The end of the clicked day is compared with the time the control was created: created at
    // 10:00 on 5 March, it accepts 5 March and refuses 4 March. A refused day leaves the selection
    // as it was.
    if (QDateTime(date, QTime(23, 59, 59)) < m_today) {
        platform::ShowMessageBox(window(), platform::LoadString(kDateInPastText), kCaption, platform::MB_OK);
        return;
    }
    m_selectedDate = DateKey(date.year(), date.month(), date.day());
    const bool right = button == Qt::RightButton;
    QWidget* parent = parentWidget();
    // The selection is set before this message, so the parent can already read it. Both buttons
    // confirm, and lParam 1 marks the right one.
    SendToWindow(parent, WM_PRICECAL_DATE_CONFIRMED, 0, right ? 1 : 0);
    if (!right) {
        // Packs the date into decimal digits: 7 March 2025 becomes 20250307. Only a left
        // double-click sends it, to the parent's parent.
        const int number = date.year() * 10000 + date.month() * 100 + date.day();
        SendToWindow(parent ? parent->parentWidget() : nullptr, WM_PRICECAL_QUERY_DATE,
                     static_cast<platform::WParam>(number), 0);
    }
}

void CPriceCalCtrl::OnPrevMonth()
{
    // Back by the day of month plus one: always a day of the previous month.
    m_displayMonth = m_displayMonth.addDays(-(m_displayMonth.day() + 1));
    update();
}

void CPriceCalCtrl::OnNextMonth()
{
    m_displayMonth = FirstOfNextMonth(m_displayMonth);
    update();
}
