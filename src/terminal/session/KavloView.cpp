/*
 * Shows one screen set of a CKavloDoc and turns keys, mouse and posted messages into calls on it.
 * A key is tried against the host's key map, then EditingKeyCode, then taken as text; codes meet
 * in OnFunctionCode, which keeps paging, clipboard, selection and recall here and hands the rest
 * to the document. The document answers with signals: `changed` repaints, `replyPainted` parses an
 * availability reply into clickable regions. m_page is shared by painting, selection and search: 0
 * is the live screen, higher numbers are older history pages. Input reaches the document's current
 * screen set, so this view's screen must be made current first.
 */
#include "terminal/session/KavloView.h"

#include "inputengine/FunctionCodes.h"
#include "platform/Text.h"
#include "platform/qt/QtDispatcher.h"
#include "platform/qt/TextQt.h"
#include "platform/Resources.h"
#include "terminal/colorscreen/core/AvParser.h"
#include "terminal/common/TextHelpers.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/KeyIndexMap.h"
#include "terminal/session/SessionHooks.h"
#include "terminal/session/SessionHost.h"
#include "terminal/session/SessionPainter.h"
#include "terminal/session/ViewButtonSet.h"
#include "terminal/session/core/ViewButtonCodes.h"
#include "terminal/web/DlgExpress.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>

using namespace inputengine;

namespace {

// Row 2, column 5 gives 165 with 80 columns. The page is left out, so callers that span pages must
// compare it themselves. Row kRows, column 0 is a valid end position and gives kCells.
int CellIndex(const ViewCell& cell) { return cell.row * kColumns + cell.col; }

// Keys the key map has no entries for, as function codes.
int EditingKeyCode(const QKeyEvent& event)
{
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    const bool ctrl = event.modifiers() & Qt::ControlModifier;
    // Shift is tested before Ctrl, so Ctrl+Shift+Home selects to the start instead of jumping
    // there.
    switch (event.key()) {
    case Qt::Key_Left: return shift ? kSelectLeftChar : kGoLeft;
    case Qt::Key_Right: return shift ? kSelectRightChar : kGoRight;
    case Qt::Key_Up: return shift ? kSelectLineUp : ctrl ? kRecentKeyPrior : kGoUp;
    case Qt::Key_Down: return shift ? kSelectLineDown : ctrl ? kRecentKeyNext : kGoDown;
    case Qt::Key_Home: return shift ? kSelectToHome : ctrl ? kGoScreenHome : kGoToLineHome;
    case Qt::Key_End: return shift ? kSelectToEnd : ctrl ? kGoScreenEnd : kGoToLineEnd;
    case Qt::Key_Backspace: return kBackspace;
    case Qt::Key_Delete: return kDeleteAChar;
    case Qt::Key_Insert: return shift ? kTextPaste : ctrl ? kTextCopy : kInsert;
    case Qt::Key_Tab: return kGoToNextTabStop;
    case Qt::Key_Backtab: return kGoToPriorTabStop;
    case Qt::Key_PageUp: return kPriorPage;
    case Qt::Key_PageDown: return kNextPage;
    case Qt::Key_Return: return kReturn;
    case Qt::Key_Enter: return kXmit;  // the keypad's Enter sends
    default: break;
    }
    if (ctrl && !shift) {
        switch (event.key()) {
        case Qt::Key_C: return kTextCopy;
        case Qt::Key_V: return kTextPaste;
        case Qt::Key_X: return kTextCut;
        case Qt::Key_A: return kSelectAll;
        case Qt::Key_F: return kFindString;
        case Qt::Key_Z: return kUndo;
        case Qt::Key_Y: return kRedo;
        default: break;
        }
    }
    // Zero means the key is no editing key; keyPressEvent then goes on to treat it as text.
    return 0;
}

} // namespace

CKavloView::CKavloView(CKavloDoc& doc, ISessionHost& host, int screen, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_host(host), m_screen(screen),
      m_buttons(std::make_unique<ViewButtonSet>(this, [this](int code) { OnMemberButton(code); })),
      m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to cover the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ApplyFont();
    connect(&m_doc, &CKavloDoc::changed, this, [this] {
        m_avResult.reset();  // the screen changed: the parsed copy no longer shows it
        update();
    });
    connect(&m_doc, &CKavloDoc::replyPainted, this, &CKavloView::OnReplyPainted);
    m_receiveTimer = new QTimer(this);
    m_receiveTimer->setInterval(kReceiveTimer);
    connect(m_receiveTimer, &QTimer::timeout, this, [this] {
        // Each view of the document runs its own timer. The screen test comes first so that a view
        // whose screen is not current never takes a block from the queue. A painted reply brings
        // the view back from history to the live page.
        if (m_doc.CurrentScreen() == m_screen && m_doc.OnReceiveTick())
            ShowPage(0);
    });
    m_receiveTimer->start();
    m_target = platform::RegisterTarget(
        "KavloSessionView",
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) {
            return OnMessage(message, wParam, lParam);
        },
        *m_dispatcher);
}

