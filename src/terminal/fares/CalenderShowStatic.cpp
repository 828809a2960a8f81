/*
 * Lays out, paints and handles the mouse for a strip of five selectable cells between two arrows.
 * The widget's size and m_selected go into ComputeLayout, and its rectangles serve both the
 * painting and the hit tests, so what is drawn is what can be clicked. SetItems replaces the
 * contents but leaves m_selected as it was, so a caller normally follows it with SelectItem, which
 * also repaints on request. Mouse moves set hover flags that the next paint reads, while presses
 * change the selection or go straight out through Post to the owner's message target.
 */
#include "terminal/fares/CalenderShowStatic.h"

#include "terminal/fares/WindowTarget.h"

#include "platform/MessageTarget.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/DayArithmetic.h"
#include "terminal/common/qt/Fonts.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <cstring>

namespace {

// A rectangle by its edges, right and bottom outside it.
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

// Takes the array by reference, so sizeof gives 64 and not a pointer's size. At most 63 bytes are
// copied, counted in bytes and not characters, and the terminator is written even for an empty
// text.
void CopyText(char (&to)[64], const std::string& from)
{
    const size_t size = std::min(from.size(), sizeof to - 1);
    std::memcpy(to, from.data(), size);
    to[size] = '\0';
}

} // namespace

// Depends on nothing but its arguments. It walks from left to right, each rectangle starting where
// the one before ended plus a gap. At 650 by 100 without a selection, cells count 100 wide and
// arrows 25: the left arrow spans x 2 to 25, the cells 29 to 127, 131 to 229 and so on up to 437
// to 535, the right arrow 539 to 562, and the button takes the rest from 564.
CCalenderShowStatic::Layout CCalenderShowStatic::ComputeLayout(int width, int height, int selected)
{
    constexpr int m = kMargin;
    Layout layout;
    layout.cellHeight = height - 2 * m;
    layout.arrowWidth = static_cast<int>(width / 6.5 / 4);
    layout.cellWidth = static_cast<int>(width / 6.5);
    const int top = m;
    const int bottom = m + layout.cellHeight;
    layout.leftArrow = Edges(m, top, layout.arrowWidth, bottom);
    int left = layout.arrowWidth + 2 * m;
    for (QRect& cell : layout.cells) {
        cell = Edges(left, top, left + layout.cellWidth - m, bottom);
        left = cell.x() + cell.width() + 2 * m;
    }
    layout.rightArrow = Edges(left, top, left + layout.arrowWidth - m, bottom);
    const int rightArrowEnd = layout.rightArrow.x() + layout.rightArrow.width();
    layout.more = Edges(rightArrowEnd + m, top, width, bottom);

    // The gaps are pushed from left to right, and this order is relied on below and in paintEvent:
    // gap i + 1 lies left of cell i and gap i + 2 right of it. They stop above the bottom margin,
    // which belongs to the baselines.
    const int gapBottom = height - m;
    layout.gaps.push_back(Edges(0, 0, m, gapBottom));
    layout.gaps.push_back(Edges(layout.arrowWidth, 0, layout.cells[0].x(), gapBottom));
    for (int i = 0; i + 1 < kCellCount; ++i) {
        const int end = layout.cells[i].x() + layout.cells[i].width();
        layout.gaps.push_back(Edges(end, 0, layout.cells[i + 1].x(), gapBottom));
    }
    const int lastEnd = layout.cells[kCellCount - 1].x() + layout.cells[kCellCount - 1].width();
    layout.gaps.push_back(Edges(lastEnd, 0, layout.rightArrow.x(), gapBottom));
    layout.gaps.push_back(Edges(rightArrowEnd, 0, rightArrowEnd + m, gapBottom));

    // Without a cell to frame, one baseline runs along the whole width. The other bars stay empty
    // rectangles, which paintEvent skips, and white stays an empty list.
    if (selected < 0 || selected >= kCellCount) {
        layout.leftBaseline = Edges(0, height - m, width, height);
        return layout;
    }
    // For cell 2 at 650 by 100 these are the gaps 229 to 233 and 331 to 335. They become the side
    // columns of the frame, the top bar spans 229 to 335, and the baselines stop at 233 and start
    // again at 331.
    const QRect& gL = layout.gaps[selected + 1];
    const QRect& gR = layout.gaps[selected + 2];
    const int gLRight = gL.x() + gL.width();
    const int gRRight = gR.x() + gR.width();
    layout.leftBaseline = Edges(0, height - m, gLRight, height);
    layout.rightBaseline = Edges(gR.x(), height - m, width, height);
    layout.topBar = Edges(gL.x(), 0, gRRight, m);
    layout.leftColumn = Edges(gL.x(), m, gLRight, height - m);
    layout.rightColumn = Edges(gR.x(), m, gRRight, height - m);
    // The first two strips clear the top margin on either side of the tab; the third is the
    // opening in the baseline under the selected cell, which joins it to the area below.
    layout.white = {Edges(0, 0, gL.x(), m), Edges(gRRight, 0, width, m), Edges(gLRight, height - m, gR.x(), height)};
    return layout;
}

