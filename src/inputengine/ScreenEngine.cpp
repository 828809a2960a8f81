#include "inputengine/ScreenEngine.h"

#include "codetables/KavloGlyph.h"
#include "inputengine/FunctionCodes.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace inputengine {

namespace {

// City-code block of the code-table library, by byte offset.
constexpr int kCityRecordsOffset = 52;
constexpr int kCityRecordSize = 50;
constexpr int kCityRecordCount = 5000;
constexpr int kCityNameStart = 4;

int RowOf(int offset) { return offset / kColumns; }
int ColumnOf(int offset) { return offset % kColumns; }
int RowStart(int offset) { return offset - ColumnOf(offset); }

unsigned char At(const ScreenSet& set, int offset)
{
    return static_cast<unsigned char>(set.text.cells[offset]);
}

bool IsPairAt(const ScreenSet& set, int offset)
{
    return ColumnOf(offset) < kColumns - 1 && platform::IsGbkLeadByte(At(set, offset)) &&
           platform::IsGbkTrailByte(At(set, offset + 1));
}

// The first cell of the character that covers `offset`; pairs never cross a row end.
int CharStart(const ScreenSet& set, int offset)
{
    int i = RowStart(offset);
    while (i < offset) {
        const int width = IsPairAt(set, i) ? 2 : 1;
        if (i + width > offset)
            return i;
        i += width;
    }
    return offset;
}

int CharWidth(const ScreenSet& set, int offset) { return IsPairAt(set, offset) ? 2 : 1; }

bool IsProtected(const ScreenSet& set, int offset)
{
    return set.state.cellFlags[offset] & kCellProtected;
}

// Any cell of the character at `offset` is protected. A screen the document restores may
// leave a pair across a field end; such a character is neither edited nor split.
bool CharTouchesProtected(const ScreenSet& set, int offset)
{
    return IsProtected(set, offset) || (IsPairAt(set, offset) && IsProtected(set, offset + 1));
}

void MarkRow(ScreenSet& set, int row) { set.state.rowFlags[row] |= kRowChanged; }
void MarkAllRows(ScreenSet& set)
{
    for (auto& f : set.state.rowFlags)
        f |= kRowChanged;
}

void Trace(const EngineTables& tables, std::string_view line)
{
    if (tables.trace)
        tables.trace(line);
}

void SetLock(ScreenSet& set, uint32_t bits, std::string_view cause, const EngineTables& tables)
{
    set.state.lockReasons |= bits;
    Trace(tables, std::string("lock set ") + std::to_string(bits) + ": " + std::string(cause));
}

void ClearLock(ScreenSet& set, uint32_t bits, std::string_view cause, const EngineTables& tables)
{
    if (!(set.state.lockReasons & bits))
        return;
    set.state.lockReasons &= ~bits;
    Trace(tables, std::string("lock cleared ") + std::to_string(bits) + ": " + std::string(cause));
}

void SetCursor(ScreenSet& set, int offset)
{
    set.state.cursor = ((offset % kCells) + kCells) % kCells;
}

// The end (exclusive) of the writable run of the cursor's row that starts at `offset`.
int FieldEnd(const ScreenSet& set, int offset)
{
    const int rowEnd = RowStart(offset) + kColumns;
    int end = offset;
    while (end < rowEnd && !IsProtected(set, end))
        ++end;
    return end;
}

bool IsBlankRange(const ScreenSet& set, int begin, int end)
{
    for (int i = begin; i < end; ++i)
        if (set.text.cells[i] != kBlank)
            return false;
    return true;
}

void BlankWritable(ScreenSet& set, int begin, int end)
{
    for (int i = begin; i < end; ++i)
        if (!IsProtected(set, i))
            set.text.cells[i] = kBlank;
    for (int r = RowOf(begin); r <= RowOf(end - 1); ++r)
        MarkRow(set, r);
}

// Writes one character of `width` bytes at the cursor, as typing does.
bool TypeChar(ScreenSet& set, const unsigned char* bytes, int width)
{
    int c = set.state.cursor;
    if (width == 2 && ColumnOf(c) == kColumns - 1)
        c = (c + 1) % kCells; // a pair does not fit the last column: it starts the next row
    for (int i = c; i < c + width; ++i)
        if (IsProtected(set, i))
            return false;
    if (set.state.insertMode) {
        const int end = FieldEnd(set, c);
        if (end - c < width || !IsBlankRange(set, end - width, end))
            return false; // the field is full: inserting would push text out
        std::memmove(set.text.cells + c + width, set.text.cells + c, size_t(end - width - c));
    } else {
        // Overwriting half of a pair leaves the other half as a blank.
        const int first = CharStart(set, c);
        const int last = c + width - 1;
        const int lastStart = CharStart(set, last);
        const bool trailBeyond = lastStart + CharWidth(set, lastStart) - 1 > last;
        if ((first < c && IsProtected(set, first)) || (trailBeyond && IsProtected(set, last + 1)))
            return false;
        if (first < c)
            set.text.cells[first] = kBlank;
        if (trailBeyond)
            set.text.cells[last + 1] = kBlank;
    }
    std::memcpy(set.text.cells + c, bytes, size_t(width));
    MarkRow(set, RowOf(c));
    SetCursor(set, c + width);
    return true;
}

// Splits keyed text into characters; false when any of it cannot be typed.
bool SplitKeyedText(const KeyEvent& event, const EngineTables& tables,
                    std::vector<unsigned char>& bytes, std::vector<int>& widths)
{
    if (event.length < 0 || event.length > kKeyTextSize)
        return false;
    const auto* text = reinterpret_cast<const unsigned char*>(event.text);
    // Keyed Big5 is converted whole; the walk below reads the keyed bytes for what is a pair
    // and the converted ones for the code (the conversion keeps every pair in its place).
    char converted[kKeyTextSize];
    const auto* codes = text;
    if (tables.traditional) {
        kavloglyph::Big5ToGbText(event.text, size_t(event.length), converted);
        codes = reinterpret_cast<const unsigned char*>(converted);
    }
    for (int i = 0; i < event.length; ++i) {
        const unsigned char b = text[i];
        if (b >= 0x20 && b < 0x7F) {
            bytes.push_back(b);
            widths.push_back(1);
            continue;
        }
        if (!platform::IsGbkLeadByte(b) || i + 1 >= event.length ||
            !platform::IsGbkTrailByte(text[i + 1]))
            return false; // a control byte or half a pair
        const uint16_t code = uint16_t(codes[i] << 8 | codes[i + 1]);
        if (!IsAcceptedGbkCode(code, tables.pinyin))
            return false;
        bytes.push_back(uint8_t(code >> 8));
        bytes.push_back(uint8_t(code & 0xFF));
        widths.push_back(2);
        ++i;
    }
    return true;
}

int TypeText(ScreenSet& set, const KeyEvent& event, const EngineTables& tables)
{
    std::vector<unsigned char> bytes;
    std::vector<int> widths;
    if (!SplitKeyedText(event, tables, bytes, widths))
        return 0;
    size_t at = 0;
    for (int width : widths) {
        if (!TypeChar(set, bytes.data() + at, width))
            return 0; // stopped by a protected cell or a full field; what was typed stays
        at += size_t(width);
    }
    return 1;
}

void ClearText(ScreenSet& set, bool attributesToo)
{
    std::memset(set.text.cells, kBlank, sizeof set.text.cells);
    if (attributesToo) {
        std::memset(set.attributes.cells, 0, sizeof set.attributes.cells);
        std::memset(set.state.cellFlags, 0, sizeof set.state.cellFlags);
    }
    set.state.cursor = 0;
    set.state.paintRow = 0;
    MarkAllRows(set);
}

void CopyRow(ScreenSet& set, int to, int from)
{
    std::memcpy(set.text.cells + to * kColumns, set.text.cells + from * kColumns, kColumns);
    std::memcpy(set.attributes.cells + to * kColumns, set.attributes.cells + from * kColumns,
                kColumns * sizeof(uint16_t));
    std::memcpy(set.state.cellFlags + to * kColumns, set.state.cellFlags + from * kColumns,
                kColumns * sizeof(uint16_t));
    MarkRow(set, to);
}

void BlankRowAll(ScreenSet& set, int row, uint16_t attribute = 0, uint16_t flags = 0)
{
    std::memset(set.text.cells + row * kColumns, kBlank, kColumns);
    std::fill_n(set.attributes.cells + row * kColumns, kColumns, attribute);
    std::fill_n(set.state.cellFlags + row * kColumns, kColumns, flags);
    MarkRow(set, row);
}

bool RowIsBlank(const ScreenSet& set, int row)
{
    return IsBlankRange(set, row * kColumns, (row + 1) * kColumns);
}

// The line functions (delete, insert and duplicate line) move, copy or overwrite whole rows
// with their cell flags. They refuse whenever a row they would read or change holds a
// protected cell, rather than act on the unprotected cells alone: a form's field belongs to
// its row and label, so moving field text between rows would put it beside the wrong label.
// Refused, nothing changes, so every protected cell keeps its text and its flag.
bool RowsHoldProtected(const ScreenSet& set, int firstRow, int endRow)
{
    for (int i = firstRow * kColumns; i < endRow * kColumns; ++i)
        if (IsProtected(set, i))
            return true;
    return false;
}

// Rows from `row` down move one row down; the last row must be blank.
bool OpenRow(ScreenSet& set, int row)
{
    if (!RowIsBlank(set, kRows - 1))
        return false;
    for (int r = kRows - 1; r > row; --r)
        CopyRow(set, r, r - 1);
    return true;
}

void DeleteRow(ScreenSet& set, int row)
{
    for (int r = row; r < kRows - 1; ++r)
        CopyRow(set, r, r + 1);
    BlankRowAll(set, kRows - 1);
}

int LastNonBlank(const ScreenSet& set, int begin, int end)
{
    for (int i = end - 1; i >= begin; --i)
        if (set.text.cells[i] != kBlank)
            return i;
    return -1;
}

// Deletes the character at `offset`: the rest of its field moves left.
bool DeleteCharAt(ScreenSet& set, int offset)
{
    if (CharTouchesProtected(set, offset))
        return false;
    const int width = CharWidth(set, offset);
    const int end = FieldEnd(set, offset);
    std::memmove(set.text.cells + offset, set.text.cells + offset + width,
                 size_t(end - offset - width));
    std::memset(set.text.cells + end - width, kBlank, size_t(width));
    MarkRow(set, RowOf(offset));
    return true;
}

int Transmit(ScreenSet& set, TransmitFrame* frame, const EngineTables& tables)
{
    if (!frame)
        return 0;
    const std::string plain = EntryText(set);
    std::string coded;
    EncodeHostText(plain, tables.pinyin, tables.hostPinyin, coded);
    if (!WriteTransmitFrame(set.state, coded, *frame))
        return 0;
    const size_t kept = std::min(plain.size(), size_t(kOutputTextSize));
    std::memcpy(set.output.text, plain.data(), kept);
    set.output.length = int32_t(kept);
    set.state.transmitRequest = 1;
    set.state.paintRow = uint16_t(RowOf(set.state.cursor) + 1);
    SetLock(set, kLockAwaitingReply, "entry transmitted", tables);
    return 1;
}

std::string_view CityName(const CityCodeBlock& block, const char code[3])
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
    auto entry = [&](int letter) { return int(bytes[2 * letter] | (bytes[2 * letter + 1] << 8)); };
    const int letter = code[0] - 'A';
    const int first = std::max(entry(letter), 1);
    const int end = std::min(entry(letter + 1), kCityRecordCount);
    std::string_view name;
    for (int k = first; k < end; ++k) {
        const char* record = reinterpret_cast<const char*>(bytes + kCityRecordsOffset + k * kCityRecordSize);
        if (std::memcmp(record, code, 3) == 0) // the last match counts
            name = std::string_view(record + kCityNameStart,
                                    strnlen(record + kCityNameStart, kCityRecordSize - kCityNameStart));
    }
    return name;
}