// The body runs before the members are destroyed, so the target is unregistered while the
// m_dispatcher it was registered with still exists.
CKavloView::~CKavloView() { platform::UnregisterTarget(m_target); }

// Only availability entries get further than the prefix test. For them the reply on the screen is
// parsed into regions that paintEvent colours and mousePressEvent makes clickable; for other
// entries just the old result is dropped.
void CKavloView::OnReplyPainted(const QString& command)
{
    static constexpr uint32_t kPageUpText = 255, kPageDownText = 256;
    m_avResult.reset();
    if (m_doc.CurrentScreen() != m_screen)
        return;
    std::string entry = platform::QStringToGbk(command);
    TrimBoth(entry);
    // The entry may have been typed in lower case, while the prefixes below are upper case. The
    // cast to unsigned char is needed because toupper is undefined for negative values, which GBK
    // bytes can be.
    for (char& c : entry)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::unique_ptr<colorscreen::IAvParser> parser;
    // The longer prefix must be tested first: an AVH entry also starts with AV and would otherwise
    // get the wrong parser.
    if (StartsWith(entry, "AVH"))
        parser = std::make_unique<colorscreen::CAvhParser>();
    else if (StartsWith(entry, "AV"))
        parser = std::make_unique<colorscreen::CAvParser>();
    else
        return;
    parser->SetText(entry);
    parser->SetPageTexts(platform::LoadString(kPageUpText), platform::LoadString(kPageDownText));
    // The colour is looked up when the parser asks for it, and there is none while another session
    // is the active one.
    parser->SetLinkColorSource([this]() -> std::optional<colorscreen::ColorRef> {
        if (!m_doc.IsActiveSession())
            return std::nullopt;
        return colorscreen::ColorRef(m_doc.LinkColor());
    });
    // The parser works on a copy, so whatever it does to the text stays out of the engine's cells.
    // The copy is kept with the result because paintEvent draws the two together.
    auto copy = std::make_unique<ScreenText>(m_doc.Set(m_screen).text);
    std::unique_ptr<colorscreen::AvParseResult> result = parser->Parse(*copy);
    if (!result || (result->options.empty() && result->regions.empty()))
        return;
    // Copy and result are replaced as a pair. A `changed` signal that arrives after this point
    // drops the result again, and the plain screen is shown.
    m_avScreen = std::move(copy);
    m_avResult = std::move(result);
    update();
}

void CKavloView::ApplyFont()
{
    const FONT_COLOR& fc = m_doc.Font();
    QString face = fc.Font.lfFaceName[0] ? platform::GbkToQString(fc.Font.lfFaceName)
                                         : QStringLiteral("新宋体");
    QFont font(face);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // The height may be stored negative, as LOGFONT allows, so its size alone counts: -20 gives 20
    // pixels, 0 falls back to 16 and -60 is cut to 48.
    const int pixels = fc.Font.lfHeight != 0 ? std::abs(fc.Font.lfHeight) : 16;
    font.setPixelSize(std::clamp(pixels, 8, 48));
    QFontMetrics metrics(font);
    // The cell size is kept at 1 or more because CellAt divides by it.
    m_cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max(1, metrics.height());
    setFont(font);
    updateGeometry();
}

// --- pages ---

int CKavloView::HistoryPages() const
{
    // The smaller of the stored pages and the host's scroll-back limit counts, never more than the
    // ring holds. Zero leaves only the live screen.
    const ScreenState& state = m_doc.Set(m_screen).state;
    return std::clamp(std::min(state.historyCount, m_host.ScrollBackPages()), 0, kHistoryScreens);
}

// Returns a pointer into the document's own storage, not a copy. The cells of a page lie row after
// row, so callers pass lengths themselves.
const char* CKavloView::PageCells(int page) const
{
    const ScreenSet& set = m_doc.Set(m_screen);
    if (page <= 0)
        return set.text.cells;
    // The history is a ring and page 1 is the slot just before historyNext. With historyNext 0,
    // page 1 gives -1, which the second modulo turns into kHistoryScreens - 1; a single % would
    // stay negative in C++.
    const int slot = ((set.state.historyNext - page) % kHistoryScreens + kHistoryScreens) % kHistoryScreens;
    return set.history.screens[slot];
}

// Clamps the page, so callers can pass m_page + 1 or m_page - 1 without checking the limits. The
// tip goes only when the page really changes.
void CKavloView::ShowPage(int page)
{
    page = std::clamp(page, 0, HistoryPages());
    if (page != m_page) {
        m_page = page;
        HideTip();
    }
    update();
}

// The result is exactly kColumns characters long, which lets TicketNumberAt index it by column.
std::string CKavloView::RowText(int page, int row) const
{
    return std::string(PageCells(page) + std::clamp(row, 0, kRows - 1) * kColumns, kColumns);
}

