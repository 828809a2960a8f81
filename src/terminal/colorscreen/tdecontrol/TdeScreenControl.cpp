/*
 * Draws and edits a grid of cells, each holding one byte of GBK text, a colour and indices into
 * the lists of clickable objects and form fields. Host messages enter through ShowMessage, which
 * fills the grid and unlocks the keyboard. Keys are looked up in the hot key table, then among the
 * editing keys, and printable ones left over are typed; RunFunction carries out the named actions.
 * Transmit and SendForm read the grid back, lock the keyboard and emit a message. Rows pushed off
 * the top go to a bounded history, and code that moves rows has to move marks and fields with
 * them.
 */
#include "terminal/colorscreen/tdecontrol/TdeScreenControl.h"

#include "platform/Text.h"
#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/colorscreen/core/ScreenObjects.h"
#include "terminal/colorscreen/core/TdeConfig.h"
#include "terminal/colorscreen/core/TdeScreenMessage.h"
#include "terminal/colorscreen/core/TdeText.h"
#include "terminal/common/TextHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QXmlStreamReader>

#include <algorithm>

namespace colorscreen {

namespace {

constexpr char kTabStopMark = 127;
// "Fixedsys" stands for the face of the settings' default font record.
const char* const kFixedFace = "Noto Sans Mono CJK SC";

// Reads six hexadecimal digits, with or without a leading 0x, as red, green and blue: "0x00FF80"
// gives 0, 255 and 128. Another length or a bad digit gives the fallback.
QColor ParseColour(const QString& text, const QColor& fallback)
{
    bool ok = false;
    const QString digits = text.trimmed().startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.trimmed().mid(2) : text.trimmed();
    const uint value = digits.toUInt(&ok, 16);
    if (!ok || digits.size() != 6) {
        return fallback;
    }
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

QString GbkToQString(std::string_view bytes)
{
    const std::u16string wide = platform::GbkToUtf16(bytes);
    return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

bool IsLead(char c)
{
    return platform::IsGbkLeadByte(static_cast<unsigned char>(c));
}

} // namespace

TdeScreenControl::TdeScreenControl(QWidget* parent) : QWidget(parent), m_screen(kRows, BlankRow())
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    QFont face(QString::fromLatin1(kFixedFace));
    face.setStyleHint(QFont::Monospace);
    face.setPointSize(11);
    setFont(face);
    UpdateMetrics();
    for (const auto& [key, function] : TdeConfigDocument().HotKeys()) {
        m_hotKeys[key] = function;
    }
}

TdeScreenControl::Row TdeScreenControl::BlankRow()
{
    return Row(kColumns);
}

QSize TdeScreenControl::sizeHint() const
{
    return {m_cellWidth * kColumns, m_cellHeight * kRows};
}

// Has to run after every font change. Neither size may drop below 1, since mousePressEvent divides
// by both to find the cell under the pointer.
void TdeScreenControl::UpdateMetrics()
{
    const QFontMetrics metrics(font());
    m_cellWidth = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    m_cellHeight = std::max(1, metrics.height());
    m_ascent = metrics.ascent();
    update();
}

void TdeScreenControl::SetKeyboardLocked(bool locked)
{
    m_locked = locked;
    update();
}

bool TdeScreenControl::DisplayMessage(const std::string& message)
{
    return ShowMessage(message, false);
}

bool TdeScreenControl::AppendMessage(const std::string& message)
{
    return ShowMessage(message, true);
}

// Lays a host message out on the grid; false means that the text did not parse and nothing has
// changed. Objects are placed by their own row and column, and in a full-screen form those with an
// edit number or a tab setting also become fields.
bool TdeScreenControl::ShowMessage(const std::string& text, bool append)
{
    TdeScreenMessage message;
    if (!ParseTdeScreenMessage(text, message)) {
        return false;
    }
    // Display starts a new screen. Append keeps the old one, except that a full-screen form clears
    // it unless its EraseScreen is "0".
    if (!append || (message.IsFullScreen && message.EraseScreen != "0")) {
        NewScreen();
    }
    m_historyOffset = 0;
    m_selRow0 = -1;
    if (message.IsRaw) {
        WriteRawText(message.RawText);
    } else {
        if (message.IsFullScreen) {
            m_form = true;
            m_fields.clear();
        }
        const int base = m_nextRow;
        // One before the base, so that a message without objects leaves the next free row where it
        // was.
        int last = base - 1;
        int objectId = 0;
        for (const TdeScreenObject& object : message.Objects) {
            ++objectId;
            int row = base + object.Row - 1;
            EnsureRow(row);
            const int col = std::min(object.Col, kColumns) - 1;
            const QColor colour = object.Color.empty() ? QColor() : ParseColour(QString::fromLatin1(object.Color.c_str()), QColor());
            int clickIndex = -1;
            if (object.HasClick) {
                // The cells keep an index into m_objects, while the id sent back on a click is the
                // object's place in its message, counted from 1 over all objects, clickable or
                // not.
                clickIndex = static_cast<int>(m_objects.size());
                m_objects.push_back({objectId, object.ClickPayload});
            }
            int fieldIndex = -1;
            if (message.IsFullScreen && (!object.EditNo.empty() || !object.Tab.empty() || !object.TabStop.empty())) {
                Field field;
                field.row = row;
                field.col = col;
                field.editNo = object.EditNo;
                // Needs an edit number and a Readonly other than "1". An editable field is a tab
                // stop even without a tab setting.
                field.editable = !object.EditNo.empty() && object.Readonly != "1";
                field.password = object.Password == "1";
                field.tabStop = !object.Tab.empty() || !object.TabStop.empty() || field.editable;
                field.length = GbkDisplayWidth(object.Text);
                fieldIndex = static_cast<int>(m_fields.size());
                m_fields.push_back(field);
            }
            PutBytes(row, col, object.Text, colour, clickIndex, fieldIndex);
            last = std::max(last, row);
        }
        // An input field reaches over blank cells to the next text on its row or the row's end.
        for (size_t i = 0; i < m_fields.size(); ++i) {
            // Runs after all objects are placed, because only then is it known where the next text
            // starts. A field at column 10 with 4 bytes begins with an end of 14; if the next
            // written cell is 20, the field owns columns 10 to 19 and its width is 10.
            Field& field = m_fields[i];
            if (field.row < 0) {
                continue; // scrolled off a form taller than the screen
            }
            int end = std::min(kColumns, field.col + std::max(field.length, 1));
            while (end < kColumns && !m_screen[field.row][end].taken) {
                ++end;
            }
            for (int c = field.col; c < end; ++c) {
                m_screen[field.row][c].field = static_cast<int>(i);
            }
            field.width = end - field.col;
        }
        // May equal kRows, which means that the screen is full: the next row written goes through
        // EnsureRow and scrolls.
        m_nextRow = std::min(last + 1, kRows);
        if (m_form) {
            m_cursorRow = 0;
            m_cursorCol = 0;
            JumpField(true);
        } else {
            m_cursorRow = std::min(m_nextRow, kRows - 1);
            m_cursorCol = 0;
        }
    }
    // A message from the host ends the wait that Transmit or SendForm began by locking the
    // keyboard.
    m_locked = false;
    update();
    ReportCursor();
    return true;
}

// Moves the rows in use to the history and blanks the grid; rows from m_nextRow down are not
// saved, so a half-filled screen adds no blank tail. Marks, objects and fields go too, or they
// would refer to places on the next screen.
void TdeScreenControl::NewScreen()
{
    const int used = m_nextRow;
    for (int r = 0; r < used && r < kRows; ++r) {
        m_history.push_back(m_screen[r]);
    }
    while (m_history.size() > m_historyLimit) {
        m_history.pop_front();
    }
    std::fill(m_screen.begin(), m_screen.end(), BlankRow());
    m_nextRow = 0;
    m_cursorRow = 0;
    m_cursorCol = 0;
    m_soeRow = m_soeCol = -1;
    m_tabStops.clear();
    m_objects.clear();
    m_fields.clear();
    m_form = false;
}

// The top row goes to the history and a blank one comes in below, so the grid stays at kRows rows.
// The cursor, the next free row, the marks and the fields hold row numbers and are lowered with
// it.
void TdeScreenControl::ScrollUp()
{
    m_history.push_back(m_screen.front());
    while (m_history.size() > m_historyLimit) {
        m_history.pop_front();
    }
    m_screen.erase(m_screen.begin());
    m_screen.push_back(BlankRow());
    m_nextRow = std::max(0, m_nextRow - 1);
    m_cursorRow = std::max(0, m_cursorRow - 1);
    // A mark on the top row falls to -1, the value that stands for no mark, and its column is
    // reset with it.
    if (m_soeRow >= 0 && --m_soeRow < 0) {
        m_soeCol = -1;
    }
    for (auto& stop : m_tabStops) {
        --stop.first;
    }
    std::erase_if(m_tabStops, [](const auto& stop) { return stop.first < 0; });
    // Fields are kept even with a negative row: cells refer to them by index, and erasing one
    // would shift the indices behind it. ShowMessage and SendForm skip such rows.
    for (Field& field : m_fields) {
        --field.row;
    }
}

// Scrolls until the row is on the screen and lowers the caller's number to match: a row equal to
// kRows becomes kRows - 1 after one scroll.
void TdeScreenControl::EnsureRow(int& row)
{
    while (row >= kRows) {
        ScrollUp();
        --row;
    }
}

// Stops at the right edge without wrapping. A two-byte character that would cross the edge is
// dropped whole, so that no lead byte stands alone. The caller makes sure that the row exists. The
// taken flag set here tells the field layout in ShowMessage where text stands.
void TdeScreenControl::PutBytes(int row, int col, const std::string& bytes, const QColor& colour, int object, int field)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = CharacterLength(bytes, i);
        if (col + static_cast<int>(len) > kColumns) {
            break;
        }
        for (size_t k = 0; k < len; ++k) {
            Cell& cell = m_screen[row][col++];
            cell = Cell{bytes[i + k], colour, object, field, true};
        }
        i += len;
    }
}

