/*
 * Lists cached price results grouped by route, and turns mouse positions into row highlights,
 * collapse flips and picked results. Reload copies the entries from the cache; Layout then stacks
 * one rectangle per shown entry, its height depending on the collapse flag, and both painting and
 * mouse handling work from those rectangles. The title column width in m_rowStyle is shared too:
 * it places the header's second text, the row texts and the clickable rows area. Painting
 * therefore measures that column first, then lays out, then measures the other columns before
 * drawing entries.
 */
#include "terminal/fares/QueryHistoryCtrl.h"

#include "terminal/fares/WindowTarget.h"
#include "terminal/fares/core/QPriceCache.h"

#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/CurrencySymbol.h"
#include "terminal/common/InterfaceLanguage.h"
#include "terminal/common/qt/Fonts.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Splits a route key at each '&'. The result has at least one element, since an empty key gives
// one empty leg, so callers may read legs[0] unchecked.
std::vector<std::string> Legs(const std::string& key)
{
    std::vector<std::string> legs;
    size_t start = 0;
    while (true) {
        const size_t end = key.find('&', start);
        legs.push_back(key.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return legs;
        }
        start = end + 1;
    }
}

std::string First3(const std::string& text)
{
    return text.substr(0, 3);
}

// Text of three characters or fewer comes back whole, which keeps the subtraction from wrapping
// below zero.
std::string Last3(const std::string& text)
{
    return text.size() > 3 ? text.substr(text.size() - 3) : text;
}

// Carries over height and weight; the colour of the style has to be set on the painter's pen
// separately.
QFont FontOf(const CQueryHistoryCtrl::FontStyle& style)
{
    return CreateArialFont(style.height, style.bold);
}

} // namespace

CQueryHistoryCtrl::CQueryHistoryCtrl(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events just while a button is held, and hovering would not
    // highlight rows. The opaque attribute stops Qt from erasing the background first, so
    // paintEvent must cover the whole widget.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CQueryHistoryCtrl::~CQueryHistoryCtrl() = default;

std::string CQueryHistoryCtrl::RouteTitle(const std::string& key)
{
    const std::vector<std::string> legs = Legs(key);
    std::string title = First3(legs[0]) + "-" + Last3(legs[0]);
    for (size_t i = 1; i < legs.size(); ++i) {
        const std::string departure = First3(legs[i]);
        const std::string arrival = Last3(legs[i]);
        // A leg that departs where the previous one arrived adds its arrival alone; a gap in the
        // route starts a new pair after two spaces. For "PEK-SHA&SHA-CAN", SHA equals SHA, so
        // "-CAN" is appended to "PEK-SHA".
        if (departure == Last3(legs[i - 1])) {
            title += "-" + arrival;
        } else {
            title += "  " + departure + "-" + arrival;
        }
    }
    return title;
}

CQueryHistoryCtrl::RowTexts CQueryHistoryCtrl::RowTextsOf(const QPriceResult& result)
{
    RowTexts texts;
    if (!result.segments.empty()) {
        // The date is a decimal yyyymmdd number: 20240315 / 10000 is 2024, 20240315 / 100 % 100 is
        // 3, and 20240315 % 100 is 15, giving "2024-03-15". Without segments the date text stays
        // empty.
        const int date = result.segments.front().date;
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
        texts.date = text;
    }
    if (!result.queryWord.empty()) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char above 127 can give.
        texts.letter = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(result.queryWord.back()))));
    }
    // The currency symbol goes before a real price; the replacement text stands without one.
    texts.price = result.totalPrice.empty() ? platform::LoadString(kNoPriceText)
                                            : CurrencySymbolOf(result.currency) + result.totalPrice;
    for (const PriceSegment& segment : result.segments) {
        texts.segments.emplace_back(segment.airline, segment.cabin);
    }
    return texts;
}

void CQueryHistoryCtrl::Reload()
{
    m_maxEntries = kMaxEntries;
    m_entries = CQPriceCache::GetInstance().GetEntries(m_tripKind);
    // The default flags are set on the first call even if the list is then empty. Later calls
    // leave m_collapsed alone, so what the user flipped survives, keyed by route and not by
    // position.
    if (m_firstLoad) {
        m_firstLoad = false;
        for (int i = 0; i < std::min<int>(m_entries.size(), kMaxEntries); ++i) {
            m_collapsed[m_entries[i].routeKey] = i == 0 ? 0 : 1;
        }
    }
    update();
}

