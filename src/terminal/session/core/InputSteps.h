#pragma once
// How a text typed into a session becomes engine calls: runs of printable text (GBK pairs
// whole) are typed, control characters become function codes, other controls are dropped.
// No state; any thread.

#include <string>
#include <string_view>
#include <vector>

// Only the last this many characters of a longer text are typed.
constexpr size_t kMaxTypedText = 1920;

struct InputStep {
    int code = 0;      // 0: type `text`; else a function code
    std::string text;
    bool operator==(const InputStep&) const = default;
};

// 1 -> 381 (transmit), LF -> 372, CR -> 371 (the caller carries it out only when the cursor
// is not in column 0), 16 -> 331, 127 -> 330; bytes from 0x20 on are text, the rest dropped.
// A text longer than kMaxTypedText keeps its last characters, never half a GBK pair.
std::vector<InputStep> PlanTypedText(std::string_view text);