// Writes host text from the next free row on, wrapping at the right edge. CR LF counts as one line
// break, as does either byte alone.
void TdeScreenControl::WriteRawText(const std::string& text)
{
    int row = m_nextRow;
    int col = 0;
    EnsureRow(row);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            ++row;
            col = 0;
            EnsureRow(row);
            continue;
        }
        const size_t len = CharacterLength(text, i);
        // Checked per character, so a pair that finds one free column goes to the next row whole.
        if (col + static_cast<int>(len) > kColumns) {
            ++row;
            col = 0;
            EnsureRow(row);
        }
        // The mark takes a cell of its own, and EntryText starts reading in the column after it.
        // It is noted after the wrap above, which may have changed row and column.
        if (c == kStartOfEntry) {
            m_soeRow = row;
            m_soeCol = col;
        } else if (c == kTabStopMark) {
            m_tabStops.emplace_back(row, col);
        }
        PutBytes(row, col, text.substr(i, len), QColor(), -1, -1);
        col += static_cast<int>(len);
        i += len;
    }
    // After a final line break the column is 0 and the row is still free, so the next message
    // starts on it; otherwise it starts one below.
    const bool rowUsed = col > 0;
    m_nextRow = rowUsed ? row + 1 : row;
    m_cursorRow = row;
    m_cursorCol = std::min(col, kColumns - 1);
}

// Types text at the cursor as the keyboard does, with line breaks moving to the next line.
// SET_SOE, SET_TABSTOP and TEXT_PASTE use it too, which is why marks are recorded here: their
// position has to be taken before TypeBytes moves the cursor.
void TdeScreenControl::InputText(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            NewLine();
            continue;
        }
        const size_t len = CharacterLength(text, i);
        if (c == kStartOfEntry) {
            m_soeRow = m_cursorRow;
            m_soeCol = m_cursorCol;
        } else if (c == kTabStopMark) {
            m_tabStops.emplace_back(m_cursorRow, m_cursorCol);
        }
        TypeBytes(text.substr(i, len));
        i += len;
    }
    update();
    ReportCursor();
}

void TdeScreenControl::NewLine()
{
    // On the last row ScrollUp also lowers the cursor by one, so adding one below brings it back
    // to the last row.
    if (m_cursorRow + 1 >= kRows) {
        ScrollUp();
    }
    m_cursorRow = std::min(m_cursorRow + 1, kRows - 1);
    m_cursorCol = 0;
    m_nextRow = std::max(m_nextRow, m_cursorRow);
}

