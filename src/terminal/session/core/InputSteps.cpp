/*
 * Converts typed text in one pass over its bytes, after cutting an overlong text at its front on a
 * character boundary.
 */
#include "terminal/session/core/InputSteps.h"

#include "platform/Text.h"

namespace {

// The offset of the first character boundary at or after `from`.
size_t BoundaryAtOrAfter(std::string_view text, size_t from)
{
    // Boundaries can only be found by walking from the start, because a GBK trail byte may look
    // like a lead byte. When `from` falls inside a pair, the result is one byte further.
    size_t at = 0;
    while (at < from) {
        auto c = static_cast<unsigned char>(text[at]);
        bool pair = platform::IsGbkLeadByte(c) && at + 1 < text.size() &&
                    platform::IsGbkTrailByte(static_cast<unsigned char>(text[at + 1]));
        at += pair ? 2 : 1;
    }
    return at;
}

} // namespace

std::vector<InputStep> PlanTypedText(std::string_view text)
{
    if (text.size() > kMaxTypedText)
        text = text.substr(BoundaryAtOrAfter(text, text.size() - kMaxTypedText));
    std::vector<InputStep> steps;
    auto code = [&](int c) { steps.push_back({c, {}}); };
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case 1: code(381); continue;    // transmit
        case '\n': code(372); continue; // new line
        case '\r': code(371); continue; // carriage return, off column 0 only
        case 16: code(331); continue;   // start-of-entry mark
        case 127: code(330); continue;  // tab-stop mark
        default: break;
        }
        if (c < 0x20)
            continue;
        // A text step is opened only at the start or after a code, so neighbouring printable bytes
        // share one step.
        if (steps.empty() || steps.back().code != 0)
            steps.push_back({0, {}});
        steps.back().text += ch;
    }
    return steps;
}
