#pragma once
// How the printing program talks to the user: every box has no owner, the caption of string
// 57344 and the buttons of the interface language (the Qt translation installed at start).

#include <cstdint>
#include <string>

namespace combrel {

// Box with the text of string `stringId` of the current language module.
int ShowStringMessage(uint32_t stringId, uint32_t type);
// Box with `text` (GBK).
int ShowTextMessage(const std::string& text, uint32_t type);

// The language value read at start (0, 1 or 2), as the boxes use it; process-wide.
int LanguageValue();
void SetLanguageValue(int value);
void ResetLanguageValueForTests();

} // namespace combrel
