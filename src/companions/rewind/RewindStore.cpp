#include "companions/rewind/RewindStore.h"

#include "platform/Notice.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace rewindlib {
namespace {

constexpr int kLastColumn = kColumns - 1;

void Show(Message id)
{
    platform::ShowNotice(MessageText(id), kCaption);
}

// A byte above 0x80: the first or second byte of a double-byte character.
bool IsHigh(char c)
{
    return static_cast<unsigned char>(c) > 0x80;
}

int NextRow(int row, int n)
{
    return row + 1 >= n ? 0 : row + 1;
}

char* Line(RewindSession& session, int row)
{
    return session.snapshot.extraLines->data() + static_cast<size_t>(row) * kColumns;
}

std::optional<std::string> CopyBlock(const char* block, size_t size)
{
    if (!block) {
        return std::nullopt;
    }
    return std::string(block, size);
}

// A new block with `bytes`, freed by the caller with FreeRewindBlock.
char* NewBlock(const std::string& bytes)
{
    char* block = static_cast<char*>(std::malloc(bytes.size()));
    if (block) {
        std::memcpy(block, bytes.data(), bytes.size());
    }
    return block;
}

RewindEntry EntryOf(const RewindSnapshot& snapshot, int kind, Position before, Position after,
                    int stamp)
{
    return RewindEntry{kind, snapshot.text, snapshot.attributes, snapshot.extraLines, snapshot.n,
                       before, after, stamp};
}

// Sets the snapshot's extra lines from an entry, keeping n and the block's size together.
void TakeExtraLines(RewindSnapshot& snapshot, const RewindEntry& entry)
{
    snapshot.extraLines = entry.extraLines;
    snapshot.n = entry.extraLines ? entry.n : 0;
}

// Column of the first byte of the character that covers `col`, scanning from column 0.
int StartOfCharacter(const char* line, int col)
{
    for (int c = 0; c < kColumns;) {
        if (IsHigh(line[c]) && c + 1 < kColumns) {
            if (c + 1 == col) {
                return c;
            }
            c += 2;
        } else {
            ++c;
        }
    }
    return col;
}

// Column of the last byte of the character that begins at `col`; a lead byte in the last
// column has no second byte in the line and stays where it is.
int EndOfCharacter(const char* line, int col)
{
    for (int c = 0; c < kColumns;) {
        if (IsHigh(line[c]) && c + 1 < kColumns) {
            if (c == col) {
                return c + 1;
            }
            c += 2;
        } else {
            ++c;
        }
    }
    return col;
}

bool Before(Position a, Position b)
{
    return a.row != b.row ? a.row < b.row : a.col < b.col;
}

} // namespace

const char* MessageText(Message id)
{
    switch (id) {
    case kNoSuchSession:
        return "No such session record!";
    case kDeleteInOneArea:
        return "Please delete charactors in one area at once!";
    case kPositionError:
        return "Position error!";
    }
    return "";
}

void AddFront(std::deque<RewindEntry>& list, RewindEntry entry)
{
    if (list.size() >= kHistoryCapacity) {
        list.pop_back();
    }
    list.push_front(std::move(entry));
}

const RewindSession* RewindStore::Find(int key) const
{
    auto it = m_sessions.find(key);
    return it == m_sessions.end() ? nullptr : &it->second;
}

RewindSession* RewindStore::Lookup(int key)
{
    auto it = m_sessions.find(key);
    if (it == m_sessions.end()) {
        Show(kNoSuchSession);
        return nullptr;
    }
    return &it->second;
}

RewindSession* RewindStore::LookupForEdit(int key)
{
    RewindSession* session = Lookup(key);
    if (session && session->unitOpen == 0) {
        // The unit's starting state heads the edit history, so undoing its first edit
        // goes back there.
        RewindEntry start = session->unitHistory.done.front();
        session->snapshot.text = start.text;
        AddFront(session->editHistory.done, std::move(start));
    }
    return session;
}

bool RewindStore::CheckPosition(const RewindSession& session, Position at)
{
    bool inside = at.col >= 0 && at.col <= kLastColumn && at.row >= 0;
    if (at.Area() == 1) {
        inside = inside && at.row < session.snapshot.n && session.snapshot.extraLines;
    } else if (at.Area() == 0) {
        inside = inside && at.row < kScreenRows;
    } else {
        inside = false;
    }
    if (!inside) {
        Show(kPositionError);
    }
    return inside;
}