// Only the counters are reset; the old cells stay in the ring but can't be reached through
// ShowPage. m_page has to go back to 0 too, because PageCells doesn't check the count.
void CKavloView::ClearScreenHistory()
{
    ScreenState& state = m_doc.Set(m_screen).state;
    state.historyCount = 0;
    state.historyNext = 0;
    m_page = 0;
    update();
}

// --- commands ---

void CKavloView::OnFunctionCode(int code)
{
    // The document sends typing and keys to its current screen set, so this view's screen is made
    // current before the code is carried out.
    if (m_doc.CurrentScreen() != m_screen)
        m_doc.SetCurrentScreen(m_screen);
    switch (code) {
    case kPriorPage: ShowPage(m_page + 1); return;
    case kNextPage: ShowPage(m_page - 1); return;
    case kTextCopy: CopySelection(); return;
    case kTextPaste: PasteClipboard(); return;
    case kTextCut: CutSelection(); return;
    case kRecentKeyPrior: RecallEntry(-1); return;
    case kRecentKeyNext: RecallEntry(+1); return;
    case kUndo: m_doc.UndoScreen(); return;
    case kRedo: m_doc.RedoScreen(); return;
    case kSelectAll:
    case kSelectToEnd:
    case kSelectToHome:
    case kSelectLeftChar:
    case kSelectRightChar:
    case kSelectLineUp:
    case kSelectLineDown: MoveSelection(code); return;
    case kFindString: {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Kavlo 3"), QString(),
                                                   QLineEdit::Normal, QString(), &ok);
        if (ok && !text.isEmpty())
            FindText(platform::QStringToGbk(text));
        return;
    }
    // Swallowed here, so the engine does not get this code from the view.
    case kMessageWait: return;
    default: break;
    }
    if (code == kXmit)
        HideTip();
    // The engine works on the live screen, so the view returns to it and drops the history caret
    // and the selection before the key can change the cells under them.
    ShowPage(0);
    m_caret = {};
    m_hasSelection = false;
    m_doc.InputFunctionKey(code);
    ScrollCaretIntoView();
}

// Index 0 stands for no entry, so valid ones run from 1 to kKeyMapCount - 1. A function code wins
// over everything else; an action text is typed only when no batch is started for the key's name.
void CKavloView::OnKeyMapEntry(int entry)
{
    m_lastEntry = entry;
    if (entry <= 0 || entry >= kKeyMapCount)
        return;
    const KEY_MAP_ITEM& item = m_host.KeyMap()[entry];
    if (item.FunctionCode != 0) {
        OnFunctionCode(item.FunctionCode);
        return;
    }
    if (item.ActionKind != inputengine::kActionText)
        return;
    // The fields are fixed-size arrays that may be filled to the end without a terminator, hence
    // strnlen with the field's size.
    const std::string name(item.Name, strnlen(item.Name, sizeof item.Name));
    if (item.HasText && m_doc.StartBatchForKey(name))
        return;
    ShowPage(0);
    m_doc.InputText(std::string(item.Text, strnlen(item.Text, sizeof item.Text)));
    ScrollCaretIntoView();
}

void CKavloView::RecallEntry(int step)
{
    const std::vector<std::string>& entries = m_doc.History(m_screen).entries;
    if (entries.empty())
        return;
    const int count = static_cast<int>(entries.size());
    // A negative m_recall means nothing was recalled yet: a step back then takes the newest entry,
    // a step forward the oldest. With three entries, repeated steps back give 2, 1, 0 and stay at
    // 0.
    m_recall = m_recall < 0 ? (step < 0 ? count - 1 : 0) : std::clamp(m_recall + step, 0, count - 1);
    ShowPage(0);
    // The line is erased first so that the recalled entry replaces what stands there; the byte 16
    // in front of it sets a mark ahead of the text.
    m_doc.InputFunctionKey(kEraseWholeLine);
    m_doc.InputText("\x10" + entries[static_cast<size_t>(m_recall)]);
    ScrollCaretIntoView();
}

// --- selection and clipboard ---

void CKavloView::Select(ViewCell from, ViewCell to)
{
    m_anchor = from;
    m_end = to;
    // The end is exclusive, so equal positions on one page select nothing. Pages are compared
    // separately because CellIndex ignores them.
    m_hasSelection = CellIndex(from) != CellIndex(to) || from.page != to.page;
    update();
}

