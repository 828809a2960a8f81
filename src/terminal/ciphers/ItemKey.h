#pragma once
// The key text of the items the terminal and the printing program exchange (pipe messages
// and the printing program's answer): Base64 of 32 bytes, AES-128 key then IV, for
// OpensslAesEx. Kept per user as the value "ItemKey" of HKCU "Software\Brimquell\Combrel";
// when it is absent, 32 random bytes are made once, under a lock so that two programs
// starting together agree. Never log or show it.

#include <string>

// "" only when no key could be read or made (no config folder, no randomness, hive not
// writable); callers then refuse to encrypt.
std::string ItemKeyText();
