// The frame and reply rules of ReaderStream (no Qt).
#include "printlink/ReaderStream.h"

#include "platform/Notice.h"

#include <cstring>
#include <string>

namespace {

bool Covers(int32_t type, bool leading)
{
    return leading ? (type == kLrcStxData || type == kLrcStxDataEtx) : (type == kLrcDataEtx || type == kLrcStxDataEtx);
}

std::string Compose(const IERSettings& s, std::string_view data, int part, int more)
{
    std::string frame;
    frame.reserve(data.size() + 3);
    uint8_t lrc = 0;
    if (s.SendLrcType != kLrcNone) {
        for (char c : data) {
            lrc ^= uint8_t(c);
        }
    }
    bool leadUsed = part == kIERFirstPiece ? s.SendStartUsed != 0 : s.SendNextStartUsed != 0;
    uint8_t lead = uint8_t(part == kIERFirstPiece ? s.SendStart : s.SendNextStart);
    if (leadUsed) {
        frame += char(lead);
        if (Covers(s.SendLrcType, true)) {
            lrc ^= lead;
        }
    }
    frame.append(data);
    bool continued = part != kIERLastPiece && more != 0;
    bool tailUsed = continued ? s.SendNextEndUsed != 0 : s.SendEndUsed != 0;
    uint8_t tail = uint8_t(continued ? s.SendNextEnd : s.SendEnd);
    if (tailUsed) {
        frame += char(tail);
        if (Covers(s.SendLrcType, false)) {
            lrc ^= tail;
        }
    }
    if (s.SendLrcType != kLrcNone) {
        frame += char(lrc);
    }
    return frame;
}

uint8_t Xor(std::string_view bytes)
{
    uint8_t lrc = 0;
    for (char c : bytes) {
        lrc ^= uint8_t(c);
    }
    return lrc;
}

// The checked data of a reply, or a result code 2-5.
int Check(const IERSettings& s, std::string_view& reply)
{
    int32_t type = s.ReplyLrcType;
    if (type < kLrcNone || type > kLrcStxDataEtx) {
        platform::ShowNotice("Ilegal LRC type!", "ReaderStream");
        return 5;
    }
    if (type != kLrcNone) {
        // Where the covered bytes begin and how many end bytes they leave out; a reply
        // shorter than that holds no check byte at all.
        static constexpr size_t kFirst[] = {0, 1, 0, 1, 0};
        static constexpr size_t kLeftOut[] = {0, 2, 2, 1, 1};
        size_t n = reply.size();
        if (n < kFirst[type] + kLeftOut[type]) {
            return 5;
        }
        std::string_view covered = reply.substr(kFirst[type], n - kFirst[type] - kLeftOut[type]);
        if (Xor(covered) != uint8_t(reply[n - 1])) {
            return 5;
        }
        reply.remove_suffix(1);
    }
    if (s.ReplyStartExpected) {
        if (reply.empty() || uint8_t(reply.front()) != uint8_t(s.ReplyStart)) {
            return 3;
        }
        reply.remove_prefix(1);
    }
    if (s.ReplyEndExpected) {
        if (reply.empty() || uint8_t(reply.back()) != uint8_t(s.ReplyEnd)) {
            return 4;
        }
        reply.remove_suffix(1);
    }
    if (reply.size() > kIERMaxReplyData) {
        return 2;
    }
    return 0;
}

} // namespace

int ComposeIERData(IERSettings settings, std::string_view data, char* out, int part, int more)
{
    size_t written = 0;
    return ComposeIERData(settings, data, out, data.size() + 3, &written, part, more);
}

int ComposeIERData(IERSettings settings, std::string_view data, char* out, size_t capacity, size_t* written,
                   int part, int more)
{
    if (written) {
        *written = 0;
    }
    if (!out) {
        return 1;
    }
    std::string frame = Compose(settings, data, part, more);
    if (frame.size() > capacity) {
        return 2;
    }
    std::memcpy(out, frame.data(), frame.size());
    if (written) {
        *written = frame.size();
    }
    return 0;
}

int DecodeIERData(IERSettings settings, char* out, std::string_view reply, size_t* length)
{
    if (length) {
        *length = 0;
    }
    if (!out) {
        return 1;
    }
    int result = Check(settings, reply);
    if (result != 0) {
        return result;
    }
    if (!reply.empty()) {
        std::memcpy(out, reply.data(), reply.size());
    }
    if (length) {
        *length = reply.size();
    }
    return 0;
}

int DecodeIERData(IERSettings settings, char* out, std::string_view reply, int, int)
{
    return DecodeIERData(settings, out, reply, nullptr);
}
