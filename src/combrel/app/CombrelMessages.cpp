#include "CombrelMessages.h"

#include "platform/MessageBox.h"
#include "platform/Resources.h"

#include <atomic>

namespace combrel {
namespace {

constexpr uint32_t kCaptionString = 57344;
std::atomic<int> g_languageValue{0};

} // namespace

int ShowTextMessage(const std::string& text, uint32_t type)
{
    return platform::ShowMessageBox(nullptr, text, platform::LoadString(kCaptionString), type);
}

int ShowStringMessage(uint32_t stringId, uint32_t type)
{
    return ShowTextMessage(platform::LoadString(stringId), type);
}

int LanguageValue()
{
    return g_languageValue.load();
}

void SetLanguageValue(int value)
{
    g_languageValue.store(value == 1 || value == 2 ? value : 0);
}

void ResetLanguageValueForTests()
{
    g_languageValue.store(0);
}

} // namespace combrel
