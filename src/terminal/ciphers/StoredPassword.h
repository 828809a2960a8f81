#pragma once
// Protection of the passwords the terminal stores in its files: DES-CBC under the stored-
// password key (builtinkeys::StoredPasswordKey) with a zero IV, written as upper-case hex.
// The user record file and the login history write and read them. No state; any thread.

#include <string>
#include <string_view>

// hex = the cipher bytes of plain (zero-filled to whole blocks) as upper-case hex; the empty
// password gives "". False (hex emptied) for a password longer than the cipher accepts.
bool EncryptPasswordToHex(std::string_view plain, std::string& hex);

// plain = the decrypted bytes up to the first zero byte. False, with plain empty, when the
// hex text does not give whole blocks or is too long.
bool DecryptPasswordFromHex(std::string_view hex, std::string& plain);

// Two characters per byte, either case; a last single character stands alone. A pair that
// does not begin with a hex digit gives 0; a pair whose second character is not one gives
// the value of its first digit.
std::string HexToBytes(std::string_view hex);

// Each byte as two upper-case hex digits, high half first.
std::string BytesToHex(std::string_view bytes);
