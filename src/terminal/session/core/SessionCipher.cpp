/*
 * Holds the process-wide encryption state and turns an encrypted host frame back into a plain one.
 * DecryptHostFrame tests the envelope, decrypts into a buffer of its own, then tests the inner
 * length and the check byte before it replaces the caller's data.
 */
#include "terminal/session/core/SessionCipher.h"

#include "terminal/ciphers/OpenSSLDES.h"

#include <vector>

namespace {
constexpr uint8_t kStx = 2;
constexpr uint8_t kEtx = 3;
} // namespace

SessionEncryptionState& SessionEncryption()
{
    static SessionEncryptionState state;
    return state;
}

void ResetSessionEncryption() { SessionEncryption() = SessionEncryptionState{}; }

uint8_t ComputeXorCheck(const uint8_t* data, uint32_t length)
{
    uint8_t check = 0;
    for (uint32_t i = 0; data && i < length; ++i)
        check ^= data[i];
    return check;
}

FrameDecryption DecryptHostFrame(uint16_t headerA, std::string& data,
                                 const SessionEncryptionState& state)
{
    // These tests come first, so frames that are not encrypted pass without any length check.
    if (!state.on || headerA != 0 || data.empty() || static_cast<uint8_t>(data[0]) != kStx)
        return FrameDecryption::kPlain;
    if (data.size() < 2 || static_cast<uint8_t>(data.back()) != kEtx)
        return FrameDecryption::kBadLength;
    const int cipherLength = static_cast<int>(data.size()) - 2;
    // DES works on blocks of 8 bytes. Refusing an empty body also guarantees that the two length
    // bytes read below exist.
    if (cipherLength <= 0 || cipherLength % 8 != 0 || cipherLength > COpenSSLDES::kMaxCbcLength)
        return FrameDecryption::kBadLength;
    std::vector<uint8_t> plain(static_cast<size_t>(cipherLength));
    int plainLength = 0;
    COpenSSLDES des;
    if (des.DecryptCbc(reinterpret_cast<const uint8_t*>(data.data()) + 1, cipherLength,
                       plain.data(), plainLength, state.key, state.iv) != 0)
        return FrameDecryption::kBadLength;
    // N counts its own two bytes, the text and the check byte: 6 text bytes give N = 9, which
    // needs 16 plain bytes. The smallest N, 3, is an empty text.
    const int n = (plain[0] << 8) | plain[1];
    // The sender pads the block to whole cipher blocks, never more.
    if (n < 3 || n > plainLength || (n + 7) / 8 * 8 != plainLength)
        return FrameDecryption::kBadLength;
    const uint8_t* text = plain.data() + 2;
    const uint32_t textLength = static_cast<uint32_t>(n - 3);
    // The check byte is the last of the N bytes, at index N - 1; the padding behind it is not
    // examined.
    if (ComputeXorCheck(text, textLength) != plain[static_cast<size_t>(n - 1)])
        return FrameDecryption::kBadCheck;
    std::string frame;
    frame.reserve(textLength + 2);
    frame += static_cast<char>(kStx);
    frame.append(reinterpret_cast<const char*>(text), textLength);
    frame += static_cast<char>(kEtx);
    data = std::move(frame);
    return FrameDecryption::kDecrypted;
}
