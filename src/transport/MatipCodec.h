#pragma once
// Packets of the host link (MATIP Type A as the host speaks it) built and parsed as byte
// strings, the reassembly of packets from a TCP stream, the 162-byte sign-in block and the
// host blocks handed to the terminal. Plain functions and one small class; no Qt, no I/O.
// Used by the transport library and by the host simulator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace matip {

constexpr uint8_t kVersionByte = 0x01;   // 00000 + version 001
constexpr uint8_t kControlBit = 0x80;
constexpr size_t kHeaderSize = 4;        // version, command, 16-bit length
constexpr size_t kMaxPacketSize = 0xFFFF;

// Commands (byte 1, control bit included).
constexpr uint8_t kCommandData = 0x00;
constexpr uint8_t kCommandSessionOpen = 0xFE;
constexpr uint8_t kCommandOpenConfirm = 0xFD;
constexpr uint8_t kCommandSessionClose = 0xFC;

// A data packet is header, id, flag nibble, zero, then the frame.
constexpr size_t kDataOverhead = 7;
constexpr size_t kMaxFrameSize = kMaxPacketSize - kDataOverhead; // 65528

// Coding of a Type A session (CD field).
enum class Coding : uint8_t { PaddedBaudot = 0, Ipars = 2, Ascii = 4, Ebcdic = 6 };
constexpr uint8_t kStypConversational = 1;
// MPX: how the ASCUs of a session are told apart.
constexpr uint8_t kMpxIdentH1H2A1A2 = 0; // 00: each datum carries H1 H2 A1 A2
constexpr uint8_t kMpxIdentA1A2 = 1;     // 01: each datum carries A1 A2
constexpr uint8_t kMpxSingleAscu = 2;    // 10: one ASCU, no ident in data
// HDR: the ASCU header in the data; 10 is none (our data carry the vendor prefix instead).
constexpr uint8_t kHdrNone = 2;
// PRES: presentation; 0000 is unassigned.
constexpr uint8_t kPresP1024B = 1;
constexpr uint8_t kPresP1024C = 2;
constexpr uint8_t kPres3270 = 3;

// A Type A session open: header, CD, STYP, RFU, MPX/HDR/PRES, H1, H2, RFU (2), Reserved,
// RFU (2), the 16-bit ASCU count at bytes 15-16, then the ASCU list.
constexpr size_t kSessionOpenSize = 17; // without ASCU list
constexpr size_t kAscuCountOffset = 15;

// Parameters of a session open, as the link configuration record's head carries them.
struct SessionParams {
    uint8_t coding = static_cast<uint8_t>(Coding::Ascii);
    uint8_t styp = kStypConversational;
    uint8_t mpx = kMpxSingleAscu;
    uint8_t hdr = kHdrNone;
    uint8_t pres = kPresP1024B;
    uint8_t h1 = 0;
    uint8_t h2 = 0;
    // ASCU list entries, whole: A1 A2, or H1 H2 A1 A2 when MPX is 00. Empty: the host hands
    // the sessions out in its confirmation.
    std::string ascus;
};
// Bytes of one ASCU list entry under the given MPX.
constexpr size_t AscuEntrySize(uint8_t mpx) { return mpx == kMpxIdentH1H2A1A2 ? 4 : 2; }

// One whole packet inside a stream; views into the caller's buffer.
struct Packet {
    uint8_t command = 0;
    std::string_view bytes; // header included
    std::string_view body;  // after the 4-byte header
    // The same bytes, writable, when they lie in a reassembler's buffer (else null).
    char* writable = nullptr;
    bool IsControl() const { return (command & kControlBit) != 0; }
};

// A packet with a body; nullopt when the body does not fit the 16-bit length.
std::optional<std::string> BuildPacket(uint8_t command, std::string_view body);
// Data: [id][flag << 4][0][frame]; nullopt for a frame over kMaxFrameSize.
std::optional<std::string> BuildData(std::string_view frame, uint8_t id, uint8_t flag);
std::string BuildSessionOpen(const SessionParams& params);
// Cause 0 accepts, with the session table (5-byte entries) behind it.
std::string BuildOpenConfirm(uint8_t cause, std::string_view sessionTable = {});
std::string BuildSessionClose();

struct DataPacket {
    uint8_t id = 0;
    uint8_t flagByte = 0; // the flag in the high nibble, as sent
    std::string_view frame;
};
// Inline: every host block of the receive path goes through it.
inline std::optional<DataPacket> ParseData(const Packet& packet)
{
    if (packet.command != kCommandData || packet.body.size() < 3) {
        return std::nullopt;
    }
    return DataPacket{static_cast<uint8_t>(packet.body[0]), static_cast<uint8_t>(packet.body[1]), packet.body.substr(3)};
}
// nullopt unless the packet is a Type A session open whose length matches its ASCU count.
std::optional<SessionParams> ParseSessionOpen(const Packet& packet);
struct OpenConfirm {
    uint8_t cause = 0;
    std::string_view sessionTable;
};
std::optional<OpenConfirm> ParseOpenConfirm(const Packet& packet);

// Cuts a TCP stream into packets, parsed in place in one reused buffer that holds a read
// behind the incomplete tail of the one before; only that tail is kept from one read to the
// next. A length below the header size or a wrong version byte breaks the stream for good:
// nothing behind it can be trusted.
class Reassembler {
public:
    enum class Result { Ok, Malformed };