// Gives the field index of a cell, or -1 outside the grid, for a cell without a field and for an
// index beyond the present list. Callers may index m_fields with a result of 0 or more.
int TdeScreenControl::FieldAt(int row, int col) const
{
    if (row < 0 || row >= kRows || col < 0 || col >= kColumns) {
        return -1;
    }
    const int field = m_screen[row][col].field;
    return field < static_cast<int>(m_fields.size()) ? field : -1;
}

bool TdeScreenControl::CanEdit(int row, int col) const
{
    if (!m_form) {
        return true;
    }
    const int field = FieldAt(row, col);
    return field >= 0 && m_fields[field].editable;
}

void TdeScreenControl::TypeBytes(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = CharacterLength(bytes, i);
        TypeCharacter(bytes.substr(i, len));
        i += len;
    }
}

// Puts one character of one or two bytes at the cursor, overwriting or, in insert mode, pushing
// the rest right. The limit is the field's end in a form and the row's end elsewhere. A character
// that does not fit is ignored in a form and goes to a new line elsewhere.
void TdeScreenControl::TypeCharacter(const std::string& bytes)
{
    if (!CanEdit(m_cursorRow, m_cursorCol)) {
        return;
    }
    const int len = static_cast<int>(bytes.size());
    int end = kColumns; // the edit reaches to here
    const int fieldIndex = m_form ? FieldAt(m_cursorRow, m_cursorCol) : -1;
    if (fieldIndex >= 0) {
        end = m_fields[fieldIndex].col + m_fields[fieldIndex].width;
    }
    if (m_cursorCol + len > end) {
        if (m_form) {
            return;
        }
        NewLine();
        end = kColumns;
    }
    // Taken after the checks, so that a refused key leaves no undo step, and before the first byte
    // changes.
    PushUndo();
    Row& row = m_screen[m_cursorRow];
    if (m_insert) {
        // Runs from the right so that no byte is overwritten before it is copied. With the cursor
        // at 3, one byte typed and an end of 6, the "def" in cells 3 to 5 leaves "d" and "e" in 4
        // and 5, and the "f" is lost.
        for (int c = end - 1; c >= m_cursorCol + len; --c) {
            row[c].byte = row[c - len].byte;
        }
        // A pair pushed to the edge lost its trail byte: its lead becomes a blank.
        for (int c = m_cursorCol + len; c < end;) {
            const int width = IsLead(row[c].byte) ? 2 : 1;
            if (c + width > end) {
                row[c].byte = ' ';
                break;
            }
            c += width;
        }
    }
    for (int k = 0; k < len; ++k) {
        Cell& cell = row[m_cursorCol + k];
        cell.byte = bytes[k];
        // Text typed over a host object loses its colour and its click link; in a form the cells
        // keep both.
        if (!m_form) {
            cell.colour = QColor();
            cell.object = -1;
        }
    }
    m_cursorCol += len;
    if (m_cursorCol >= kColumns && !m_form) {
        NewLine();
    }
    m_cursorCol = std::min(m_cursorCol, kColumns - 1);
    m_nextRow = std::max(m_nextRow, m_cursorRow + 1);
}

// Removes the character at a cell and closes the gap from the right, up to the end of the field or
// row, where blanks come in. Deleting one byte at column 2 with an end of 5 moves columns 3 and 4
// to 2 and 3 and blanks 4.
void TdeScreenControl::DeleteAt(int row, int col)
{
    if (row < 0 || row >= kRows || col < 0 || col >= kColumns || !CanEdit(row, col)) {
        return;
    }
    int end = kColumns;
    if (const int field = m_form ? FieldAt(row, col) : -1; field >= 0) {
        end = m_fields[field].col + m_fields[field].width;
    }
    Row& cells = m_screen[row];
    // Both bytes of a pair go together; a trail byte left behind would garble the text after it.
    const int len = (IsLead(cells[col].byte) && col + 1 < end) ? 2 : 1;
    PushUndo();
    // Deleting the start-of-entry mark also forgets its position, so EntryText falls back to the
    // cursor's row.
    if (m_soeRow == row && m_soeCol == col) {
        m_soeRow = m_soeCol = -1;
    }
    for (int c = col; c < end; ++c) {
        cells[c].byte = c + len < end ? cells[c + len].byte : ' ';
    }
}

// Takes any position and clamps it, so callers may pass a row or column outside the grid.
void TdeScreenControl::MoveCursor(int row, int col)
{
    m_cursorRow = std::clamp(row, 0, kRows - 1);
    m_cursorCol = std::clamp(col, 0, kColumns - 1);
    // Never inside a pair: step to its lead byte.
    const Row& cells = m_screen[m_cursorRow];
    // Walks from column 0, because a trail byte seen alone may look like a lead. With a pair in
    // columns 1 and 2, asking for column 2 gives 1.
    for (int c = 0; c < m_cursorCol;) {
        const int len = IsLead(cells[c].byte) && c + 1 < kColumns ? 2 : 1;
        if (c + len > m_cursorCol) {
            m_cursorCol = c;
            break;
        }
        c += len;
    }
    update();
}

void TdeScreenControl::ReportCursor()
{
    emit cursorReport(m_cursorRow, m_cursorCol, m_historyOffset, static_cast<int>(m_history.size()), m_locked ? 1 : 0);
}

std::string TdeScreenControl::RowText(int row) const
{
    std::string out;
    if (row >= 0 && row < kRows) {
        for (const Cell& cell : m_screen[row]) {
            out += cell.byte;
        }
    }
    return out;
}

std::string TdeScreenControl::HistoryRowText(int row) const
{
    std::string out;
    if (row >= 0 && row < static_cast<int>(m_history.size())) {
        for (const Cell& cell : m_history[row]) {
            out += cell.byte;
        }
    }
    return out;
}

QPoint TdeScreenControl::CellOrigin(int row, int col) const
{
    return {col * m_cellWidth, row * m_cellHeight};
}

// Reads from the cell after the mark, or from the start of the cursor's row without one, to the
// right edge of the cursor's row, so text right of the cursor is included. If the cursor stands
// above the mark, just the mark's row is read.
std::string TdeScreenControl::EntryText() const
{
    const int startRow = m_soeRow >= 0 ? m_soeRow : m_cursorRow;
    const int startCol = m_soeRow >= 0 ? m_soeCol + 1 : 0;
    const int lastRow = std::max(startRow, m_cursorRow);
    std::string entry;
    for (int r = startRow; r <= lastRow && r < kRows; ++r) {
        for (int c = r == startRow ? startCol : 0; c < kColumns; ++c) {
            const char byte = m_screen[r][c].byte;
            if (byte != kStartOfEntry && byte != kTabStopMark) {
                entry += byte;
            }
        }
    }
    return entry;
}

