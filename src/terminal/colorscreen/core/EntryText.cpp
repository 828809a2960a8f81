/*
 * Walks GBK text one character at a time, so the second byte of a pair is not mistaken for an
 * ASCII letter or a strippable character.
 */
#include "terminal/colorscreen/core/EntryText.h"

#include "platform/Text.h"
#include "terminal/common/TextHelpers.h"

namespace colorscreen {

// The position must lie inside the text. A lead byte without a valid trail byte counts as one, so
// a walk keeps advancing and cannot step past the end.
size_t CharacterLength(std::string_view text, size_t pos)
{
    if (platform::IsGbkLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
        platform::IsGbkTrailByte(static_cast<unsigned char>(text[pos + 1]))) {
        return 2;
    }
    return 1;
}

std::string TrimmedOf(std::string_view text, std::string_view strip)
{
    const auto stripped = [&](size_t pos, size_t len) {
        return len == 1 && strip.find(text[pos]) != std::string_view::npos;
    };
    size_t begin = 0;
    while (begin < text.size() && stripped(begin, 1)) {
        ++begin; // a lead byte is never in the set, so the start is a character boundary
    }
    // The end is found by walking forward, because a byte seen from the back may be half of a
    // pair. It moves only past kept characters: " AB " stripped of blanks gives begin 1, end 3.
    // Text made up of stripped characters gives an empty result.
    size_t end = begin;
    for (size_t pos = begin; pos < text.size();) {
        const size_t len = CharacterLength(text, pos);
        pos += len;
        if (!stripped(pos - len, len)) {
            end = pos;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (size_t pos = 0; pos < out.size();) {
        const size_t len = CharacterLength(out, pos);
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

// Returns npos for empty text.
size_t LastCharacterStart(std::string_view text)
{
    size_t last = std::string_view::npos;
    for (size_t pos = 0; pos < text.size();) {
        last = pos;
        pos += CharacterLength(text, pos);
    }
    return last;
}

} // namespace colorscreen
