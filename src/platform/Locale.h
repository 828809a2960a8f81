#pragma once
// The system's language settings, as the programs of the suite ask about them. The locale is
// the one that governs character handling: LC_ALL, else LC_CTYPE, else LANG (POSIX order).
// No Qt; safe from any thread that does not change the environment.

#include <string>
#include <string_view>

namespace platform {

// The locale name the environment names ("zh_TW.UTF-8"); "C" when none is set.
std::string SystemLocaleName();

// True for a traditional-Chinese locale name: language "zh" and a territory that is neither
// "CN" nor "SG" ("zh_TW", "zh_HK.UTF-8", "zh_MO@x", also a bare "zh").
bool IsTraditionalChineseLocale(std::string_view localeName);

// IsTraditionalChineseLocale(SystemLocaleName()): where a Windows program asked whether the
// OEM code page is 950.
bool IsTraditionalChineseSystem();

} // namespace platform
