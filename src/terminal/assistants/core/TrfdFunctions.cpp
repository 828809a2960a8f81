/*
 * Builds the host entries behind the function buttons, places those buttons in the window and
 * finds the refund number in a reply. The button id selects both the entry and the position, so a
 * new button needs a case in both switches. ParseRefundNumber works on the reply alone and knows
 * two layouts, trying the second when the first yields no number.
 */
#include "terminal/assistants/core/TrfdFunctions.h"

#include <algorithm>

namespace trfd {

namespace {

constexpr std::string_view kLeg = "1";
constexpr std::string_view kUpdateRefund = "UPDATE REFUND:";
constexpr std::string_view kRfdNumber = "Rfd Number:";
constexpr std::string_view kRefundType = "Refund Type:";

std::string Join(std::initializer_list<std::string_view> parts)
{
    std::string text;
    for (std::string_view part : parts) {
        // The slash depends on the text built so far, not on the part: an empty part in the middle
        // leaves "//", while an empty first part leaves no slash at all.
        if (!text.empty())
            text += '/';
        text += part;
    }
    return text;
}

// Returns a view into the caller's text, not a copy, so that text must outlive the result.
std::string_view Trimmed(std::string_view text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool AllDigits(std::string_view text)
{
    // The test for empty is needed because all_of is true for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

FunctionEntry BuildFunctionEntry(int button, std::string_view ticket, std::string_view printer,
                                 bool international, std::string_view formNumber)
{
    const std::string_view kind = international ? "I" : "D";
    // An unknown button gives a default entry rather than an error.
    switch (button) {
    case kFnRefundLeg:
        return {"ETRF:" + Join({kLeg, ticket, "PRNT", printer}), false};
    case kFnTicketFace:
        return {"DETR:TN/" + std::string(ticket), true};
    case kFnOpenLeg:
        return {"ETRF:" + Join({kLeg, ticket, "PRNT", printer, "OPEN"}), false};
    case kFnViewForm:
        return {"TRFD:M/" + Join({printer, kind, formNumber}), true};
    case kFnDeleteForm:
        return {"TRFX:M/" + Join({printer, kind, formNumber}), false};
    case kFnFormList:
        return {"TSL:R/" + std::string(printer), true};
    default:
        return {};
    }
}

ButtonRect FunctionButtonRect(int button, int cx, int cy)
{
    // The window is a grid of 9 by 8 cells, and each button is three cells wide and one high. For
    // 900 by 400 a cell is 100 by 50, so kFnViewForm gets 500, 100, 300, 50. Integer division
    // leaves any remainder at the right and bottom edges.
    const int w = cx / 9, h = cy / 8;
    int column = 0, row = 0;
    switch (button) {
    case kFnRefundLeg: column = 1, row = 2; break;
    case kFnViewForm: column = 5, row = 2; break;
    case kFnTicketFace: column = 1, row = 4; break;
    case kFnDeleteForm: column = 5, row = 4; break;
    case kFnOpenLeg: column = 1, row = 6; break;
    case kFnFormList: column = 5, row = 6; break;
    default: return {};
    }
    return {column * w, row * h, 3 * w, h};
}

RefundNumber ParseRefundNumber(std::string_view reply)
{
    RefundNumber result;
    if (const size_t marker = reply.find(kUpdateRefund); marker != std::string_view::npos) {
        const size_t begin = marker + kUpdateRefund.size();
        // The number ends at the first comma: "UPDATE REFUND: 123456, OK" gives "123456". Without
        // a comma, or with anything but digits before it, the search goes on to the second layout.
        if (const size_t comma = reply.find(',', begin); comma != std::string_view::npos) {
            const std::string_view number = Trimmed(reply.substr(begin, comma - begin));
            // Logged before the digit check, so a rejected text is recorded too, and one reply can
            // leave two log lines.
            result.logLines.push_back("UPDATE REFUND: " + std::string(number));
            if (AllDigits(number)) {
                result.found = true;
                result.number = number;
                return result;
            }
        }
    }
    if (const size_t marker = reply.find(kRfdNumber); marker != std::string_view::npos) {
        const size_t begin = marker + kRfdNumber.size();
        // Here the next label, not a comma, ends the number; without that label nothing is logged
        // and found stays as it was.
        if (const size_t type = reply.find(kRefundType, begin); type != std::string_view::npos) {
            const std::string_view number = reply.substr(begin, type - begin);
            result.logLines.push_back("Rfd Number: " + std::string(number));
            if (AllDigits(Trimmed(number))) {
                result.found = true;
                result.number = number;
            }
        }
    }
    return result;
}

} // namespace trfd