CCalenderShowStatic::CCalenderShowStatic(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover highlight
    // would not work.
    setMouseTracking(true);
    Relayout();
}

CCalenderShowStatic::~CCalenderShowStatic() = default;

// Each item has its own allocation, yet the pointers given out by FindItem, GetItems and GetItemAt
// end with the next non-empty call, which destroys the old items.
void CCalenderShowStatic::SetItems(const std::vector<CalendarStripItem>& items)
{
    if (items.empty()) {
        return;
    }
    m_items.clear();
    for (const CalendarStripItem& item : items) {
        auto copy = std::make_unique<CalendarStripItem>(item);
        copy->hovered = 0;
        m_items.push_back(std::move(copy));
    }
}

// Both dates have to match for a hit. The strip keeps ownership of the item returned; null means
// that no item has this pair of dates.
CalendarStripItem* CCalenderShowStatic::FindItem(std::time_t outbound, std::time_t ret) const
{
    for (const auto& item : m_items) {
        if (CompareDates(item->outbound, outbound) == 0 && CompareDates(item->ret, ret) == 0) {
            return item.get();
        }
    }
    return nullptr;
}

// No match leaves -1, which means no selection. With relayout false m_layout still frames the
// earlier cell, so a later Relayout has to bring the frame in line with m_selected.
void CCalenderShowStatic::SelectItem(std::time_t outbound, std::time_t ret, bool relayout)
{
    m_selected = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (CompareDates(m_items[i]->outbound, outbound) == 0 && CompareDates(m_items[i]->ret, ret) == 0) {
            m_selected = static_cast<int>(i);
            break;
        }
    }
    if (relayout) {
        Relayout();
        update();
    }
}

void CCalenderShowStatic::GetItems(std::vector<CalendarStripItem*>& out) const
{
    out.clear();
    for (const auto& item : m_items) {
        out.push_back(item.get());
    }
}

// Null for an index outside the list. PickCell counts on this when the list is shorter than the
// five cells.
CalendarStripItem* CCalenderShowStatic::GetItemAt(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_items.size())) {
        return nullptr;
    }
    return m_items[index].get();
}

// The fonts follow the cell height, so they have to be made again with the layout after a resize.
// A cell height of 96 gives sizes 14 for the dates and 16 for the price and the button.
void CCalenderShowStatic::Relayout()
{
    m_layout = ComputeLayout(width(), height(), m_selected);
    const int h = m_layout.cellHeight;
    m_lineFont = CreateArialFont(static_cast<int>(h / 6.5), false);
    m_priceFont = CreateArialFont(h / 6, false);
    m_moreFont = CreateArialFont(h / 6, false);
}

void CCalenderShowStatic::resizeEvent(QResizeEvent*)
{
    Relayout();
    update();
}

void CCalenderShowStatic::DrawArrow(QPainter& painter, const QRect& rect, bool hovered, bool pointsLeft) const
{
    painter.fillRect(rect, hovered ? kArrowHover : QColor(Qt::white));
    const QPoint centre = rect.center();
    // The triangle is scaled from the layout, not from the rectangle: an arrow width of 25 and a
    // cell width of 100 give half sizes 6 and 8, all in integer division. Tip and base swap sides
    // for the right arrow.
    const int halfWidth = (m_layout.arrowWidth / 2) / 2;
    const int halfHeight = (m_layout.cellWidth / 6) / 2;
    const int tip = pointsLeft ? centre.x() - halfWidth : centre.x() + halfWidth;
    const int base = pointsLeft ? centre.x() + halfWidth : centre.x() - halfWidth;
    QPolygon triangle;
    triangle << QPoint(tip, centre.y()) << QPoint(base, centre.y() - halfHeight) << QPoint(base, centre.y() + halfHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hovered ? kTriangleHover : kGap);
    painter.drawPolygon(triangle);
}

