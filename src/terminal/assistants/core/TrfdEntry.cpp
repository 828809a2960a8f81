/*
 * Prepares the refund dialog's host commands and decides what the host's answers mean.
 * CheckRefundInput comes first, because it rewrites ticket and printer in place and
 * BuildRefundCommand puts its arguments into the command unchecked. Replies then go to
 * ClassifyEntryReply with the caller's state number; it returns an action and leaves the state
 * change to the caller. Nothing but two constant hint texts outlives a call.
 */
#include "terminal/assistants/core/TrfdEntry.h"

#include "platform/Text.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>

namespace trfd {

namespace {

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Trimmed(std::string_view text)
{
    std::string copy(text);
    TrimBoth(copy);
    return copy;
}

bool TrimmedUpperStartsWith(std::string& command, std::string_view prefix)
{
    // The caller's string stays trimmed and upper-cased even when the prefix does not match.
    TrimBoth(command);
    command = ToUpperGbk(command);
    return StartsWith(command, prefix);
}

// The host's hint to delete the PNR first, and how a traditional-Chinese interface shows it.
const std::string& PnrHintSimplified()
{
    // Host replies are GBK bytes, so the literal is converted before it can be searched for; the
    // static does this once, on first use.
    static const std::string text = platform::Utf8ToGbk("请先删除PNR,重新退票");
    return text;
}

const std::string& PnrHintTraditional()
{
    static const std::string text = platform::Utf8ToGbk("請先刪除PNR,重新退票");
    return text;
}

} // namespace

std::string BuildRefundCommand(int way, int kind, std::string_view ticket, std::string_view printer)
{
    const std::string letter = kind == kKindDomestic ? "D" : "I";
    switch (way) {
    case kWaySemiAutomatic:
        return "TRFD:L/" + std::string(ticket) + "/A/" + std::string(printer) + "/" + letter;
    case kWayAutomatic:
        return "TRFD:Z/" + std::string(ticket) + "/" + std::string(printer);
    // Any way other than 1 and 2 ends here, so the manual form is also the fallback; it carries no
    // ticket.
    default:
        return "TRFD:A/" + std::string(printer) + "/" + letter;
    }
}

bool NormalizeTicketNo(std::string& ticket)
{
    // Works on a copy, so a rejected number leaves the caller's text as it was. "7811234567890"
    // and "781-1234567890" both become "781-1234567890".
    std::string digits = ticket;
    std::erase(digits, '-');
    if (digits.size() != 13 || !IsAllDigits(digits))
        return false;
    ticket = digits.substr(0, 3) + "-" + digits.substr(3);
    return true;
}

std::vector<uint32_t> CheckRefundInput(int way, std::string& ticket, std::string& printer)
{
    std::vector<uint32_t> messages;
    // The manual command has no ticket part, so the ticket is neither checked nor changed for it.
    if (way != kWayManual) {
        TrimBoth(ticket);
        if (ticket.empty())
            messages.push_back(kMsgTicketEmpty);
        else if (!NormalizeTicketNo(ticket))
            messages.push_back(kMsgTicketBad);
    }
    // Checked even after a bad ticket, so one call can return two messages.
    TrimBoth(printer);
    if (printer.empty())
        messages.push_back(kMsgPrinterEmpty);
    else if (!IsAllDigits(printer))
        messages.push_back(kMsgPrinterBad);
    return messages;
}

bool IsSemiAutomaticCommand(std::string& command) { return TrimmedUpperStartsWith(command, "TRFD:L"); }

bool IsAutomaticCommand(std::string& command) { return TrimmedUpperStartsWith(command, "TRFD:Z"); }

std::vector<std::string> CutText(std::string_view text, std::string_view delimiters, bool trim)
{
    std::vector<std::string> lines;
    size_t begin = 0;
    // With "a\r\nb" begin goes 0, 2, 3 and then 5, past the size of 4, which ends the loop. The
    // part between CR and LF is empty and dropped.
    while (begin <= text.size()) {
        size_t end = text.find_first_of(delimiters, begin);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(begin, end - begin));
        // Trimming comes before the test for empty, so a line of blanks disappears with trim but
        // is kept without it.
        if (trim)
            TrimBoth(line);
        if (!line.empty())
            lines.push_back(std::move(line));
        begin = end + 1;
    }
    return lines;
}

