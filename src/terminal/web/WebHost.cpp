/*
 * Holds the process-wide host pointer and the helpers the web clients share for log lines, stored
 * secrets and error texts; the pointer is atomic because worker threads read it.
 */
#include "terminal/web/WebHost.h"

#include "platform/DataProtection.h"
#include "platform/Resources.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<WebHost*> g_host{nullptr};
constexpr uint32_t kStringCannotConnect = 14;
} // namespace

void SetWebHost(WebHost* host) { g_host = host; }

WebHost* GetWebHost() { return g_host.load(); }

void PostLogLine(const WebHost* host, const std::string& text)
{
    const platform::TargetId window = host ? host->MainWindow() : platform::kNoTarget;
    // Leaving before the allocation means no block is made that has no receiver to free it.
    if (window == platform::kNoTarget)
        return;
    auto* block = static_cast<char*>(platform::AllocMessageBlock(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    platform::PostMessage(window, kMessageLogLine, 0, reinterpret_cast<platform::LParam>(block), true);
}

std::string OpenStoredSecret(const std::string& stored)
{
    std::string plain;
    if (platform::IsProtectedText(stored))
        return platform::UnprotectText(stored, plain) ? plain : std::string();
    return stored;
}

std::string NetworkErrorCode(int errorNumber)
{
    // The sign is dropped first so that it cannot take one of the four places: 10061 keeps 0061
    // and gives "30061", -5 gives "35".
    std::string digits = std::to_string(errorNumber < 0 ? -errorNumber : errorNumber);
    if (digits.size() > 4)
        digits = digits.substr(digits.size() - 4);
    return "3" + digits;
}

std::string NetworkErrorText(const std::string& text)
{
    return text.empty() ? platform::LoadString(kStringCannotConnect) : text;
}
