#include "terminal/ciphers/HostHandshake.h"

#include "terminal/ciphers/BuiltInKeys.h"
#include "terminal/ciphers/OpenSSLDES.h"

#include <algorithm>
#include <cstring>

namespace handshake {
namespace {

uint8_t Pick(const builtinkeys::HandshakeByte& b, const uint8_t* source, const uint8_t* random)
{
    switch (b.source) {
    case builtinkeys::HandshakeByte::kChallenge:
        return source[b.value];
    case builtinkeys::HandshakeByte::kRandom:
        return random ? random[b.value % kRandomSize] : 0;
    default:
        return b.value;
    }
}

} // namespace

int ChallengeVariant(CKavloHash::Challenge challenge)
{
    const builtinkeys::Handshake& h = builtinkeys::HandshakeValues();
    uint32_t sum = 0;
    for (uint8_t position : h.variantPositions)
        sum += challenge[position % kChallengeSize];
    return static_cast<int>(sum % h.variantModulus);
}

bool VariantAnswer(int variant, CKavloHash::Challenge challenge, CKavloHash::Answer answer)
{
    const CKavloHash hash;
    switch (variant) {
    case 0:
        hash.ClearAnswer(challenge, answer);
        return true;
    case 1:
        hash.DesAnswer1(challenge, answer);
        return true;
    case 2:
        hash.DesAnswer2(challenge, answer);
        return true;
    case 3:
        hash.Md5Answer(challenge, answer);
        return true;
    case 4:
        hash.Md5DesAnswer(challenge, answer);
        return true;
    case kSessionKeyVariant:
        hash.DesAnswer3(challenge, answer);
        return true;
    default:
        return false;
    }
}

void DeriveSessionKey(CKavloHash::Challenge challenge, const uint8_t* random16, uint8_t* key8, uint8_t* iv8)
{
    const builtinkeys::Handshake& h = builtinkeys::HandshakeValues();
    uint8_t block[8];
    for (size_t i = 0; i < 8; ++i)
        block[i] = challenge[h.sessionKeyPositions[i] % kChallengeSize];
    COpenSSLDES().DecryptBlock3Des(block, key8, h.desKeys[0].data(), h.desKeys[1].data(), h.desKeys[2].data());
    for (const auto& [index, place] : h.sessionKeyRandom)
        key8[index % 8] = random16[place % kRandomSize];
    for (size_t i = 0; i < 8; ++i)
        iv8[i] = Pick(h.iv[i], challenge.data(), random16);
}

std::array<uint8_t, 14> VerificationKeyBlock(const uint8_t* material32)
{
    const builtinkeys::Handshake& h = builtinkeys::HandshakeValues();
    std::array<uint8_t, 14> block{};
    for (size_t i = 0; i < block.size(); ++i) {
        builtinkeys::HandshakeByte b = h.verificationKey[i];
        if (b.source == builtinkeys::HandshakeByte::kChallenge)
            b.value %= kVerificationMaterialSize;
        block[i] = Pick(b, material32, nullptr);
    }
    return block;
}

std::array<uint8_t, 8> VerificationCodeBlock(std::string_view code)
{
    std::array<uint8_t, 8> block{};
    const size_t n = std::min<size_t>(code.size(), block.size());
    std::memcpy(block.data(), code.data(), n);
    if (n < 7) {
        // block[n] stays the code's NUL; the pad fills the rest.
        const auto& pad = builtinkeys::HandshakeValues().verificationPad;
        std::memcpy(block.data() + n + 1, pad.data(), 7 - n);
    }
    return block;
}

} // namespace handshake