// Looks the key up without inserting it; a route that has no flag yet counts as expanded.
bool CQueryHistoryCtrl::IsCollapsed(const std::string& key) const
{
    const auto found = m_collapsed.find(key);
    return found != m_collapsed.end() && found->second == 1;
}

int CQueryHistoryCtrl::ShownEntries() const
{
    return std::min<int>(m_entries.size(), m_maxEntries);
}

// Three results take 60 pixels expanded and 20 collapsed. Layout, ListHeight and the row
// arithmetic in the mouse handlers rely on this same fixed row height.
int CQueryHistoryCtrl::EntryHeight(const QPriceCacheEntry& entry) const
{
    return IsCollapsed(entry.routeKey) ? kRowHeight : kRowHeight * static_cast<int>(entry.results.size());
}

int CQueryHistoryCtrl::ListHeight() const
{
    int height = 0;
    for (int i = 0; i < ShownEntries(); ++i) {
        height += EntryHeight(m_entries[i]);
    }
    return height;
}

// Searches the shown entries alone. The pointer leads into m_entries, so it must not be kept
// across a Reload.
const QPriceCacheEntry* CQueryHistoryCtrl::EntryOf(const std::string& key) const
{
    for (int i = 0; i < ShownEntries(); ++i) {
        if (m_entries[i].routeKey == key) {
            return &m_entries[i];
        }
    }
    return nullptr;
}

int CQueryHistoryCtrl::CharWidth() const
{
    return std::max(QFontMetrics(font()).horizontalAdvance(QLatin1Char('A')), kMinCharWidth);
}

// Picks the title with the most bytes, measures it in pixels and stores the larger of that and 30
// percent of the widget, 150 at a width of 500. DrawHeader, DrawEntry and RowsArea read the stored
// value, so this has to run before they do.
int CQueryHistoryCtrl::MeasureTitleColumn()
{
    std::string longest;
    for (int i = 0; i < ShownEntries(); ++i) {
        const std::string title = RouteTitle(m_entries[i].routeKey);
        if (title.size() > longest.size()) {
            longest = title;
        }
    }
    const int titleWidth = QFontMetrics(font()).horizontalAdvance(platform::GbkToQString(longest));
    m_rowStyle.titleWidth = std::max(titleWidth, static_cast<int>(width() * 0.3));
    return m_rowStyle.titleWidth;
}

// Allows 10 pixels per character with a floor of 50, so a six-character price gives 60. Collapsed
// results count as well, which keeps the column from shifting when an entry is flipped.
int CQueryHistoryCtrl::MeasurePriceColumn() const
{
    size_t longest = 0;
    for (int i = 0; i < ShownEntries(); ++i) {
        for (const QPriceResult& result : m_entries[i].results) {
            longest = std::max(longest, result.totalPrice.size());
        }
    }
    return std::max(50, 10 * static_cast<int>(longest));
}

// Estimates from character counts, using the entry with the longest title, the first one on a tie,
// for both the title and the leg count. With c = 9 and spacing 10, "PEK-SHA" gives 63 + 162 + 10 +
// 20 + 37 = 292, or 229 without the title. Zero means there are no entries.
int CQueryHistoryCtrl::MeasureContentWidth(bool withTitle)
{
    if (ShownEntries() == 0) {
        return 0;
    }
    const int c = CharWidth();
    const QPriceCacheEntry* longest = &m_entries[0];
    size_t longestTitle = RouteTitle(longest->routeKey).size();
    for (int i = 1; i < ShownEntries(); ++i) {
        const size_t size = RouteTitle(m_entries[i].routeKey).size();
        if (size > longestTitle) {
            longestTitle = size;
            longest = &m_entries[i];
        }
    }
    const int legs = static_cast<int>(Legs(longest->routeKey).size());
    const int spacing = m_rowStyle.cellSpacing;
    return (withTitle ? static_cast<int>(longestTitle) * c : 0) + 18 * c + 10 + 2 * spacing + legs * (3 * c + spacing);
}

int CQueryHistoryCtrl::GetPreferredWidth()
{
    const int width = MeasureContentWidth(true);
    return width == 0 ? kEmptyWidth : width;
}

