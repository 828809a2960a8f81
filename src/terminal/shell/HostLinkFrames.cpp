#include "HostLinkFrames.h"

#include "terminal/ciphers/OpenSSLDES.h"

#include <cstring>
#include <vector>

namespace {
constexpr unsigned char kStx = 2;
constexpr unsigned char kEtx = 3;
// SOH, RID, SID, DID and STX before the text; ETX after it.
constexpr size_t kFrameHead = 5;
constexpr size_t kFrameOverhead = kFrameHead + 1;
} // namespace

SealResult SealFrame(ExtendTranslate& record, const SessionEncryptionState& state)
{
    if (record.address1 != 0 || !state.on || record.length < kFrameOverhead || record.frame[4] != kStx)
        return SealResult::kUnchanged;
    const size_t textLength = record.length - kFrameOverhead;
    const size_t n = textLength + 3;
    const size_t cipherLength = (n + 7) / 8 * 8;
    if (cipherLength + kFrameOverhead > 0xFFFF)
        return SealResult::kTooLong;
    std::vector<uint8_t> plain(n);
    plain[0] = static_cast<uint8_t>((n >> 8) & 0xFF);
    plain[1] = static_cast<uint8_t>(n & 0xFF);
    std::memcpy(plain.data() + 2, record.frame + kFrameHead, textLength);
    plain[n - 1] = ComputeXorCheck(record.frame + kFrameHead, static_cast<uint32_t>(textLength));
    int written = 0;
    COpenSSLDES des;
    if (des.EncryptCbc(plain.data(), static_cast<int>(n), record.frame + kFrameHead, written, state.key,
                       state.iv) != 0)
        return SealResult::kTooLong;
    record.frame[kFrameHead + static_cast<size_t>(written)] = kEtx;
    record.length = static_cast<uint16_t>(static_cast<size_t>(written) + kFrameOverhead);
    return SealResult::kEncrypted;
}

TunnelAnswer ReadTunnelAnswer(const uint8_t* block, size_t length)
{
    TunnelAnswer answer;
    if (length < 4 || block[2] != 1 || block[3] != 41)
        return answer;
    // Short blocks hold no answer; up to byte 139 stands the tunnel's own header.
    if (length <= 128) {
        answer.kind = TunnelAnswer::kIgnored;
        return answer;
    }
    if (block[11] >= 32) {
        answer.kind = TunnelAnswer::kHostText;
        answer.payload.assign(reinterpret_cast<const char*>(block) + 11, length - 12);
        return answer;
    }
    if (length <= 140) {
        answer.kind = TunnelAnswer::kIgnored;
        return answer;
    }
    answer.kind = TunnelAnswer::kReply;
    answer.connection = (block[16] << 8) | block[17];
    answer.payload.assign(reinterpret_cast<const char*>(block) + 139, length - 140);
    return answer;
}

std::string CheckHostPacket(const uint8_t* packet, size_t length)
{
    if (length < kHostPacketHeader)
        return "Host packet of " + std::to_string(length) + " bytes dropped: shorter than its header";
    const size_t stated = (static_cast<size_t>(packet[0]) << 8) | packet[1];
    if (stated != length)
        return "Host packet dropped: its length field says " + std::to_string(stated) + " bytes, " +
               std::to_string(length) + " arrived";
    return {};
}
