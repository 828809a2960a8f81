/*
 * Turns a table of fares held by data index into displayed cells, one row and one column larger,
 * and lets the mouse pick among them. Setters only store values; Layout derives the cell
 * rectangles, grid lines, button and copied texts from them, and painting and hit testing work
 * mainly from that result. A caller therefore sets the grid size first, because that clears the
 * data, then fills cells, captions and mark, and finally calls Relayout. Displayed index 0 is the
 * caption row or column, so data index n is displayed index n + 1, and a reported choice is
 * converted back.
 */
#include "terminal/fares/TravelGridCtrl.h"

#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/DayArithmetic.h"
#include "terminal/common/qt/Fonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {

bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Works on single bytes, which suits GBK: no second byte of a character equals one of these
// blanks. For " 850 " first is 1 and last is 3, so three bytes are kept.
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Return before departure: the pair cannot be flown.
bool ReturnsBeforeDeparting(std::time_t depart, std::time_t returnDate)
{
    return CompareDates(returnDate, depart) < 0;
}

} // namespace

CTravelGridCtrl::CTravelGridCtrl(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hand cursor over
    // the fold button would not appear on hover.
    setMouseTracking(true);
    // Qt no longer erases the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // One data cell and a first layout make m_cells 2 x 2 before any paint or mouse event can read
    // it.
    SetGridSize(1, 1);
    Layout(false);
}

CTravelGridCtrl::~CTravelGridCtrl() = default;

// Discards all cell data, even when the size is unchanged. A zero or negative size keeps the old
// data, while Rows() and Cols() still report at least 1. The displayed cells stay as they were
// until the next layout.
void CTravelGridCtrl::SetGridSize(int rows, int cols)
{
    m_rows = rows;
    m_cols = cols;
    if (rows > 0 && cols > 0) {
        m_data.assign(rows, std::vector<GridCellData>(cols));
    }
}

void CTravelGridCtrl::SetCellData(int row, int col, const GridCellData& data)
{
    if (GridCellData* cell = GetCellData(row, col)) {
        *cell = data;
    }
}

// Takes data indices. The pointer leads into m_data and dangles after the next SetGridSize;
// changes made through it show only after a relayout.
GridCellData* CTravelGridCtrl::GetCellData(int row, int col)
{
    if (row < 0 || col < 0 || row >= static_cast<int>(m_data.size()) || col >= static_cast<int>(m_data[row].size())) {
        return nullptr;
    }
    return &m_data[row][col];
}

// Searches row by row and returns the first hit. Cells that were never filled hold zero dates and
// take part in the search.
GridCellData* CTravelGridCtrl::FindCellByDates(std::time_t depart, std::time_t returnDate)
{
    for (std::vector<GridCellData>& row : m_data) {
        for (GridCellData& cell : row) {
            if (CompareDates(cell.depart, depart) == 0 && CompareDates(cell.returnDate, returnDate) == 0) {
                return &cell;
            }
        }
    }
    return nullptr;
}

void CTravelGridCtrl::SetMarkedCell(int row, int col)
{
    m_markedRow = row;
    m_markedCol = col;
}

// Takes displayed indices and returns a copy, so m_selected and m_marked are snapshots that Layout
// has to renew.
GridCell CTravelGridCtrl::Cell(int row, int col) const
{
    if (row < 0 || col < 0 || row >= static_cast<int>(m_cells.size()) || col >= static_cast<int>(m_cells[row].size())) {
        return GridCell{};
    }
    return m_cells[row][col];
}

void CTravelGridCtrl::Relayout()
{
    Layout(true);
}

void CTravelGridCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout(true);
}

