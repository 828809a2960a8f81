/*
 * Draws a pick list whose geometry comes wholly from the window size and m_rowHeight, and reports
 * what the user does with it to an owner target. The panel supplies items, filter, mode and row
 * height; painting and hit-testing both use BuildRowRects, so a click lands on the row that was
 * drawn. SelectNext, SelectPrevious and the mouse handlers all move m_selected and ask for a
 * repaint. Closing by the mark or by an outside press ends in hideEvent, which sends the hidden
 * message. The instances share g_watch, so a popup takes the watch off only when it holds it.
 */
#include "terminal/fares/CityListDlg.h"

#include "terminal/fares/PopupMouseFilter.h"
#include "terminal/fares/core/CityListRows.h"

#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/qt/Fonts.h"

#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// The one watch of a city popup in the process.
PopupWatchSlot g_watch;

bool English() { return GetInterfaceLanguage() == kLanguageEnglish; }

// Horizontal alignment is left out because each drawing helper adds its own.
constexpr int kTextFlags = Qt::AlignVCenter | Qt::TextSingleLine;

// Draws pieces from the left of `rect`, each after the one before; returns the next x.
int DrawFromLeft(QPainter& painter, const QRect& rect, int x, const std::vector<RowPiece>& pieces, QColor normal)
{
    for (const RowPiece& piece : pieces) {
        const QString text = platform::GbkToQString(piece.text);
        const int width = painter.fontMetrics().horizontalAdvance(text);
        painter.setPen(piece.match ? CCityListDlg::kMatch : normal);
        painter.drawText(QRect(x, rect.top(), width, rect.height()), Qt::AlignLeft | kTextFlags, text);
        x += width;
    }
    return x;
}

// Draws pieces from the right edge of `rect` leftwards.
void DrawFromRight(QPainter& painter, const QRect& rect, const std::vector<RowPiece>& pieces, QColor normal)
{
    // The outer edge is computed because QRect::right() is one pixel less: left 0 and width 200
    // give 200, not 199.
    int right = rect.left() + rect.width();
    // The first piece ends at the right edge and each later one stands to the left of it.
    for (const RowPiece& piece : pieces) {
        const QString text = platform::GbkToQString(piece.text);
        const int width = painter.fontMetrics().horizontalAdvance(text);
        painter.setPen(piece.match ? CCityListDlg::kMatch : normal);
        painter.drawText(QRect(right - width, rect.top(), width, rect.height()), Qt::AlignRight | kTextFlags, text);
        right -= width;
    }
}

} // namespace

CCityListDlg::CCityListDlg() = default;

// The watch's callback captures this, so it must not outlive the popup.
CCityListDlg::~CCityListDlg() { RemoveMouseHook(); }

bool CCityListDlg::Create(QWidget* parent)
{
    // These flags, the attribute and the focus policy together keep typing in the panel's field
    // while the list is open.
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events would come only with a button held and the highlight would not
    // follow the pointer.
    setMouseTracking(true);
    const bool built = platform::BuildDialog(*this, kTemplateId);
    // The limits are lifted after the template is built, so the window can take whatever height
    // the number of rows needs.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    hide();
    return built;
}

void CCityListDlg::SetOwnerWindow(QWidget* owner, platform::TargetId target)
{
    m_owner = owner;
    m_ownerTarget = target;
}

// Only pointers are copied, so the records must live as long as they are listed. The selection
// stays as it was: with index 6 and three new items no row is highlighted until the index drops
// below 3. No repaint is requested.
void CCityListDlg::SetItems(const std::vector<TAirportInfo*>& items)
{
    m_items.assign(items.begin(), items.begin() + std::min<size_t>(items.size(), kMaxItems));
}

// The bound is kMaxItems and not the present count, so the index may be set before the items.
// Other values leave the selection alone.
void CCityListDlg::SetSelectedIndex(int index)
{
    if (index >= 0 && index < kMaxItems) {
        m_selected = index;
    }
}