int CityNameKey(ScreenSet& set, const EngineTables& tables)
{
    const int c = set.state.cursor;
    if (!tables.cities || ColumnOf(c) < 3)
        return 0;
    char code[3];
    for (int i = 0; i < 3; ++i) {
        char ch = set.text.cells[c - 3 + i];
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z' || IsProtected(set, c - 3 + i))
            return 0;
        code[i] = ch;
    }
    std::string name(CityName(*tables.cities, code));
    if (name.empty())
        return 0;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x80)
            continue;
        if (!platform::IsGbkLeadByte(b) || i + 1 >= name.size() ||
            !platform::IsGbkTrailByte(static_cast<unsigned char>(name[i + 1])))
            return 0; // a name that is not whole GBK stays off the screen
        ++i;
    }
    if (tables.traditional) // the block holds Big5 names on such a system
        kavloglyph::Big5ToGbText(name.data(), name.size(), name.data());
    const int begin = c - 3;
    const int end = FieldEnd(set, begin);
    const int grow = int(name.size()) - 3;
    if (begin + int(name.size()) > end || (grow > 0 && !IsBlankRange(set, end - grow, end)))
        return 0; // the name does not fit its field
    if (grow > 0)
        std::memmove(set.text.cells + c + grow, set.text.cells + c, size_t(end - grow - c));
    else if (grow < 0) {
        std::memmove(set.text.cells + c + grow, set.text.cells + c, size_t(end - c));
        std::memset(set.text.cells + end + grow, kBlank, size_t(-grow));
    }
    std::memcpy(set.text.cells + begin, name.data(), name.size());
    MarkRow(set, RowOf(begin));
    SetCursor(set, begin + int(name.size()));
    return 1;
}

