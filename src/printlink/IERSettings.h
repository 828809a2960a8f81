#pragma once
// The airport printer protocol block: 192 bytes, stored as they stand in the settings store
// and embedded in the terminal's printing records. Numbers are 32-bit little-endian; a
// character is the low byte of its field. All zero is the default (no protocol characters,
// no LRC, mode 0, no delay). No Qt.

#include <cstddef>
#include <cstdint>

// LRC types of the send and reply sides: which bytes the check byte covers.
enum IERLrcType : int32_t {
    kLrcNone = 0,
    kLrcData = 1,
    kLrcStxData = 2,
    kLrcDataEtx = 3,
    kLrcStxDataEtx = 4,
};

struct IERSettings {
    uint8_t Reserved0[104];
    int32_t PrintMode;            // 0 boarding pass, 1 BRD, 2 VAL, 3 ATB2
    uint8_t Reserved1[8];
    int32_t SendStartUsed;
    int32_t SendStart;
    int32_t SendNextStartUsed;    // pieces after the first begin with their own character
    int32_t SendNextStart;
    int32_t SendNextEndUsed;      // pieces before the last end with their own character
    int32_t SendNextEnd;
    int32_t SendEndUsed;
    int32_t SendEnd;
    int32_t SendLrcType;          // IERLrcType
    int32_t ReplyStartExpected;
    int32_t ReplyStart;
    uint8_t Reserved2[16];
    int32_t ReplyEndExpected;
    int32_t ReplyEnd;
    int32_t ReplyLrcType;         // IERLrcType
    int32_t PrintDelay;           // milliseconds, for the caller
};

static_assert(sizeof(IERSettings) == 192);
static_assert(offsetof(IERSettings, PrintMode) == 104);
static_assert(offsetof(IERSettings, SendStartUsed) == 116);
static_assert(offsetof(IERSettings, SendStart) == 120);
static_assert(offsetof(IERSettings, SendNextStartUsed) == 124);
static_assert(offsetof(IERSettings, SendNextStart) == 128);
static_assert(offsetof(IERSettings, SendNextEndUsed) == 132);
static_assert(offsetof(IERSettings, SendNextEnd) == 136);
static_assert(offsetof(IERSettings, SendEndUsed) == 140);
static_assert(offsetof(IERSettings, SendEnd) == 144);
static_assert(offsetof(IERSettings, SendLrcType) == 148);
static_assert(offsetof(IERSettings, ReplyStartExpected) == 152);
static_assert(offsetof(IERSettings, ReplyStart) == 156);
static_assert(offsetof(IERSettings, ReplyEndExpected) == 176);
static_assert(offsetof(IERSettings, ReplyEnd) == 180);
static_assert(offsetof(IERSettings, ReplyLrcType) == 184);
static_assert(offsetof(IERSettings, PrintDelay) == 188);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the stored block is little-endian");
