/*
 * Builds and runs the drop-down that switches, adds, deletes and resets users. Create places the
 * list under the button, and OnInitDialog fills and sizes it unless the pointer has already gone.
 * Painting and hit testing share the same rectangle functions, so a click lands on what is drawn.
 * A press goes through OnSelChange to SelectUser, AddUser or DeleteOrResetUser. A delete or reset
 * changes the settings library at once and puts a notice in the row; OnTimer later updates the row
 * and writes the record file, and m_busy holds off other actions until then.
 */
#include "terminal/shell/UserListDlg.h"

#include "terminal/shell/controls/ButtonST.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "settings/qt/SetupSheet.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/records/FileOpertor.h"

#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kCaptionText = 41491;
constexpr uint32_t kAddFailedText = 713, kDeleteFailedText = 715;
// Qt reports 120 units of angle for one notch of an ordinary wheel.
constexpr int kWheelStep = 120;
constexpr int kFontHeight = 14;
constexpr int kMinWidth = 144;
constexpr int kWidthMargin = 8 + 44;
constexpr int kLabelGap = 4, kCrossGap = 2;
constexpr int kShortLabel = 10, kShortLabelWidth = 12;

// Stops at the capacity, so a field filled to its last byte without a terminator is not read past
// its end.
std::string Field(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// A text of the language module with its "%d" and "%s" filled in order (GBK); the format
// stays data, never a printf format.
std::string FormatText(const std::string& format, int number, const std::string& name)
{
    // "%d. %s" with 2 and "Ann" gives "2. Ann". Just the first "%d" is replaced, a later one is
    // copied as it stands, and inserted names are not scanned again. Going byte by byte works on
    // GBK because '%' is below the range of its second bytes.
    std::string out;
    bool numberUsed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            const char kind = format[i + 1];
            if (kind == 'd' && !numberUsed) {
                out += std::to_string(number);
                numberUsed = true;
                ++i;
                continue;
            }
            if (kind == 's') {
                out += name;
                ++i;
                continue;
            }
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// String 415 up to its first comma, either width: the processing notice.
std::string ProcessingNotice()
{
    // Searched as Unicode, where the full-width comma is one character; in GBK its two bytes could
    // also match across the border of two others. The earlier comma wins, and without one the
    // whole text is kept.
    const QString text = platform::GbkToQString(platform::LoadString(CUserListBox::kBusyText));
    qsizetype end = text.size();
    for (QChar comma : {QChar(u','), QChar(u'\uFF0C')}) {
        const qsizetype at = text.indexOf(comma);
        if (at >= 0)
            end = std::min(end, at);
    }
    return platform::QStringToGbk(text.left(end));
}

} // namespace

const QColor CUserListBox::kSelectedFill(229, 229, 229);
const QColor CUserListBox::kBackground(255, 255, 255);
const QColor CUserListBox::kMarkColor(181, 181, 181);

CUserListBox::CUserListBox(CUserListDlg* popup, const UserListFrame& frame, bool openedByClick)
    : QAbstractScrollArea(popup), m_popup(popup), m_frame(frame), m_openedByClick(openedByClick),
      m_font(CreateArialFont(kFontHeight, false)), m_users(std::make_unique<MULTI_USER_INFOS>())
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Move events must arrive with no button held, since hovering selects the row.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // The bar counts rows, not pixels: its value is the first row shown, and one step is one row.
    verticalScrollBar()->setSingleStep(1);
    // The bar receives its own mouse events, so the list has to filter them to notice the pointer
    // leaving from there.
    verticalScrollBar()->installEventFilter(this);
    verticalScrollBar()->setMouseTracking(true);
    platform::SetDlgCtrlID(this, CUserListDlg::kListControl);
    for (auto [timer, id] : {std::pair{&m_timerDeleted, kTimerDeleted}, std::pair{&m_timerReset, kTimerReset}}) {
        timer->setSingleShot(true);
        timer->setInterval(kNoticeMs);
        // The id is captured by an initializer because C++17 does not let a lambda capture a
        // structured binding by name.
        connect(timer, &QTimer::timeout, this, [this, id = id] { OnTimer(id); });
    }
}

CUserListBox::~CUserListBox() = default;