std::string TdeScreenControl::GetInputText() const
{
    std::string entry = EntryText();
    return TrimBoth(entry);
}

// The rows above the entry come first, one line each without trailing blanks, then what stands
// before the mark on its row, then the entry itself.
std::string TdeScreenControl::GetScreenText() const
{
    const int inputRow = m_soeRow >= 0 ? m_soeRow : m_cursorRow;
    const int inputCol = m_soeRow >= 0 ? m_soeCol : 0;
    const auto trimEnd = [](std::string text) {
        // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    std::string out;
    for (int r = 0; r < inputRow; ++r) {
        out += trimEnd(RowText(r)) + "\n";
    }
    const std::string before = trimEnd(RowText(inputRow).substr(0, inputCol));
    if (!before.empty()) {
        out += before + "\n";
    }
    // The mark (or a blank) first, then the entry.
    out += (m_soeRow >= 0 ? std::string(1, kStartOfEntry) : std::string(" ")) + trimEnd(EntryText());
    return out;
}

// Sends the entry, even an empty one, unless the keyboard is locked; in a form the field values go
// instead. Entries with text are remembered for the RECENTKEY functions, and m_recentAt returns to
// -1 so that the next recall starts from the newest.
void TdeScreenControl::Transmit()
{
    if (m_locked) {
        return;
    }
    if (m_form) {
        SendForm();
        return;
    }
    const std::string entry = GetInputText();
    if (!entry.empty()) {
        m_recent.push_back(entry);
    }
    m_recentAt = -1;
    // Locked before the signal goes out: a slot that shows the reply at once unlocks through
    // ShowMessage, and locking afterwards would undo that.
    m_locked = true;
    NewLine();
    update();
    emit message(QByteArray::fromStdString(MakeTdeCommandMessage(entry, "")));
    ReportCursor();
}

// Collects the fields that have an edit number, read-only ones too, each over its full width.
// Trailing blanks are cut, and positions are sent counted from 1.
void TdeScreenControl::SendForm()
{
    std::vector<TdeFieldValue> values;
    for (const Field& field : m_fields) {
        if (field.editNo.empty() || field.row < 0) {
            continue;
        }
        std::string text;
        for (int c = field.col; c < field.col + field.width; ++c) {
            text += m_screen[field.row][c].byte;
        }
        text.erase(text.find_last_not_of(' ') + 1);
        values.push_back({field.row + 1, field.col + 1, field.editNo, text});
    }
    m_locked = true;
    update();
    emit message(QByteArray::fromStdString(MakeTdeDataMessage(values)));
    ReportCursor();
}

// What the form shows stays on the screen as ordinary text. The field index of each cell is
// cleared as well, or an old index could point at a field of the next form.
void TdeScreenControl::EndFullScreen()
{
    m_form = false;
    m_fields.clear();
    for (Row& row : m_screen) {
        for (Cell& cell : row) {
            cell.field = -1;
        }
    }
    update();
}

// Moves to the next or previous field that can be edited, going round at the ends. If the cursor
// is in no field, the start index is chosen so that the first step lands on the field after it, or
// on the one before it when going back.
void TdeScreenControl::JumpField(bool next)
{
    if (m_fields.empty()) {
        return;
    }
    const int count = static_cast<int>(m_fields.size());
    const int here = FieldAt(m_cursorRow, m_cursorCol);
    // Fields stand in screen order; start from the one under the cursor or the first after it.
    int at = here;
    if (at < 0) {
        at = next ? -1 : count;
        for (int i = 0; i < count; ++i) {
            const Field& f = m_fields[i];
            if (f.row > m_cursorRow || (f.row == m_cursorRow && f.col > m_cursorCol)) {
                at = next ? i - 1 : i;
                break;
            }
        }
    }
    for (int step = 1; step <= count; ++step) {
        // Adding count keeps the remainder from being negative. With 3 fields, going back from 0
        // gives (-1 % 3 + 3) % 3 = 2, and going on from 2 gives 0.
        const int i = ((at + (next ? step : -step)) % count + count) % count;
        if (m_fields[i].tabStop && m_fields[i].editable) {
            MoveCursor(m_fields[i].row, m_fields[i].col);
            return;
        }
    }
}

void TdeScreenControl::JumpTabStop(bool next)
{
    if (m_form) {
        JumpField(next);
        return;
    }
    // Sorted in a copy, since marks are recorded in the order they were written, which need not be
    // screen order.
    std::vector<std::pair<int, int>> stops = m_tabStops;
    std::sort(stops.begin(), stops.end());
    const std::pair<int, int> here(m_cursorRow, m_cursorCol);
    if (next) {
        for (const auto& stop : stops) {
            if (stop > here) {
                MoveCursor(stop.first, stop.second + 1);
                return;
            }
        }
    } else {
        for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
            // Compares the column after the mark, where a jump puts the cursor. With a mark at
            // column 5 and the cursor at 6, comparing 5 would find the same mark again, and the
            // cursor would not get past it.
            if (std::make_pair(it->first, it->second + 1) < here) {
                MoveCursor(it->first, it->second + 1);
                return;
            }
        }
    }
}

// Positive rows page back into the past. The offset stays between 0, the live screen, and the
// history size, so that paintEvent does not start from a negative row.
void TdeScreenControl::PageHistory(int rows)
{
    m_historyOffset = std::clamp(m_historyOffset + rows, 0, static_cast<int>(m_history.size()));
    update();
    emit tipHide();
}

// Called before a change, it stores all cells and the cursor, at most 100 times, dropping the
// oldest. The redo list is emptied because its states followed from text that is about to change.
void TdeScreenControl::PushUndo()
{
    m_undo.push_back({m_screen, m_cursorRow, m_cursorCol});
    if (m_undo.size() > 100) {
        m_undo.erase(m_undo.begin());
    }
    m_redo.clear();
}

void TdeScreenControl::SetSelection(int row0, int col0, int row1, int col1)
{
    m_selRow0 = row0;
    m_selCol0 = col0;
    m_selRow1 = row1;
    m_selCol1 = col1;
    update();
}

