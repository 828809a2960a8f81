#pragma once
// What the local listeners need of the program around them: whether the host link is up
// (read on the listeners' own threads), and the window that takes their notices, boxes and
// log lines. The messages they post are listed here. No Qt.

#include "platform/MessageTarget.h"

#include <cstdint>
#include <functional>
#include <string>

namespace listeners {

// To the main frame: a call-centre notice (wParam the kind, see CPelvoraProxy).
constexpr uint32_t kMsgCallerNotice = platform::WM_USER + 607;  // 1631
// To the main frame: a box to show on its thread (lParam a text block, GBK).
constexpr uint32_t kMsgWorkerBox = platform::WM_USER + 0x707;
// To the main frame: a line for the connection log (lParam a text block).
constexpr uint32_t kMsgLogLine = 1624;

constexpr char kCaption[] = "Kavlo 3";

struct ListenerHost {
    std::function<bool()> isLinkConnected;  // called on the listeners' threads
    platform::TargetId frame = platform::kNoTarget;
};

// Posts `text` (GBK) as a block with `message` to `target`; false when nothing took it.
bool PostTextBlock(platform::TargetId target, uint32_t message, platform::WParam wParam, const std::string& text);

// A box for the UI thread: string `id` of the language module, "%d" filled with `error`
// when the text holds one.
void PostStringBox(platform::TargetId target, uint32_t id, int error = 0);

} // namespace listeners