// The name falls back from UserMrak to UserName to the unset text. The current user has a text of
// its own; others are numbered from 1, so index 3 shows as 4.
std::string CUserListBox::MakeLabel(int index, const MUL_KAVLO_INFO& record) const
{
    std::string name = Field(record.UserMrak, kTextLen);
    if (name.empty())
        name = Field(record.UserName, kTextLen);
    if (name.empty())
        name = platform::LoadString(kUnsetNameText);
    if (index == m_currentIndex)
        return FormatText(platform::LoadString(kCurrentUserText), 0, name);
    return FormatText(platform::LoadString(kOtherUserText), index + 1, name);
}

// Writes label and width together so both vectors keep the same length. A row equal to RowCount()
// appends, a lower one replaces; anything else is outside what the function accepts.
void CUserListBox::SetLabel(int row, std::string label)
{
    const int width = QFontMetrics(m_font).horizontalAdvance(platform::GbkToQString(label));
    if (row == RowCount()) {
        m_labels.push_back(std::move(label));
        m_widths.push_back(width);
    } else {
        m_labels[static_cast<size_t>(row)] = std::move(label);
        m_widths[static_cast<size_t>(row)] = width;
    }
}

void CUserListBox::Fill()
{
    m_icon = platform::LoadPixmap(kIconBitmap);
    GetMultiUserInfos(m_users.get());
    m_furtherUsers.clear();
    getExternalUserInfo(m_furtherUsers);
    // Without this callback the index stays what it was: 0, or the one given to SetPresetIndex.
    if (m_frame.currentUserIndex)
        m_currentIndex = m_frame.currentUserIndex();
    m_labels.clear();
    m_widths.clear();
    m_widest = 0;
    const int further = static_cast<int>(m_furtherUsers.size());
    for (int index = 0; index < kBuiltInUsers + further; ++index) {
        const MUL_KAVLO_INFO& record = index < kBuiltInUsers
                                           ? m_users->KavloInfo[index]
                                           : m_furtherUsers[static_cast<size_t>(index - kBuiltInUsers)].KavloInfo;
        // Both vectors were just emptied, so index equals RowCount() on each pass and the label is
        // appended.
        SetLabel(index, MakeLabel(index, record));
        m_widest = std::max(m_widest, m_widths.back());
    }
    // Added after the widest label is settled, as this row's text is not drawn and must not widen
    // the popup.
    SetLabel(RowCount(), platform::LoadString(kAddRowText));
    // Counts the add row too: two further users give 3 + 2 + 1 = 6.
    m_itemCount = RowCount();
    UpdateScrollRange();
}

void CUserListBox::SizeToRows()
{
    // A widest label of 130 gives 182 pixels; up to 92 the minimum of 144 applies.
    const QSize size(std::max(m_widest + kWidthMargin, kMinWidth), kRowHeight * RowsShown());
    m_popup->setFixedSize(size);
    setGeometry(QRect(QPoint(0, 0), size));
    UpdateScrollRange();
    viewport()->update();
}

// Ten rows show as 10, eleven as 11, and twelve or more stay at 11 and scroll.
int CUserListBox::RowsShown() const { return RowCount() > kMaxRowsShown - 1 ? kMaxRowsShown : RowCount(); }

void CUserListBox::UpdateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, RowsShown()));
    // With 15 rows and 11 shown the range is 0 to 4, so the last position ends exactly on the add
    // row.
    bar->setRange(0, std::max(0, RowCount() - RowsShown()));
}

int CUserListBox::ScrollPosition() const { return verticalScrollBar()->value(); }

// Rows are placed from the bar's value at paint time, so a repaint is all that scrolling needs.
void CUserListBox::scrollContentsBy(int, int) { viewport()->update(); }

int CUserListBox::RowTop(int row) const { return (row - ScrollPosition()) * kRowHeight; }

int CUserListBox::RowAt(int y) const
{
    // At scroll position 3, y = 60 gives 2 + 3 = row 5. Division rounds toward zero, so y = -5
    // would land on the first row shown without the test for y >= 0 below.
    const int row = y / kRowHeight + ScrollPosition();
    return y >= 0 && row < RowCount() ? row : kNoRow;
}

