/*
 * Draws a pick list whose rows show a text with the filter match in red and a delete icon, and
 * reports choices to an owner window by messages. Each row's item holds a pointer to a heap
 * PickerItem, which the list owns: AddItem makes it, and ResetContent or a click on the icon frees
 * it. Painting goes from the delegate to DrawItem, while the mouse handlers use the same IconRect,
 * so the clickable area is the drawn one. Choices and keys are posted with a copy of the text;
 * deletions are sent directly.
 */
#include "terminal/shell/controls/OwnerDrawListBox.h"

#include "terminal/common/qt/Fonts.h"

#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <cstddef>
#include <cstring>
#include <memory>

// Passes painting back to the list, which knows the filter and the hot row, and gives every row
// the same fixed size, as setUniformItemSizes requires.
class PickerDelegate : public QStyledItemDelegate {
public:
    explicit PickerDelegate(COwnerDrawListBox* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_list->DrawItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return {COwnerDrawListBox::kItemWidth, COwnerDrawListBox::kItemHeight};
    }

private:
    COwnerDrawListBox* m_list;
};

namespace {

constexpr int kItemRole = Qt::UserRole + 1;

// Null for a null item, and also for one whose record is not set yet, since an empty QVariant
// converts to 0.
PickerItem* RecordOf(const QListWidgetItem* item)
{
    return item ? reinterpret_cast<PickerItem*>(item->data(kItemRole).value<quintptr>()) : nullptr;
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Where `filter` first occurs in `text` without regard to ASCII case, at a character start
// of the GBK text; npos when nowhere.
size_t FindFolded(const std::string& text, const std::string& filter)
{
    for (size_t at = 0; at + filter.size() <= text.size();) {
        size_t i = 0;
        while (i < filter.size() && FoldAscii(text[at + i]) == FoldAscii(filter[i])) {
            ++i;
        }
        if (i == filter.size()) {
            return at;
        }
        // The second byte of a GBK character can equal an ASCII letter, so the search steps over
        // whole characters. In "北京PEK" the filter "pek" is tried at 0 and 2 and found at 4.
        at += platform::IsGbkLeadByte(static_cast<unsigned char>(text[at])) ? 2 : 1;
    }
    return std::string::npos;
}

} // namespace

COwnerDrawListBox::COwnerDrawListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new PickerDelegate(this));
    setUniformItemSizes(true);
    // Without tracking, move events come only while a button is down, and hovering could neither
    // select a row nor light its icon.
    setMouseTracking(true);
    setFont(CreateSimpleFont(QStringLiteral("宋体"), kItemHeight * 6 / 10, false));
    setSelectionMode(QAbstractItemView::SingleSelection);
}

COwnerDrawListBox::~COwnerDrawListBox()
{
    ResetContent();
}

// QListWidget deletes its items but knows nothing of the records behind them, so these are freed
// first, while the items can still be read. Calling clear() alone would leak them.
void COwnerDrawListBox::ResetContent()
{
    for (int row = 0; row < count(); ++row) {
        delete RecordOf(item(row));
    }
    clear();
    m_hotRow = -1;
}

void COwnerDrawListBox::AddItem(const std::string& text, int data)
{
    auto* entry = new QListWidgetItem(this);
    entry->setData(kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(new PickerItem{data, text})));
}

const PickerItem* COwnerDrawListBox::ItemAt(int row) const { return RecordOf(item(row)); }

// A square of 24 pixels at the row's top, 10 pixels in from its right edge: in a row spanning x 0
// to 199 it covers 166 to 189.
QRect COwnerDrawListBox::IconRect(const QRect& item)
{
    return QRect(QPoint(item.right() + 1 - 34, item.top()), QPoint(item.right() + 1 - 10 - 1, item.top() + 24 - 1));
}

// Splits the text into at most three runs, true marking the match; joined again they give the text
// unchanged. "SHA01" with the filter "ha" gives "S", "HA" and "01". An empty filter or no match
// gives one plain run.
std::vector<std::pair<std::string, bool>> COwnerDrawListBox::Pieces(const std::string& text, const std::string& filter)
{
    const size_t at = filter.empty() ? std::string::npos : FindFolded(text, filter);
    if (at == std::string::npos) {
        return {{text, false}};
    }
    // The item's own bytes are drawn red, so the code shown is the item's.
    std::vector<std::pair<std::string, bool>> pieces;
    if (at > 0) {
        pieces.emplace_back(text.substr(0, at), false);
    }
    pieces.emplace_back(text.substr(at, filter.size()), true);
    if (at + filter.size() < text.size()) {
        pieces.emplace_back(text.substr(at + filter.size()), false);
    }
    return pieces;
}