std::string CKavloView::SelectedText() const
{
    if (!m_hasSelection)
        return {};
    int begin = CellIndex(m_anchor), end = CellIndex(m_end);
    if (begin > end)
        std::swap(begin, end);
    const char* cells = PageCells(m_anchor.page);
    std::string text;
    // end - 1 keeps an end at column 0 from adding an empty row: 75 to 160 covers the tail of row
    // 0 and all of row 1, not row 2.
    for (int row = begin / kColumns; row <= (end - 1) / kColumns && row < kRows; ++row) {
        const int from = std::max(begin, row * kColumns), to = std::min(end, (row + 1) * kColumns);
        std::string line(cells + from, cells + to);
        // Marks become blanks before the trimming below, so a mark at the end of a row is trimmed
        // as well.
        for (char& c : line)
            if (c == static_cast<char>(kStartOfEntryMark) || c == static_cast<char>(kTabStopMark))
                c = ' ';
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which empties the
        // line.
        line.erase(line.find_last_not_of(' ') + 1);
        // The break goes before each row except the first, so leading blank rows are kept and the
        // text has no trailing break.
        if (!text.empty() || row != begin / kColumns)
            text += "\r\n";
        text += line;
    }
    return text;
}

void CKavloView::CopySelection()
{
    if (m_hasSelection)
        QApplication::clipboard()->setText(platform::GbkToQString(SelectedText()));
}

void CKavloView::PasteClipboard()
{
    std::string text = platform::QStringToGbk(QApplication::clipboard()->text());
    // A pasted line end is a new line, not a return to the row's start.
    std::string typed;
    // Drops a CR only when an LF follows it: CR LF becomes LF alone, while a lone CR is passed on
    // to InputText.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            typed += text[i];
    ShowPage(0);
    m_doc.InputText(typed);
    ScrollCaretIntoView();
}

void CKavloView::CutSelection()
{
    // History pages are read-only, so a selection made there can be copied but not cut.
    if (!m_hasSelection || m_anchor.page != 0)
        return;
    // The copy must come first, while the cells still hold the text.
    CopySelection();
    int begin = CellIndex(m_anchor), end = CellIndex(m_end);
    if (begin > end)
        std::swap(begin, end);
    ScreenSet& set = m_doc.Set(m_screen);
    // Protected cells keep their contents, though their text has already gone to the clipboard.
    for (int at = begin; at < end; ++at)
        if (!(set.state.cellFlags[at] & kCellProtected))
            set.text.cells[at] = ' ';
    m_hasSelection = false;
    // The cells were written past the engine, so the document has to be told to emit `changed`;
    // that also drops a parsed availability copy that still shows the old text.
    m_doc.CopyScreenToView();
}

void CKavloView::MoveSelection(int code)
{
    // A new selection starts at the engine's cursor on the live page, and at the view's own caret
    // on a history page, where the engine has no cursor.
    const int cursor = m_page == 0 ? m_doc.Set(m_screen).state.cursor : CellIndex(m_caret);
    if (!m_hasSelection)
        m_anchor = m_end = {m_page, cursor / kColumns, cursor % kColumns};
    int end = CellIndex(m_end);
    switch (code) {
    case kSelectAll: m_anchor = {m_page, 0, 0}; end = kCells; break;
    case kSelectToEnd: end = kCells; break;
    case kSelectToHome: end = 0; break;
    case kSelectLeftChar: end -= 1; break;
    case kSelectRightChar: end += 1; break;
    case kSelectLineUp: end -= kColumns; break;
    case kSelectLineDown: end += kColumns; break;
    default: break;
    }
    // kCells itself is allowed because the end is exclusive: 1920 becomes row 24, column 0, which
    // CellIndex turns back into 1920. Without it the last cell could not be selected.
    end = std::clamp(end, 0, kCells);
    Select(m_anchor, {m_page, end / kColumns, end % kColumns});
    if (end == kCells)
        m_end = {m_page, kRows, 0};
}

// Searches the shown page byte by byte, case included. The page is one run of cells, so a match
// may cross from one row into the next.
bool CKavloView::FindText(const std::string& text)
{
    if (text.empty())
        return false;
    const std::string cells(PageCells(m_page), kCells);
    // Starting behind the current selection makes repeated searches step from match to match:
    // after a hit at 100 to 104 the next search begins at 104. When nothing follows, it starts
    // over from the top.
    const size_t from = m_hasSelection ? static_cast<size_t>(std::max(CellIndex(m_anchor), CellIndex(m_end)))
                                       : 0;
    size_t at = cells.find(text, from);
    if (at == std::string::npos)
        at = cells.find(text);
    if (at == std::string::npos)
        return false;
    const int begin = static_cast<int>(at), end = static_cast<int>(at + text.size());
    Select({m_page, begin / kColumns, begin % kColumns}, {m_page, end / kColumns, end % kColumns});
    return true;
}

// --- services ---

bool CKavloView::IsFullScreenMode() const
{
    const ScreenSet& set = m_doc.Set(m_screen);
    // A single flagged cell is enough to count as full-screen mode.
    for (int i = 0; i < kCells; ++i)
        if (set.attributes.cells[i] & kAttrFullScreen)
            return true;
    return false;
}

void CKavloView::ScrollCaretIntoView()
{
    if (m_page != 0 && !CaretInHistory())
        ShowPage(0);
    update();
}

void CKavloView::RefreshDisplay(bool caret)
{
    if (caret)
        ScrollCaretIntoView();
    update();
}

