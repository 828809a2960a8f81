#pragma once
// Screen operations over an explicit screen set: one key event, one host frame, the
// outgoing entry. The session document owns the set; the engine keeps nothing between calls.
// Any thread, one call per screen set at a time. No Qt.

#include "inputengine/HostChineseCodec.h"
#include "inputengine/ScreenRecords.h"

#include <string>
#include <string_view>

struct CityCodeBlock;

namespace inputengine {

// The tables the engine reads, and how this system keys Chinese.
struct EngineTables {
    PinyinSource pinyin;
    const CityCodeBlock* cities = nullptr; // null while the city file has not been read
    bool traditional = false;              // keyed double-byte text is Big5
    bool hostPinyin = kPinyinOnHostLink;
    // Told of each lock set and clear, with its cause.
    void (*trace)(std::string_view line) = nullptr;
};

// Edits the screen for one key event; for transmit also writes the frame. 1 done, 0 refused
// (keyboard locked, protected cell, a code the engine does not carry out, bad text).
int ApplyKeyEvent(ScreenSet& set, const KeyEvent& event, TransmitFrame* frame,
                  const EngineTables& tables);

// Paints one host frame onto the screen. 1 done, 0 for a missing frame.
int PaintHostFrame(ScreenSet& set, const unsigned char* data, int length,
                   const EngineTables& tables);

// The entry the transmit key sends: from behind the last start-of-entry mark before the
// cursor (the screen start when there is none) to the cursor, rows joined by CR LF, trailing
// blanks of the rows before the cursor's row dropped.
std::string EntryText(const ScreenSet& set);

// Lays out SOH, RID, SID, DID, STX, the cursor address and the coded text, ETX. False, with
// nothing written, when the frame would pass what the host link carries.
bool WriteTransmitFrame(const ScreenState& state, std::string_view codedText,
                        TransmitFrame& frame);

} // namespace inputengine
