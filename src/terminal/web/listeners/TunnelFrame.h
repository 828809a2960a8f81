#pragma once
// The frame of host-link id 41 between the local HTTP tunnel and the reservation host, the
// same layout both ways: SOH AA 2A 00 STX, the content kind at 5, the connection's socket id
// at 10-11 (high byte first), the data from 133, ETX behind it. No Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace listeners {

constexpr size_t kTunnelHeader = 133;
constexpr size_t kTunnelOverhead = kTunnelHeader + 1;  // the header and the ETX
// The host refuses frames over 65,528 bytes, so a request may hold at most this much.
constexpr size_t kMaxTunnelData = 65528 - kTunnelOverhead;
constexpr int kTunnelLinkId = 41;
// Content kinds from 0x20 on are a text of the host that starts at byte 5.
constexpr uint8_t kFirstTextKind = 0x20;

// The frame of `data` for connection `socketId` (kind 0).
std::string BuildTunnelFrame(int socketId, std::string_view data);

struct TunnelFrameContent {
    enum Kind { kIgnored, kReply, kHostText } kind = kIgnored;
    int socketId = 0;   // kReply
    std::string data;   // kReply: bytes 133 .. L-2; kHostText: bytes 5 .. L-2
};
// A frame from the host: under 123 bytes ignored; kind 0x20 or more a text; otherwise a
// reply for a connection (a frame without data bytes is ignored).
TunnelFrameContent ReadTunnelFrame(const uint8_t* frame, size_t length);

} // namespace listeners
