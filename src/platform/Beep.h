#pragma once
// Beeps of code without a window (a library telling the operator a link went up). A program
// installs a sink that makes the sound; a test installs one that records. Without a sink a
// beep makes no sound. No Qt; thread-safe.

#include <functional>

namespace platform {

using BeepSink = std::function<void(unsigned hz, unsigned ms)>;

void Beep(unsigned hz, unsigned ms);

// Installs (or, with an empty function, removes) the sink.
void SetBeepSink(BeepSink sink);

} // namespace platform