// Sends this widget a real click, so it runs through the same handlers as the user's mouse.
// sendEvent returns only after delivery, which is why events on the stack are fine. With cells of
// 8 by 16 pixels the lower point is 630, 374, in row 23, column 78.
void CKavloView::ClickNearScreenEnd(bool top)
{
    ShowPage(0);
    const QPoint point = top ? QPoint(10, 10)
                             : QPoint(80 * m_cellWidth - 10, 24 * m_cellHeight - 10);
    QMouseEvent move(QEvent::MouseMove, point, mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, point, mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(this, &move);
    QApplication::sendEvent(this, &press);
    QApplication::sendEvent(this, &release);
}

void CKavloView::FitFrameToScreen()
{
    const QSize inner = ScreenPixels();
    resize(inner);
    // Without a parent, window() returns the view itself, which has just been given its size.
    if (QWidget* frame = window(); frame && frame != this)
        frame->adjustSize();
}

ViewCell CKavloView::CellAt(QPoint point) const
{
    // Points outside the widget are pulled to the nearest edge cell, so a drag past the border
    // still gives a valid cell.
    return {m_page, std::clamp(point.y() / m_cellHeight, 0, kRows - 1),
            std::clamp(point.x() / m_cellWidth, 0, kColumns - 1)};
}

void CKavloView::HideTip()
{
    SessionHooks& hooks = TheSessionHooks();
    if (hooks.TipsEnabled())
        hooks.HideTip();
}

// --- events ---

void CKavloView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    SessionPainter screenPainter;
    const FONT_COLOR& fc = m_doc.Font();
    screenPainter.SetColors(fc.Background, fc.Text);
    screenPainter.SetFont(font(), m_cellWidth, m_cellHeight);
    PaintPage page;
    const ScreenSet& set = m_doc.Set(m_screen);
    page.cells = PageCells(m_page);
    // History keeps no attributes with its cells, so an older page is painted without them.
    page.attributes = m_page == 0 ? set.attributes.cells : nullptr;
    if (m_page == 0 && m_avResult && m_avScreen) {
        page.cells = m_avScreen->cells;
        for (const colorscreen::AvClickRegion& region : m_avResult->regions)
            page.regions.push_back({region.row, region.col, region.length,
                                    SessionPainter::FromColorRef(region.color.Value())});
    }
    // With a selection and no focus the caret is not set. Otherwise the live page shows the
    // engine's cursor unless the caret is in history, and a history page shows it only if it was
    // placed on that very page; -1 stands for no caret.
    if (hasFocus() || !m_hasSelection)
        page.caret = m_page == 0 ? (CaretInHistory() ? -1 : set.state.cursor)
                                 : (m_caret.page == m_page ? CellIndex(m_caret) : -1);
    // The selection shows only on the page it was started on. Its ends are put in order because a
    // drag may run upwards.
    if (m_hasSelection && m_anchor.page == m_page) {
        page.selectionBegin = std::min(CellIndex(m_anchor), CellIndex(m_end));
        page.selectionEnd = std::max(CellIndex(m_anchor), CellIndex(m_end));
    }
    screenPainter.Paint(painter, page, event->rect());
}