int CUserListBox::LabelWidth(int row) const
{
    const int measured = m_widths.at(static_cast<size_t>(row));
    // A measured width of 50 gives 46; 10 or less counts as 12 and gives 8, so an almost empty
    // label still has a place to click. A row out of range throws from at().
    return (measured <= kShortLabel ? kShortLabelWidth : measured) - kLabelGap;
}

QRect CUserListBox::IconRect(int row) const
{
    return QRect(kIconLeft, RowTop(row) + kIconTop, m_icon.width(), m_icon.height());
}

QRect CUserListBox::LabelRect(int row) const
{
    const QRect icon = IconRect(row);
    // QRect::right() is the last pixel inside, hence the + 1 before the gap.
    return QRect(icon.right() + 1 + kLabelGap, icon.top(), LabelWidth(row), icon.height());
}

QRect CUserListBox::CrossRect(int row) const
{
    const QRect label = LabelRect(row);
    return QRect(label.right() + 1 + kCrossGap, label.top(), kMarkSize, label.height());
}

std::string CUserListBox::Label(int row) const
{
    return row >= 0 && row < RowCount() ? m_labels[static_cast<size_t>(row)] : std::string();
}

void CUserListBox::SetCurSel(int row)
{
    // Any row outside the list clears the selection, so m_selected is a valid row or kNoRow.
    m_selected = row >= 0 && row < RowCount() ? row : kNoRow;
    viewport()->update();
}

void CUserListBox::SetPresetIndex(int index)
{
    // AddUser uses the preset once, as the user to switch to in place of the new one. A later Fill
    // replaces the index if the frame supplies its own.
    m_currentIndex = index;
    m_preset = true;
}

// --- painting ---

void CUserListBox::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kBackground);
    // Starts at the first row in view, whose top is 0, and stops at the first one wholly below the
    // viewport.
    for (int row = ScrollPosition(); row < RowCount(); ++row) {
        const QRect rowRect(0, RowTop(row), viewport()->width(), kRowHeight);
        if (rowRect.top() >= viewport()->height())
            break;
        PaintRow(painter, row, rowRect);
    }
}

