#pragma once
// Command codes of the host's vendor packets ([01][code][length BE][payload]), beside the
// link's own control commands. Shared by the transport and the host simulator.

#include <cstdint>

namespace matip {

// Host to terminal.
constexpr uint8_t kVendorVerifyCode = 0xF1;  // verification picture -> host block type 10
constexpr uint8_t kVendorType9 = 0xF4;       // -> host block type 9
constexpr uint8_t kVendorChallenge = 0xF6;   // 128-byte client-version challenge -> type 8
constexpr uint8_t kVendorServerText = 0xF8;  // server text -> type 6
constexpr uint8_t kVendorLogMark = 0xFA;     // -> type 5 with an empty text
constexpr uint8_t kVendorLetter = 0xF9;      // one status letter -> window message 1074
constexpr uint8_t kVendorNotice = 0xFB;      // notice text -> window message 1075

// Terminal to host.
constexpr uint8_t kVendorImageIdentify = 0xF2; // verification answer
constexpr uint8_t kVendorKeepAlive = 0xF3;     // no payload
constexpr uint8_t kVendorNews = 0xF5;          // [1][27][language]
constexpr uint8_t kVendorHash = 0xF7;          // client-version answer

constexpr uint32_t kChallengeSize = 128;

} // namespace matip