bool IsFieldStart(const ScreenSet& set, int offset)
{
    return !IsProtected(set, offset) && (offset == 0 || IsProtected(set, offset - 1));
}

// Where a tab goes: after a tab-stop mark, or on a host form to the start of a field.
bool IsTabTarget(const ScreenSet& set, int offset, bool form)
{
    if (form)
        return IsFieldStart(set, offset);
    return offset > 0 && At(set, offset - 1) == kTabStopMark;
}

int FindTabStop(const ScreenSet& set, bool forward)
{
    const int c = set.state.cursor;
    const bool form = set.attributes.cells[0] & kAttrFullScreen;
    for (int step = 1; step <= kCells; ++step) {
        // forward: the next target after the cursor; backward: the start of the cursor's
        // field, or of the one before when the cursor is on it
        const int i = ((forward ? c + step : c - step) % kCells + kCells) % kCells;
        if (IsTabTarget(set, i, form))
            return i;
    }
    return -1;
}

int FunctionKey(ScreenSet& set, int32_t code, TransmitFrame* frame, const EngineTables& tables)
{
    ScreenState& st = set.state;
    const int c = st.cursor;
    const int row = RowOf(c);
    switch (code) {
    case kSetSoe: {
        const unsigned char mark = kStartOfEntryMark;
        return TypeChar(set, &mark, 1);
    }
    case kSetTabStop: {
        const unsigned char mark = kTabStopMark;
        return TypeChar(set, &mark, 1);
    }
    case kCarriageReturn:
        SetCursor(set, RowStart(c));
        return 1;
    case kReturn:
        SetCursor(set, (row + 1) % kRows * kColumns);
        return 1;
    case kXmit:
        return Transmit(set, frame, tables);
    case kEraseAllExceptAttrib:
        ClearText(set, false);
        return 1;
    case kClearScreen:
        ClearText(set, true);
        return 1;
    case kClearAll:
        ClearText(set, true);
        st.historyCount = 0;
        st.historyNext = 0;
        return 1;
    case kEraseToScreenEnd:
        BlankWritable(set, c, kCells);
        return 1;
    case kEraseToLineEnd:
        BlankWritable(set, c, RowStart(c) + kColumns);
        return 1;
    case kEraseWholeLine:
        BlankWritable(set, RowStart(c), RowStart(c) + kColumns);
        SetCursor(set, RowStart(c));
        return 1;
    case kDeleteLine: // the cursor's row and every row below it change
        if (RowsHoldProtected(set, row, kRows))
            return 0;
        DeleteRow(set, row);
        SetCursor(set, RowStart(c));
        return 1;
    case kInsertLine:
        if (RowsHoldProtected(set, row, kRows) || !OpenRow(set, row))
            return 0;
        BlankRowAll(set, row);
        SetCursor(set, RowStart(c));
        return 1;
    case kDuplicateLine: // the row above is copied, flags too, onto the cursor's row
        if (row == 0 || RowsHoldProtected(set, row - 1, row + 1))
            return 0;
        CopyRow(set, row, row - 1);
        return 1;
    case kDuplicateLineInsert:
        if (row == kRows - 1 || RowsHoldProtected(set, row, kRows) || !OpenRow(set, row + 1))
            return 0;
        CopyRow(set, row + 1, row);
        SetCursor(set, c + kColumns);
        return 1;
    case kKeyboardUnlock:
        ClearLock(set, st.lockReasons, "keyboard unlock key", tables);
        return 1;
    case kInsert:
        st.insertMode = st.insertMode ? 0 : 1;
        return 1;
    case kGoScreenHome:
        SetCursor(set, 0);
        return 1;
    case kGoScreenEnd:
        SetCursor(set, std::min(LastNonBlank(set, 0, kCells) + 1, kCells - 1));
        return 1;
    case kGoToLineHome:
        SetCursor(set, RowStart(c));
        return 1;
    case kGoToLineEnd: {
        const int last = LastNonBlank(set, RowStart(c), RowStart(c) + kColumns);
        SetCursor(set, last < 0 ? RowStart(c) : std::min(last + 1, RowStart(c) + kColumns - 1));
        return 1;
    }
    case kGoLeft:
        SetCursor(set, c == 0 ? kCells - 1 : CharStart(set, c - 1));
        SetCursor(set, CharStart(set, st.cursor));
        return 1;
    case kGoRight:
        SetCursor(set, c + CharWidth(set, c));
        return 1;
    case kGoUp:
        SetCursor(set, c - kColumns);
        SetCursor(set, CharStart(set, st.cursor));
        return 1;
    case kGoDown:
        SetCursor(set, c + kColumns);
        SetCursor(set, CharStart(set, st.cursor));
        return 1;
    case kGoToNextTabStop:
    case kGoToPriorTabStop: {
        const int to = FindTabStop(set, code == kGoToNextTabStop);
        if (to < 0)
            return 0;
        SetCursor(set, to);
        return 1;
    }
    case kDeleteAChar:
        return DeleteCharAt(set, c);
    case kBackspace: {
        if (c == 0)
            return 0;
        const int before = CharStart(set, c - 1);
        if (CharTouchesProtected(set, before))
            return 0;
        if (st.insertMode) {
            if (!DeleteCharAt(set, before))
                return 0;
        } else {
            std::memset(set.text.cells + before, kBlank, size_t(CharWidth(set, before)));
            MarkRow(set, RowOf(before));
        }
        SetCursor(set, before);
        return 1;
    }
    case kCityName:
        return CityNameKey(set, tables);
    default:
        return 0; // view and undo functions, and codes nothing carries out
    }
}