std::string TdeScreenControl::SelectedText() const
{
    if (m_selRow0 < 0) {
        return {};
    }
    std::pair<int, int> a(m_selRow0, m_selCol0);
    std::pair<int, int> b(m_selRow1, m_selCol1);
    // The selection may have been made backwards, so its ends are put in order first; the end
    // column is exclusive.
    if (b < a) {
        std::swap(a, b);
    }
    std::string out;
    for (int r = a.first; r <= b.first; ++r) {
        const int from = r == a.first ? a.second : 0;
        const int to = r == b.first ? b.second : kColumns;
        std::string part = RowText(r).substr(from, std::max(0, to - from));
        if (r != b.first) {
            part.erase(part.find_last_not_of(' ') + 1);
            part += "\n";
        }
        out += part;
    }
    return out;
}

// Carries out one named action; false means that the name is unknown, and keyPressEvent then
// reports the key as unhandled. The shared end drops the selection, except after selecting,
// copying and searching, then repaints and reports the cursor. Branches that return early skip it.
bool TdeScreenControl::RunFunction(const std::string& name)
{
    const bool selecting = name.rfind("SELECT_", 0) == 0;
    if (selecting && m_selRow0 < 0) {
        SetSelection(m_cursorRow, m_cursorCol, m_cursorRow, m_cursorCol);
    }
    const auto extend = [&](int row, int col) {
        MoveCursor(row, col);
        SetSelection(m_selRow0, m_selCol0, m_cursorRow, m_cursorCol);
    };
    const auto lastUsed = [&](int row) {
        const std::string text = RowText(row);
        const size_t end = text.find_last_not_of(' ');
        return end == std::string::npos ? 0 : static_cast<int>(end) + 1;
    };
    const auto replaceEntry = [&](const std::string& entry) {
        const int row = m_soeRow >= 0 ? m_soeRow : m_cursorRow;
        const int col = m_soeRow >= 0 ? m_soeCol + 1 : 0;
        for (int c = col; c < kColumns; ++c) {
            m_screen[row][c].byte = ' ';
        }
        m_cursorRow = row;
        m_cursorCol = col;
        TypeBytes(entry);
    };

    if (name == "XMIT") {
        Transmit();
    } else if (name == "KEYBOARD_UNLOCK") {
        SetKeyboardLocked(false);
    } else if (name == "MESSAGE_WAIT") {
        SetKeyboardLocked(true);
    } else if (name == "CLEAR_SCREEN" || name == "CLEAR_ALL") {
        // NewScreen moves the rows to the history, so after CLEAR_SCREEN they can still be paged
        // to, while CLEAR_ALL empties the history as well.
        PushUndo();
        NewScreen();
        if (name == "CLEAR_ALL") {
            m_history.clear();
            m_historyOffset = 0;
        }
    } else if (name == "ERASE_TO_LINEEND" || name == "ERASE_WHOLELINE" || name == "ERASE_TO_SCREENEND") {
        PushUndo();
        const int from = name == "ERASE_WHOLELINE" ? 0 : m_cursorCol;
        const int lastRow = name == "ERASE_TO_SCREENEND" ? kRows - 1 : m_cursorRow;
        for (int r = m_cursorRow; r <= lastRow; ++r) {
            for (int c = r == m_cursorRow ? from : 0; c < kColumns; ++c) {
                // Protected form text stays, and an erased cell keeps its field index, so the
                // field can still be typed into.
                if (CanEdit(r, c)) {
                    m_screen[r][c] = Cell{' ', QColor(), -1, m_screen[r][c].field, false};
                }
            }
        }
    } else if (name == "INSERT_LINE" || name == "DUPLICATE_LINE_INSERT") {
        if (m_form) {
            return true;
        }
        PushUndo();
        const Row copy = name == "INSERT_LINE" ? BlankRow() : m_screen[m_cursorRow];
        const int at = name == "INSERT_LINE" ? m_cursorRow : m_cursorRow + 1;
        if (at < kRows) {
            // One row in, one row out: the grid has to stay at kRows rows. The bottom row is
            // dropped without going to the history.
            m_screen.insert(m_screen.begin() + at, copy);
            m_screen.pop_back();
        }
        if (name == "DUPLICATE_LINE_INSERT") {
            MoveCursor(m_cursorRow + 1, m_cursorCol);
        }
    } else if (name == "DUPLICATE_LINE") {
        if (!m_form && m_cursorRow + 1 < kRows) {
            PushUndo();
            m_screen[m_cursorRow + 1] = m_screen[m_cursorRow];
            MoveCursor(m_cursorRow + 1, m_cursorCol);
        }
    } else if (name == "RETURN") {
        if (m_form) {
            JumpField(true);
        } else {
            NewLine();
        }
    } else if (name == "GO_SCREEN_END") {
        int row = kRows - 1;
        while (row > 0 && lastUsed(row) == 0) {
            --row;
        }
        MoveCursor(row, lastUsed(row));
    } else if (name == "GO_SCREEN_HOME") {
        MoveCursor(0, 0);
    } else if (name == "SET_SOE") {
        InputText(std::string(1, kStartOfEntry));
    } else if (name == "SET_TABSTOP") {
        InputText(std::string(1, kTabStopMark));
    } else if (name == "RECENTKEY_PRIOR" || name == "RECENTKEY_NEXT") {
        if (m_recent.empty()) {
            return true;
        }
        const int count = static_cast<int>(m_recent.size());
        if (name == "RECENTKEY_PRIOR") {
            // With 3 entries the first press recalls index 2, the next ones 1 and 0, where it
            // stays.
            m_recentAt = m_recentAt < 0 ? count - 1 : std::max(0, m_recentAt - 1);
        } else {
            m_recentAt = m_recentAt < 0 ? count - 1 : std::min(count - 1, m_recentAt + 1);
        }
        replaceEntry(m_recent[m_recentAt]);
    } else if (name == "SELECT_TO_END") {
        extend(m_cursorRow, lastUsed(m_cursorRow));
    } else if (name == "SELECT_TO_HOME") {
        extend(m_cursorRow, 0);
    } else if (name == "SELECT_LEFT_CHAR") {
        extend(m_cursorRow, m_cursorCol - 1);
    } else if (name == "SELECT_RIGHT_CHAR") {
        extend(m_cursorRow, m_cursorCol + 1);
    } else if (name == "SELECT_LINE_UP") {
        extend(m_cursorRow - 1, m_cursorCol);
    } else if (name == "SELECT_LINE_DOWN") {
        extend(m_cursorRow + 1, m_cursorCol);
    } else if (name == "SELECT_ALL") {
        SetSelection(0, 0, kRows - 1, kColumns);
    } else if (name == "PRIOR_PAGE") {
        PageHistory(kRows);
    } else if (name == "NEXT_PAGE") {
        PageHistory(-kRows);
    } else if (name == "GO_TO_NEXT_TABSTOP" || name == "GO_TO_PRIOR_TABSTOP") {
        JumpTabStop(name == "GO_TO_NEXT_TABSTOP");
    } else if (name == "GO_TO_LINE_HOME") {
        MoveCursor(m_cursorRow, m_soeRow == m_cursorRow ? m_soeCol + 1 : 0);
    } else if (name == "GO_TO_LINE_END") {
        MoveCursor(m_cursorRow, lastUsed(m_cursorRow));
    } else if (name == "DELETE_A_CHAR") {
        DeleteAt(m_cursorRow, m_cursorCol);
    } else if (name == "BACKSPACE") {
        // Stops right after the mark and at the first column of a field, so neither the text
        // before the entry nor a neighbouring field is touched.
        const bool atEntryStart = m_soeRow == m_cursorRow && m_cursorCol <= m_soeCol + 1;
        const int field = m_form ? FieldAt(m_cursorRow, m_cursorCol) : -1;
        const bool atFieldStart = field >= 0 && m_cursorCol <= m_fields[field].col;
        if (m_cursorCol > 0 && !atEntryStart && !atFieldStart) {
            // If the column to the left is a trail byte, MoveCursor steps on to its lead, so
            // DeleteAt removes the whole character.
            MoveCursor(m_cursorRow, m_cursorCol - 1);
            DeleteAt(m_cursorRow, m_cursorCol);
        }
    } else if (name == "INSERT") {
        m_insert = !m_insert;
    } else if (name == "GO_LEFT") {
        MoveCursor(m_cursorRow, m_cursorCol - 1);
    } else if (name == "GO_RIGHT") {
        MoveCursor(m_cursorRow, m_cursorCol + (IsLead(m_screen[m_cursorRow][m_cursorCol].byte) ? 2 : 1));
    } else if (name == "GO_UP") {
        MoveCursor(m_cursorRow - 1, m_cursorCol);
    } else if (name == "GO_DOWN") {
        MoveCursor(m_cursorRow + 1, m_cursorCol);
    } else if (name == "TEXT_COPY" || name == "TEXT_CUT") {
        // Without a selection the entry is copied, and cutting removes nothing.
        const std::string text = m_selRow0 >= 0 ? SelectedText() : GetInputText();
        QApplication::clipboard()->setText(GbkToQString(text));
        if (name == "TEXT_CUT" && m_selRow0 >= 0) {
            PushUndo();
            std::pair<int, int> a(m_selRow0, m_selCol0), b(m_selRow1, m_selCol1);
            if (b < a) {
                std::swap(a, b);
            }
            for (int r = a.first; r <= b.first; ++r) {
                for (int c = r == a.first ? a.second : 0; c < (r == b.first ? b.second : kColumns); ++c) {
                    if (CanEdit(r, c)) {
                        m_screen[r][c].byte = ' ';
                    }
                }
            }
            MoveCursor(a.first, a.second);
        }
    } else if (name == "TEXT_PASTE") {
        const std::string text = platform::Utf8ToGbk(QApplication::clipboard()->text().toStdString());
        InputText(text);
    } else if (name == "FIND_STRING") {
        // The selected text (or the last one searched), looked for in history upwards
        // from the rows shown; the history is paged to the row that holds it.
        if (m_selRow0 >= 0) {
            m_lastFind = SelectedText();
        }
        if (m_lastFind.empty() || m_lastFind.find('\n') != std::string::npos) {
            return true;
        }
        // The history row at the top of the view. The search starts one above it, so repeating it
        // finds the next older match.
        const int top = static_cast<int>(m_history.size()) - m_historyOffset;
        for (int r = top - 1; r >= 0; --r) {
            if (FindGbk(HistoryRowText(r), m_lastFind) != std::string::npos) {
                // With 100 history rows and a match in row 90 the offset becomes 10, which puts
                // that row at the top of the view.
                m_historyOffset = static_cast<int>(m_history.size()) - r;
                update();
                emit tipHide();
                break;
            }
        }
    } else if (name == "UNDO" || name == "REDO") {
        // One code for both directions: the present state goes to the other list, then the newest
        // of this one is restored. PushUndo would not do here, as it empties the redo list.
        auto& from = name == "UNDO" ? m_undo : m_redo;
        auto& to = name == "UNDO" ? m_redo : m_undo;
        if (from.empty()) {
            return true;
        }
        to.push_back({m_screen, m_cursorRow, m_cursorCol});
        // Copied before pop_back, which destroys the element.
        const Snapshot snapshot = from.back();
        from.pop_back();
        m_screen = snapshot.screen;
        MoveCursor(snapshot.cursorRow, snapshot.cursorCol);
    } else {
        return false;
    }
    if (!selecting && name != "TEXT_COPY" && name != "FIND_STRING") {
        m_selRow0 = -1;
    }
    update();
    ReportCursor();
    return true;
}