void RewindStore::Record(RewindSession& session, int kind, Position before, Position after)
{
    AddFront(session.editHistory.done,
             EntryOf(session.snapshot, kind, before, after, session.unitOpen));
    session.unitOpen = 1;
}

void RewindStore::InitTextData(int key, Position at, const RewindTextBuffers* state)
{
    RewindSession& session = m_sessions[key];
    session.unitOpen = 0;
    session.redoCount = 0;
    RewindSnapshot& snapshot = session.snapshot;
    snapshot = RewindSnapshot{};
    if (state) {
        snapshot.text = CopyBlock(state->text, kScreenBytes);
        snapshot.attributes = CopyBlock(state->attributes, kScreenBytes);
        if (state->n > 0) {
            snapshot.n = state->n;
            const size_t size = static_cast<size_t>(state->n) * kColumns;
            snapshot.extraLines = state->extraLines ? std::string(state->extraLines, size)
                                                    : std::string(size, ' ');
        }
    }
    const RewindEntry initial = EntryOf(snapshot, kInitial, at, at, 0);
    for (RewindHistory* history : {&session.unitHistory, &session.editHistory}) {
        history->done.assign(1, initial);
        history->undone.assign(1, initial);
    }
}

void RewindStore::InputChar(int key, Position at, unsigned char ch)
{
    RewindSession* session = LookupForEdit(key);
    if (!session || !CheckPosition(*session, at) || at.Area() != 1) {
        return;
    }
    char* line = Line(*session, at.row);
    const int col = at.col;
    if (!at.Insert()) {
        if (IsHigh(line[col]) && col < kLastColumn) {
            // The second byte of the character typed over goes.
            line[col] = static_cast<char>(ch);
            std::memmove(line + col + 1, line + col + 2, kLastColumn - col - 1);
            line[kLastColumn] = ' ';
        } else {
            line[col] = static_cast<char>(ch);
        }
    } else {
        const bool lastWasHigh = IsHigh(line[kLastColumn]);
        std::memmove(line + col + 1, line + col, kLastColumn - col);
        if (lastWasHigh) {
            line[kLastColumn] = ' ';
        }
        line[col] = static_cast<char>(ch);
    }
    Position cursor = at;
    if (++cursor.col == kColumns) {
        cursor.col = 0;
        cursor.row = NextRow(cursor.row, session->snapshot.n);
    }
    Record(*session, kInputChar, cursor, cursor);
}

void RewindStore::InputString(int key, Position at, const char* text)
{
    RewindSession* session = LookupForEdit(key);
    if (!session || !CheckPosition(*session, at) || at.Area() != 1) {
        return;
    }
    const std::string bytes = text ? text : "";
    const size_t length = bytes.size();
    // Which bytes begin a double-byte character, counted from the start of the text.
    std::string lead(length, 0);
    for (size_t i = 0; i < length;) {
        if (IsHigh(bytes[i])) {
            lead[i] = 1;
            i += 2;
        } else {
            ++i;
        }
    }
    const int n = session->snapshot.n;
    int row = at.row;
    int col = at.col;
    size_t i = 0;
    while (i < length) {
        bool wrapped = false;
        while (i < length && col < kColumns && bytes[i] != '\r') {
            char* line = Line(*session, row);
            if (at.Insert()) {
                std::memmove(line + col + 1, line + col, kLastColumn - col);
            }
            if (col == kLastColumn && lead[i]) {
                // A character never splits across rows: it goes to the next one.
                line[kLastColumn] = ' ';
                row = NextRow(row, n);
                col = 0;
                continue;
            }
            line[col] = bytes[i];
            ++i;
            ++col;
        }
        if (col == kColumns) {
            row = NextRow(row, n);
            col = 0;
            wrapped = true;
        }
        if (i < length && bytes[i] == '\r') {
            i += 2;
            if (!wrapped) {
                row = NextRow(row, n);
                col = 0;
            }
        }
    }
    Record(*session, kInputString, at, Position{at.where, row, col});
}