BatchJob BuildTicketQueries(std::string_view ticket, bool autoUnlock)
{
    BatchJob job;
    job.nextCommand = 0;
    job.name = std::string(kBatchName);
    const std::string number(ticket);
    if (autoUnlock)
        job.commands.push_back("<SOE>CVOF: <XMIT>");
    job.commands.push_back("<SOE>CVOF: <XMIT>");
    job.commands.push_back("<SOE>DETR:TN/" + number + "<XMIT>");
    job.commands.push_back("<SOE>DETR:TN/" + number + ",X<XMIT>");
    job.commands.push_back("<SOE>RTKT:/" + number + "<XMIT>");
    return job;
}

std::string ErrorTextOf(std::string_view trimmedReply, std::string_view reply, bool traditional)
{
    // The hint is looked for in the whole reply, and when found its translation replaces all of
    // the text, not just the hint.
    if (traditional && Contains(reply, PnrHintSimplified()))
        return PnrHintTraditional();
    return std::string(trimmedReply);
}

EntryReplyResult ClassifyEntryReply(int state, std::string_view reply, bool traditional)
{
    EntryReplyResult result;
    // Must come before the other tests: "SESSION" itself contains "SI", so in state 1 this
    // one-line text would otherwise be shown as an error.
    if (Contains(reply, kPathDown))
        return result;
    if (state == 3) {
        // "REFUNDED" is tested first and wins when a reply holds both texts.
        result.action = Contains(reply, "REFUNDED")       ? EntryReply::kRefunded
                        : Contains(reply, "OPEN FOR USE") ? EntryReply::kOpenForUse
                                                          : EntryReply::kStateOnly;
        return result;
    }
    if (state == 2) {
        result.action = EntryReply::kOpenForm;
        return result;
    }
    if (state != 1)
        return result;
    if (Contains(reply, kXmitModeText)) {
        result.action = EntryReply::kSendCvof;
        return result;
    }
    const std::vector<std::string> lines = ReplyLines(reply, true);
    const std::string trimmed = Trimmed(reply);
    // Without "SI" there are three outcomes: the form, which needs its title and at least two
    // non-blank lines, a resend, or the reply shown as an error.
    if (!Contains(reply, "SI")) {
        if (lines.size() >= 2 && Contains(reply, kRefundFormTitle)) {
            result.action = EntryReply::kOpenForm;
        } else if (trimmed == std::string(1, kStartOfEntry) || Contains(trimmed, kNotConversational)) {
            result.action = EntryReply::kResend;
        } else {
            result.action = EntryReply::kShowError;
            result.text = ErrorTextOf(trimmed, reply, traditional);
        }
        return result;
    }
    // One or two non-blank lines are shown as an error; from three lines on the default kIgnore
    // stands.
    if (lines.size() <= 2) {
        result.action = EntryReply::kShowErrorIdle;
        result.text = ErrorTextOf(trimmed, reply, traditional);
    }
    return result;
}

// An empty parsed value never erases a stored one, so the results of several replies can be merged
// one after another. Taxes are replaced as a whole list, not appended.
void MergeTicketInfo(DetrTicketInfo& stored, const DetrTicketInfo& parsed, std::string_view ticket)
{
    if (!parsed.passengerName.empty())
        stored.passengerName = parsed.passengerName;
    if (!parsed.grossRefund.empty())
        stored.grossRefund = parsed.grossRefund;
    if (!parsed.taxes.empty())
        stored.taxes = parsed.taxes;
    if (!ticket.empty()) {
        stored.airlineCode = std::string(ticket.substr(0, std::min<size_t>(3, ticket.size())));
        // "781-1234567890" has 14 characters, so the last 10 start behind the dash: "1234567890".
        // A text of 10 characters or fewer is taken whole.
        stored.ticketNumber = std::string(ticket.size() > 10 ? ticket.substr(ticket.size() - 10) : ticket);
    }
    if (!parsed.commission.empty())
        stored.commission = parsed.commission;
}

} // namespace trfd