    // Appends bytes and hands every complete packet to sink (called as sink(const Packet&)),
    // in order. The packets' bytes stay valid, and may be overwritten, until the next Feed or
    // Reset.
    template <typename Sink>
    Result Feed(std::string_view bytes, Sink&& sink);
    // Bytes of an incomplete packet held for the next Feed.
    size_t Pending() const { return m_buffer.size() - m_consumed; }
    bool Broken() const { return m_broken; }
    void Reset();

private:
    // The buffer keeps this much room, so reads are appended without moving the tail.
    static constexpr size_t kKeptCapacity = 32 * 1024;

    void Append(std::string_view bytes);
    // Reads the length of the header; breaks the stream when it cannot be a packet.
    bool HeaderOk(std::string_view header, size_t& length)
    {
        length = (static_cast<size_t>(static_cast<uint8_t>(header[2])) << 8) | static_cast<uint8_t>(header[3]);
        if (static_cast<uint8_t>(header[0]) != kVersionByte || length < kHeaderSize) {
            m_broken = true;
            m_buffer.clear();
            m_consumed = 0;
            return false;
        }
        return true;
    }

    std::string m_buffer;
    size_t m_consumed = 0; // bytes at the front already handed on
    bool m_broken = false;
};

template <typename Sink>
Reassembler::Result Reassembler::Feed(std::string_view bytes, Sink&& sink)
{
    if (m_broken) {
        return Result::Malformed;
    }
    Append(bytes);
    // Headers are read from the caller's bytes where they lie there: reading back what the
    // copy has only just written would wait for the copy to finish.
    const size_t readAt = m_buffer.size() - bytes.size();
    size_t length = 0;
    while (m_buffer.size() - m_consumed >= kHeaderSize) {
        const size_t at = m_consumed;
        const std::string_view rest = std::string_view(m_buffer).substr(at);
        const std::string_view header = at >= readAt ? bytes.substr(at - readAt) : rest;
        if (!HeaderOk(header, length)) {
            return Result::Malformed;
        }
        if (rest.size() < length) {
            break;
        }
        Packet packet;
        packet.command = static_cast<uint8_t>(header[1]);
        packet.bytes = rest.substr(0, length);
        packet.body = packet.bytes.substr(kHeaderSize);
        packet.writable = m_buffer.data() + at;
        m_consumed = at + length;
        sink(static_cast<const Packet&>(packet));
        if (m_broken) {
            return Result::Malformed; // the sink broke the stream while handling the packet
        }
        if (m_buffer.size() < m_consumed) {
            break; // the sink reset the stream
        }
    }
    return Result::Ok;
}

// The sign-in block that goes before any packet.
constexpr size_t kSignInSize = 162;
constexpr size_t kClientInfoSize = 100;
using SignInBlock = std::array<uint8_t, kSignInSize>;
using MacAddress = std::array<uint8_t, 6>;
// Layout: 0-1 162 big-endian, 2-17 user, 18-33 client information 0-15 (the password),
// 34-39 adapter address, 62-92 client information 16-46, 93-124 the sign-in token of the
// USB-key login (zero otherwise); all else zero.
constexpr size_t kSignInTokenOffset = 93;
constexpr size_t kSignInTokenSize = 32;
SignInBlock BuildSignInBlock(std::string_view user, const uint8_t* clientInfo, const MacAddress& mac,
                             std::string_view token = {});
struct SignIn {
    std::string user;
    std::string password;
    MacAddress mac{};
    std::string clientInfo; // client information bytes 16-46 as sent
    std::string token;      // bytes 93-124 up to the first zero byte
};
std::optional<SignIn> ParseSignInBlock(std::string_view block);
// A fixed text field: up to the first NUL.
std::string FieldText(std::string_view field);

// Host blocks for the terminal: [length BE, header included][type][payload].
constexpr size_t kHostHeaderSize = 3;
enum HostType : uint8_t {
    kHostSessionTable = 0,
    kHostData = 1,
    kHostLetter = 2,
    kHostLinkState = 3,
    kHostNotice = 4,
    kHostLogText = 5,
    kHostServerText = 6,
    kHostChallenge = 8,
    kHostType9 = 9,
    kHostVerifyCode = 10,
};
// nullopt when the payload does not fit the 16-bit length.
std::optional<std::string> BuildHostBlock(uint8_t type, std::string_view payload);
// Type 1 from a data packet: the packet bytes from its fifth byte on.
std::string HostDataBlock(const Packet& packet);
// A host block of the given type whose payload is the packet's body, made in place from a
// packet in a reassembler's buffer (packet.writable): the block's 3-byte header is written
// over the packet's command and length, just before the body. The packet's header is gone
// afterwards. Type 1 from a data packet is such a block.
inline std::string_view HostBlockInPlace(const Packet& packet, uint8_t type)
{
    char* block = packet.writable + 1;
    const size_t length = packet.bytes.size() - 1;
    block[0] = static_cast<char>(length >> 8);
    block[1] = static_cast<char>(length & 0xFF);
    block[2] = static_cast<char>(type);
    return std::string_view(block, length);
}

} // namespace matip