// The result can still lie beyond the current items, even 0 for an empty list, so compare it with
// Items() before using it.
int CCityListDlg::GetSelectedIndex() const { return m_selected >= 0 && m_selected < kMaxItems ? m_selected : kNoSelection; }

void CCityListDlg::SelectNext()
{
    // The cast matters for an empty list: 0 - 1 must be -1, where an unsigned size would wrap to a
    // huge bound. The selection stops at the last item and does not wrap.
    if (m_selected < static_cast<int>(m_items.size()) - 1) {
        ++m_selected;
        update();
    }
}

void CCityListDlg::SelectPrevious()
{
    if (m_selected > 0) {
        --m_selected;
        update();
    }
}

// The cast holds because InstallMouseHook, which passes this, is the only place that fills this
// slot.
CCityListDlg* CCityListDlg::HookedPopup() { return static_cast<CCityListDlg*>(g_watch.Popup()); }

void CCityListDlg::InstallMouseHook()
{
    QWidget* departure = m_owner ? platform::GetDlgItem(m_owner, 1101) : nullptr;
    QWidget* arrival = m_owner ? platform::GetDlgItem(m_owner, 1102) : nullptr;
    // Both fields are required; otherwise nothing is installed and a watch already held stays.
    if (!departure || !arrival) {
        return;
    }
    // The field rectangles are taken once, here, so fields that move later need a new call.
    g_watch.Install(this, {ScreenRect(arrival), ScreenRect(departure)}, [this] {
        hide();
        RemoveMouseHook();
    });
}

void CCityListDlg::RemoveMouseHook()
{
    if (g_watch.Popup() == this) {
        g_watch.Remove();
    }
}

std::vector<QRect> CCityListDlg::BuildRowRects() const
{
    std::vector<QRect> rows;
    // A row height of 0, the initial value, gives no rows and also avoids the division by zero
    // below.
    if (m_rowHeight <= 0) {
        return rows;
    }
    // Only whole rows count: height 230 with row height 20 gives 11 rows, the header and ten
    // items, and the last 10 pixels belong to none.
    const int n = height() / m_rowHeight;
    for (int i = 0; i < n; ++i) {
        rows.emplace_back(0, i * m_rowHeight, width(), m_rowHeight);
    }
    return rows;
}

QRect CCityListDlg::CloseMarkRect() const
{
    return m_rowHeight > 0 ? QRect(width() - m_rowHeight, 0, m_rowHeight, m_rowHeight) : QRect();
}