void RewindStore::DeleteChar(int key, Position at, unsigned char mode)
{
    RewindSession* session = LookupForEdit(key);
    if (!session || !CheckPosition(*session, at) || at.Area() != 1) {
        return;
    }
    Position cursor = at;
    char* line = Line(*session, at.row);
    const int col = at.col;
    if (mode != 0) {
        if (IsHigh(line[col]) && col < kLastColumn - 1) {
            std::memmove(line + col, line + col + 2, kLastColumn - col - 1);
            line[kLastColumn - 1] = line[kLastColumn] = ' ';
        } else if (!IsHigh(line[col]) && col < kLastColumn) {
            std::memmove(line + col, line + col + 1, kLastColumn - col);
            line[kLastColumn] = ' ';
        }
    } else if (col > 0) {
        // At column 1 a high byte 0 has nothing before it to pair with: it goes alone.
        const int width = IsHigh(line[col - 1]) && col >= 2 ? 2 : 1;
        std::memmove(line + col - width, line + col, kColumns - col);
        std::memset(line + kColumns - width, ' ', width);
        cursor.col = col - width;
    } else {
        cursor.row = at.row == 0 ? session->snapshot.n - 1 : at.row - 1;
        char* previous = Line(*session, cursor.row);
        const bool wasHigh = IsHigh(previous[kLastColumn]);
        previous[kLastColumn] = ' ';
        cursor.col = kLastColumn;
        if (wasHigh) {
            previous[kLastColumn - 1] = ' ';
            cursor.col = kLastColumn - 1;
        }
    }
    Record(*session, kDeleteChar, cursor, cursor);
}

void RewindStore::DeleteString(int key, Position first, Position last)
{
    RewindSession* session = LookupForEdit(key);
    if (!session || !CheckPosition(*session, first) || !CheckPosition(*session, last)) {
        return;
    }
    if (first.Area() != last.Area()) {
        Show(kDeleteInOneArea);
        return;
    }
    if (Before(last, first)) {
        std::swap(first, last);
    }
    if (first.Area() == 1) {
        // Whole characters only; every column stays inside its line.
        first.col = StartOfCharacter(Line(*session, first.row), first.col);
        last.col = std::min(EndOfCharacter(Line(*session, last.row), last.col), kLastColumn);
        char* line1 = Line(*session, first.row);
        if (first.row == last.row) {
            const int count = last.col - first.col + 1;
            std::memmove(line1 + first.col, line1 + first.col + count, kColumns - first.col - count);
            std::memset(line1 + kColumns - count, ' ', count);
        } else {
            const int n = session->snapshot.n;
            std::string& lines = *session->snapshot.extraLines;
            const std::string rest = lines.substr(static_cast<size_t>(last.row) * kColumns + last.col + 1,
                                                  kLastColumn - last.col);
            const std::string below = lines.substr(static_cast<size_t>(last.row + 1) * kColumns);
            std::memset(line1 + first.col, ' ', kColumns - first.col);
            std::string joined = rest + std::string(kColumns - rest.size(), ' ') + below;
            joined.resize(static_cast<size_t>(n - first.row - 1) * kColumns, ' ');
            lines.replace(static_cast<size_t>(first.row + 1) * kColumns, joined.size(), joined);
        }
    }
    Record(*session, kDeleteString, first, last);
}

void RewindStore::InputWork(int key, Position at, const RewindTextBuffers* screen)
{
    RewindSession* session = Lookup(key);
    if (!session) {
        return;
    }
    if (session->unitOpen == 1) {
        RewindEntry last = session->editHistory.done.front();
        TakeExtraLines(session->snapshot, last);
        AddFront(session->unitHistory.done, std::move(last));
    }
    if (at.Area() == 1) {
        return;
    }
    RewindSnapshot& snapshot = session->snapshot;
    if (screen) {
        snapshot.text = CopyBlock(screen->text, kScreenBytes);
        snapshot.attributes = CopyBlock(screen->attributes, kScreenBytes);
    }
    AddFront(session->unitHistory.done, EntryOf(snapshot, kWorkEnd, at, at, session->unitOpen));
    session->unitOpen = 0;
}

