#pragma once
// Per-user protection of stored secrets (passwords in settings files), standing in for the
// desktop's per-user data protection. A secret is sealed with AES-256-GCM under a random
// key of this user, kept in "$XDG_CONFIG_HOME/Brimquell/DataProtection.key" (mode 0600,
// made on first use), and written as "KDP1:" followed by Base64 of nonce, cipher text and
// tag. Another user, or this user on another machine, cannot open it. No Qt; thread-safe.

#include <string>
#include <string_view>

namespace platform {

// The sealed text; empty when no key can be read or made (the secret is then not stored).
std::string ProtectText(std::string_view plain);

// True when `stored` carries the marker.
bool IsProtectedText(std::string_view stored);

// Opens a sealed text. False (plain untouched) when it carries no marker, does not decode,
// or was sealed under another key or altered.
bool UnprotectText(std::string_view stored, std::string& plain);

// Path of this user's key file.
std::string DataProtectionKeyPath();

} // namespace platform