// Moves the live screen into the history ring and blanks it.
void PushScreen(ScreenSet& set, uint16_t attribute)
{
    ScreenState& st = set.state;
    if (st.historyNext < 0 || st.historyNext >= kHistoryScreens)
        st.historyNext = 0;
    std::memcpy(set.history.screens[st.historyNext], set.text.cells, kCells);
    st.historyNext = (st.historyNext + 1) % kHistoryScreens;
    st.historyCount = std::min(std::max(st.historyCount, 0) + 1, kHistoryScreens);
    std::memset(set.text.cells, kBlank, kCells);
    std::fill_n(set.attributes.cells, kCells, attribute);
    std::memset(set.state.cellFlags, 0, sizeof set.state.cellFlags);
}

} // namespace

void ResetScreenSet(ScreenSet& set)
{
    std::memset(&set, 0, sizeof set);
    std::memset(set.text.cells, kBlank, sizeof set.text.cells);
}

std::string EntryText(const ScreenSet& set)
{
    const int cursor = std::clamp(set.state.cursor, 0, kCells - 1);
    int start = 0;
    for (int i = cursor - 1; i >= 0; --i)
        if (At(set, i) == kStartOfEntryMark) {
            start = i + 1;
            break;
        }
    std::string text;
    for (int row = RowOf(start); row <= RowOf(cursor); ++row) {
        const int begin = row == RowOf(start) ? start : row * kColumns;
        if (row == RowOf(cursor)) {
            text.append(set.text.cells + begin, size_t(cursor - begin));
            break;
        }
        const int end = LastNonBlank(set, begin, (row + 1) * kColumns) + 1;
        if (end > begin)
            text.append(set.text.cells + begin, size_t(end - begin));
        text.append("\r\n");
    }
    return text;
}

