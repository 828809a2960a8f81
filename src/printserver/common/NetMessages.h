#pragma once
// The messages the print console and the network print server exchange over WirePrint: their
// kinds, the result payload of kinds 4 and 6 (four "%04d" numbers, then a text) and the job
// file text of kind 5. No Qt, no sockets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace printserver {

enum WXKind : int {
    WXK_LINK_CHECK = 1,     // client: asks for kind 2
    WXK_LINK_OK = 2,        // server: "OK"
    WXK_TICKET_SAMPLE = 3,  // console: one serialized ticket sample
    WXK_BSP_RESULT = 4,     // server: result payload, text "BSPOK"
    WXK_TICKET_DATA = 5,    // console: one output job file's text
    WXK_JOB_RESULT = 6,     // server: result payload, text = print report
};

constexpr size_t kResultNumbersBytes = 16;

struct ResultPayload {
    int nSlot = 0;
    int nJob = 0;
    int nStatus = 0;
    int nKind = 0;
    std::string text;  // GBK
};

// The four numbers with "%04d" in 4-character fields, then the text. A number outside
// -999..9999 would not fit its field and is clamped into that range.
std::string WriteResultPayload(int slot, int job, int status, int kind, const std::string& text);

// The numbers read at their fixed offsets (blanks skipped, up to four characters, decimal
// with an optional sign, 0 without digits) and the text from offset 16. Nothing for a payload
// shorter than the 16 bytes of the numbers.
std::optional<ResultPayload> ReadResultPayload(const uint8_t* data, size_t size);

enum class JobText {
    Read,
    NoFileName,
    CannotOpen,
};

// The job file as the server takes it: each of its lines followed by CR LF. `text` is empty
// unless the file was read.
JobText ReadJobFileText(const std::string& path, std::string& text);

} // namespace printserver