// Rebuilds all geometry and every displayed cell from the stored data. Rows() and Cols() are at
// least 1, which keeps the divisions below from dividing by zero.
void CTravelGridCtrl::Layout(bool repaint)
{
    const int w = width();
    const int h = height();
    const int rows = Rows();
    const int cols = Cols();
    // What remains after borders and captions is shared equally, rounding down. A width of 600
    // with 5 columns gives (600 - 2 - 100 - 5) / 5 = 98, and the grid is then 5 * 99 + 102 = 597
    // wide. Under the minimum size the grid grows past the widget instead.
    m_cellWidth = std::max(kMinCellWidth, (w - 2 * kLine - kRowCaptionWidth - cols * kLine) / cols);
    m_cellHeight = std::max(kMinCellHeight, (h - 2 * kLine - kCaptionHeight - rows * kLine - kButtonHeight) / rows);
    m_gridWidth = cols * (m_cellWidth + kLine) + 2 * kLine + kRowCaptionWidth;
    m_gridHeight = rows * (m_cellHeight + kLine) + 2 * kLine + kCaptionHeight;
    m_buttonRect = QRect(m_gridWidth - kButtonWidth, m_gridHeight, kButtonWidth, kButtonHeight);
    m_captionBand = QRect(kLine, kLine, m_gridWidth - kLine, kCaptionHeight + kLine);

    m_gridLines.clear();
    int y = 0;
    m_gridLines.emplace_back(0, y, m_gridWidth, kLine);
    y += kCaptionHeight + kLine;
    m_gridLines.emplace_back(0, y, m_gridWidth, kLine);
    for (int r = 0; r < rows; ++r) {
        y += m_cellHeight + kLine;
        m_gridLines.emplace_back(0, y, m_gridWidth, kLine);
    }
    int x = 0;
    m_gridLines.emplace_back(x, 0, kLine, m_gridHeight);
    x += kRowCaptionWidth + kLine;
    m_gridLines.emplace_back(x, 0, kLine, m_gridHeight);
    for (int c = 0; c < cols; ++c) {
        x += m_cellWidth + kLine;
        m_gridLines.emplace_back(x, 0, kLine, m_gridHeight);
    }

    // Row 0 spans the caption band but its last line; each data row copies its columns.
    m_cells.assign(rows + 1, std::vector<GridCell>(cols + 1));
    const int bandBottom = m_captionBand.top() + m_captionBand.height();
    for (int r = 0; r <= rows; ++r) {
        // Cells lie between the grid lines. The caption row covers y 1 to 40, a line sits at 41
        // and the first data row starts at 42; with a cell height of 62 the next line is at 104
        // and the second data row at 105.
        const int top = r == 0 ? m_captionBand.top() : bandBottom + (r - 1) * (m_cellHeight + kLine);
        const int height = r == 0 ? bandBottom - kLine - m_captionBand.top() : m_cellHeight;
        for (int c = 0; c <= cols; ++c) {
            GridCell& cell = m_cells[r][c];
            cell.row = r;
            cell.col = c;
            if (c == 0) {
                cell.rect = QRect(m_captionBand.left(), top, kRowCaptionWidth, height);
            } else {
                cell.rect = QRect(m_captionBand.left() + kRowCaptionWidth + kLine + (c - 1) * (m_cellWidth + kLine),
                                  top, m_cellWidth, height);
            }
        }
    }
    // Both limits are needed because m_data keeps its old size when SetGridSize was given a size
    // that is not positive.
    for (int r = 0; r < static_cast<int>(m_data.size()) && r < rows; ++r) {
        for (int c = 0; c < static_cast<int>(m_data[r].size()) && c < cols; ++c) {
            const GridCellData& data = m_data[r][c];
            // A blank entry leaves its displayed cell without text and with zero dates, whatever
            // dates the data holds.
            if (IsBlank(data.text)) {
                continue;
            }
            GridCell& cell = m_cells[r + 1][c + 1];
            cell.text = Trimmed(data.text);
            cell.depart = data.depart;
            cell.returnDate = data.returnDate;
        }
    }
    // The old snapshot's rectangle belongs to the previous geometry, so it is fetched again by
    // index. A position that no longer exists becomes the empty cell, which ends the selection.
    m_selected = Cell(m_selected.row, m_selected.col);
    // The initial mark 0, 0 becomes displayed cell 1, 1, the first data cell. A position past the
    // table yields the empty cell and no mark is drawn.
    m_marked = Cell(m_markedRow + 1, m_markedCol + 1);
    for (size_t i = 0; i < m_columnCaptions.size() && static_cast<int>(i) < cols; ++i) {
        m_cells[0][i + 1].text = m_columnCaptions[i];
    }
    for (size_t i = 0; i < m_rowCaptions.size() && static_cast<int>(i) < rows; ++i) {
        m_cells[i + 1][0].text = m_rowCaptions[i];
    }
    m_captionFontHeight = static_cast<int>(m_cellHeight / 2.8);
    m_cellFontHeight = static_cast<int>(kCaptionHeight / 2.8);
    if (repaint) {
        update();
    }
}

// Grid lines belong to no cell, so a point on one gives the empty cell, just like a point outside
// the table.
GridCell CTravelGridCtrl::CellAt(const QPoint& point) const
{
    for (const std::vector<GridCell>& row : m_cells) {
        for (const GridCell& cell : row) {
            if (cell.rect.contains(point)) {
                return cell;
            }
        }
    }
    return GridCell{};
}