void CCalenderShowStatic::DrawCell(QPainter& painter, int index, const CalendarStripItem& item) const
{
    const QRect& cell = m_layout.cells[index];
    const bool selected = index == m_selected;
    // With an odd height the lower half gets the extra pixel: 95 splits into 47 and 48.
    const int half = m_layout.cellHeight / 2;
    const QRect upper(cell.x(), cell.y(), cell.width(), half);
    const QRect lower(cell.x(), cell.y() + half, cell.width(), cell.height() - half);
    // The selection wins over hovering, so the selected cell looks the same under the mouse.
    if (selected) {
        painter.fillRect(upper, kSelectedUpper);
        painter.fillRect(lower, kSelectedLower);
    } else if (item.hovered) {
        painter.fillRect(cell, kGap);
    } else {
        painter.fillRect(upper, kUpper);
        painter.fillRect(lower, kLower);
    }
    constexpr int m = kMargin;
    // A glyph of a fallback face may reach below its line: it stays in its cell, off the frame.
    painter.save();
    painter.setClipRect(cell);
    const QString first = platform::GbkToQString(item.firstLine);
    const QString second = platform::GbkToQString(item.secondLine);
    const QString third = platform::GbkToQString(item.thirdLine);
    const QFontMetrics lineMetrics(m_lineFont);
    const int lineHeight = lineMetrics.height();
    const int firstWidth = lineMetrics.horizontalAdvance(first);
    // Only the first line is measured and centred. The second reuses its rectangle, so both dates
    // share a left edge; TextDontClip lets a wider second line run past that rectangle, up to the
    // cell's clip.
    QRect text(cell.x() + (cell.width() - firstWidth) / 2, cell.y() + 4 * m, firstWidth, lineHeight);
    painter.setFont(m_lineFont);
    painter.setPen(selected ? kSelectedLineText : kLineText);
    painter.drawText(text, Qt::AlignLeft | Qt::TextSingleLine | Qt::TextDontClip, first);
    text.translate(0, lineHeight + 4 * m);
    painter.drawText(text, Qt::AlignLeft | Qt::TextSingleLine | Qt::TextDontClip, second);
    // With a cell top of 2 and a line height of 16, the first line is at 10, the second at 34 and
    // the price at 70. The price is centred in the whole cell, apart from the dates' common left
    // edge.
    text.translate(0, lineHeight + 10 * m);
    const QFontMetrics priceMetrics(m_priceFont);
    const QRect price(cell.x(), text.y(), cell.width(), priceMetrics.height());
    painter.setFont(m_priceFont);
    painter.setPen(selected ? kSelectedPriceText : kPriceText);
    painter.drawText(price, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, third);
    // Also lifts the clip; otherwise DrawMore would be confined to the last cell drawn.
    painter.restore();
}

// The picture is stretched to half the button's width and 1/2.5 of its height, whatever its own
// proportions: 86 by 96 gives 43 by 38. If it cannot be loaded, the text is drawn alone, at the
// same place near the bottom.
void CCalenderShowStatic::DrawMore(QPainter& painter) const
{
    constexpr int m = kMargin;
    const QRect& more = m_layout.more;
    const QPixmap picture = platform::LoadPixmap(kMorePicture);
    const int pictureWidth = more.width() / 2;
    const int pictureHeight = static_cast<int>(more.height() / 2.5);
    if (!picture.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawPixmap(QRect(more.x() + (more.width() - pictureWidth) / 2, more.y() + 6 * m, pictureWidth, pictureHeight),
                           picture);
    }
    const QFontMetrics metrics(m_moreFont);
    const QRect text(more.x(), more.y() + more.height() - 4 * m - metrics.height(), more.width(), metrics.height());
    painter.setFont(m_moreFont);
    painter.setPen(kMoreTextColor);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine,
                     platform::GbkToQString(platform::LoadString(kMoreText)));
}

void CCalenderShowStatic::paintEvent(QPaintEvent*)
{
    // Drawn into a picture first and copied, so a repaint never flickers.
    QPixmap buffer(size());
    buffer.fill(Qt::white);
    {
        QPainter painter(&buffer);
        for (size_t i = 0; i < m_layout.gaps.size(); ++i) {
            // The two gaps beside the selected cell are left to the frame bars: for cell 2 these
            // are gaps 3 and 4.
            const bool besideSelection = m_selected >= 0 && (static_cast<int>(i) == m_selected + 1 || static_cast<int>(i) == m_selected + 2);
            if (!besideSelection) {
                painter.fillRect(m_layout.gaps[i], kGap);
            }
        }
        // Has to come after the gaps, which reach up to y 0: the white strips cover their top
        // margin on both sides of the tab.
        for (const QRect& white : m_layout.white) {
            painter.fillRect(white, Qt::white);
        }
        DrawArrow(painter, m_layout.leftArrow, m_leftHovered, true);
        DrawArrow(painter, m_layout.rightArrow, m_rightHovered, false);
        for (const QRect& bar : {m_layout.topBar, m_layout.leftBaseline, m_layout.rightBaseline, m_layout.leftColumn,
                                 m_layout.rightColumn}) {
            if (!bar.isEmpty()) {
                painter.fillRect(bar, kFrame);
            }
        }
        // Items past the fifth are not drawn, and a cell without an item keeps the buffer's white.
        for (size_t i = 0; i < m_items.size() && i < static_cast<size_t>(kCellCount); ++i) {
            DrawCell(painter, static_cast<int>(i), *m_items[i]);
        }
        DrawMore(painter);
    }
    // The block above has ended the buffer's painter, so the picture is complete before it is
    // copied.
    QPainter screen(this);
    screen.drawPixmap(0, 0, buffer);
}

