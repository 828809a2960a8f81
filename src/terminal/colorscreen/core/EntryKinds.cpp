/*
 * Classifies entries by their leading letters after trimming and upper-casing, except for the
 * end-of-transaction test, which looks at how the text ends. The node tests share one helper that
 * rejects missing nodes and other request types before the text is compared. The refund and
 * end-of-transaction tests work on plain text and need no node.
 */
#include "terminal/colorscreen/core/EntryKinds.h"

#include "terminal/colorscreen/core/EntryText.h"
#include "terminal/common/TextHelpers.h"

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

namespace colorscreen {

namespace {

bool BeginsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes)
{
    for (std::string_view prefix : prefixes) {
        if (StartsWith(text, prefix)) {
            return true;
        }
    }
    return false;
}

// The trimmed, upper-cased command of a host-entry node; false for any other node.
bool HostEntryCommand(const CommandNode* node, std::string& command)
{
    if (node == nullptr || node->GetType() != kNodeHostEntry) {
        return false;
    }
    command = TrimmedUpper(node->GetCommand());
    return true;
}

bool EntryBeginsWith(const CommandNode* node, std::initializer_list<std::string_view> prefixes)
{
    std::string command;
    return HostEntryCommand(node, command) && BeginsWithAny(command, prefixes);
}

} // namespace

// The prefix alone decides, so "avh/x" matches too. A structured-availability switch node does
// not, whatever its command, because its type is not a host entry.
bool IsAvEntry(const CommandNode* node)
{
    return EntryBeginsWith(node, {"AV"});
}

bool IsTicketDisplayEntry(const CommandNode* node)
{
    return EntryBeginsWith(node, {"DETR", "ETDZ"});
}

// "RTKT" also begins with "RT", so it is excluded here; a node cannot pass both this test and
// IsRtktEntry.
bool IsPnrDisplayEntry(const CommandNode* node)
{
    std::string command;
    return HostEntryCommand(node, command) && StartsWith(command, "RT") && !StartsWith(command, "RTKT");
}

bool IsRtktEntry(const CommandNode* node)
{
    return EntryBeginsWith(node, {"RTKT"});
}

bool IsTslEntry(const CommandNode* node)
{
    return EntryBeginsWith(node, {"TSL"});
}

bool IsTprEntry(const CommandNode* node)
{
    return EntryBeginsWith(node, {"TPR"});
}

bool IsPageEntry(const CommandNode* node)
{
    return EntryBeginsWith(node, {"PN", "PB", "PF", "PL", "PG"});
}

bool IsSellEntry(const CommandNode* node)
{
    std::string command;
    return HostEntryCommand(node, command) && IsSellCommand(command);
}

bool IsShopEntry(const CommandNode* node)
{
    std::string command;
    return HostEntryCommand(node, command) && IsShopCommand(command);
}

bool IsQteEntry(const CommandNode* node)
{
    return EntryBeginsWith(node, {"QTE"});
}

bool IsQtbEntry(const CommandNode* node)
{
    return EntryBeginsWith(node, {"QTB"});
}

bool IsSellCommand(std::string_view command)
{
    return BeginsWithAny(command, {"SD", "BOOK", "SN", "SA"});
}

bool IsShopCommand(std::string_view command)
{
    return BeginsWithAny(command, {"SHOP", "SPS", "SPR", "SPN", "SPL", "SPG", "SPF", "SPB"});
}

int GetRefundFormKind(std::string_view entry)
{
    const std::string text = TrimmedUpper(entry);
    if (!StartsWith(text, "TRFD")) {
        return kRefundFormNone;
    }
    std::string_view rest = std::string_view(text).substr(4);
    // Blanks and colons around the parameters are ignored, so "TRFD :" has nothing left and yields
    // kRefundFormNone.
    const size_t begin = rest.find_first_not_of(" :");
    if (begin == std::string_view::npos) {
        return kRefundFormNone;
    }
    // A kept character exists at begin, so find_last_not_of cannot fail here. For ": M :" both
    // positions are 2 and the length is 1.
    rest = rest.substr(begin, rest.find_last_not_of(" :") + 1 - begin);
    std::vector<std::string> parts;
    SplitString(rest, " /", parts, true);
    // Empty parts are dropped so that front() is the first real text after "TRFD".
    std::erase(parts, std::string());
    if (parts.empty()) {
        return kRefundFormNone;
    }
    const std::string& first = parts.front();
    // The letter may stand anywhere in the first part, and M is tested before Z: "TRFD:ZM" gives
    // kRefundFormM.
    if (first.find('M') != std::string::npos) {
        return kRefundFormM;
    }
    if (first.find('Z') != std::string::npos) {
        return kRefundFormZ;
    }
    return kRefundFormOther;
}

int GetNodeRefundFormKind(const CommandNode* node)
{
    return node == nullptr ? kRefundFormNone : GetRefundFormKind(node->GetCommand());
}

bool IsEndOfTransaction(std::string_view entry, std::string_view separators)
{
    const std::string text = UpperAscii(entry);
    // Tested first, since "XEPNR@" ends in "@" and would pass the next test. A match anywhere in
    // the entry decides, not just on its last line.
    if (text.find("XEPNR@") != std::string::npos || text.find("XEPNR\\") != std::string::npos) {
        return false;
    }
    // "@" and "\" are also valid second bytes of a GBK pair, so the final byte alone proves
    // nothing. If the text ends in a pair, last + 1 falls short of the size and the quick test
    // fails.
    const size_t last = LastCharacterStart(text);
    if (last != std::string::npos && last + 1 == text.size() && (text[last] == '@' || text[last] == '\\')) {
        return true;
    }
    std::vector<std::string> parts;
    if (SplitString(text, separators, parts, true) == 0) {
        return false;
    }
    std::string lastPart = parts.back();
    TrimBoth(lastPart);
    static constexpr std::array<std::string_view, 10> kEndForms = {
        "@K", "@I", "@KI", "@IK", "\\K", "\\I", "\\KI", "\\IK", "\\", "@"};
    // The last line must equal a form as a whole: "AB@K" on one line is not an end, although "AB@"
    // already passed the quick test above.
    for (std::string_view form : kEndForms) {
        if (lastPart == form) {
            return true;
        }
    }
    return false;
}

} // namespace colorscreen