// Builds the name that hot keys are looked up by, with modifiers in the order Ctrl, Alt, Shift:
// Ctrl+Shift+F2 is "CtrlShiftF2". A setting written in another order does not match. A key without
// a name gives an empty string.
std::string TdeScreenControl::KeyName(const QKeyEvent& event) const
{
    const int key = event.key();
    std::string base;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        base = "F" + std::to_string(key - Qt::Key_F1 + 1);
    } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        // Qt's codes for these keys equal the ASCII codes of capital letters and digits.
        base = std::string(1, static_cast<char>(key));
    } else {
        static const std::map<int, std::string> names = {
            {Qt::Key_Return, "Enter"},   {Qt::Key_Enter, "Enter"},     {Qt::Key_Escape, "Esc"},
            {Qt::Key_Left, "Left"},      {Qt::Key_Right, "Right"},     {Qt::Key_Up, "Up"},
            {Qt::Key_Down, "Down"},      {Qt::Key_Home, "Home"},       {Qt::Key_End, "End"},
            {Qt::Key_PageUp, "PageUp"},  {Qt::Key_PageDown, "PageDown"}, {Qt::Key_Insert, "Insert"},
            {Qt::Key_Delete, "Delete"},  {Qt::Key_Backspace, "BackSpace"}, {Qt::Key_Tab, "Tab"},
            {Qt::Key_Backtab, "Tab"},    {Qt::Key_Pause, "Pause"},     {Qt::Key_Space, "Space"},
        };
        const auto it = names.find(key);
        if (it == names.end()) {
            return {};
        }
        base = it->second;
    }
    const Qt::KeyboardModifiers mods = event.modifiers();
    std::string name;
    if (mods & Qt::ControlModifier) {
        name += "Ctrl";
    }
    if (mods & Qt::AltModifier) {
        name += "Alt";
    }
    // Qt reports Shift+Tab as Backtab, so that key is named "ShiftTab" whether or not the modifier
    // is set.
    if ((mods & Qt::ShiftModifier) || key == Qt::Key_Backtab) {
        name += "Shift";
    }
    return name + base;
}

