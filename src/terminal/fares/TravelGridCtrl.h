#pragma once
// CTravelGridCtrl: the round-trip fare table, a column per departure date and a row per
// return date, with a caption row, a caption column and a corner split into both captions.
// A click selects a cell and highlights its row and column; a double-click on a cell whose
// return is not before its departure reports it (1281, a copy valid during the call, data
// indices); the button under the table asks to fold the grid away (1280). Both go to the
// notify target, synchronously. The round-trip page fills it; UI thread only.

#include "platform/MessageTarget.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

// One data cell: its text and the two dates of its column and row.
struct GridCellData {
    std::string text;            // GBK; blanks at either end do not count
    std::time_t depart = 0;
    std::time_t returnDate = 0;
};

// One displayed cell, captions included (row 0 and column 0).
struct GridCell {
    std::time_t depart = 0;
    std::time_t returnDate = 0;
    int row = -1;                // -1, -1: the empty cell
    int col = -1;
    QRect rect;
    std::string text;            // GBK

    bool IsEmpty() const { return row < 0 || col < 0; }
};

class CTravelGridCtrl : public QWidget {
public:
    static constexpr uint32_t WM_TRAVELGRID_COLLAPSE = 1280;     // wParam 0, lParam 0
    static constexpr uint32_t WM_TRAVELGRID_CELL_CHOSEN = 1281;  // lParam: const GridCell*
    static constexpr int kCaptionHeight = 40;
    static constexpr int kRowCaptionWidth = 100;
    static constexpr int kMinCellWidth = 80;
    static constexpr int kMinCellHeight = 40;
    static constexpr int kLine = 1;
    static constexpr int kBorder = 2;
    static constexpr int kButtonWidth = 80;
    static constexpr int kButtonHeight = 40;
    static constexpr uint32_t kPackUpText = 223;

    static inline const QColor kBackground{255, 255, 255};
    static inline const QColor kGridLine{222, 222, 222};
    static inline const QColor kCaptionFill{245, 245, 245};
    static inline const QColor kMarkedFill{252, 211, 214};
    static inline const QColor kFrame{254, 195, 101};
    static inline const QColor kCross{253, 253, 219};
    static inline const QColor kText{116, 116, 116};
    static inline const QColor kButtonText{114, 127, 189};
    static inline const QColor kPen{228, 228, 228};

    explicit CTravelGridCtrl(QWidget* parent = nullptr);
    ~CTravelGridCtrl() override;

    void SetNotifyWindow(platform::TargetId target) { m_notifyWindow = target; }
    void SetGridSize(int rows, int cols);
    void SetCellData(int row, int col, const GridCellData& data);
    GridCellData* GetCellData(int row, int col);
    GridCellData* FindCellByDates(std::time_t depart, std::time_t returnDate);
    void SetColumnHeaders(const std::vector<std::string>& captions) { m_columnCaptions = captions; }
    void SetRowHeaders(const std::vector<std::string>& captions) { m_rowCaptions = captions; }
    void SetCornerCaptions(const std::vector<std::string>& captions) { m_cornerCaptions = captions; }
    // Data indices; takes effect at the next relayout.
    void SetMarkedCell(int row, int col);
    void Relayout();

    // The displayed cell under the point (captions included), or the empty cell.
    GridCell CellAt(const QPoint& point) const;
    // Moves a caption selection onto the first data row or column; with notification sends
    // the selected cell (data indices) to the notify target.
    void SelectCell(bool notify);

    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    QRect GridRect() const { return QRect(0, 0, m_gridWidth, m_gridHeight); }
    QRect ButtonRect() const { return m_buttonRect; }
    // A displayed cell (rows + 1 by columns + 1); the empty cell outside.
    GridCell Cell(int row, int col) const;
    const GridCell& SelectedCell() const { return m_selected; }
    const GridCell& MarkedCell() const { return m_marked; }
    int FontHeight() const { return m_captionFontHeight; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void Layout(bool repaint);
    void DrawFrame(class QPainter& painter, const QRect& rect) const;
    void DrawCorner(class QPainter& painter, const GridCell& cell) const;
    void Notify(uint32_t message, platform::LParam lParam) const;
    int Rows() const { return std::max(m_rows, 1); }
    int Cols() const { return std::max(m_cols, 1); }

    platform::TargetId m_notifyWindow = platform::kNoTarget;
    int m_rows = 1;
    int m_cols = 1;
    std::vector<std::vector<GridCellData>> m_data;
    std::vector<std::vector<GridCell>> m_cells;
    std::vector<std::string> m_columnCaptions, m_rowCaptions, m_cornerCaptions;
    GridCell m_selected;
    GridCell m_marked;
    int m_markedRow = 0;
    int m_markedCol = 0;
    int m_cellWidth = kMinCellWidth;
    int m_cellHeight = kMinCellHeight;
    int m_gridWidth = 0;
    int m_gridHeight = 0;
    QRect m_buttonRect;
    QRect m_captionBand;
    std::vector<QRect> m_gridLines;
    int m_captionFontHeight = 0;
    int m_cellFontHeight = 0;
};