void CKavloView::keyPressEvent(QKeyEvent* event)
{
    // An automation client's entry is on its way: the user's keys wait for its unlock.
    if (m_doc.IsAutomationLocked()) {
        // Accepting the event keeps the ignored key from travelling on to the parent widget.
        event->accept();
        return;
    }
    SessionHooks& hooks = TheSessionHooks();
    const bool tips = hooks.TipsEnabled();
    if (tips && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        hooks.OnEnterKey();
    // The host's key map is asked first, so an entry there overrides the fixed meaning of the same
    // key in EditingKeyCode.
    const std::string name = KeyMapNameOf(*event);
    if (const int entry = name.empty() ? 0 : KeyMapEntryOf(name)) {
        if (tips)
            hooks.HideTip();
        OnKeyMapEntry(entry);
        return;
    }
    if (const int code = EditingKeyCode(*event)) {
        if (tips)
            hooks.HideTip();
        OnFunctionCode(code);
        return;
    }
    const QString text = event->text();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    // Ctrl combinations and unprintable keys that nothing above claimed go to the base class,
    // which lets the parent handle them.
    if (text.isEmpty() || ctrl || !text.at(0).isPrint()) {
        QWidget::keyPressEvent(event);
        return;
    }
    ShowPage(0);
    m_doc.InputText(platform::QStringToGbk(text));
    ScrollCaretIntoView();
    if (tips) {
        // Read after the text was typed, so the tip sees the new character. Without a mark the
        // entry comes back empty.
        std::string entry;
        m_doc.GetEntryText(entry);
        const int cursor = m_doc.CurrentSet().state.cursor;
        hooks.ShowTip(m_doc, entry, cursor / kColumns, cursor % kColumns, m_cellHeight, m_cellWidth);
    }
}

void CKavloView::mousePressEvent(QMouseEvent* event)
{
    HideTip();
    if (event->button() != Qt::LeftButton)
        return;
    const ViewCell cell = CellAt(event->position().toPoint());
    if (m_page == 0 && m_avResult) {
        for (const colorscreen::AvClickRegion& region : m_avResult->regions) {
            // A region covers its column up to, but not including, column plus length: column 10
            // with length 3 takes clicks on 10, 11 and 12. Show-only regions are coloured but not
            // clickable.
            if (region.row != cell.row || cell.col < region.col || cell.col >= region.col + region.length ||
                region.kind == colorscreen::kRegionShowOnly)
                continue;
            // Taken as a copy because the calls below can emit `changed`, whose handler frees
            // m_avResult and `region` with it. For the same reason the method returns afterwards
            // instead of going on with the loop.
            std::string command = region.command;
            // A class is sold one seat at a time from the screen.
            if (const size_t seats = command.find("%d"); seats != std::string::npos)
                command.replace(seats, 2, "1");
            for (char& c : command)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The order matters: a new line first, then the start-of-entry mark, the text behind
            // it, and the transmit last.
            m_doc.InputFunctionKey(kReturn);
            m_doc.InputFunctionKey(kSetSoe);
            m_doc.InputText(command);
            m_doc.InputFunctionKey(kXmit);
            return;
        }
    }
    m_dragging = true;
    m_hasSelection = false;
    m_anchor = m_end = cell;
    // On the live page a click moves the engine's cursor, after making this screen the current
    // one. On a history page only the view's own caret moves.
    if (m_page == 0) {
        m_caret = {};
        m_doc.SetCurrentScreen(m_screen);
        m_doc.SetCursor(cell.row, cell.col);
    } else {
        m_caret = cell;
    }
    update();
}

void CKavloView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // The cell under the mouse is the exclusive end: dragging from column 5 to 8 selects 5, 6 and
    // 7.
    Select(m_anchor, CellAt(event->position().toPoint()));
}

void CKavloView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton)
        m_dragging = false;
}

void CKavloView::wheelEvent(QWheelEvent* event)
{
    HideTip();
    // One event moves one page, however far the wheel turned; rolling up goes to older pages.
    ShowPage(m_page + (event->angleDelta().y() > 0 ? 1 : -1));
}

void CKavloView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Screen and active session are switched before `activated` is emitted, so its receivers
    // already find the new state.
    m_doc.SetCurrentScreen(m_screen);
    m_host.SessionSlots().SetActiveSession(m_doc.SessionNumber());
    emit activated(this);
}

void CKavloView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    TheSessionHooks().PostRefundFormResize();
}

// Qt asks this before it delivers Tab or Backtab as a key press; false keeps the focus here and
// lets the key reach EditingKeyCode.
bool CKavloView::focusNextPrevChild(bool) { return false; }  // Tab is the terminal's

platform::LResult CKavloView::OnMessage(uint32_t message, platform::WParam, platform::LParam lParam)
{
    MemberRequestHooks& member = TheSessionHooks().Member();
    switch (message) {
    case kMsgRtktClosed:
        RestoreBeforeRtkt();
        return 0;
    case kMsgRtktShow:
        TheSessionHooks().ShowRtktReply();
        return 0;
    case kMsgTabMenu:
        // The menu still belongs to the view, so whoever receives the pointer must not delete it.
        return reinterpret_cast<platform::LResult>(TabMenu());
    case kMsgMemberId:
    case kMsgMemberCid:
    case kMsgMemberUls: {
        static constexpr const char* kKinds[] = {"CID", "ID", "ULS"};
        // The table is indexed by message value, so the three member messages must stay
        // consecutive, with kMsgMemberCid lowest, then kMsgMemberId and kMsgMemberUls.
        const char* kind = kKinds[message - kMsgMemberCid];
        m_doc.SetWaitingReply(false);
        // lParam picks the outcome: 1 shows a result page, 2 asks for the code, 0 types the
        // command with its display text. Other values change nothing on the screen but are still
        // logged.
        if (lParam == 1) {
            ShowMemberPage();
        } else if (lParam == 2) {
            m_doc.InputText(std::string("\r\nEnter ") + kind + " code please!");
        } else if (lParam == 0) {
            m_doc.InputFunctionKey(kReturn);
            m_doc.ClearScreen();
            m_doc.InputFunctionKey(kReturn);
            m_doc.InputText("\x10" + member.GetCommand() + "\r\n" + member.GetDisplayText());
            m_buttons->RemoveAll();
            m_doc.InputFunctionKey(kReturn);
        }
        m_host.AddLogLine("id cmd-- req:" + member.GetCommand() + " url:" + member.GetUrl() +
                          " res:" + member.GetResultText());
        update();
        return 0;
    }
    default:
        return 0;
    }
}

// --- the ticket-number commands ---

