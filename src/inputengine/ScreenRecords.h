#pragma once
// The fixed records a session document owns per screen set and hands to the input engine,
// and the key event and transmit block that travel with each call. Byte layouts are shared
// with the terminal program, so every size is pinned. No Qt.

#include <cstddef>
#include <cstdint>

namespace inputengine {

constexpr int kRows = 24;
constexpr int kColumns = 80;
constexpr int kCells = kRows * kColumns;      // 1920
constexpr int kHistoryScreens = 264;
constexpr int kKeyTextSize = 1920;
constexpr int kFrameCapacity = 65536;
// The host link carries at most this many bytes of frame; a longer entry is refused.
constexpr int kMaxFrameBytes = 65528;
constexpr int kOutputTextSize = 6128;

// Screen text bytes with a meaning of their own.
constexpr unsigned char kStartOfEntryMark = 16;
constexpr unsigned char kTabStopMark = 127;
constexpr unsigned char kHighlightStart = 28;
constexpr unsigned char kHighlightEnd = 29;
constexpr char kBlank = ' ';

// Reasons the keyboard is locked (ScreenState::lockReasons); any set bit refuses keys but
// the unlock key.
enum LockReason : uint32_t {
    kLockAwaitingReply = 0x0001, // an entry was transmitted and its reply is not painted yet
};

// ScreenState::cellFlags bits.
enum CellFlag : uint16_t {
    kCellProtected = 0x0001, // typing here is refused (host form outside its "_" fields)
};

// ScreenAttributes bits.
enum CellAttribute : uint16_t {
    kAttrHighlight = 0x0001,  // inside a host 28 ... 29 run
    kAttrFullScreen = 0x0002, // the cell belongs to a host full-screen form
};

// ScreenState::rowFlags bits.
enum RowFlag : uint16_t {
    kRowChanged = 0x0001, // text or attributes changed since the document last cleared it
};

// Key event action for typed text; other actions are function codes (FunctionCodes.h).
constexpr int32_t kActionText = 403;

struct ScreenState {
    int32_t cursor;          // row * 80 + column
    int32_t insertMode;      // 0 overwrite, 1 insert
    uint32_t lockReasons;    // LockReason bits
    int32_t transmitRequest; // set when a frame was written; the document clears it
    // The header of the last received block, stored by the view: A, B, RID, SID, DID.
    uint16_t headerA;
    uint16_t headerB;
    uint16_t rid;
    uint16_t sid;
    uint16_t did;
    uint16_t paintRow;       // row the next host frame starts on
    int32_t historyNext;     // ScreenHistory slot the next pushed screen goes to
    int32_t historyCount;    // screens held, at most 264
    uint8_t reserved[4];
    uint16_t rowFlags[kRows];
    uint16_t cellFlags[kCells];
};

struct ScreenText {
    char cells[kCells]; // row-major GBK, blank-filled
};

struct ScreenAttributes {
    uint16_t cells[kCells];
};

// The screens that left the top of the live screen, a ring of 264.
struct ScreenHistory {
    char screens[kHistoryScreens][kCells];
};

// The last transmitted entry as plain GBK, rows joined by CR LF.
struct HostOutputBlock {
    int32_t length;
    char text[kOutputTextSize];
};

// Four saved screens the document keeps beside the live one; the engine leaves them alone.
struct SavedScreens {
    char screens[4][kCells];
};

struct ScreenSet {
    ScreenState state;
    ScreenText text;
    ScreenAttributes attributes;
    ScreenHistory history;
    HostOutputBlock output;
    SavedScreens saved;
};

struct KeyEvent {
    int32_t action;            // kActionText or a function code
    char text[kKeyTextSize];   // typed text (GBK) for kActionText
    int32_t length;
};

// The program's transmit area: the document fills the two link address words, the engine
// the length and the frame.
struct TransmitFrame {
    uint16_t address1;
    uint16_t address2;
    uint16_t length;
    unsigned char frame[kFrameCapacity];
};

static_assert(sizeof(ScreenState) == 3928);
static_assert(offsetof(ScreenState, cellFlags) == 88);
static_assert(sizeof(ScreenText) == 1920);
static_assert(sizeof(ScreenAttributes) == 3840);
static_assert(sizeof(ScreenHistory) == 264 * 1920);
static_assert(sizeof(HostOutputBlock) == 6132);
static_assert(sizeof(SavedScreens) == 7680);
static_assert(sizeof(ScreenSet) == 3928 + 1920 + 3840 + 264 * 1920 + 6132 + 7680);
static_assert(sizeof(KeyEvent) == 1928);
static_assert(sizeof(TransmitFrame) == 65542);
static_assert(offsetof(TransmitFrame, frame) == 6);

// Puts a screen set in its start state: blank text, no attributes, cursor home, unlocked.
void ResetScreenSet(ScreenSet& set);

} // namespace inputengine
