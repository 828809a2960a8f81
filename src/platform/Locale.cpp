#include "platform/Locale.h"

#include <cstdlib>

namespace platform {

std::string SystemLocaleName()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

bool IsTraditionalChineseLocale(std::string_view localeName)
{
    // language[_territory][.codeset][@modifier]
    const auto languageEnd = localeName.find_first_of("_.@");
    if (localeName.substr(0, languageEnd) != "zh")
        return false;
    if (languageEnd == std::string_view::npos || localeName[languageEnd] != '_')
        return true;
    const auto rest = localeName.substr(languageEnd + 1);
    const auto territory = rest.substr(0, rest.find_first_of(".@"));
    return territory != "CN" && territory != "SG";
}

bool IsTraditionalChineseSystem()
{
    return IsTraditionalChineseLocale(SystemLocaleName());
}

} // namespace platform
