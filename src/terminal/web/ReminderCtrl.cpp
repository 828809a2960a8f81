/*
 * Paints the reminders and turns clicks on them into terminal actions. Items and their optional
 * orders sit in two index-aligned deques. Refresh derives the row height from the item count, and
 * the next paint rebuilds the hit rectangles from it, so mouse handling works on what was last
 * drawn. Depending on CheckServerHost and the rectangle hit, a click opens an order page, sends an
 * RT entry or opens a link. One document pointer serves both page kinds, so opening a page closes
 * the one before it.
 */
#include "terminal/web/ReminderCtrl.h"

#include "terminal/web/OrderPage.h"
#include "terminal/web/QxWebService.h"

#include "terminal/common/qt/Fonts.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/TextQt.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

ReminderActions* g_actions = nullptr;

const QColor kTextColour(63, 84, 110);
const QColor kLinkColour(0, 0, 255);
const QColor kFrameColour(20, 30, 255);
constexpr int kSideMargin = 10;

// The characters of a GBK text (a character outside the basic plane stays whole).
std::vector<QString> Characters(const std::string& gbk)
{
    const QString text = platform::GbkToQString(gbk);
    std::vector<QString> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate takes its low surrogate along, so a pair is measured and drawn as one
        // glyph.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        out.push_back(text.mid(i, length));
        i += length - 1;
    }
    return out;
}

std::string Trimmed(std::string text)
{
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

void SetReminderActions(ReminderActions* actions) { g_actions = actions; }
ReminderActions* GetReminderActions() { return g_actions; }

ReminderTextLayout LayoutReminderText(const ReminderItem& item, const QString& label, const QRect& row,
                                      const GlyphMeasure& measure)
{
    enum Part { kText, kPnr, kLabel, kOrder };
    struct Run {
        Part part;
        std::vector<QString> characters;
    };
    std::vector<Run> runs = {{kText, Characters(item.text)}, {kPnr, Characters(item.pnrPart)}};
    if (!item.orderPart.empty()) {
        std::vector<QString> labelCharacters;
        for (const QChar c : label)
            labelCharacters.emplace_back(c);
        runs.push_back({kLabel, labelCharacters});
        runs.push_back({kOrder, Characters(item.orderPart)});
    }
    int total = 0;
    for (const Run& run : runs)
        for (const QString& c : run.characters)
            total += measure(c).width();
    // The fit is judged over all runs together, label and order number included, because it
    // selects between one vertically centred line and lines stacked from the top of the row.
    const bool fits = total <= row.width();

    ReminderTextLayout layout;
    int x = row.left();
    int lineTop = row.top();
    int lastHeight = 0;
    bool textWrapped = false;
    const auto place = [&](const QString& c, Part part) {
        const QSize size = measure(c);
        bool wrapped = false;
        if (x + size.width() > row.left() + row.width() && x > row.left()) {
            x = row.left();
            lineTop += lastHeight;
            wrapped = true;
            if (part == kText)
                textWrapped = true;
        }
        const int y = fits ? row.top() + (row.height() - size.height()) / 2 : lineTop;
        const QRect rect(x, y, size.width(), size.height());
        const bool link = part == kPnr || part == kOrder;
        layout.glyphs.push_back({c, rect, link});
        QRect* bounds = part == kPnr ? &layout.pnrLink : part == kOrder ? &layout.orderLink : nullptr;
        // A wrap starts the link rectangle afresh, so it spans the glyphs on the part's last line;
        // uniting two lines would also make plain text beside them clickable.
        if (bounds)
            *bounds = bounds->isNull() || wrapped ? rect : bounds->united(rect);
        x += size.width();
        lastHeight = size.height();
    };
    for (const Run& run : runs) {
        for (const QString& c : run.characters) {
            // With row.left() 10, a width of 90 and glyphs 10 wide, nine characters fill the first
            // line and four more stand at x 10 to 40 on the second. The pen is then at 50, past 10
            // + 30, and a fourteenth character gives way to the dots. They are placed as kLabel so
            // that they are no link, and the break ends just this run: the PNR part still follows.
            if (run.part == kText && textWrapped && x > row.left() + row.width() / 3) {
                for (int dot = 0; dot < 6; ++dot)
                    place(QStringLiteral("."), kLabel);
                break;
            }
            place(c, run.part);
        }
    }
    return layout;
}

CReminderCtrl::CReminderCtrl(QWidget* parent) : QWidget(parent), m_font(CreateArialFont(15, false))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(m_font);
}

void CReminderCtrl::AddItem(const ReminderItem& item)
{
    // The empty order slot keeps the indexes equal until AddOrder fills it, and the loop drops
    // both fronts together; dropping one alone would pair reminders with the wrong orders.
    m_items.push_back(item);
    m_orders.emplace_back();
    while (m_items.size() > kMaxItems) {
        m_items.pop_front();
        m_orders.pop_front();
    }
}

void CReminderCtrl::AddOrder(const OrderRecord& order)
{
    if (!m_orders.empty())
        m_orders.back() = order;
}

void CReminderCtrl::Clear()
{
    m_items.clear();
    m_orders.clear();
    m_rects.clear();
}

void CReminderCtrl::Refresh()
{
    // Each item takes two rows: height 300 with 5 items gives 30. A low widget (20 pixels, 15
    // items) gives 0, and DrawItems then paints no rows.
    m_rowHeight = m_items.empty() ? 0 : height() / (GetItemCount() * 2);
    update();
    show();
}

void CReminderCtrl::ForgetDocument(CHtmlDoc* doc)
{
    if (doc && doc == m_pageDocument)
        m_pageDocument = nullptr;
}

