#pragma once
// The clock of the web-terminal requests: command-node send times and time-outs, and the
// hour stamp of the login sign. One clock, so a test moves both. Safe from any thread.

#include <cstdint>
#include <functional>

namespace colorscreen {

// Seconds since 1970-01-01 00:00 UTC.
int64_t WebClockNow();

// Replaces the system clock; an empty function puts it back.
void SetWebClock(std::function<int64_t()> clock);

// The system clock again (tests run many cases in one process).
void ResetWebClockForTests();

} // namespace colorscreen
