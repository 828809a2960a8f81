#pragma once
// Tests that name the kind of an entry from its text, so a reply gets the handling of the
// entry that asked for it. The node tests answer false for a missing node and for a node
// whose request type is not a host entry; they trim the command, upper-case it and test how
// it begins. No state; user-interface thread (they read a node).

#include "terminal/colorscreen/core/CommandNode.h"

#include <string_view>

namespace colorscreen {

bool IsAvEntry(const CommandNode* node);            // "AV"
bool IsTicketDisplayEntry(const CommandNode* node); // "DETR" or "ETDZ"
bool IsPnrDisplayEntry(const CommandNode* node);    // "RT", not "RTKT"
bool IsRtktEntry(const CommandNode* node);          // "RTKT"
bool IsTslEntry(const CommandNode* node);           // "TSL"
bool IsTprEntry(const CommandNode* node);           // "TPR"
bool IsPageEntry(const CommandNode* node);          // "PN", "PB", "PF", "PL" or "PG"
bool IsSellEntry(const CommandNode* node);          // IsSellCommand
bool IsShopEntry(const CommandNode* node);          // IsShopCommand
bool IsQteEntry(const CommandNode* node);           // "QTE"
bool IsQtbEntry(const CommandNode* node);           // "QTB"

// On a command already trimmed and upper-cased.
bool IsSellCommand(std::string_view command); // "SD", "BOOK", "SN" or "SA"
bool IsShopCommand(std::string_view command); // "SHOP", "SPS", "SPR", "SPN", "SPL", "SPG", "SPF", "SPB"

// Refund-form kinds of a "TRFD" entry.
enum RefundFormKind : int {
    kRefundFormNone = -1,  // not a "TRFD" entry, or nothing after "TRFD"
    kRefundFormOther = 0,
    kRefundFormM = 1,      // the first part after "TRFD" holds an M
    kRefundFormZ = 2,      // no M there, but a Z
};
int GetRefundFormKind(std::string_view entry);
// GetRefundFormKind of the node's command whatever its request type; kRefundFormNone for
// no node.
int GetNodeRefundFormKind(const CommandNode* node);

// True when the entry ends a PNR transaction ("@", "\", "@K", "\KI" ... as its last line),
// false for a PNR cancellation ("XEPNR@"). `separators` are the line-end characters of the
// caller: "\n\n" from the TDE view, "\r\n" from the terminal view.
bool IsEndOfTransaction(std::string_view entry, std::string_view separators);

} // namespace colorscreen