void CReminderCtrl::paintEvent(QPaintEvent*)
{
    // Drawn off-screen, then copied, so the list never flickers.
    QPixmap canvas(size());
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        DrawItems(painter);
    }
    QPainter(this).drawPixmap(0, 0, canvas);
}

void CReminderCtrl::DrawItems(QPainter& painter)
{
    if (m_rowHeight < 1)
        return;
    const QRect client = rect().adjusted(kSideMargin, 0, -kSideMargin, 0);
    m_rects.clear();
    // The division's remainder can yield more pairs than items: height 100 with 15 items gives
    // rows of 3 pixels, 33 rows and 17 pairs. Loops that index both m_rects and m_items therefore
    // stop at the smaller size.
    const int rows = height() / m_rowHeight;
    for (int k = 0; k < rows; k += 2) {
        CItemRect item;
        item.title = QRect(client.left(), k * m_rowHeight, client.width(), m_rowHeight);
        item.text = QRect(client.left(), (k + 1) * m_rowHeight, client.width(), m_rowHeight);
        m_rects.push_back(item);
    }
    painter.setFont(m_font);
    const QFontMetrics metrics(m_font);
    const GlyphMeasure measure = [&metrics](const QString& c) {
        return QSize(metrics.horizontalAdvance(c), metrics.height());
    };
    const QString label = platform::GbkToQString(platform::LoadString(kStringOrderNo));
    for (size_t i = 0; i < m_items.size() && i < m_rects.size(); ++i) {
        const ReminderItem& item = m_items[i];
        CItemRect& rects = m_rects[i];
        painter.setPen(kTextColour);
        painter.drawText(rects.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         platform::GbkToQString(item.title));
        painter.setPen(kFrameColour);
        painter.drawRect(rects.text.adjusted(0, 0, -1, -1));
        // Without a PNR part the link rectangles stay null, and a null QRect contains no point, so
        // such a row has no links even if it has an order part.
        if (item.pnrPart.empty()) {
            painter.setPen(kTextColour);
            painter.drawText(rects.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             platform::GbkToQString(item.text));
            continue;
        }
        const ReminderTextLayout layout = LayoutReminderText(item, label, rects.text, measure);
        for (const ReminderGlyph& glyph : layout.glyphs) {
            painter.setPen(glyph.link ? kLinkColour : kTextColour);
            painter.drawText(glyph.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, glyph.text);
        }
        rects.pnrLink = layout.pnrLink;
        rects.orderLink = layout.orderLink;
    }
}

void CReminderCtrl::OnMouseMove(int x, int y)
{
    const QPoint point(x, y);
    // The flag is raised here but not lowered when the pointer leaves a link; ClearLinkHover does
    // that.
    for (const CItemRect& rects : m_rects)
        if (rects.pnrLink.contains(point) || rects.orderLink.contains(point))
            m_overLink = true;
}

void CReminderCtrl::OnLButtonUp(int x, int y)
{
    ReminderActions* actions = GetReminderActions();
    if (!actions)
        return;
    const QPoint point(x, y);
    const std::string user = Trimmed(actions->CurrentUserName());
    const size_t count = std::min(m_rects.size(), m_items.size());
    // For a user of the web-terminal service the whole text row is the target and leads to its
    // order; a row without an order does nothing. The links act for other users.
    if (CQxWebService::GetInstance()->CheckServerHost(user)) {
        for (size_t i = 0; i < count; ++i) {
            if (m_rects[i].text.contains(point)) {
                if (m_orders[i])
                    OpenOrderPage(static_cast<int>(i), *actions);
                return;
            }
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (m_rects[i].pnrLink.contains(point)) {
            SendRtCommand(m_items[i].pnrPart, *actions);
            return;
        }
        if (m_rects[i].orderLink.contains(point)) {
            OpenLink(m_items[i].link, *actions);
            return;
        }
    }
}

void CReminderCtrl::OpenOrderPage(int index, ReminderActions& actions)
{
    // The caller has checked that this reminder holds an order. Writing comes before closing the
    // old panel, so a failed write leaves that panel open.
    if (!WriteOrderPageFile(*m_orders[static_cast<size_t>(index)])) {
        const std::string text = "Cannot write the file " + OrderPagePath() + ": " + std::strerror(errno);
        platform::ShowMessageBox(this, text, "Kavlo 3", platform::MB_ICONERROR);
        return;
    }
    if (m_pageDocument)
        actions.CloseDocument(std::exchange(m_pageDocument, nullptr));
    m_pageDocument = actions.OpenFilePanel(OrderPagePath());
}

void CReminderCtrl::SendRtCommand(const std::string& pnr, ReminderActions& actions)
{
    // Leaves the link tab first, since the entry goes to whichever session is active; the current
    // tab is read after the switch and remembered if the entry was sent.
    if (m_linkTab >= 0 && actions.CurrentTab() == m_linkTab)
        actions.ShowTab(m_savedTab);
    const int current = actions.CurrentTab();
    if (actions.SendToActiveSession("RT:" + pnr))
        m_savedTab = current;
}

void CReminderCtrl::OpenLink(const std::string& link, ReminderActions& actions)
{
    // Example: with the link panel on tab 5, a link clicked from tab 2 saves 2 and shows 5 again;
    // if the new panel takes tab 5 too, a later PNR click there goes back to 2.
    if (m_linkTab >= 0 && m_linkTab != actions.CurrentTab()) {
        m_savedTab = actions.CurrentTab();
        actions.ShowTab(m_linkTab);
    }
    if (m_pageDocument)
        actions.CloseDocument(std::exchange(m_pageDocument, nullptr));
    m_pageDocument = actions.OpenLinkPanel(link);
    m_linkTab = actions.CurrentTab();
}
