#pragma once
// A script of keys that stands in for the operator when a test starts a program as its own
// process, as the message-box script answers its boxes: KAVLO_KEY_SCRIPT lists key names
// ("F5 F5 Escape"), pressed and released one after another, the first once a window of the
// program shows and each next one KAVLO_KEY_SCRIPT_GAP_MS (default 1000) later, on the focus
// widget or else the first visible window. Without the variable nothing happens. Main thread.

namespace platform {

// True when a script was found and started.
bool StartKeyScriptFromEnvironment();

} // namespace platform
