/*
 * Hands text to another thread's window: it is copied into a message block whose address travels
 * as the lParam, so the caller's string may go once the call returns.
 */
#include "terminal/web/listeners/ListenerHost.h"

#include "platform/Resources.h"

#include <cstring>

namespace listeners {

bool PostTextBlock(platform::TargetId target, uint32_t message, platform::WParam wParam, const std::string& text)
{
    if (target == platform::kNoTarget)
        return false;
    // One byte more than the text for the closing zero; an empty text still gives a block of one
    // byte.
    auto* block = static_cast<char*>(platform::AllocMessageBlock(text.size() + 1));
    std::memcpy(block, text.data(), text.size());
    block[text.size()] = '\0';
    return platform::PostMessage(target, message, wParam, reinterpret_cast<platform::LParam>(block), true);
}

void PostStringBox(platform::TargetId target, uint32_t id, int error)
{
    std::string text = platform::LoadString(id);
    // The texts are the language module's; only their one number is filled in.
    if (const size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(error));
    PostTextBlock(target, kMsgWorkerBox, 0, text);
}

} // namespace listeners