// Maps plain and shifted editing keys to functions; Ctrl and Alt combinations are left to the
// caller. True means that the key is used up, which also holds while the keyboard is locked, when
// just paging still works.
bool TdeScreenControl::HandleEditingKey(QKeyEvent& event)
{
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        return false;
    }
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    static const std::map<int, std::pair<const char*, const char*>> keys = {
        // key: function, and with Shift
        {Qt::Key_Left, {"GO_LEFT", "SELECT_LEFT_CHAR"}},
        {Qt::Key_Right, {"GO_RIGHT", "SELECT_RIGHT_CHAR"}},
        {Qt::Key_Up, {"GO_UP", "SELECT_LINE_UP"}},
        {Qt::Key_Down, {"GO_DOWN", "SELECT_LINE_DOWN"}},
        {Qt::Key_Home, {"GO_TO_LINE_HOME", "SELECT_TO_HOME"}},
        {Qt::Key_End, {"GO_TO_LINE_END", "SELECT_TO_END"}},
        {Qt::Key_Backspace, {"BACKSPACE", "BACKSPACE"}},
        {Qt::Key_Delete, {"DELETE_A_CHAR", "DELETE_A_CHAR"}},
        {Qt::Key_Insert, {"INSERT", "INSERT"}},
        {Qt::Key_Tab, {"GO_TO_NEXT_TABSTOP", "GO_TO_PRIOR_TABSTOP"}},
        {Qt::Key_Backtab, {"GO_TO_PRIOR_TABSTOP", "GO_TO_PRIOR_TABSTOP"}},
        {Qt::Key_PageUp, {"PRIOR_PAGE", "PRIOR_PAGE"}},
        {Qt::Key_PageDown, {"NEXT_PAGE", "NEXT_PAGE"}},
        {Qt::Key_Return, {"RETURN", "RETURN"}},
        {Qt::Key_Enter, {"RETURN", "RETURN"}},
    };
    const auto it = keys.find(event.key());
    if (it == keys.end()) {
        return false;
    }
    const std::string function = shift ? it->second.second : it->second.first;
    if (m_locked && function != "PRIOR_PAGE" && function != "NEXT_PAGE") {
        return true; // taken, does nothing while a reply is awaited
    }
    RunFunction(function);
    return true;
}

// Hot keys come first, so the configuration can give an editing key another meaning. Then come the
// editing keys, then printable text, and a named key left over is reported through unhandledKey.
// The event is accepted on every path, so Qt does not hand it on to the parent widget.
void TdeScreenControl::keyPressEvent(QKeyEvent* event)
{
    const std::string name = KeyName(*event);
    if (const auto bound = m_hotKeys.find(name); !name.empty() && bound != m_hotKeys.end()) {
        const std::string& function = bound->second;
        // "FUNCTION12" sends "F12" to the host. A bare "FUNCTION" has nothing after its 8 letters
        // and goes to RunFunction, which does not know it.
        if (function.rfind("FUNCTION", 0) == 0 && function.size() > 8) {
            if (!m_locked) {
                emit message(QByteArray::fromStdString(MakeTdeCommandMessage("", "F" + function.substr(8))));
            }
        } else if (!m_locked || function == "KEYBOARD_UNLOCK" || function == "PRIOR_PAGE" || function == "NEXT_PAGE") {
            if (!RunFunction(function) && !m_locked) {
                emit unhandledKey(QString::fromStdString(name));
            }
        }
        event->accept();
        return;
    }
    if (HandleEditingKey(*event)) {
        event->accept();
        return;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable) {
        if (!m_locked) {
            // Typing changes the live screen, so the view returns to it first.
            m_historyOffset = 0;
            TypeBytes(platform::Utf8ToGbk(text.toStdString()));
            update();
            ReportCursor();
        }
    } else if (!name.empty() && !m_locked) {
        emit unhandledKey(QString::fromStdString(name));
    }
    event->accept();
}

// Returning false keeps Qt from moving the focus, and Tab then reaches keyPressEvent as an
// ordinary key.
bool TdeScreenControl::focusNextPrevChild(bool)
{
    return false; // Tab belongs to the screen
}

void TdeScreenControl::mousePressEvent(QMouseEvent* event)
{
    const int row = static_cast<int>(event->position().y()) / m_cellHeight;
    const int col = static_cast<int>(event->position().x()) / m_cellWidth;
    emit tipHideAt(row, col);
    setFocus(Qt::MouseFocusReason);
    // The tip signal and the focus come before this check, so they also happen while locked.
    // Clicks during paging stop here, because the cell would be looked up in the live grid and not
    // in the history row shown.
    if (m_locked || m_historyOffset > 0 || row < 0 || row >= kRows || col < 0 || col >= kColumns) {
        return;
    }
    const Cell& cell = m_screen[row][col];
    if (cell.object >= 0 && cell.object < static_cast<int>(m_objects.size()) && event->button() == Qt::LeftButton) {
        const ClickObject& object = m_objects[cell.object];
        emit message(QByteArray::fromStdString(MakeTdeEventMessage(object.id, "Click", object.payload)));
        return;
    }
    if (!m_form || CanEdit(row, col)) {
        m_selRow0 = -1;
        MoveCursor(row, col);
        ReportCursor();
    }
}

void TdeScreenControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.fillRect(rect(), m_background);
    const int historyRows = static_cast<int>(m_history.size());
    // Index of the first row shown, counting history and grid as one list. With 100 history rows
    // and an offset of 10, the view starts with history rows 90 to 99, and grid row 0 follows
    // them.
    const int first = historyRows - m_historyOffset;
    std::pair<int, int> selA(m_selRow0, m_selCol0), selB(m_selRow1, m_selCol1);
    if (selB < selA) {
        std::swap(selA, selB);
    }
    for (int r = 0; r < kRows; ++r) {
        const int index = first + r;
        const bool history = index < historyRows;
        const Row& cells = history ? m_history[index] : m_screen[index - historyRows];
        const int screenRow = index - historyRows;
        const QColor background = history ? m_historyBackground : m_background;
        const QColor text = history ? m_historyText : m_text;
        painter.fillRect(QRect(0, r * m_cellHeight, kColumns * m_cellWidth, m_cellHeight), background);
        for (int c = 0; c < kColumns;) {
            const Cell& cell = cells[c];
            const int len = IsLead(cell.byte) && c + 1 < kColumns ? 2 : 1;
            std::string bytes(1, cell.byte);
            if (len == 2) {
                bytes += cells[c + 1].byte;
            }
            QString glyph;
            if (cell.byte == kStartOfEntry) {
                glyph = QString(QChar(0x25BA));
            } else if (cell.byte == kTabStopMark) {
                glyph = QString(QChar(0x00B7));
            } else if (static_cast<unsigned char>(cell.byte) < 0x20) {
                glyph = QStringLiteral(" ");
            } else if (!history && FieldAt(screenRow, c) >= 0 && m_fields[cell.field].password && cell.byte != ' ') {
                glyph = QStringLiteral("*");
            } else {
                glyph = GbkToQString(bytes);
            }
            const QRect box(c * m_cellWidth, r * m_cellHeight, len * m_cellWidth, m_cellHeight);
            QColor fore = cell.colour.isValid() ? cell.colour : text;
            const bool selected = !history && m_selRow0 >= 0 && std::make_pair(screenRow, c) >= selA &&
                                  std::make_pair(screenRow, c) < selB;
            // FieldAt comes first because it checks the index: cell.field may be used for m_fields
            // only when the result is 0 or more.
            const bool editable = !history && m_form && FieldAt(screenRow, c) >= 0 && m_fields[cell.field].editable;
            if (selected) {
                painter.fillRect(box, fore);
                fore = background;
            } else if (editable) {
                painter.setPen(fore.darker(200));
                painter.drawLine(box.bottomLeft(), box.bottomRight());
            }
            // Most cells are blank: only glyphs are drawn.
            if (glyph != QLatin1String(" ")) {
                painter.setPen(fore);
                painter.drawText(box.x(), box.y() + m_ascent, glyph);
            }
            c += len;
        }
    }
    // While paging, the cursor's row number would fall on some other row of the view, so no cursor
    // is drawn.
    if (m_historyOffset == 0 && !m_locked) {
        const QRect cursor(m_cursorCol * m_cellWidth, m_cursorRow * m_cellHeight + m_cellHeight - 3, m_cellWidth, 3);
        painter.fillRect(cursor, m_text);
    }
}

// Reads the whole document into local tables and applies it only if it is well formed and its root
// is Config, so a broken one changes nothing. Missing or bad values keep the present setting, but
// the hot keys are replaced even by an empty table.
bool TdeScreenControl::SetConfiguration(const std::string& xml)
{
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    std::map<QString, QString> values;
    std::map<std::string, std::string> hotKeys;
    QStringList path;
    QString key, function;
    bool sawConfig = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path << reader.name().toString();
            sawConfig = sawConfig || path.first() == QLatin1String("Config");
            if (reader.name() == QLatin1String("HotKey")) {
                key.clear();
                function.clear();
            }
        } else if (reader.isCharacters() && !path.isEmpty()) {
            const QString name = path.last();
            if (name == QLatin1String("Key")) {
                key += reader.text();
            } else if (name == QLatin1String("Function")) {
                function += reader.text();
            } else {
                // Added up, because the reader may deliver one text in several pieces. The key is
                // the path of element names, such as "Config/Color/Text".
                values[path.join(QLatin1Char('/'))] += reader.text();
            }
        } else if (reader.isEndElement()) {
            // A HotKey without a key name is ignored, and a later one with the same key replaces
            // an earlier.
            if (reader.name() == QLatin1String("HotKey") && !key.trimmed().isEmpty()) {
                hotKeys[key.trimmed().toStdString()] = function.trimmed().toStdString();
            }
            path.removeLast();
        }
    }
    if (reader.hasError() || !sawConfig) {
        return false;
    }
    const auto value = [&](const char* name) { return values[QString::fromLatin1(name)].trimmed(); };
    m_background = ParseColour(value("Config/Color/BackGround"), m_background);
    m_text = ParseColour(value("Config/Color/Text"), m_text);
    m_historyBackground = ParseColour(value("Config/Color/HistoryBackGround"), m_historyBackground);
    m_historyText = ParseColour(value("Config/Color/HistoryText"), m_historyText);
    QFont face = font();
    const QString faceName = value("Config/Font");
    if (!faceName.isEmpty()) {
        face.setFamily(faceName.compare(QLatin1String("Fixedsys"), Qt::CaseInsensitive) == 0 ? QString::fromLatin1(kFixedFace)
                                                                                               : faceName);
        face.setStyleHint(QFont::Monospace);
    }
    bool ok = false;
    const int points = value("Config/FontSize").toInt(&ok);
    if (ok && points > 0 && points < 100) {
        face.setPointSize(points);
    }
    setFont(face);
    const QString mode = value("Config/Mode");
    if (!mode.isEmpty()) {
        // Any other mode text selects overwriting; an empty one changes nothing.
        m_insert = mode.compare(QLatin1String("Insert"), Qt::CaseInsensitive) == 0;
    }
    const int history = value("Config/HistoryLine").toInt(&ok);
    if (ok && history >= 0) {
        m_historyLimit = static_cast<size_t>(history);
        while (m_history.size() > m_historyLimit) {
            m_history.pop_front();
        }
        // Rows just dropped may have been in view, and an offset past the history size would make
        // the first row in paintEvent negative.
        m_historyOffset = std::min(m_historyOffset, static_cast<int>(m_history.size()));
    }
    m_hotKeys = std::move(hotKeys);
    UpdateMetrics();
    return true;
}

} // namespace colorscreen
