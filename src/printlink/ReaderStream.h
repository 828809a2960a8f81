#pragma once
// ReaderStream: frames print data for IER airport printers and checks their replies, by the
// protocol characters and check byte of an IERSettings block. No state: every call gets the
// block. Texts are byte strings that may hold NULs (a check byte may be 0x00). Only
// SetupIER shows a window (Qt, main thread).

#include "printlink/IERSettings.h"

#include <cstddef>
#include <string_view>

// `part` of ComposeIERData.
constexpr int kIERFirstPiece = 0;   // the first or only piece
constexpr int kIERLastPiece = 1;
constexpr int kIERMiddlePiece = 2;

// The most data DecodeIERData hands back.
constexpr size_t kIERMaxReplyData = 2047;

// Shows the settings dialog (11000, "IER协议设置") modally on *settings: OK stores the
// dialog's values in the block, Cancel leaves it as it was. 0, or 1 when settings is null.
int SetupIER(IERSettings* settings);

// Writes the frame of one piece of data to out, which must hold data.size() + 3 bytes (no
// terminating 0). `more`: non-zero when the data was cut into pieces. 0, or 1 when out is
// null.
int ComposeIERData(IERSettings settings, std::string_view data, char* out, int part, int more);
// The same, writing at most `capacity` bytes and storing the frame's length in *written:
// 0; 1 when out is null; 2 when the frame does not fit (nothing written).
int ComposeIERData(IERSettings settings, std::string_view data, char* out, size_t capacity, size_t* written,
                   int part, int more);

// Checks the reply's check byte, start and end character, strips them and copies what
// remains to out, which must hold kIERMaxReplyData bytes (no terminating 0). 0 checked;
// 1 out is null; 2 more than kIERMaxReplyData bytes remain (nothing copied); 3 no start
// character; 4 no end character; 5 the check byte does not match, the reply is too short to
// hold one, or the reply LRC type is not 0-4 ("Ilegal LRC type!"). The last two arguments
// are not used.
int DecodeIERData(IERSettings settings, char* out, std::string_view reply, int, int);
// The same, storing the number of bytes copied in *length.
int DecodeIERData(IERSettings settings, char* out, std::string_view reply, size_t* length);