void CTravelGridCtrl::Notify(uint32_t message, platform::LParam lParam) const
{
    if (m_notifyWindow != platform::kNoTarget) {
        platform::SendMessage(m_notifyWindow, message, 0, lParam);
    }
}

void CTravelGridCtrl::SelectCell(bool notify)
{
    // A caption selection moves inwards: 0, 3 becomes 1, 3 and the corner becomes 1, 1. Fetching
    // the cell again brings the rectangle, text and dates of the new position.
    if (!m_selected.IsEmpty()) {
        m_selected = Cell(std::max(m_selected.row, 1), std::max(m_selected.col, 1));
    }
    if (m_selected.IsEmpty()) {
        return;
    }
    update();
    if (notify) {
        // The indices are shifted on a copy because m_selected must keep displayed ones for
        // painting. The copy lives on the stack, so a receiver must not keep the pointer.
        GridCell chosen = m_selected;
        chosen.row -= 1;
        chosen.col -= 1;
        Notify(WM_TRAVELGRID_CELL_CHOSEN, reinterpret_cast<platform::LParam>(&chosen));
    }
}

void CTravelGridCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        m_selected = CellAt(point);
        if (!m_selected.IsEmpty()) {
            // Selecting by a single click stays silent; only the double-click reports. The button
            // lies below the last grid line, so it can be tested once no cell was hit.
            SelectCell(false);
        } else if (m_buttonRect.contains(point)) {
            Notify(WM_TRAVELGRID_COLLAPSE, 0);
        }
    }
    QWidget::mousePressEvent(event);
}

void CTravelGridCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const GridCell cell = CellAt(event->position().toPoint());
        // Caption cells and the empty cell carry zero dates and pass.
        if (!ReturnsBeforeDeparting(cell.depart, cell.returnDate)) {
            // A blank data cell also gets here and is reported with zero dates and empty text.
            m_selected = cell;
            if (!cell.IsEmpty()) {
                SelectCell(true);
            }
        }
    }
    // Qt's default handler calls mousePressEvent, so the press handler runs again after the
    // report: the selection is taken from the point once more, and a double-click on the button
    // sends the collapse message from there.
    QWidget::mouseDoubleClickEvent(event);
}

void CTravelGridCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_buttonRect.contains(event->position().toPoint())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void CTravelGridCtrl::DrawFrame(QPainter& painter, const QRect& rect) const
{
    // Strips of the border width centred on the edges: one pixel outside, one inside.
    const int half = kBorder / 2;
    // Edges are computed from width and height because QRect::right() is one pixel short of left +
    // width. A cell at x 102 with width 98 gets strips at 101 to 102 and 199 to 200, covering the
    // grid lines on both sides.
    const int left = rect.left() - half;
    const int top = rect.top() - half;
    const int right = rect.left() + rect.width() + half;
    const int bottom = rect.top() + rect.height() + half;
    painter.fillRect(QRect(left, top, right - left, kBorder), kFrame);
    painter.fillRect(QRect(left, bottom - kBorder, right - left, kBorder), kFrame);
    painter.fillRect(QRect(left, top, kBorder, bottom - top), kFrame);
    painter.fillRect(QRect(right - kBorder, top, kBorder, bottom - top), kFrame);
}

// The diagonal splits the corner: the first caption goes to the upper right with an arrow pointing
// right, the second to the lower left with an arrow pointing down. Captions appear only when
// exactly two are set; the arrows do not depend on them.
void CTravelGridCtrl::DrawCorner(QPainter& painter, const GridCell& cell) const
{
    const QRect& r = cell.rect;
    const int left = r.left();
    const int top = r.top();
    const int right = r.left() + r.width();
    const int bottom = r.top() + r.height();
    const int midX = left + r.width() / 2;
    const int midY = top + r.height() / 2;
    painter.setPen(QPen(kPen, 2));
    painter.drawLine(left, top, right, bottom);
    if (m_cornerCaptions.size() == 2) {
        painter.setPen(kText);
        painter.drawText(QRect(midX, top, right - midX, midY - top), Qt::AlignCenter | Qt::TextSingleLine,
                         platform::GbkToQString(m_cornerCaptions[0]));
        painter.drawText(QRect(left, midY, midX - left, bottom - midY), Qt::AlignCenter | Qt::TextSingleLine,
                         platform::GbkToQString(m_cornerCaptions[1]));
    }
    // The caption text changed the pen, so the line pen is set again for the arrows.
    painter.setPen(QPen(kPen, 2));
    const int ax = right - kLine;
    const int ay = top + (midY - top) / 2;
    painter.drawLine(ax, ay, ax - 8, ay);
    painter.drawLine(ax, ay, ax - 4, ay - 4);
    painter.drawLine(ax, ay, ax - 4, ay + 4);
    const int dx = midX;
    const int dy = bottom - 2 * kLine;
    painter.drawLine(dx, dy, dx, dy - 8);
    painter.drawLine(dx, dy, dx - 4, dy - 4);
    painter.drawLine(dx, dy, dx + 4, dy - 4);
}

