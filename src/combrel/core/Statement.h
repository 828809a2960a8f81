#pragma once
// The statement the printing program types into a terminal session for every host request:
// "<Statement><Info1>" id "</Info1><Info2>" command "</Info2></Statement>", the command DES-
// encrypted as hex under a key derived from the id and then scrambled. Both ends (the
// program and the host simulator) use these functions. No state; any thread.

#include <string>
#include <string_view>

namespace combrel {

// 128 hex digits: four MD5 digests built from the transaction id.
std::string BuildStatementKey(std::string_view id);
// The leading characters (a count shared with the receiving side) moved to the end; a text
// not longer than the count stays as it is.
std::string ScrambleCommand(std::string_view hex);
std::string UnscrambleCommand(std::string_view scrambled);
std::string BuildStatement(std::string_view id, std::string_view scrambled);
// The id and the scrambled command of a statement; false when it is not one.
bool ParseStatement(std::string_view statement, std::string& id, std::string& scrambled);
// The command of a statement as the host reads it: unscrambled and decrypted, ending at its
// first zero byte. "" when the text is not an even count of hex digits.
std::string DecryptStatementCommand(std::string_view id, std::string_view scrambled);

} // namespace combrel