int CQueryHistoryCtrl::GetPreferredHeight() const
{
    // Three visible rows give 18 + 60 + 15 + 26 = 119, which is 20 more than the bands of Layout
    // add up to. An empty list counts as one pixel.
    return kHeaderFontHeight + std::max(ListHeight(), 1) + kNoteFontHeight + 26;
}

void CQueryHistoryCtrl::AdaptTitleWidth(int cx, int)
{
    const double ratio = cx / 500.0;
    if (ratio < 1) {
        // Scales the current width, so repeated calls narrow it further. From 250, a cx of 400
        // gives 0.8 * 0.5 * 250 = 100, while 200 gives 50, raised to 70.
        m_rowStyle.titleWidth = std::max(70, static_cast<int>(ratio * 0.5 * m_rowStyle.titleWidth));
    }
}

// Must run again after a change of size, entries or collapse flags, as hit tests read its
// rectangles; the mouse handlers therefore call it themselves.
void CQueryHistoryCtrl::Layout()
{
    m_client = rect();
    m_headerBand = QRect(0, 0, m_client.width(), kHeaderFontHeight + 6);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the header covers 0 to
    // 23 and the list starts at 24. The minimum of 3 keeps the area valid when the list is empty.
    m_listArea = QRect(0, m_headerBand.bottom() + 1, m_client.width(), std::max(3, ListHeight()));
    // Dropping the old rectangles keeps routes that are no longer listed from being hit.
    m_itemRects.clear();
    int top = m_listArea.top();
    for (int i = 0; i < ShownEntries(); ++i) {
        const int height = EntryHeight(m_entries[i]);
        m_itemRects[m_entries[i].routeKey] = QRect(0, top, m_client.width(), height);
        top += height;
    }
    m_noteBand = QRect(0, m_listArea.bottom() + 1, m_client.width(), kNoteBandHeight);
}

// Surrounds the triangle that DrawEntry paints at the same middle line, with a small margin. For
// an entry at top 24 the middle is 24 + 7 = 31, so the box covers y 25 to 36.
QRect CQueryHistoryCtrl::TriangleBox(const QRect& entry) const
{
    const int middle = entry.top() + m_rowStyle.entryFont.height / 2;
    return QRect(entry.left(), middle - 6, 12, 12);
}

// Starts at the title column's edge, 10 pixels left of the first row text, so a click on the title
// itself picks nothing.
QRect CQueryHistoryCtrl::RowsArea(const QRect& entry)
{
    return QRect(m_rowStyle.titleWidth, entry.top(), MeasureContentWidth(false), entry.height());
}

// Sample texts stand for the widest expected content: a full date, a two-letter carrier and a
// one-letter class. DrawEntry turns these widths into column positions.
void CQueryHistoryCtrl::MeasureColumns()
{
    const QFontMetrics metrics(font());
    m_dateWidth = metrics.horizontalAdvance(QStringLiteral("2010-01-01"));
    m_priceWidth = MeasurePriceColumn();
    m_carrierWidth = metrics.horizontalAdvance(QStringLiteral("CA"));
    m_classWidth = metrics.horizontalAdvance(QStringLiteral("F"));
}

void CQueryHistoryCtrl::paintEvent(QPaintEvent*)
{
    // Everything is drawn into a pixmap and copied to the screen in one step, which avoids
    // flicker. A widget of zero width or height gives a null pixmap that cannot be painted on.
    QPixmap buffer(size());
    if (buffer.isNull()) {
        return;
    }
    QPainter painter(&buffer);
    MeasureTitleColumn();
    Layout();
    painter.fillRect(m_client, palette().color(QPalette::Button));
    DrawHeader(painter);
    MeasureColumns();
    for (int i = 0; i < ShownEntries(); ++i) {
        const std::string& key = m_entries[i].routeKey;
        // A cleared hover key is an empty string, so the empty check keeps it from matching an
        // entry whose own key is empty.
        DrawEntry(painter, i, m_itemRects[key], !m_hoverKey.empty() && key == m_hoverKey);
    }
    DrawNote(painter);
    // The painter has to let go of the pixmap before it is drawn on the screen.
    painter.end();
    QPainter screen(this);
    screen.drawPixmap(0, 0, buffer);
}

