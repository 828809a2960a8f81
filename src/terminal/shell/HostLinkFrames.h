#pragma once
// What the host link's send and receive roads do to bytes, without a window: the queued
// outgoing record and its sealing under the session key, the host-link tunnel's answers,
// and the checks a host control packet passes before it is read. No Qt.

#include "inputengine/ScreenRecords.h"
#include "terminal/session/core/SessionCipher.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One outgoing host frame: a byte copy of the transmit area with its two address words.
struct ExtendTranslate {
    uint16_t address1;  // low byte: the link id; 0 marks a frame that may be encrypted
    uint16_t address2;  // low byte: the second address byte of the send
    uint16_t length;
    unsigned char frame[inputengine::kFrameCapacity];
};
static_assert(sizeof(ExtendTranslate) == 65542);
static_assert(sizeof(ExtendTranslate) == sizeof(inputengine::TransmitFrame));

enum class SealResult {
    kUnchanged,  // not a frame that is encrypted (or encryption is off)
    kEncrypted,  // the text after the STX is now DES-CBC of [N][text][XOR], ETX behind it
    kTooLong,    // the sealed frame would not fit its 16-bit length: not to be sent
};

// With encryption on, address word 1 zero and STX 2 as the fifth byte, replaces the text
// between the STX and the closing ETX by the cipher of the plain block
// [N big-endian][text][XOR of the text] (N = length - 3), zero-padded to whole blocks.
SealResult SealFrame(ExtendTranslate& record, const SessionEncryptionState& state = SessionEncryption());

// An answer of the host-link tunnel (block bytes 2, 3 = 1, 41), or any other block.
struct TunnelAnswer {
    enum Kind { kNotTunnel, kIgnored, kReply, kHostText } kind = kNotTunnel;
    int connection = 0;    // kReply: bytes 16 (high) and 17 (low)
    std::string payload;   // kReply: the bytes from 139 on, before the last; kHostText: 11 .. L-2
};
TunnelAnswer ReadTunnelAnswer(const uint8_t* block, size_t length);

// Host control packets: [length BE, header included][type][payload].
constexpr size_t kHostPacketHeader = 3;
constexpr size_t kReceiveBufferSize = 1048576;
// Largest block the receive road takes: its length must fit the buffer with room to spare.
constexpr size_t kMaxHostBlock = kReceiveBufferSize - 3;

// Empty when the packet can be read: at least a header and its length field equal to the
// bytes delivered; else why not (for the connection log).
std::string CheckHostPacket(const uint8_t* packet, size_t length);

// The tunnel's replies to the frame's local tunnel, by connection id (the transport's thread).
void DeliverTunnelReply(int connection, const std::string& payload);
// The first link-up of the process runs its one-time actions again.
void ResetFirstLinkUpForTests();
