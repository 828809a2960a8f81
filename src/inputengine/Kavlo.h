#pragma once
// The exports of the screen input engine library Kavlo. The terminal program knew the first
// two as ordinals 2 (CtrlKeyFunc) and 3 (CtrlInputFrameFunc); here they are bound by name.
// Callers own every record. One call per screen set at a time; no Qt.

#include "inputengine/ScreenRecords.h"

#define KAVLO_EXPORT __attribute__((visibility("default")))

extern "C" {

// Edits the screen set for one key event; for the transmit key also writes length and frame
// into the transmit block (its address words are the caller's). 1 done, 0 refused.
KAVLO_EXPORT int CtrlKeyFunc(inputengine::ScreenSet* set, inputengine::KeyEvent* event,
                             inputengine::TransmitFrame* frame);

// Paints one host frame of `length` bytes. 1 done, 0 for a missing set or frame.
KAVLO_EXPORT int CtrlInputFrameFunc(inputengine::ScreenSet* set, const unsigned char* frame,
                                    int length);

// 1 when the city file was read at load, 0 when it could not be (the cause has been shown
// as a notice; the terminal tells the user once its window exists).
KAVLO_EXPORT int KavloCityTableLoaded();

}
