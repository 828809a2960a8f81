#pragma once
// The BSP conversion library "BspSpool", loaded by name: turns ticket text into the bytes
// the ticket printer takes. This stand-in hands the text bytes through as they are, ending
// in a form feed (one is added when the text has none). The bytes come in a block the caller
// copies and gives back to BspSpoolFree. Thread-safe; no state.

extern "C" {

// text: textLength bytes. *bytes receives the block (null when there is no output) and
// *byteCount its size; a count of 0 means no output. option is the printer configuration's
// conversion option. Returns 0, or -1 for missing arguments.
int BspSpool(const char* text, unsigned char** bytes, int textLength, int* byteCount, int option, int reserved);
void BspSpoolFree(unsigned char* bytes);

using BspSpoolFunction = int(const char*, unsigned char**, int, int*, int, int);
using BspSpoolFreeFunction = void(unsigned char*);

} // extern "C"
