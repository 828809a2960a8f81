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
constexpr uint8_t kMpxSingleAscu = 2; // binary 10: one ASCU, no ident in data

// Parameters of a session open, as the link configuration record's head carries them.
struct SessionParams {
    uint8_t coding = static_cast<uint8_t>(Coding::Ascii);
    uint8_t styp = kStypConversational;
    uint8_t mpx = kMpxSingleAscu;
    uint8_t hdr = 0;
    uint8_t pres = 0;
    uint8_t h1 = 0;
    uint8_t h2 = 0;
};

// One whole packet inside a stream; views into the caller's buffer.
struct Packet {
    uint8_t command = 0;
    std::string_view bytes; // header included
    std::string_view body;  // after the 4-byte header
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
std::optional<DataPacket> ParseData(const Packet& packet);
std::optional<SessionParams> ParseSessionOpen(const Packet& packet);
struct OpenConfirm {
    uint8_t cause = 0;
    std::string_view sessionTable;
};
std::optional<OpenConfirm> ParseOpenConfirm(const Packet& packet);

// Cuts a TCP stream into packets. A length below the header size or a wrong version byte
// breaks the stream for good: nothing behind it can be trusted.
class Reassembler {
public:
    enum class Result { Ok, Malformed };
    using Sink = std::function<void(const Packet&)>;

    // Appends bytes and hands every complete packet to sink, in order. The packet's views
    // live only during the call.
    Result Feed(std::string_view bytes, const Sink& sink);
    // Bytes of an incomplete packet held for the next Feed.
    size_t Pending() const { return m_buffer.size(); }
    bool Broken() const { return m_broken; }
    void Reset();

private:
    std::string m_buffer;
    bool m_broken = false;
};

// The sign-in block that goes before any packet.
constexpr size_t kSignInSize = 162;
constexpr size_t kClientInfoSize = 100;
using SignInBlock = std::array<uint8_t, kSignInSize>;
using MacAddress = std::array<uint8_t, 6>;
// Layout: 0-1 162 big-endian, 2-17 user, 18-33 client information 0-15 (the password),
// 34-39 adapter address, 62-92 client information 16-46; all else zero.
SignInBlock BuildSignInBlock(std::string_view user, const uint8_t* clientInfo, const MacAddress& mac);
struct SignIn {
    std::string user;
    std::string password;
    MacAddress mac{};
    std::string clientInfo; // client information bytes 16-46 as sent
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

} // namespace matip