void RewindStore::HandOut(RewindSession& session, const RewindEntry& entry, bool fromEditHistory,
                          RewindTextBuffers* out, int* position)
{
    RewindSnapshot& snapshot = session.snapshot;
    if (out) {
        out->n = entry.n;
    }
    if (fromEditHistory) {
        snapshot.n = entry.n;
    }
    if (entry.text) {
        if (out) {
            out->text = NewBlock(*entry.text);
        }
        snapshot.text = entry.text;
    }
    if (entry.n > 0 && entry.extraLines) {
        if (out) {
            out->extraLines = NewBlock(*entry.extraLines);
        }
        TakeExtraLines(snapshot, entry);
    }
    if (entry.attributes) {
        if (out) {
            out->attributes = NewBlock(*entry.attributes);
        }
        snapshot.attributes = entry.attributes;
    }
    if (!snapshot.extraLines) {
        snapshot.n = 0;
    }
    if (position) {
        const Position& at = entry.kind == kInputString ? entry.after : entry.before;
        position[0] = at.where;
        position[1] = at.row;
        position[2] = at.col;
    }
}

int RewindStore::Undo(int key, RewindTextBuffers* out, int* position)
{
    RewindSession* session = Lookup(key);
    if (!session) {
        return 1;
    }
    const bool fromEdit = session->unitOpen == 1;
    RewindHistory& history = fromEdit ? session->editHistory : session->unitHistory;
    if (history.done.size() <= 1) {
        return 1;
    }
    RewindEntry undone = std::move(history.done.front());
    history.done.pop_front();
    const int oldStamp = undone.stamp;
    undone.stamp = ++session->redoCount;
    AddFront(history.undone, std::move(undone));
    RewindEntry handed = history.done.front();
    // Stepping between the two histories: the state handed out is the one the other
    // history holds too, so it leaves this list.
    if (history.done.size() > 1 && session->unitOpen != oldStamp) {
        history.done.pop_front();
    }
    session->unitOpen = oldStamp;
    HandOut(*session, handed, fromEdit, out, position);
    return 0;
}

int RewindStore::Redo(int key, RewindTextBuffers* out, int* position)
{
    RewindSession* session = Lookup(key);
    if (!session) {
        return 1;
    }
    const uint32_t editStamp = static_cast<uint32_t>(session->editHistory.undone.front().stamp);
    const uint32_t unitStamp = static_cast<uint32_t>(session->unitHistory.undone.front().stamp);
    const bool fromUnit = unitStamp > editStamp;
    RewindHistory& history = fromUnit ? session->unitHistory : session->editHistory;
    if (history.undone.size() <= 1) {
        return 1;
    }
    if (fromUnit && session->unitOpen == 1) {
        AddFront(session->unitHistory.done, session->editHistory.done.front());
    } else if (!fromUnit && session->unitOpen == 0) {
        AddFront(session->editHistory.done, session->unitHistory.done.front());
    }
    RewindEntry redone = std::move(history.undone.front());
    history.undone.pop_front();
    RewindEntry again = redone;
    again.stamp = session->unitOpen;
    AddFront(history.done, std::move(again));
    if (redone.kind <= kDeleteString) {
        session->unitOpen = 1;
    } else if (redone.kind == kWorkEnd) {
        session->unitOpen = 0;
    }
    --session->redoCount;
    HandOut(*session, redone, !fromUnit, out, position);
    return 0;
}

bool RewindStore::CanUndo(int key)
{
    RewindSession* session = Lookup(key);
    if (!session) {
        return false;
    }
    const RewindHistory& history = session->unitOpen == 1 ? session->editHistory : session->unitHistory;
    return history.done.size() > 1;
}

bool RewindStore::CanRedo(int key)
{
    RewindSession* session = Lookup(key);
    if (!session || session->redoCount == 0) {
        return false;
    }
    const uint32_t editStamp = static_cast<uint32_t>(session->editHistory.undone.front().stamp);
    const uint32_t unitStamp = static_cast<uint32_t>(session->unitHistory.undone.front().stamp);
    const RewindHistory& history = unitStamp > editStamp ? session->unitHistory : session->editHistory;
    return history.undone.size() > 1;
}

void RewindStore::SetNewID(int oldKey, int newKey)
{
    // All records move together or none does.
    auto from = m_sessions.find(oldKey);
    if (from == m_sessions.end() || m_sessions.count(newKey) != 0) {
        Show(kNoSuchSession);
        return;
    }
    auto node = m_sessions.extract(from);
    node.key() = newKey;
    m_sessions.insert(std::move(node));
}

void RewindStore::CloseUndo(int key)
{
    if (m_sessions.erase(key) == 0) {
        Show(kNoSuchSession);
    }
}

} // namespace rewindlib