void COwnerDrawListBox::DrawItem(QPainter& painter, const QRect& rect, int row, bool selected) const
{
    const PickerItem* record = ItemAt(row);
    if (!record) {
        return;
    }
    // Starting one pixel higher puts a row's top border on the bottom border of the row above, so
    // neighbours share a single line.
    const QRect box = rect.adjusted(0, -1, 0, 0);
    const QColor fill = selected ? kSelectedFill : QColor(Qt::white);
    painter.fillRect(box, fill);
    painter.setPen(QPen(kGridColor, 1));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setFont(font());
    const QColor normal = palette().color(QPalette::Text);
    int x = rect.left() + 10;
    const int right = rect.left() + 120;
    for (const auto& [bytes, red] : Pieces(record->text, m_filter)) {
        const QString piece = platform::GbkToQString(bytes);
        painter.setPen(red ? kMatchColor : normal);
        // The runs follow one another from 10 to 120 pixels from the row's left; the room shrinks
        // as x advances and stops at zero.
        const QRect room(x, rect.top(), std::max(right - x, 0), rect.height());
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece);
        x += painter.fontMetrics().horizontalAdvance(piece);
    }
    const QRect icon = IconRect(rect);
    const QPixmap picture = platform::LoadPixmap(row == m_hotRow ? kDeleteIconHot : kDeleteIcon);
    painter.drawPixmap(QRect(icon.topLeft(), QSize(24, 24)), picture);
}

// Hovering moves the current row along with the mouse; off the rows, the last one stays current.
// The repaint runs only when the hot icon changes.
void COwnerDrawListBox::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    QListWidgetItem* under = itemAt(at);
    int hot = -1;
    if (under) {
        const int row = this->row(under);
        if (currentRow() != row) {
            setCurrentRow(row);
        }
        if (IconRect(visualItemRect(under)).contains(at)) {
            hot = row;
        }
    }
    if (hot != m_hotRow) {
        m_hotRow = hot;
        viewport()->update();
    }
    QListWidget::mouseMoveEvent(event);
}

// A posted message is read after this returns, when the item may be gone, so its number and text
// travel in a block of their own. For 5 bytes of text the block holds the fields before `text`
// plus 6 bytes. A null item posts a zero LParam.
void COwnerDrawListBox::Post(uint32_t message, const PickerItem* item)
{
    if (!item) {
        platform::PostMessage(m_owner, message, 0, 0);
        return;
    }
    auto* block = static_cast<PickerItemMessage*>(
        platform::AllocMessageBlock(offsetof(PickerItemMessage, text) + item->text.size() + 1));
    block->data = item->data;
    block->length = static_cast<uint32_t>(item->text.size());
    std::memcpy(block->text, item->text.data(), item->text.size());
    block->text[item->text.size()] = '\0';
    // A message the owner cannot take frees its block.
    platform::PostMessage(m_owner, message, 0, reinterpret_cast<platform::LParam>(block), true);
}

void COwnerDrawListBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    QListWidgetItem* under = event->button() == Qt::LeftButton ? itemAt(at) : nullptr;
    if (under && IconRect(visualItemRect(under)).contains(at)) {
        // The item under the click goes, whichever was drawn last.
        std::unique_ptr<PickerItem> record(RecordOf(under));
        delete takeItem(row(under));
        // The rows below have moved up by one, so the old hot row number no longer fits.
        m_hotRow = -1;
        platform::SendMessage(m_owner, kMsgDeleted, 0, reinterpret_cast<platform::LParam>(&record->text));
        platform::SendMessage(m_owner, kMsgDeletedDone, 0, 0);
        return;
    }
    // The base class updates the selection first. The two messages are then posted in order, the
    // choice before its completion; other buttons post nothing.
    QListWidget::mousePressEvent(event);
    if (under) {
        Post(kMsgChosen, RecordOf(under));
        platform::PostMessage(m_owner, kMsgChosenDone, 0, 0);
    }
}

void COwnerDrawListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // With no selected current row, Enter is still reported, with a zero LParam in place of an
        // item.
        Post(kMsgEnter, currentRow() >= 0 && currentItem() && currentItem()->isSelected() ? RecordOf(currentItem()) : nullptr);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        platform::PostMessage(m_owner, kMsgEscape, 0, 0);
        return;
    }
    QListWidget::keyPressEvent(event);
}
