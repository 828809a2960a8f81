/*
 * Draws a page in layers: the background, the cells row by row, the reply regions over them and
 * the caret last, so a later layer hides an earlier one. SetColors and SetFont only store what the
 * next Paint uses and ask for no repaint. Paint changes no state of its own and finds a cell at
 * row * 80 + column, so a page needs its full 1920 bytes.
 */
#include "terminal/session/SessionPainter.h"

#include "inputengine/ScreenRecords.h"
#include "platform/Text.h"
#include "platform/qt/TextQt.h"

#include <QPainter>

#include <algorithm>

using namespace inputengine;

// Red sits in the low byte, so 0x0000FF gives red and 0xFF0000 gives blue.
QColor SessionPainter::FromColorRef(COLORREF color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void SessionPainter::SetColors(COLORREF background, COLORREF text)
{
    // With equal colours the text would vanish, and swapping them for a highlight would not help.
    if (background == text) {
        m_background = QColor(0, 0, 0);
        m_text = QColor(0, 255, 0);
        return;
    }
    m_background = FromColorRef(background);
    m_text = FromColorRef(text);
}

void SessionPainter::SetFont(const QFont& font, int cellWidth, int cellHeight)
{
    m_font = font;
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
}

void SessionPainter::Paint(QPainter& painter, const PaintPage& page, const QRect& dirty) const
{
    painter.fillRect(dirty, m_background);
    if (!page.cells)
        return;
    painter.setFont(m_font);
    const int ascent = QFontMetrics(m_font).ascent();
    for (int row = 0; row < kRows; ++row) {
        const int y = row * m_cellHeight;
        if (y > dirty.bottom() || y + m_cellHeight < dirty.top())
            continue;
        for (int col = 0; col < kColumns; ++col) {
            const int at = row * kColumns + col;
            auto c = static_cast<unsigned char>(page.cells[at]);
            int width = 1;
            QString glyph;
            // A pair is joined only within its row: a lead byte in column 79 never takes the first
            // byte of the next row.
            if (platform::IsGbkLeadByte(c) && col + 1 < kColumns &&
                platform::IsGbkTrailByte(static_cast<unsigned char>(page.cells[at + 1]))) {
                glyph = platform::GbkToQString(std::string_view(page.cells + at, 2));
                width = 2;
            } else if (c == kStartOfEntryMark) {
                glyph = QStringLiteral(">");
            } else if (c == kTabStopMark) {
                glyph = QString(QChar(0x00B7));
            } else if (c >= 0x20 && c < 0x7F) {
                glyph = QString(QChar(c));
            }
            const bool selected = at >= page.selectionBegin && at < page.selectionEnd;
            const bool highlight = page.attributes && (page.attributes[at] & kAttrHighlight);
            QColor foreground = m_text, background = m_background;
            if (highlight)
                std::swap(foreground, background);
            // Assigned, not swapped: a highlighted cell is already reversed, and a second swap
            // would make it look unselected.
            if (selected)
                foreground = m_background, background = m_text;
            const QRect cell(col * m_cellWidth, y, width * m_cellWidth, m_cellHeight);
            if (background != m_background)
                painter.fillRect(cell, background);
            if (!glyph.isEmpty()) {
                painter.setPen(foreground);
                painter.drawText(cell.x(), y + ascent, glyph);
            }
            // Steps over the trail byte, so a pair takes its colours from its first cell alone.
            col += width - 1;
        }
    }
    // Reply regions: their cells again in the region's colour, underlined.
    for (const PaintRegion& region : page.regions) {
        if (region.row < 0 || region.row >= kRows || region.col < 0 || region.length <= 0)
            continue;
        const int y = region.row * m_cellHeight;
        const int end = std::min(region.col + region.length, kColumns);
        const int at = region.row * kColumns + region.col;
        // Wipes what the first pass drew, highlight and selection included, or the old glyphs
        // would show under the new ones. A region at column 70 with length 20 ends at 80 and
        // covers 10 cells.
        painter.fillRect(QRect(region.col * m_cellWidth, y, (end - region.col) * m_cellWidth, m_cellHeight), m_background);
        painter.setPen(region.color);
        const std::string_view text(page.cells + at, static_cast<size_t>(end - region.col));
        painter.drawText(region.col * m_cellWidth, y + ascent, platform::GbkToQString(text));
        painter.drawLine(region.col * m_cellWidth, y + m_cellHeight - 1, end * m_cellWidth - 1, y + m_cellHeight - 1);
    }
    if (page.caret >= 0 && page.caret < kCells) {
        // Cell 165 is row 2, column 5; with cells of 8 by 16 the bar starts at x 40, y 45.
        const QRect caret((page.caret % kColumns) * m_cellWidth,
                          (page.caret / kColumns) * m_cellHeight + m_cellHeight - 3, m_cellWidth, 3);
        painter.fillRect(caret, m_text);
    }
}
