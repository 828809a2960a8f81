#pragma once
// Reading items of web-terminal JSON replies (cJSON), and the transmit-position defaults
// of full-screen forms. No state; safe from any thread.

#include <string>

struct cJSON;

namespace colorscreen {

// When `object` is not null and has an item `name` (names compare without regard to case),
// `out` becomes its string value, empty for an item that holds no string. Otherwise `out`
// is left as it was, so the caller's initial value stands.
void GetJsonString(const cJSON* object, const char* name, std::string& out);

// The same for an integer: the integer part of a number (cJSON's, clamped to int), 1 for
// true, 0 for any other item.
void GetJsonInt(const cJSON* object, const char* name, int& out);

// A row or column that does not read as a number above 0 (leading blanks skipped, 0 when
// no number begins the text) gets the default of the refund-form kind: row "23" for kind
// 0 and "1" for any other; column "74" for kind 0, "8" for kind 1, "1" for any other.
void ApplyXmitPositionDefaults(int refundKind, std::string& xmitRow, std::string& xmitCol);

} // namespace colorscreen
