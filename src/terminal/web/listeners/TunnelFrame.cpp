/*
 * Packs request data into a host-link frame with the connection's socket id, and unpacks a frame
 * from the host into a reply for a connection or a text.
 */
#include "terminal/web/listeners/TunnelFrame.h"

namespace listeners {

namespace {
constexpr size_t kKindOffset = 5, kIdOffset = 10, kShortest = 123;
} // namespace

std::string BuildTunnelFrame(int socketId, std::string_view data)
{
    std::string frame(kTunnelHeader, '\0');
    frame[0] = '\x01';
    frame[1] = '\xAA';
    frame[2] = '\x2A';
    frame[4] = '\x02';
    // Socket id 300 becomes 01 2C; only the low 16 bits travel.
    frame[kIdOffset] = static_cast<char>((socketId >> 8) & 0xFF);
    frame[kIdOffset + 1] = static_cast<char>(socketId & 0xFF);
    frame.append(data);
    frame.push_back('\x03');
    return frame;
}

TunnelFrameContent ReadTunnelFrame(const uint8_t* frame, size_t length)
{
    TunnelFrameContent content;
    if (!frame || length < kShortest)
        return content;
    if (frame[kKindOffset] >= kFirstTextKind) {
        content.kind = TunnelFrameContent::kHostText;
        // The text has no 133-byte header: a 123-byte frame gives 117 bytes, without the five
        // leading bytes and the last one.
        content.data.assign(reinterpret_cast<const char*>(frame) + kKindOffset, length - kKindOffset - 1);
        return content;
    }
    if (length <= kTunnelOverhead)
        return content;
    content.kind = TunnelFrameContent::kReply;
    content.socketId = (frame[kIdOffset] << 8) | frame[kIdOffset + 1];
    content.data.assign(reinterpret_cast<const char*>(frame) + kTunnelHeader, length - kTunnelOverhead);
    return content;
}

} // namespace listeners
