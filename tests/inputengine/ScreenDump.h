#pragma once
// Screens as text for assertions, and key scripts for driving the engine.

#include "inputengine/ScreenEngine.h"

#include <string>
#include <string_view>

namespace enginetest {

// Rows up to the last non-blank one as "NN|text" (trailing blanks dropped; marks as <SOE>,
// <TAB>, <HL>, </HL>; GBK as UTF-8; any other byte as <xx>), a row "NN^" of cell marks where
// a row has attributes or flags (h highlight, f full-screen, p protected, one per cell),
// and a last line "cursor R,C overwrite|insert lock N".
std::string ToString(const inputengine::ScreenSet& set);

// Runs a key script: "{381}" is a function code, "[B0 A1]" raw GBK bytes, any other text
// (UTF-8) is typed as one text event up to the next "{". Returns the result of the last key.
int RunKeys(inputengine::ScreenSet& set, std::string_view script,
            inputengine::TransmitFrame* frame, const inputengine::EngineTables& tables);

// A fresh screen set on the heap (it is half a megabyte).
struct ScreenSetHolder {
    ScreenSetHolder();
    ~ScreenSetHolder();
    inputengine::ScreenSet& operator*() { return *set; }
    inputengine::ScreenSet* operator->() { return set; }
    inputengine::ScreenSet* set;
};

} // namespace enginetest
