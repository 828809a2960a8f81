#pragma once
// CQueryHistoryCtrl: the list of earlier price queries of one trip kind, taken from the
// price cache. Each entry is a route, its rows the route's cached results (date, query
// letter, price, airline and class per segment); an entry shows all its rows or, collapsed,
// its newest. A click on an entry's triangle flips it and tells the page (1525); a click on
// a row hands the page that result (1526, the result's address valid until the next click).
// The page is the parent for round trips (kind 1) and the parent's parent otherwise; it
// reloads the list and scrolls it as a whole. UI thread only.

#include "terminal/fares/core/PriceRecords.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QPainter;

class CQueryHistoryCtrl : public QWidget {
public:
    static constexpr uint32_t WM_QUERYHISTORY_TOGGLED = 1525;  // wParam 0, lParam 0
    static constexpr uint32_t WM_QUERYHISTORY_PICKED = 1526;   // wParam: const QPriceResult*
    static constexpr int kMaxEntries = 20;
    static constexpr int kRowHeight = 20;                      // entry font height + row gap
    static constexpr int kHeaderFontHeight = 18;
    static constexpr int kNoteFontHeight = 15;
    static constexpr int kNoteBandHeight = 15;
    static constexpr int kMinCharWidth = 9;
    static constexpr int kEmptyWidth = 500;
    static constexpr uint32_t kNoPriceText = 221;
    static constexpr uint32_t kHeaderText = 224;
    static constexpr uint32_t kDateNoteText = 225;
    static constexpr uint32_t kLegsNoteText = 226;

    static inline const QColor kHeaderBand{204, 204, 204};
    static inline const QColor kEvenEntry{237, 241, 249};
    static inline const QColor kOddEntry{224, 224, 224};
    static inline const QColor kTriangle{60, 120, 216};
    static inline const QColor kNoteStar{224, 102, 102};
    static inline const QColor kHoverText{255, 0, 0};

    struct FontStyle {
        int height;
        bool bold;
        QColor color;
    };
    struct RowStyle {
        int rowGap = 5;
        int titleWidth = 250;       // measured again at every paint
        int cellSpacing = 10;
        QColor triangle = kTriangle;
        QColor background;
        FontStyle entryFont{15, false, QColor(60, 120, 216)};
        FontStyle textFont{15, false, Qt::black};
        FontStyle smallFont{10, false, Qt::black};
    };
    // The texts one result row shows (GBK).
    struct RowTexts {
        std::string date;                 // "2024-03-15" of the first segment
        std::string letter;               // last letter of the query word, upper case
        std::string price;                // currency symbol and price, or text 221
        std::vector<std::pair<std::string, std::string>> segments;   // airline, cabin
    };

    explicit CQueryHistoryCtrl(QWidget* parent = nullptr);
    ~CQueryHistoryCtrl() override;

    // 0 one way, 1 round trip, 2 multiple legs: the cache list shown and who is told.
    void SetTripKind(int kind) { m_tripKind = kind; }
    int TripKind() const { return m_tripKind; }
    // Takes the cache's list again; the first time, expands the first entry and collapses
    // the next 19. Collapsed flags stay across reloads; a new route shows expanded.
    void Reload();
    int GetPreferredWidth();
    int GetPreferredHeight() const;
    // Narrows the title column for a host narrower than 500 pixels (at least 70).
    void AdaptTitleWidth(int cx, int cy);

    // "PEK-SHA&SHA-CAN" -> "PEK-SHA-CAN"; "PEK-SHA&CAN-PEK" -> "PEK-SHA  CAN-PEK".
    static std::string RouteTitle(const std::string& key);
    static RowTexts RowTextsOf(const QPriceResult& result);

    int MeasureTitleColumn();
    int MeasurePriceColumn() const;
    int MeasureContentWidth(bool withTitle);
    // Copies that row's result of the entry into the picked result; false when none.
    bool SelectResultAt(const std::string& key, int row);

    const std::vector<QPriceCacheEntry>& Entries() const { return m_entries; }
    bool IsCollapsed(const std::string& key) const;
    const std::map<std::string, QRect>& ItemRects() const { return m_itemRects; }
    const QPriceResult& SelectedResult() const { return m_selectedResult; }
    int TitleColumnWidth() const { return m_rowStyle.titleWidth; }
    const std::string& HoverKey() const { return m_hoverKey; }
    int HoverRow() const { return m_hoverRow; }
    QRect ListArea() const { return m_listArea; }
    QRect NoteBand() const { return m_noteBand; }
    // Lays out for the current client size (paint does it too).
    void Layout();
    // The triangle's box and the rows' area of an entry rectangle.
    QRect TriangleBox(const QRect& entry) const;
    QRect RowsArea(const QRect& entry);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int ShownEntries() const;
    int EntryHeight(const QPriceCacheEntry& entry) const;
    int ListHeight() const;
    const QPriceCacheEntry* EntryOf(const std::string& key) const;
    void MeasureColumns();
    void DrawHeader(QPainter& painter);
    void DrawEntry(QPainter& painter, int index, const QRect& rect, bool hovered);
    void DrawNote(QPainter& painter);
    void DrawLabel(QPainter& painter, int x, int top, int right, const FontStyle& font, const QString& text,
                   const QColor* color = nullptr);
    QWidget* Receiver() const;
    int CharWidth() const;

    int m_tripKind = kTripOneWay;
    int m_maxEntries = kMaxEntries;
    std::vector<QPriceCacheEntry> m_entries;
    std::map<std::string, int> m_collapsed;
    std::map<std::string, QRect> m_itemRects;
    std::string m_hoverKey;
    int m_hoverRow = 0;
    QPriceResult m_selectedResult;
    bool m_firstLoad = true;
    FontStyle m_headerFont{kHeaderFontHeight, true, Qt::black};
    FontStyle m_noteFont{kNoteFontHeight, false, Qt::black};
    RowStyle m_rowStyle;
    int m_dateWidth = 0, m_priceWidth = 0, m_carrierWidth = 0, m_classWidth = 0;
    QRect m_client, m_headerBand, m_listArea, m_noteBand;
};
