// Messages of the terminal control as the control host receives them.
#include "terminal/colorscreen/core/TdeMessage.h"
#include "terminal/colorscreen/core/TdeText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    colorscreen::CTdeMessage message;
    if (message.Parse(text)) {
        const int kind = message.GetKind();
        if (kind < colorscreen::kTdeKindCommand || kind > colorscreen::kTdeKindData ||
            (kind == colorscreen::kTdeKindData && message.GetData() == nullptr)) {
            std::abort();
        }
        if (const colorscreen::CTdeData* fields = message.GetData()) {
            fields->GetLastEditText();
        }
    }

    // Whatever the text, escaping and decoding give it back.
    std::string escaped = colorscreen::XmlEscaped(text);
    colorscreen::EscapeTdeControlChars(escaped);
    if (colorscreen::DecodeXmlText(escaped) != text) {
        std::abort();
    }
    return 0;
}