bool WriteTransmitFrame(const ScreenState& state, std::string_view codedText, TransmitFrame& frame)
{
    const size_t total = 8 + codedText.size();
    if (total > size_t(kMaxFrameBytes))
        return false;
    unsigned char* out = frame.frame;
    *out++ = kSoh;
    *out++ = uint8_t(state.rid);
    *out++ = uint8_t(state.sid);
    *out++ = uint8_t(state.did);
    *out++ = kStx;
    *out++ = uint8_t(RowOf(state.cursor) + 0x20);
    *out++ = uint8_t(ColumnOf(state.cursor) + 0x20);
    std::memcpy(out, codedText.data(), codedText.size());
    out += codedText.size();
    *out++ = kEtx;
    frame.length = uint16_t(total);
    return true;
}

int ApplyKeyEvent(ScreenSet& set, const KeyEvent& event, TransmitFrame* frame,
                  const EngineTables& tables)
{
    // The document may have placed the cursor anywhere, even on the second half of a pair.
    SetCursor(set, set.state.cursor);
    SetCursor(set, CharStart(set, set.state.cursor));
    if (set.state.lockReasons && event.action != kKeyboardUnlock)
        return 0;
    if (event.action == kActionText)
        return TypeText(set, event, tables);
    return FunctionKey(set, event.action, frame, tables);
}

