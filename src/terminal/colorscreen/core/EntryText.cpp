#include "terminal/colorscreen/core/EntryText.h"

#include "platform/Text.h"
#include "terminal/common/TextHelpers.h"

namespace colorscreen {

namespace {

size_t CharLength(std::string_view text, size_t pos)
{
    if (platform::IsGbkLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
        platform::IsGbkTrailByte(static_cast<unsigned char>(text[pos + 1]))) {
        return 2;
    }
    return 1;
}

} // namespace

std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (size_t pos = 0; pos < out.size();) {
        const size_t len = CharLength(out, pos);
        if (len == 1 && out[pos] >= 'a' && out[pos] <= 'z') {
            out[pos] = static_cast<char>(out[pos] - 'a' + 'A');
        }
        pos += len;
    }
    return out;
}

std::string TrimmedUpper(std::string_view text)
{
    std::string trimmed(text);
    TrimBoth(trimmed);
    return UpperAscii(trimmed);
}

size_t LastCharacterStart(std::string_view text)
{
    size_t last = std::string_view::npos;
    for (size_t pos = 0; pos < text.size();) {
        last = pos;
        pos += CharLength(text, pos);
    }
    return last;
}

} // namespace colorscreen
