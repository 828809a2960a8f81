#pragma once
// The computations of the host's two sign-in questions that both ends make: which variant a
// client-version challenge asks for and its answer, the session key and IV a variant-5
// answer sets, and the verification code's key block and enciphered block. The terminal and
// the host simulator share them; the values come from builtinkeys::HandshakeValues.

#include "terminal/ciphers/KavloHash.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace handshake {

constexpr size_t kChallengeSize = 128;
constexpr size_t kAnswerBlockSize = 256; // both answers travel in blocks of this size
constexpr size_t kAnswerOffset = 128;    // where a block's answer bytes start
constexpr size_t kRandomSize = 16;       // random bytes leading a variant-5 answer
constexpr int kSessionKeyVariant = 5;
constexpr size_t kVerificationMaterialSize = 32;

// The variant number of a challenge; 0-5 are answered, others are unknown.
int ChallengeVariant(CKavloHash::Challenge challenge);

// The 128-byte answer of variants 0-5 (variant 5 before its random bytes go in); false, and
// the answer untouched, for any other variant.
bool VariantAnswer(int variant, CKavloHash::Challenge challenge, CKavloHash::Answer answer);

// The session key and IV a variant-5 challenge sets, with the random bytes its answer leads
// with.
void DeriveSessionKey(CKavloHash::Challenge challenge, const uint8_t* random16, uint8_t* key8, uint8_t* iv8);

// The key block of two 7-byte DES keys from the 32 key bytes of a verification packet.
std::array<uint8_t, 14> VerificationKeyBlock(const uint8_t* material32);

// The 8-byte block of a typed code before it is enciphered: its first eight characters, or
// the code, its ending NUL and as much of the pad as fills eight.
std::array<uint8_t, 8> VerificationCodeBlock(std::string_view code);

} // namespace handshake
