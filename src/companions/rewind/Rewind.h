#pragma once
// Exports of the undo and redo library Rewind: per session key, a snapshot of the screen and
// of the extra input lines, a unit history and an edit history. Plain C functions, bound by
// name; no Qt. The terminal calls them from its UI thread only (nothing here is locked).
//
// Positions are (where, row, col): where's bits 0-7 are the area (0 the screen, 1 the extra
// lines), bits 8-15 the insert mode (1 insert, 0 overwrite). Texts are GBK bytes.

#include <cstdint>

#define REWIND_EXPORT __attribute__((visibility("default")))

// Crosses the library boundary. In (InitTextData, InputWork): the caller's blocks, read and
// copied. Out (Undo, Redo): blocks the library allocates; the caller frees each with
// FreeRewindBlock. A field whose block is not handed out keeps what the caller set.
struct RewindTextBuffers {
    char* text;        // screen text, 1,920 bytes
    char* attributes;  // attribute plane, 1,920 bytes
    char* extraLines;  // n x 80 bytes; null when n is 0
    int n;             // number of extra lines
};

extern "C" {

REWIND_EXPORT void InitTextData(int key, int where, int row, int col, RewindTextBuffers* state);
REWIND_EXPORT void InputChar(int key, int where, int row, int col, unsigned char ch);
REWIND_EXPORT void InputString(int key, int where, int row, int col, const char* text);
// mode 0: the byte before the cursor (backspace); other: the byte at the cursor.
REWIND_EXPORT void DeleteChar(int key, int where, int row, int col, unsigned char mode);
// First and last position of the range, both included.
REWIND_EXPORT void DeleteString(int key, int where1, int row1, int col1, int where2, int row2,
                                int col2);
// End of a unit of work; only text and attributes of `screen` are read.
REWIND_EXPORT void InputWork(int key, int where, int row, int col, RewindTextBuffers* screen);
// 0 done, 1 failure (no records, or nothing to undo: then nothing is handed out and
// `position` is left as it was). position: 3 ints out (where, row, col).
REWIND_EXPORT int Undo(int key, RewindTextBuffers* out, int* position);
REWIND_EXPORT int Redo(int key, RewindTextBuffers* out, int* position);
REWIND_EXPORT bool CanUndo(int key);
REWIND_EXPORT bool CanRedo(int key);
REWIND_EXPORT void SetNewID(int oldKey, int newKey);
REWIND_EXPORT void CloseUndo(int key);
// Frees a block that Undo or Redo handed out; null is ignored.
REWIND_EXPORT void FreeRewindBlock(void* block);

}