std::string CKavloView::TicketNumberAt(ViewCell cell) const
{
    const std::string row = RowText(cell.page, cell.row);
    // Checks the column before it reads the row, so the two loops below stop at the edges of the
    // row.
    auto partOfNumber = [&](int col) {
        return col >= 0 && col < kColumns && (IsDigitChar(row[static_cast<size_t>(col)]) || row[static_cast<size_t>(col)] == '-');
    };
    if (!partOfNumber(cell.col))
        return {};
    // Grows from the clicked cell in both directions over digits and dashes, so a click anywhere
    // in the number finds all of it. IsTicketNumber then decides whether the run counts.
    int begin = cell.col, end = cell.col + 1;
    while (partOfNumber(begin - 1))
        --begin;
    while (partOfNumber(end))
        ++end;
    std::string number = row.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
    return IsTicketNumber(number) ? number : std::string();
}

void CKavloView::OnTicketCommand(uint32_t command, const std::string& ticket)
{
    SessionHooks& hooks = TheSessionHooks();
    switch (command) {
    case kCmdTicketCopy:
        QApplication::clipboard()->setText(QString::fromLatin1(ticket.c_str()));
        return;
    case kCmdTicketRefund:
        hooks.OpenRefundChoose(m_doc, ticket);
        return;
    case kCmdTicketPrint:
        // The itinerary is the printing program's: it takes the ticket number on its pipe.
        m_host.StartCombrel(0);
        m_host.SendToCombrelPipe("-t:" + ticket);
        return;
    case kCmdTicketExpress:
        // The dialog is given its ticket before it opens.
        CDlgExpress::SetPageArgument(ticket);
        CDlgExpress::ShowDialog();
        return;
    case kCmdTicketRtkt:
        m_rtktTicket = ticket;
        // The waiting flag and the requested ticket are set before the transmit, so they are in
        // place when the reply comes.
        m_doc.SetWaitingRtkt(true);
        hooks.SetRequestedTicket(ticket);
        // Cleared first, so the list holds just this one ticket.
        hooks.ClearTicketNumbers();
        hooks.AddTicketNumber(ticket);
        m_doc.InputFunctionKey(kReturn);
        m_doc.InputFunctionKey(kSetSoe);
        m_doc.InputText("RTKT:" + ticket);
        m_doc.InputFunctionKey(kXmit);
        return;
    case kCmdTicketDetr:
        m_doc.InputFunctionKey(kReturn);
        m_doc.InputFunctionKey(kSetSoe);
        m_doc.InputText("DETR:TN/" + ticket);
        m_doc.InputFunctionKey(kXmit);
        return;
    case kCmdMailScreen:
        m_host.SendMail(m_doc.ScreenLines());
        return;
    default:
        return;
    }
}

void CKavloView::RestoreBeforeRtkt()
{
    TheSessionHooks().HideRtktDialog();
    if (QWidget* frame = parentWidget())
        frame->raise();
    setFocus();
    // The last query before the RTKT entry and the paging entries that followed it are played
    // again, one per reply, so the screen shown before the query comes back.
    const std::vector<std::string>& entries = m_doc.History(m_screen).entries;
    auto isPaging = [](std::string entry) {
        TrimBoth(entry);
        for (char& c : entry)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return entry == "pn" || entry == "pb" || entry == "pf" || entry == "pl" || entry == "pg";
    };
    // Looks backwards for the newest entry that begins with RTKT in upper case; rfind with
    // position 0 is a prefix test. If there is none, rtkt ends at -1 and query at -2, and the
    // check below returns.
    int rtkt = static_cast<int>(entries.size()) - 1;
    while (rtkt >= 0 && entries[static_cast<size_t>(rtkt)].rfind("RTKT", 0) != 0)
        --rtkt;
    int query = rtkt - 1;
    while (query >= 0 && isPaging(entries[static_cast<size_t>(query)]))
        --query;
    if (query < 0)
        return;
    BatchJob replay;
    // With the entries AV, pn, pn, RTKT, query is 0 and rtkt is 3: the first three are replayed
    // and the RTKT entry itself is left out.
    for (int i = query; i < rtkt; ++i)
        replay.commands.push_back("<SOE>" + entries[static_cast<size_t>(i)] + "<XMIT>");
    m_doc.StartBatch(replay);
}

// The timer is created on first use. Calling this again while it runs restarts it, so only the
// latest delay counts.
void CKavloView::StartSubmitTimer(int milliseconds)
{
    if (!m_submitTimer) {
        m_submitTimer = new QTimer(this);
        m_submitTimer->setSingleShot(true);
        connect(m_submitTimer, &QTimer::timeout, this, [this] { OnTimer(kSubmitTimer); });
    }
    m_submitTimer->start(milliseconds);
}

bool CKavloView::IsSubmitTimerRunning() const { return m_submitTimer && m_submitTimer->isActive(); }