void CUserListBox::PaintRow(QPainter& painter, int row, const QRect& rowRect)
{
    painter.fillRect(rowRect, row == m_selected ? kSelectedFill : kBackground);
    const QRect icon = IconRect(row);
    if (row == RowCount() - 1) {
        // The add row: a plus sign through the middle of the picture's place.
        const QPoint centre(icon.left() + icon.width() / 2, icon.top() + icon.height() / 2);
        // Both bars are 2 pixels thick; the upright one stays 4 pixels clear of top and bottom,
        // the level one 2 pixels clear of the sides.
        painter.fillRect(QRect(centre.x() - 1, icon.top() + 4, 2, icon.height() - 8), kMarkColor);
        painter.fillRect(QRect(icon.left() + 2, centre.y() - 1, icon.width() - 4, 2), kMarkColor);
        return;
    }
    painter.drawPixmap(icon.topLeft(), m_icon);
    painter.setFont(m_font);
    painter.setPen(Qt::black);
    const QRect label = LabelRect(row);
    // The label rectangle is usually 4 pixels narrower than the measured text, so the text gets
    // the room up to the row's right edge instead of being cut.
    painter.drawText(QRect(label.left(), label.top(), rowRect.width() - label.left(), label.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     platform::GbkToQString(m_labels[static_cast<size_t>(row)]));
    // The delete cross: two 2-pixel diagonals in the middle 8 x 8 of its rectangle.
    const QRect cross = CrossRect(row);
    const QRect square(cross.left(), cross.top() + (cross.height() - kMarkSize) / 2, kMarkSize, kMarkSize);
    painter.save();
    // At k = 7 each 2-pixel dash reaches one pixel outside the square, on the right for one
    // diagonal and on the left for the other; the clip trims both.
    painter.setClipRect(square);
    for (int k = 0; k < kMarkSize; ++k) {
        painter.fillRect(QRect(square.left() + k, square.top() + k, 2, 1), kMarkColor);
        painter.fillRect(QRect(square.right() - 1 - k, square.top() + k, 2, 1), kMarkColor);
    }
    painter.restore();
}

// --- pointer, focus, wheel and keys ---

bool CUserListBox::PointerInPopup() const { return m_popup->frameGeometry().contains(QCursor::pos()); }

// SelectUser and AddUser set m_keepOpen before running frame code or the sheet. Losing focus then
// just hides the popup, and those methods close it themselves when they finish.
void CUserListBox::HideOrClose()
{
    if (m_keepOpen)
        m_popup->hide();
    else
        m_popup->close();
}

void CUserListBox::mouseMoveEvent(QMouseEvent* event)
{
    // Once the pointer has moved over the list, a popup opened by a click closes on leaving like
    // one opened by hovering.
    m_openedByClick = false;
    const int row = RowAt(event->position().toPoint().y());
    if (row != kNoRow && row != m_selected)
        SetCurSel(row);
    QAbstractScrollArea::mouseMoveEvent(event);
}

bool CUserListBox::viewportEvent(QEvent* event)
{
    // Moving from the viewport onto the scroll bar is also a Leave, so the pointer is checked
    // against the whole popup.
    if (event->type() == QEvent::Leave && !m_openedByClick && !PointerInPopup()) {
        HideOrClose();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool CUserListBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == verticalScrollBar()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::MouseMove) {
            m_openedByClick = false;
            if (!PointerInPopup()) {
                m_popup->close();
                return true;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CUserListBox::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    if (!m_openedByClick && m_popup->isVisible())
        HideOrClose();
}

void CUserListBox::wheelEvent(QWheelEvent* event)
{
    // A delta of 240 moves two rows up; less than a full notch divides to 0 and moves nothing.
    // setValue keeps the result within the range.
    const int steps = event->angleDelta().y() / kWheelStep;
    verticalScrollBar()->setValue(ScrollPosition() - steps);
    event->accept();
}

void CUserListBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        // From no selection (-1), Up and Down both arrive at row 0.
        SetCurSel(std::max(0, m_selected - 1));
        break;
    case Qt::Key_Down:
        SetCurSel(std::min(RowCount() - 1, m_selected + 1));
        break;
    default:
        // Keys not handled here can travel on to the parent, which is how Escape reaches the
        // popup.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (m_selected < ScrollPosition())
        verticalScrollBar()->setValue(m_selected);
    else if (m_selected >= ScrollPosition() + verticalScrollBar()->pageStep())
        verticalScrollBar()->setValue(m_selected - verticalScrollBar()->pageStep() + 1);
}

void CUserListBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pointer = event->position().toPoint();
    const int row = RowAt(pointer.y());
    if (row == kNoRow)
        return;
    SetCurSel(row);
    // The pointer goes along because the row alone does not tell picture, label and cross apart.
    OnSelChange(pointer);
}

// --- what a click does ---

void CUserListBox::ShowBox(uint32_t textId, uint32_t icon)
{
    // The box belongs to the window of the account button, not to the popup, which may close.
    QWidget* owner = m_popup->Owner() ? m_popup->Owner()->window() : nullptr;
    platform::ShowMessageBox(owner, platform::LoadString(textId), platform::LoadString(kCaptionText),
                             platform::MB_OK | icon);
}

void CUserListBox::OnSelChange(const QPoint& pointer)
{
    const int row = m_selected;
    if (row == kNoRow)
        return;
    // The popup may go while a box or the settings sheet runs its own event loop.
    QPointer<CUserListBox> alive(this);
    // Tested before the rectangles, since the add row has label and cross rectangles too although
    // neither is drawn.
    if (row == RowCount() - 1) {
        const bool added = AddUser();
        if (!added)
            ShowBox(kAddFailedText, platform::MB_ICONWARNING);
        return;
    }
    if (IconRect(row).contains(pointer) || LabelRect(row).contains(pointer)) {
        SelectUser(row);
    } else if (CrossRect(row).contains(pointer)) {
        const bool done = DeleteOrResetUser(row);
        // A reset of a built-in user also returns false, so the row test keeps the failure box to
        // further users.
        if (alive && !done && row > kBuiltInUsers - 1)
            ShowBox(kDeleteFailedText, platform::MB_ICONERROR);
    }
}

// True just means that a notice is running and nothing was done; the callers here ignore the
// result.
bool CUserListBox::SelectUser(int row)
{
    if (m_busy)
        return true;
    if (row >= 0 && row < m_itemCount) {
        // Set before the message, because the switch may take the focus away while the frame is
        // still handling it.
        m_keepOpen = true;
        platform::SendMessage(m_frame.target, kMsgUserListSelect, static_cast<platform::WParam>(row), 0);
        m_popup->close();
    }
    return false;
}

// Shows the processing text in the row for one second. m_busy admits one notice at a time, so
// m_busyRow stays valid until OnTimer clears both.
void CUserListBox::StartNotice(int row, int timerId)
{
    if (m_busy)
        return;
    SetLabel(row, ProcessingNotice());
    m_busyRow = row;
    (timerId == kTimerDeleted ? m_timerDeleted : m_timerReset).start();
    m_busy = true;
}

bool CUserListBox::DeleteOrResetUser(int row)
{
    // The current user is neither deleted nor reset; true keeps the failure box away.
    if (m_busy || row == m_currentIndex)
        return true;
    if (row >= 0 && row < kBuiltInUsers) {
        // Read again first, because all built-in users are written back together and the other two
        // must keep their latest settings.
        GetMultiUserInfos(m_users.get());
        SetDefaultMulKavloInfo(&m_users->KavloInfo[row]);
        SetDefaultDBInfo(&m_users->DBInfo[row]);
        SetDefaultMailInfo(&m_users->MailInfo[row]);
        SetDefaultProxyInfo(&m_users->ProxyInfo[row]);
        SetMultiUserInfos(m_users.get());
        platform::SendMessage(m_frame.target, kMsgSaveUsers, 0, 0);
        StartNotice(row, kTimerReset);
        viewport()->update();
        return false;
    }
    // The upper bound leaves out the add row: with 6 items, rows 3 and 4 may go. deleteUser comes
    // last so that it runs just for a row that passed.
    if (row >= kBuiltInUsers && row < m_itemCount - 1 && deleteUser(row)) {
        verticalScrollBar()->setValue(ScrollPosition() - 1);
        platform::SendMessage(m_frame.target, kMsgSaveUsers, 0, 0);
        // The users are already one fewer while the old label row stays for the notice, so
        // m_itemCount is one below RowCount() until the timer fires.
        m_furtherUsers.clear();
        getExternalUserInfo(m_furtherUsers);
        StartNotice(row, kTimerDeleted);
        --m_itemCount;
        viewport()->update();
        return true;
    }
    return false;
}

void CUserListBox::OnTimer(int id)
{
    FileOpertor& file = *FileOpertor::GetInstance();
    if (id == kTimerDeleted && m_busyRow >= 0 && m_busyRow < RowCount()) {
        m_labels.erase(m_labels.begin() + m_busyRow);
        m_widths.erase(m_widths.begin() + m_busyRow);
        // The further users after the deleted one move up a number.
        for (int row = m_busyRow; row < RowCount() - 1; ++row) {
            // The erased row's place now holds the next user, and m_furtherUsers is already the
            // shortened list: after deleting row 3, row 3 takes further user 0.
            const size_t further = static_cast<size_t>(row - kBuiltInUsers);
            if (further < m_furtherUsers.size())
                SetLabel(row, MakeLabel(row, m_furtherUsers[further].KavloInfo));
        }
        // Measured anew, since the deleted label may have been the widest; SizeToRows then narrows
        // the popup.
        m_widest = 0;
        for (int row = 0; row < RowCount() - 1; ++row)
            m_widest = std::max(m_widest, m_widths[static_cast<size_t>(row)]);
        if (m_selected >= RowCount())
            m_selected = kNoRow;
        SizeToRows();
        file.WriteExternalUsers(m_furtherUsers, nullptr);
    } else if (id == kTimerReset && m_busyRow >= 0 && m_busyRow < RowCount()) {
        SetLabel(m_busyRow, FormatText(platform::LoadString(kOtherUserText), m_busyRow + 1,
                                       platform::LoadString(kUnsetNameText)));
        // Writes the copy in which DeleteOrResetUser put the default records.
        file.WriteMultiUserInfos(m_users.get(), nullptr);
    }
    viewport()->update();
    // Cleared whichever branch ran, or the list would stay blocked.
    m_busy = false;
    m_busyRow = kNoRow;
}

// Allocates a user, lets the settings sheet fill it in, and on OK switches to it. On Cancel the
// former users and indices are put back. The result tells whether the sheet was accepted, or is
// true when a notice was running.
bool CUserListBox::AddUser()
{
    if (m_busy)
        return true;
    QPointer<CUserListBox> alive(this);
    const int added = allocateUser();
    ++m_itemCount;
    platform::SendMessage(m_frame.target, kMsgSaveUsers, 0, 0);
    std::vector<EXTERNAL_USER_INFO> saved;
    FileOpertor& file = *FileOpertor::GetInstance();
    file.ReadExternalUsers(saved);
    // Kept so that Cancel can return to this user after the selection has moved to the new one.
    const int noted = m_frame.currentUserIndex ? m_frame.currentUserIndex() : m_currentIndex;
    bool accepted = false;
    if (added >= kBuiltInUsers) {
        m_keepOpen = true;
        // Selects the new user before the sheet opens.
        setUserIndex(added);
        enableAddDel(0);
        accepted = ShowGlobalProp(0, m_frame.target, -1, false, false);
        // From here on no member may be touched if the list was destroyed while the sheet ran.
        if (!alive)
            return accepted;
        if (!accepted) {
            --m_itemCount;
            setExternalUserInfo(saved);
            if (m_frame.setCurrentUserIndex)
                m_frame.setCurrentUserIndex(noted);
            // The indices go back to the former user before the new one is deleted, so the
            // selection no longer rests on it.
            setCurUsingIndex(noted);
            setUserIndex(noted);
            deleteUser(added);
        }
        platform::SendMessage(m_frame.target, kMsgSaveUsers, 0, 0);
        file.SaveAllToFile(nullptr);
    }
    // Checked again, because the message ran frame code that could also have destroyed the list.
    if (!alive)
        return accepted;
    if (accepted) {
        int index = added;
        if (m_preset) {
            index = m_currentIndex;
            m_preset = false;
        }
        // The frame refreshes its slots before SelectUser sends it an index that may be new to it.
        if (m_frame.refreshUserSlots)
            m_frame.refreshUserSlots();
        SelectUser(index);
    }
    // After OK, SelectUser has normally closed the popup already; this closes it on the other
    // paths.
    if (alive && !m_popup->IsClosed())
        m_popup->close();
    return accepted;
}

// --- the popup ---

CUserListDlg::CUserListDlg(CButtonST* owner, uint8_t openedByClick, const UserListFrame& frame)
    : CDropDownDlg(owner, openedByClick), m_frame(frame)
{
}

CUserListDlg::~CUserListDlg() = default;

bool CUserListDlg::Create(uint32_t templateId, QWidget* parent)
{
    // The flags are passed along because setParent without them would make the popup a child
    // widget inside the parent.
    setParent(parent, Qt::Tool | Qt::FramelessWindowHint);
    QRect area(0, 0, CUserListBox::kRowWidth, CUserListBox::kRowHeight);
    if (platform::BuildDialog(*this, templateId)) {
        // The template's control only lends its geometry; it is deleted and the self-painted list
        // takes its place. Without a template the default area stands.
        if (QWidget* placeholder = platform::GetDlgItem(this, kListControl)) {
            area = placeholder->geometry();
            delete placeholder;
        }
    }
    m_list = new CUserListBox(this, m_frame, Mode() != 0);
    m_list->setGeometry(area);
    // Placed before OnInitDialog, which compares the popup's position with the pointer.
    if (CButtonST* owner = Owner())
        move(owner->mapToGlobal(QPoint(0, owner->height())));
    return OnInitDialog();
}

bool CUserListDlg::OnInitDialog()
{
    CButtonST* owner = Owner();
    const bool overOwner = owner && QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size()).contains(QCursor::pos());
    if (!overOwner && !frameGeometry().contains(QCursor::pos())) {
        // The owner is told before closing, and the list is left unfilled.
        TellOwner();
        close();
        return false;
    }
    // SizeToRows needs the label widths that Fill measures.
    m_list->Fill();
    m_list->SizeToRows();
    return true;
}

void CUserListDlg::showEvent(QShowEvent* event)
{
    CDropDownDlg::showEvent(event);
    m_list->UpdateScrollRange();
    activateWindow();
    // The list must hold the focus for its arrow keys to work and for focusOutEvent to notice a
    // click elsewhere.
    m_list->setFocus(Qt::PopupFocusReason);
}

void CUserListDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    CDropDownDlg::keyPressEvent(event);
}