void CCalenderShowStatic::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const bool left = m_layout.leftArrow.contains(point);
    const bool right = m_layout.rightArrow.contains(point);
    int hoveredBefore = -1;
    int hoveredNow = -1;
    // Clears every flag before one is set again, so at most one item is hovered. The index found
    // here is compared with the new one below, and moving about within one cell causes no repaint.
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->hovered) {
            hoveredBefore = static_cast<int>(i);
        }
        m_items[i]->hovered = 0;
    }
    for (int i = 0; i < kCellCount; ++i) {
        if (m_layout.cells[i].contains(point) && i < static_cast<int>(m_items.size())) {
            m_items[i]->hovered = 1;
            hoveredNow = i;
        }
    }
    if (left != m_leftHovered || right != m_rightHovered || hoveredBefore != hoveredNow) {
        m_leftHovered = left;
        m_rightHovered = right;
        update();
    }
    setCursor(m_layout.more.contains(point) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

// No move event follows once the pointer is outside, so the hover states have to be dropped here.
void CCalenderShowStatic::leaveEvent(QEvent* event)
{
    m_leftHovered = m_rightHovered = false;
    for (const auto& item : m_items) {
        item->hovered = 0;
    }
    update();
    QWidget::leaveEvent(event);
}

// Acts on the press, not the release. Qt sends a press before a double click, so the owner gets a
// pick with wParam 0 first and then one with wParam 1.
void CCalenderShowStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        if (m_layout.leftArrow.contains(point)) {
            Post(WM_STRIP_LEFT_ARROW, 0, nullptr);
        } else if (m_layout.rightArrow.contains(point)) {
            Post(WM_STRIP_RIGHT_ARROW, 0, nullptr);
        } else if (m_layout.more.contains(point)) {
            Post(WM_STRIP_MORE, 0, nullptr);
        } else {
            PickCell(point, false);
        }
    }
    QWidget::mousePressEvent(event);
}

void CCalenderShowStatic::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        PickCell(event->position().toPoint(), true);
    }
    // The base class is not called, because its default handler passes a double click to
    // mousePressEvent, which would post the pick once more as a single click.
    event->accept();
}

// Shows the selection at once, without waiting for the owner. Only the layout is recomputed, since
// the fonts do not depend on the selection. A cell without an item can be picked too and is posted
// with lParam 0; a point outside the cells does nothing.
void CCalenderShowStatic::PickCell(const QPoint& point, bool doubleClick)
{
    for (int i = 0; i < kCellCount; ++i) {
        if (m_layout.cells[i].contains(point)) {
            m_selected = i;
            m_layout = ComputeLayout(width(), height(), m_selected);
            update();
            Post(WM_STRIP_CELL_PICKED, doubleClick ? 1 : 0, GetItemAt(i));
            return;
        }
    }
}

void CCalenderShowStatic::Post(uint32_t message, uintptr_t wParam, CalendarStripItem* item) const
{
    const platform::TargetId target = WindowTarget(m_owner);
    // Tested before the block is allocated, so without a target there is nothing to free.
    if (target == platform::kNoTarget) {
        return;
    }
    if (!item) {
        platform::PostMessage(target, message, wParam, 0);
        return;
    }
    // The block comes as raw memory, so each field has to be filled here; a field added to
    // CalendarStripPick needs its own line. The dates are widened to 64 bits whatever the size of
    // time_t.
    auto* pick = static_cast<CalendarStripPick*>(platform::AllocMessageBlock(sizeof(CalendarStripPick)));
    CopyText(pick->firstLine, item->firstLine);
    CopyText(pick->secondLine, item->secondLine);
    CopyText(pick->thirdLine, item->thirdLine);
    pick->outbound = item->outbound;
    pick->ret = item->ret;
    platform::PostMessage(target, message, wParam, reinterpret_cast<platform::LParam>(pick), true);
}