void CKavloView::OnTimer(int id)
{
    if (id != kSubmitTimer)
        return;
    // The timer is single-shot and already idle when it fires; the stop matters when OnTimer is
    // called directly while it is still pending.
    if (m_submitTimer)
        m_submitTimer->stop();
    TheSessionHooks().OnSubmitTimer();
}

// Built on first use and kept with the view as its parent, so later calls return the same menu.
QMenu* CKavloView::TabMenu()
{
    if (!m_tabMenu) {
        m_tabMenu = new QMenu(this);
        m_tabMenu->addAction(QStringLiteral("复制"), this, [this] { OnFunctionCode(kTextCopy); });
        m_tabMenu->addAction(QStringLiteral("粘贴"), this, [this] { OnFunctionCode(kTextPaste); });
        m_tabMenu->addAction(QStringLiteral("邮件"), this, [this] { OnTicketCommand(kCmdMailScreen, {}); });
    }
    return m_tabMenu;
}

void CKavloView::contextMenuEvent(QContextMenuEvent* event)
{
    HideTip();
    const std::string ticket = TicketNumberAt(CellAt(event->pos()));
    if (ticket.empty()) {
        TabMenu()->exec(event->globalPos());
        return;
    }
    // A local menu is enough because exec returns only once it is closed. The actions hold their
    // own copy of the ticket.
    QMenu menu(this);
    const std::pair<uint32_t, const char*> items[] = {
        {kCmdTicketCopy, "复制"}, {kCmdTicketRefund, "退票"}, {kCmdTicketPrint, "打印行程单"},
        {kCmdTicketExpress, "行程单快递"}, {kCmdTicketRtkt, "RTKT"}, {kCmdTicketDetr, "DETR"}};
    for (const auto& [command, label] : items)
        menu.addAction(QString::fromUtf8(label), this, [this, command = command, ticket] { OnTicketCommand(command, ticket); });
    menu.exec(event->globalPos());
}

// --- member results ---

void CKavloView::ShowMemberPage()
{
    MemberRequestHooks& member = TheSessionHooks().Member();
    const int mode = member.GetDisplayMode();
    // Without a ready result, and outside mode 2, the text is shown as it is, with no command
    // line, log entry or buttons.
    if (!member.IsResultReady() && mode != 2) {
        m_doc.InputFunctionKey(kClearScreen);
        m_doc.InputText(member.GetResultText());
        return;
    }
    m_doc.InputFunctionKey(kClearScreen);
    m_doc.InputFunctionKey(kReturn);
    m_doc.InputText("\x10" + member.GetCommand() + "\r\n" + member.NormalizeText(member.GetResultText()));
    int row = 1, column = 1;
    member.GetTextExtent(row, column);
    // The extent counts from 1 and SetCursor from 0. If the member code leaves the values alone,
    // the cursor goes to the top left.
    m_doc.SetCursor(row - 1, column - 1);
    // The ready flag is used up by one display; OnMemberButton sets it again before it asks for
    // another page.
    member.ClearResultReady();
    m_host.WriteSessionLog(m_doc.ScreenLines());
    m_buttons->RemoveAll();
    int rows = kRows, columns = kColumns;
    member.GetScreenSize(rows, columns);
    // Each mode has its own hundred: mode 1 gives 601 for the previous page and 602 for the next.
    // The clamp keeps the codes within the three ranges.
    const int base = 500 + 100 * std::clamp(mode, 0, 2);
    if (!member.IsFirstPage())
        m_buttons->AddButton(rows, 1, base + 1, m_cellWidth, m_cellHeight);
    if (!member.IsLastPage())
        m_buttons->AddButton(rows, columns - 10, base + 2, m_cellWidth, m_cellHeight);
    if (mode == 2)
        member.AddRowButtons(m_doc);
    update();
}

void CKavloView::OnMemberButton(int code)
{
    MemberRequestHooks& member = TheSessionHooks().Member();
    int value = 0;
    const int kind = DecodeButtonCode(code, &value);
    if (kind < 0)
        return;
    // Values 1 and 2 are the paging buttons from ShowMemberPage; other values belong to the row
    // buttons and go out with the code unchanged.
    if (value != 1 && value != 2) {
        member.OnRowButton(code);
        return;
    }
    // Indexed by button kind, with ID first; this is not the order of the table in OnMessage,
    // which follows the message values.
    static constexpr uint32_t kMessages[] = {kMsgMemberId, kMsgMemberCid, kMsgMemberUls};
    // Must be set before the message is handled, or ShowMemberPage would take its plain-text
    // branch outside mode 2.
    member.SetResultReady();
    if (value == 1 && !member.IsFirstPage())
        member.PrevPage();
    if (value == 2 && !member.IsLastPage())
        member.NextPage();
    member.UpdateResultText();
    // lParam 1 leads OnMessage to ShowMemberPage, which shows the updated text and adds the
    // buttons that fit the new page.
    platform::PostMessage(m_target, kMessages[kind], 0, 1);
    m_buttons->RemoveAll();
}
