#pragma once
// RewindStore: the records Rewind keeps per session key (unit-open flag, redo count,
// snapshot, unit history, edit history) and every operation of the exports on them. The
// exports hold one process-wide store; tests may read a session's records. Not locked: one
// caller thread.

#include "companions/rewind/Rewind.h"

#include <array>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace rewindlib {

constexpr int kScreenRows = 24;
constexpr int kColumns = 80;
constexpr int kScreenBytes = kScreenRows * kColumns;  // 1,920
constexpr size_t kHistoryCapacity = 100;

// Message ids of the library's string table.
enum Message { kNoSuchSession = 1, kDeleteInOneArea = 2, kPositionError = 3 };
const char* MessageText(Message id);
// The caption of the library's boxes.
constexpr const char* kCaption = "Rewind";

struct Position {
    int where = 0;
    int row = 0;
    int col = 0;
    int Area() const { return where & 0xFF; }
    bool Insert() const { return ((where >> 8) & 0xFF) == 1; }
};

// What made an entry.
enum EntryKind {
    kInputChar = 0,
    kInputString = 1,
    kDeleteChar = 2,
    kDeleteString = 3,
    kInitial = 4,
    kWorkEnd = 5,
};

// One remembered state; the blocks are owned copies or missing.
struct RewindEntry {
    int kind = kInitial;
    std::optional<std::string> text;        // 1,920 bytes
    std::optional<std::string> attributes;  // 1,920 bytes
    std::optional<std::string> extraLines;  // n x 80 bytes
    int n = 0;
    Position before;
    Position after;
    int stamp = 0;
};

// Both lists newest first, each holding at most kHistoryCapacity entries.
struct RewindHistory {
    std::deque<RewindEntry> done;
    std::deque<RewindEntry> undone;
};
void AddFront(std::deque<RewindEntry>& list, RewindEntry entry);

// The session's state as the library sees it.
struct RewindSnapshot {
    std::optional<std::string> text;
    std::optional<std::string> attributes;
    std::optional<std::string> extraLines;  // n x 80 bytes when n > 0
    int n = 0;
};

struct RewindSession {
    int unitOpen = 0;
    int redoCount = 0;
    RewindSnapshot snapshot;
    RewindHistory unitHistory;
    RewindHistory editHistory;
};

class RewindStore {
public:
    void InitTextData(int key, Position at, const RewindTextBuffers* state);
    void InputChar(int key, Position at, unsigned char ch);
    void InputString(int key, Position at, const char* text);
    void DeleteChar(int key, Position at, unsigned char mode);
    void DeleteString(int key, Position first, Position last);
    void InputWork(int key, Position at, const RewindTextBuffers* screen);
    int Undo(int key, RewindTextBuffers* out, int* position);
    int Redo(int key, RewindTextBuffers* out, int* position);
    bool CanUndo(int key);
    bool CanRedo(int key);
    void SetNewID(int oldKey, int newKey);
    void CloseUndo(int key);

    // The session's records; null when the key has none.
    const RewindSession* Find(int key) const;

private:
    // The session, or null after message 1.
    RewindSession* Lookup(int key);
    // A session with the unit opened when none was open; null after message 1.
    RewindSession* LookupForEdit(int key);
    static bool CheckPosition(const RewindSession& session, Position at);
    static void Record(RewindSession& session, int kind, Position before, Position after);
    void HandOut(RewindSession& session, const RewindEntry& entry, bool fromEditHistory,
                 RewindTextBuffers* out, int* position);

    std::map<int, RewindSession> m_sessions;
};

// The store behind the exports (the library's one instance).
RewindStore& TheRewindStore();

} // namespace rewindlib
