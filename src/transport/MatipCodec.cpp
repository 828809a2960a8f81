#include "transport/MatipCodec.h"

#include <algorithm>
#include <cstring>

namespace matip {
namespace {

void PutBe16(std::string& out, size_t at, size_t value)
{
    out[at] = static_cast<char>((value >> 8) & 0xFF);
    out[at + 1] = static_cast<char>(value & 0xFF);
}

size_t Be16(std::string_view bytes, size_t at)
{
    return (static_cast<size_t>(static_cast<uint8_t>(bytes[at])) << 8) |
           static_cast<uint8_t>(bytes[at + 1]);
}

uint8_t Byte(std::string_view bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]);
}

} // namespace

std::optional<std::string> BuildPacket(uint8_t command, std::string_view body)
{
    size_t length = kHeaderSize + body.size();
    if (length > kMaxPacketSize) {
        return std::nullopt;
    }
    std::string out(kHeaderSize, '\0');
    out[0] = static_cast<char>(kVersionByte);
    out[1] = static_cast<char>(command);
    PutBe16(out, 2, length);
    out.append(body);
    return out;
}

std::optional<std::string> BuildData(std::string_view frame, uint8_t id, uint8_t flag)
{
    if (frame.size() > kMaxFrameSize) {
        return std::nullopt;
    }
    std::string body;
    body.reserve(3 + frame.size());
    body.push_back(static_cast<char>(id));
    body.push_back(static_cast<char>((flag & 0x0F) << 4));
    body.push_back('\0');
    body.append(frame);
    return BuildPacket(kCommandData, body);
}

std::string BuildSessionOpen(const SessionParams& p)
{
    const size_t entry = AscuEntrySize(p.mpx);
    const size_t count = std::min(p.ascus.size() / entry, (kMaxPacketSize - kSessionOpenSize) / entry);
    std::string body(kSessionOpenSize - kHeaderSize, '\0'); // RFU and Reserved bytes stay zero
    body[0] = static_cast<char>(0x10 | (p.coding & 0x07));
    body[1] = static_cast<char>((p.styp & 0x0F) << 4);
    body[3] = static_cast<char>(((p.mpx & 0x03) << 6) | ((p.hdr & 0x03) << 4) | (p.pres & 0x0F));
    body[4] = static_cast<char>(p.h1);
    body[5] = static_cast<char>(p.h2);
    PutBe16(body, kAscuCountOffset - kHeaderSize, count);
    body.append(p.ascus, 0, count * entry);
    return *BuildPacket(kCommandSessionOpen, body);
}

std::string BuildOpenConfirm(uint8_t cause, std::string_view sessionTable)
{
    std::string body(1, static_cast<char>(cause));
    body.append(sessionTable.substr(0, kMaxPacketSize - kHeaderSize - 1));
    return *BuildPacket(kCommandOpenConfirm, body);
}

std::string BuildSessionClose()
{
    return *BuildPacket(kCommandSessionClose, {});
}

std::optional<SessionParams> ParseSessionOpen(const Packet& packet)
{
    const std::string_view b = packet.body;
    constexpr size_t fixed = kSessionOpenSize - kHeaderSize;
    if (packet.command != kCommandSessionOpen || b.size() < fixed || (Byte(b, 0) & 0xF8) != 0x10) {
        return std::nullopt;
    }
    SessionParams p;
    p.coding = Byte(b, 0) & 0x07;
    p.styp = Byte(b, 1) >> 4;
    p.mpx = Byte(b, 3) >> 6;
    p.hdr = (Byte(b, 3) >> 4) & 0x03;
    p.pres = Byte(b, 3) & 0x0F;
    p.h1 = Byte(b, 4);
    p.h2 = Byte(b, 5);
    const size_t list = Be16(b, kAscuCountOffset - kHeaderSize) * AscuEntrySize(p.mpx);
    if (b.size() != fixed + list) {
        return std::nullopt;
    }
    p.ascus = std::string(b.substr(fixed));
    return p;
}

std::optional<OpenConfirm> ParseOpenConfirm(const Packet& packet)
{
    if (packet.command != kCommandOpenConfirm || packet.body.empty()) {
        return std::nullopt;
    }
    return OpenConfirm{Byte(packet.body, 0), packet.body.substr(1)};
}

void Reassembler::Append(std::string_view bytes)
{
    // What was handed on is dropped only when the buffer would otherwise grow: the tail then
    // moves to the front once, not after every read.
    if (m_consumed > 0 && (m_consumed == m_buffer.size() || m_buffer.capacity() - m_buffer.size() < bytes.size())) {
        m_buffer.erase(0, m_consumed);
        m_consumed = 0;
    }
    if (m_buffer.capacity() < kKeptCapacity) {
        m_buffer.reserve(kKeptCapacity);
    }
    m_buffer.append(bytes);
}

void Reassembler::Reset()
{
    m_buffer.clear();
    m_consumed = 0;
    m_broken = false;
}

SignInBlock BuildSignInBlock(std::string_view user, const uint8_t* clientInfo, const MacAddress& mac,
                             std::string_view token)
{
    SignInBlock block{};
    block[0] = static_cast<uint8_t>(kSignInSize >> 8);
    block[1] = static_cast<uint8_t>(kSignInSize & 0xFF);
    std::memcpy(block.data() + 2, user.data(), std::min<size_t>(user.size(), 16));
    if (clientInfo) {
        std::memcpy(block.data() + 18, clientInfo, 16);
        std::memcpy(block.data() + 62, clientInfo + 16, 31);
    }
    std::memcpy(block.data() + 34, mac.data(), mac.size());
    if (!token.empty()) {
        std::memcpy(block.data() + kSignInTokenOffset, token.data(), std::min(token.size(), kSignInTokenSize));
    }
    return block;
}

std::string FieldText(std::string_view field)
{
    return std::string(field.substr(0, field.find('\0')));
}

std::optional<SignIn> ParseSignInBlock(std::string_view block)
{
    if (block.size() != kSignInSize || Be16(block, 0) != kSignInSize) {
        return std::nullopt;
    }
    SignIn in;
    in.user = FieldText(block.substr(2, 16));
    in.password = FieldText(block.substr(18, 16));
    std::memcpy(in.mac.data(), block.data() + 34, in.mac.size());
    in.clientInfo = std::string(block.substr(62, 31));
    in.token = FieldText(block.substr(kSignInTokenOffset, kSignInTokenSize));
    return in;
}

std::optional<std::string> BuildHostBlock(uint8_t type, std::string_view payload)
{
    size_t length = kHostHeaderSize + payload.size();
    if (length > 0xFFFF) {
        return std::nullopt;
    }
    std::string out(kHostHeaderSize, '\0');
    PutBe16(out, 0, length);
    out[2] = static_cast<char>(type);
    out.append(payload);
    return out;
}

std::string HostDataBlock(const Packet& packet)
{
    // A packet is at most 65535 bytes, so its body always fits a host block.
    return *BuildHostBlock(kHostData, packet.body);
}

} // namespace matip