void CTravelGridCtrl::paintEvent(QPaintEvent*)
{
    // Everything is drawn into a pixmap and copied in one step, which avoids flicker. Layers go
    // from fills and grid lines over highlights to text; another order would hide text or frames.
    QPixmap buffer(size());
    if (buffer.isNull()) {
        return;
    }
    QPainter painter(&buffer);
    painter.fillRect(rect(), kBackground);
    for (const std::vector<GridCell>& row : m_cells) {
        for (const GridCell& cell : row) {
            painter.fillRect(cell.rect, cell.row == 0 || cell.col == 0 ? kCaptionFill : kBackground);
        }
    }
    for (const QRect& line : m_gridLines) {
        painter.fillRect(line, kGridLine);
    }
    if (!m_selected.IsEmpty()) {
        for (const std::vector<GridCell>& row : m_cells) {
            for (const GridCell& cell : row) {
                const bool cross = cell.row == m_selected.row || cell.col == m_selected.col;
                const bool self = cell.row == m_selected.row && cell.col == m_selected.col;
                if (cross && !self && cell.row > 0 && cell.col > 0) {
                    painter.fillRect(cell.rect, kCross);
                }
            }
        }
        DrawFrame(painter, m_selected.rect);
    }
    // Drawn after the selection, so the mark wins where both fall on one cell. Its fill covers the
    // inner pixel of its own frame and leaves the outer one visible.
    if (!m_marked.IsEmpty()) {
        DrawFrame(painter, m_marked.rect);
        painter.fillRect(m_marked.rect, kMarkedFill);
    }

    painter.setFont(CreateArialFont(m_captionFontHeight, false));
    painter.setPen(kText);
    for (size_t c = 1; c < m_cells[0].size(); ++c) {
        painter.drawText(m_cells[0][c].rect, Qt::AlignCenter | Qt::TextSingleLine,
                         platform::GbkToQString(m_cells[0][c].text));
    }
    for (size_t r = 1; r < m_cells.size(); ++r) {
        painter.drawText(m_cells[r][0].rect, Qt::AlignCenter | Qt::TextSingleLine,
                         platform::GbkToQString(m_cells[r][0].text));
    }
    DrawCorner(painter, m_cells[0][0]);

    painter.setFont(CreateArialFont(m_cellFontHeight, false));
    painter.setPen(kText);
    for (size_t r = 1; r < m_cells.size(); ++r) {
        for (size_t c = 1; c < m_cells[r].size(); ++c) {
            const GridCell& cell = m_cells[r][c];
            if (IsBlank(cell.text)) {
                continue;
            }
            // An impossible date pair keeps its text in the cell but shows dashes, matching the
            // double-click that refuses to report it.
            const QString text = ReturnsBeforeDeparting(cell.depart, cell.returnDate)
                                     ? QStringLiteral("--")
                                     : platform::GbkToQString(cell.text);
            painter.drawText(cell.rect, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }

    if (!m_buttonRect.isEmpty()) {
        painter.fillRect(m_buttonRect, kGridLine);
        // Shrinking by one line on each side leaves the fill beneath visible as a border.
        const QRect inside = m_buttonRect.adjusted(kLine, kLine, -kLine, -kLine);
        painter.fillRect(inside, kCaptionFill);
        painter.setFont(CreateArialFont(m_captionFontHeight, false));
        painter.setPen(kButtonText);
        painter.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine,
                         platform::GbkToQString(platform::LoadString(kPackUpText)));
        const int r = inside.left() + inside.width();
        const int m = inside.top() + inside.height() / 2;
        QPolygon triangle;
        // The base is 8 pixels wide at m + 1 and the tip is 4 pixels higher in its middle, so the
        // triangle points up.
        triangle << QPoint(r - 3, m + 1) << QPoint(r - 11, m + 1) << QPoint(r - 7, m - 3);
        painter.setPen(QPen(kButtonText, 1));
        painter.setBrush(kButtonText);
        painter.drawPolygon(triangle);
    }
    // Painting on the pixmap has to end before it serves as the source for the screen.
    painter.end();
    QPainter screen(this);
    screen.drawPixmap(0, 0, buffer);
}