void CQueryHistoryCtrl::DrawHeader(QPainter& painter)
{
    painter.fillRect(m_headerBand, kHeaderBand);
    const std::string text = platform::LoadString(kHeaderText);
    // The first comma divides the text between the title column and the row columns; without a
    // comma the whole text goes over the rows.
    const size_t comma = text.find(',');
    const std::string before = comma == std::string::npos ? std::string() : text.substr(0, comma);
    const std::string after = comma == std::string::npos ? text : text.substr(comma + 1);
    const QRect band = m_headerBand.adjusted(0, 3, 0, -3);
    painter.setFont(FontOf(m_headerFont));
    painter.setPen(m_headerFont.color);
    painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, platform::GbkToQString(before));
    painter.drawText(band.adjusted(m_rowStyle.titleWidth + 10, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, platform::GbkToQString(after));
}

void CQueryHistoryCtrl::DrawLabel(QPainter& painter, int x, int top, int right, const FontStyle& font,
                                  const QString& text, const QColor* color)
{
    // The extra 40 pixels apply to every label in English, not just the notes. Top alignment keeps
    // the text in place whatever the height, and a right edge left of x gives width 0, not a
    // negative one.
    int height = std::max(kRowHeight, font.height);
    if (GetInterfaceLanguage() == kLanguageEnglish) {
        height += 40;   // the English notes take two lines
    }
    painter.setFont(FontOf(font));
    painter.setPen(color ? *color : font.color);
    painter.drawText(QRect(x, top, std::max(0, right - x), height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     text);
}

void CQueryHistoryCtrl::DrawEntry(QPainter& painter, int index, const QRect& rect, bool hovered)
{
    const QPriceCacheEntry& entry = m_entries[index];
    m_rowStyle.background = index % 2 == 0 ? kEvenEntry : kOddEntry;
    painter.fillRect(rect, m_rowStyle.background);

    const int x = rect.left();
    const int y = rect.top() + m_rowStyle.entryFont.height / 2;
    QPolygon triangle;
    // A collapsed entry gets a triangle pointing right, an expanded one a triangle pointing down.
    if (IsCollapsed(entry.routeKey)) {
        triangle << QPoint(x, y - 5) << QPoint(x + 10, y) << QPoint(x, y + 5);
    } else {
        triangle << QPoint(x, y - 5) << QPoint(x + 10, y - 5) << QPoint(x + 5, y + 5);
    }
    painter.setPen(m_rowStyle.triangle);
    painter.setBrush(m_rowStyle.triangle);
    painter.drawPolygon(triangle);
    painter.setBrush(Qt::NoBrush);

    const int right = rect.left() + rect.width();
    DrawLabel(painter, rect.left() + 20, rect.top(), right, m_rowStyle.entryFont,
              platform::GbkToQString(RouteTitle(entry.routeKey)));
    const int spacing = m_rowStyle.cellSpacing;
    for (size_t j = 0; j < entry.results.size(); ++j) {
        // A collapsed entry stops after its first result, matching the single row EntryHeight
        // reserved for it.
        if (j > 0 && IsCollapsed(entry.routeKey)) {
            break;
        }
        const int top = rect.top() + kRowHeight * static_cast<int>(j);
        const QColor* color = hovered && static_cast<int>(j) == m_hoverRow ? &kHoverText : nullptr;
        const RowTexts texts = RowTextsOf(entry.results[j]);
        const int x0 = rect.left() + m_rowStyle.titleWidth + 10;
        DrawLabel(painter, x0, top, right, m_rowStyle.textFont, platform::GbkToQString(texts.date), color);
        // The small letter sits in the gap between date and price: with x0 = 260 and a date width
        // of 70, it starts at 329 and the price at 335.
        DrawLabel(painter, x0 + m_dateWidth + 5 - 6, top, right, m_rowStyle.smallFont,
                  platform::GbkToQString(texts.letter), color);
        const int priceX = x0 + m_dateWidth + 5;
        DrawLabel(painter, priceX, top, right, m_rowStyle.textFont, platform::GbkToQString(texts.price), color);
        for (size_t k = 0; k < texts.segments.size(); ++k) {
            // Each segment takes a carrier, a class and two spacings. With widths 18 and 8 and
            // spacing 10 the step is 46, so a first segment at 395 puts its class at 423 and the
            // next carrier at 441.
            const int xk = priceX + m_priceWidth + spacing +
                           (m_carrierWidth + 2 * spacing + m_classWidth) * static_cast<int>(k);
            DrawLabel(painter, xk, top, right, m_rowStyle.textFont, platform::GbkToQString(texts.segments[k].first),
                      color);
            DrawLabel(painter, xk + spacing + m_carrierWidth, top, right, m_rowStyle.textFont,
                      platform::GbkToQString(texts.segments[k].second), color);
        }
    }
}

void CQueryHistoryCtrl::DrawNote(QPainter& painter)
{
    painter.fillRect(m_noteBand, kEvenEntry);
    const uint32_t id = m_tripKind == kTripMultiLegs ? kLegsNoteText : kDateNoteText;
    const int right = m_noteBand.left() + m_noteBand.width();
    // The note is indented by 10 pixels to leave room for the star, which is drawn separately in
    // its own colour and a quarter of the font height lower.
    DrawLabel(painter, m_noteBand.left() + 10, m_noteBand.top(), right, m_noteFont,
              platform::GbkToQString(platform::LoadString(id)));
    const FontStyle star{m_noteFont.height, true, kNoteStar};
    DrawLabel(painter, m_noteBand.left(), m_noteBand.top() + m_noteFont.height / 4, right, star,
              QStringLiteral("*"));
}

bool CQueryHistoryCtrl::SelectResultAt(const std::string& key, int row)
{
    const QPriceCacheEntry* entry = EntryOf(key);
    if (!entry || row < 0 || row >= static_cast<int>(entry->results.size())) {
        return false;
    }
    // Copies the result instead of pointing into m_entries, so the address handed to the page
    // outlives a Reload.
    m_selectedResult = entry->results[row];
    return true;
}

QWidget* CQueryHistoryCtrl::Receiver() const
{
    QWidget* parent = parentWidget();
    if (m_tripKind == kTripRoundTrip) {
        return parent;
    }
    return parent ? parent->parentWidget() : nullptr;
}

void CQueryHistoryCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Hover state and cursor are reset on each move and set again below if the pointer is over
    // something clickable.
    m_hoverKey.clear();
    m_hoverRow = 0;
    unsetCursor();
    Layout();
    if (!m_listArea.contains(point)) {
        update();
        return;
    }
    for (const auto& [key, rect] : m_itemRects) {
        if (!rect.contains(point)) {
            continue;
        }
        // Subtracting 1 before dividing makes y offsets 1 to 20 row 0 and 21 to 40 row 1. Offset 0
        // also gives row 0, because -1 / 20 truncates to zero.
        if (RowsArea(rect).contains(point)) {
            setCursor(Qt::PointingHandCursor);
            // A y on a row boundary belongs to the upper row.
            m_hoverRow = (point.y() - rect.top() - 1) / kRowHeight;
            m_hoverKey = key;
            update();
        } else if (TriangleBox(rect).contains(point)) {
            setCursor(Qt::PointingHandCursor);
        }
        return;
    }
}

void CQueryHistoryCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    Layout();
    if (event->button() == Qt::LeftButton && m_listArea.contains(point)) {
        for (const auto& [key, rect] : m_itemRects) {
            if (!rect.contains(point)) {
                continue;
            }
            if (TriangleBox(rect).contains(point)) {
                // The flag is flipped before the message goes out, so a receiver that asks for the
                // preferred height gets the new one.
                m_collapsed[key] = IsCollapsed(key) ? 0 : 1;
                SendToWindow(Receiver(), WM_QUERYHISTORY_TOGGLED, 0, 0);
            } else if (RowsArea(rect).contains(point)) {
                // Both key and rect refer into m_itemRects, which Layout clears. A receiver may
                // cause a new layout, so neither is used after a send, and the loop ends with the
                // first entry hit.
                const std::string picked = key;
                if (SelectResultAt(picked, (point.y() - rect.top() - 1) / kRowHeight)) {
                    SendToWindow(Receiver(), WM_QUERYHISTORY_PICKED,
                                 reinterpret_cast<platform::WParam>(&m_selectedResult), 0);
                }
                m_hoverKey.clear();
            }
            break;
        }
    }
    // The base class ignores the press, so Qt passes it on to the parent widget as well.
    QWidget::mousePressEvent(event);
}