int CCityListDlg::HitTestRow(QPoint at) const
{
    const std::vector<QRect> rows = BuildRowRects();
    // Starting at 1 makes a point on the header give 0, the same as a point outside the rows.
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].contains(at)) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void CCityListDlg::paintEvent(QPaintEvent*)
{
    QPixmap buffer(size());
    {
        // The inner scope ends this painter before the finished pixmap is copied to the window.
        QPainter painter(&buffer);
        OnPaint(painter);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void CCityListDlg::OnPaint(QPainter& painter)
{
    painter.fillRect(rect(), Qt::white);
    if (m_rowHeight > 0) {
        DrawRows(painter, BuildRowRects());
    }
    painter.setPen(QPen(kFrame, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle at the right and bottom, so it is
    // drawn one smaller to stay inside the window.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CCityListDlg::DrawRows(QPainter& painter, const std::vector<QRect>& rows)
{
    if (rows.empty()) {
        return;
    }
    DrawHeader(painter, rows[0]);
    for (size_t row = 1; row < rows.size(); ++row) {
        const int item = static_cast<int>(row) - 1;
        // Item 0 passes even with no items, so that its row can show the "none" text; later rows
        // stop at the end of the list.
        if (item > 0 && item >= static_cast<int>(m_items.size())) {
            break;
        }
        if (m_airlineMode) {
            DrawAirlineRow(painter, rows[row], item);
        } else {
            DrawAirportRow(painter, rows[row], item);
        }
    }
}

void CCityListDlg::DrawHeader(QPainter& painter, const QRect& header)
{
    painter.setFont(CreateSimpleFont(QStringLiteral("宋体"), m_rowHeight * 3 / 5, true));
    painter.setPen(kHeaderHint);
    const QString hint = platform::GbkToQString(platform::LoadString(m_airlineMode ? kAirlineHint : kAirportHint));
    const QRect close = CloseMarkRect();
    // The hint ends where the close mark begins, so the two do not overlap.
    painter.drawText(QRect(header.left() + 2, header.top(), close.left() - header.left() - 2, header.height()),
                     Qt::AlignLeft | kTextFlags, hint);
    painter.setPen(QPen(kFrame, 1));
    painter.drawLine(header.left(), header.bottom(), header.right(), header.bottom());
    QFont mark = CreateSimpleFont(QStringLiteral("Arial Black"), m_rowHeight, true);
    painter.setFont(mark);
    painter.setPen(kCloseMark);
    const bool simplified = GetInterfaceLanguage() == kLanguageSimplifiedChinese;
    painter.drawText(close, Qt::AlignCenter | Qt::TextSingleLine, simplified ? QStringLiteral("×") : QStringLiteral("x"));
}

void CCityListDlg::DrawAirportRow(QPainter& painter, const QRect& rect, int item)
{
    DrawRecordRow(painter, rect, item, kNoAirport, AirportRowPieces);
}

void CCityListDlg::DrawAirlineRow(QPainter& painter, const QRect& rect, int item)
{
    DrawRecordRow(painter, rect, item, kNoAirline, AirlineRowPieces);
}

// Airports and airlines share this code and differ only in the text for an empty list and in the
// function that splits a record into pieces.
void CCityListDlg::DrawRecordRow(QPainter& painter, const QRect& rect, int item, uint32_t noneText,
                                 CityRowPieces (*piecesOf)(const TAirportInfo&, std::string_view, bool))
{
    painter.setFont(CreateSimpleFont(QStringLiteral("宋体"), m_rowHeight * 3 / 5, false));
    if (m_items.empty()) {
        if (item == 0) {
            painter.setPen(kMatch);
            painter.drawText(rect, Qt::AlignLeft | kTextFlags, platform::GbkToQString(platform::LoadString(noneText)));
        }
        return;
    }
    const bool highlighted = item == m_selected;
    if (highlighted) {
        painter.fillRect(rect, kHighlight);
    }
    const QColor normal = highlighted ? QColor(Qt::white) : kRowText;
    // DrawRows has already kept item below the item count, so the index is valid here.
    const CityRowPieces pieces = piecesOf(*m_items[item], m_filter, English());
    DrawFromLeft(painter, rect, rect.left(), pieces.left, normal);
    DrawFromRight(painter, rect, pieces.right, normal);
}

void CCityListDlg::mouseMoveEvent(QMouseEvent* event)
{
    const int row = HitTestRow(event->position().toPoint());
    // Row 0 leaves the highlight where it was, and an unchanged row causes no repaint.
    if (row >= 1 && row - 1 < static_cast<int>(m_items.size()) && row - 1 != m_selected) {
        m_selected = row - 1;
        update();
    }
    QDialog::mouseMoveEvent(event);
}

void CCityListDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp(event->position().toPoint());
    }
    QDialog::mouseReleaseEvent(event);
}

void CCityListDlg::OnLButtonUp(QPoint at)
{
    // The mark lies in the header, which HitTestRow reports as 0, so it is tested by itself first.
    if (CloseMarkRect().contains(at)) {
        RemoveMouseHook();
        hide();
        return;
    }
    const int row = HitTestRow(at);
    if (row >= 1 && row - 1 < static_cast<int>(m_items.size())) {
        m_selected = row - 1;
        update();
        // The index is set before the message, so the panel can read the clicked row while
        // handling it. The popup does not hide itself here.
        platform::SendMessage(m_ownerTarget, kMsgKey, kVkReturn, kClickedField);
    }
}

void CCityListDlg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Every hide that Qt reports passes here, whichever code asked for it; without an owner target
    // nothing is sent.
    if (m_ownerTarget != platform::kNoTarget) {
        platform::SendMessage(m_ownerTarget, kMsgHidden, 0, 0);
    }
}
