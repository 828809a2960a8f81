#pragma once
// Draws one page of a session screen: 24 rows of 80 GBK cells with their attributes, the
// selection, the caret and the clickable regions of a parsed reply. The view owns one and
// calls it from its paint handler; it reads only what it is given. UI thread only.

#include "settings/SetupStore.h"

#include <QColor>
#include <QFont>
#include <QRect>

#include <cstdint>
#include <vector>

class QPainter;

struct PaintRegion {
    int row = 0;
    int col = 0;
    int length = 0;
    QColor color;
};

struct PaintPage {
    const char* cells = nullptr;            // 1920 bytes
    const uint16_t* attributes = nullptr;   // 1920 cells; null on history pages
    int caret = -1;                         // cell of the caret, -1 for none
    int selectionBegin = 0, selectionEnd = 0;  // cells [begin, end)
    std::vector<PaintRegion> regions;
};

class SessionPainter {
public:
    // The colours of a FONT_COLOR (0x00BBGGRR); equal colours fall back to green on black.
    void SetColors(COLORREF background, COLORREF text);
    void SetFont(const QFont& font, int cellWidth, int cellHeight);
    void Paint(QPainter& painter, const PaintPage& page, const QRect& dirty) const;

    static QColor FromColorRef(COLORREF color);

private:
    QColor m_background{0, 0, 0};
    QColor m_text{0, 255, 0};
    QFont m_font;
    int m_cellWidth = 8;
    int m_cellHeight = 16;
};
