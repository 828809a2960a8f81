// Decodes replies and composes frames under settings taken from the input, with buffers of
// exactly the documented sizes on the heap, so that ASan sees any byte read outside the
// reply or written past a buffer; the results are checked against the rules.
#include "printlink/ReaderStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    // Byte 0: reply LRC type (0-5) and which characters are expected; 1-2: the characters;
    // 3: the send side's LRC type and characters, the piece and `more`.
    IERSettings s{};
    s.ReplyLrcType = data[0] % 6 == 5 ? 0 : data[0] % 6;
    s.ReplyStartExpected = (data[0] >> 3) & 1;
    s.ReplyEndExpected = (data[0] >> 4) & 1;
    s.ReplyStart = data[1];
    s.ReplyEnd = data[2];
    s.SendLrcType = data[3] % 5;
    s.SendStartUsed = (data[3] >> 3) & 1;
    s.SendEndUsed = (data[3] >> 4) & 1;
    s.SendNextStartUsed = (data[3] >> 5) & 1;
    s.SendNextEndUsed = (data[3] >> 6) & 1;
    s.SendStart = data[1];
    s.SendEnd = data[2];
    int part = data[3] % 3;
    int more = data[3] >> 7;

    size_t length = size - 4;
    std::unique_ptr<uint8_t[]> reply(new uint8_t[length ? length : 1]);
    std::memcpy(reply.get(), data + 4, length);
    std::string_view text(reinterpret_cast<const char*>(reply.get()), length);

    std::unique_ptr<char[]> out(new char[kIERMaxReplyData]);
    size_t copied = 0;
    int result = DecodeIERData(s, out.get(), text, &copied);
    if (result < 0 || result > 5 || (result != 0 && copied != 0) || copied > kIERMaxReplyData ||
        copied > length) {
        std::abort();
    }

    std::unique_ptr<char[]> frame(new char[length + 3]);
    size_t written = 0;
    if (ComposeIERData(s, text, frame.get(), length + 3, &written, part, more) != 0) {
        std::abort();
    }
    size_t lead = (part == kIERFirstPiece ? s.SendStartUsed : s.SendNextStartUsed) ? 1 : 0;
    if (written < length + lead || written > length + 3 ||
        (length && std::memcmp(frame.get() + lead, reply.get(), length) != 0)) {
        std::abort();
    }
    return 0;
}
