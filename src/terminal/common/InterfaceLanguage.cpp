#include "terminal/common/InterfaceLanguage.h"

#include <atomic>

namespace {
std::atomic<int> g_language{kLanguageSimplifiedChinese};
}

void SetInterfaceLanguage(int curLang)
{
    const bool known = curLang == kLanguageSimplifiedChinese ||
                       curLang == kLanguageTraditionalChinese || curLang == kLanguageEnglish;
    g_language.store(known ? curLang : kLanguageSimplifiedChinese);
}

InterfaceLanguage GetInterfaceLanguage()
{
    return static_cast<InterfaceLanguage>(g_language.load());
}