int PaintHostFrame(ScreenSet& set, const unsigned char* data, int length,
                   const EngineTables& tables)
{
    if (!data || length < 0)
        return 0;
    ScreenState& st = set.state;
    HostFrameReader reader(data, length);
    const bool form = reader.IsForm();
    const uint16_t attribute = form ? kAttrFullScreen : 0;
    int pos;
    if (form) {
        std::memset(set.text.cells, kBlank, kCells);
        std::fill_n(set.attributes.cells, kCells, attribute);
        std::memset(st.cellFlags, 0, sizeof st.cellFlags);
        pos = 0;
    } else {
        pos = std::min<int>(st.paintRow, kRows) * kColumns;
    }
    int blankedRow = form ? 0 : -1;
    bool highlight = false;
    bool atRowEnd = false; // the last cell written filled its row: a line end adds no row
    auto enterCell = [&] {
        if (pos >= kCells) {
            PushScreen(set, attribute);
            pos = 0;
            blankedRow = 0;
        }
        if (RowOf(pos) != blankedRow) {
            BlankRowAll(set, RowOf(pos), attribute);
            blankedRow = RowOf(pos);
        }
    };
    auto put = [&](unsigned char b) {
        set.text.cells[pos] = char(b);
        set.attributes.cells[pos] = attribute | (highlight ? kAttrHighlight : 0);
        ++pos;
    };
    for (;;) {
        if (reader.AtPrintable()) {
            // A run of printable text goes in whole, up to the end of its row.
            enterCell();
            int count = 0;
            const unsigned char* run = reader.TakeRun(kColumns - ColumnOf(pos), count);
            std::memcpy(set.text.cells + pos, run, size_t(count));
            std::fill_n(set.attributes.cells + pos, count,
                        uint16_t(attribute | (highlight ? kAttrHighlight : 0)));
            pos += count;
            atRowEnd = ColumnOf(pos) == 0;
            continue;
        }
        const HostFrameReader::Token t = reader.Next();
        if (t.kind == HostFrameReader::Kind::End)
            break;
        if (t.kind == HostFrameReader::Kind::LineEnd) {
            if (!atRowEnd) {
                enterCell(); // an empty line still blanks its row
                pos = (RowOf(pos) + 1) * kColumns;
            }
            atRowEnd = false;
            continue;
        }
        enterCell();
        if (t.kind == HostFrameReader::Kind::Pair) {
            if (ColumnOf(pos) == kColumns - 1) {
                put(kBlank); // a pair does not fit the last column
                enterCell();
            }
            put(t.first);
            put(t.second);
        } else {
            if (t.first == kHighlightEnd)
                highlight = false;
            put(t.first);
            if (t.first == kHighlightStart)
                highlight = true;
        }
        atRowEnd = ColumnOf(pos) == 0;
    }
    if (pos >= kCells) {
        st.cursor = kCells - 1;
        st.paintRow = kRows;
    } else {
        st.cursor = pos;
        st.paintRow = uint16_t(ColumnOf(pos) == 0 ? RowOf(pos) : RowOf(pos) + 1);
    }
    if (form) {
        int firstField = -1;
        for (int i = 0; i < kCells; ++i) {
            const bool field = set.text.cells[i] == '_';
            st.cellFlags[i] = field ? 0 : kCellProtected;
            if (field && firstField < 0)
                firstField = i;
        }
        if (firstField >= 0)
            st.cursor = firstField;
        st.paintRow = 0;
    }
    MarkAllRows(set);
    ClearLock(set, kLockAwaitingReply, "reply painted", tables);
    return 1;
}

} // namespace inputengine
