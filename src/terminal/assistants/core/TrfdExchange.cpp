/*
 * Decides what a host reply means while the refund form is open, once for the running exchange and
 * once for the wait on a blank form. Both classifiers test in a fixed order and return at the
 * first match, so moving a test changes results. The state is passed in and never changed here;
 * the caller acts on the returned action.
 */
#include "terminal/assistants/core/TrfdExchange.h"

#include "terminal/assistants/core/TrfdEntry.h"
#include "terminal/assistants/core/TrfdFunctions.h"

namespace trfd {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool IsBlank(std::string_view line) { return line.find_first_not_of(kBlanks) == std::string_view::npos; }

std::string Trim(std::string_view text)
{
    const size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos)
        return {};
    return std::string(text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1));
}

} // namespace

std::vector<std::string> ReplyScreenLines(std::string_view reply)
{
    // Lines stay untrimmed, so leading blanks still hold each text at its screen column. Blank
    // rows between texts stay too and count as lines; just those at the end go.
    std::vector<std::string> lines = ReplyLines(reply, false);
    while (!lines.empty() && IsBlank(lines.back()))
        lines.pop_back();
    return lines;
}

FormReplyResult ClassifyFormReply(int state, bool submitted, bool automatic, bool semiAutomatic,
                                  std::string_view reply)
{
    FormReplyResult result;
    if (reply.empty() || Contains(reply, kPathDown))
        return result;
    result.lines = ReplyScreenLines(reply);
    const size_t n = result.lines.size();
    if (state == 1) {
        // 18 lines or more count as the host's form, 9 to 17 as its display. With 8 or fewer the
        // action stays kIgnore, though the lines are already filled in.
        if (n > 17) {
            result.action = FormReply::kFilled;
            result.readFormScreen = semiAutomatic;
        } else if (n > 8) {
            result.action = FormReply::kFilled;
            result.readDisplay = automatic;
        }
        return result;
    }
    if (!submitted)
        return result;
    // Counted anew with trimming, so blank rows inside the reply, which n includes, do not count
    // towards the 18.
    const std::vector<std::string> text = ReplyLines(reply, true);
    const bool complete18 = text.size() == static_cast<size_t>(kCompleteLineCount);
    if (complete18) {
        // The line count decides before the text does: 18 lines outside state 2 give kNothing even
        // if they contain "UPDATE REFUND".
        result.action = state == 2 ? FormReply::kComplete : FormReply::kNothing;
        return result;
    }
    // The bare text is enough for every refund way; a parsed number counts just for an automatic
    // refund.
    if (Contains(reply, kUpdateRefundText) || (automatic && ParseRefundNumber(reply).found)) {
        result.action = FormReply::kComplete;
        return result;
    }
    result.action = FormReply::kShowError;
    if (!text.empty())
        result.errorLine = text.back();
    return result;
}

BlankFormResult ClassifyBlankFormReply(std::string_view reply, bool traditional)
{
    BlankFormResult result;
    if (Contains(reply, kXmitModeText)) {
        result.action = BlankFormReply::kRequery;
        return result;
    }
    const std::vector<std::string> lines = ReplyLines(reply, true);
    // Tested before the form title, so a reply holding both "SI" and the title is not taken as the
    // blank form.
    if (Contains(reply, "SI")) {
        result.action = lines.size() <= 2 ? BlankFormReply::kShortSi : BlankFormReply::kLongSi;
        return result;
    }
    if (lines.size() >= 2 && Contains(reply, kRefundFormTitle)) {
        result.action = BlankFormReply::kBlankForm;
        return result;
    }
    const std::string trimmed = Trim(reply);
    if (trimmed == std::string(1, kStartOfEntry) || Contains(reply, kNotConversational)) {
        result.action = BlankFormReply::kWaitAgain;
        return result;
    }
    result.action = BlankFormReply::kError;
    result.text = ErrorTextOf(trimmed, reply, traditional);
    return result;
}

} // namespace trfd
