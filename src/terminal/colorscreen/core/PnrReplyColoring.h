#pragma once
// Record-display and ticket replies (RT, DETR, TSL, TPR) as colour-screen messages: the
// reply line by line, record locators clickable with "RtStruct:" and ticket numbers with
// "TicketNo:"; each ticket rendering replaces the RTKT dialog's list by the reply's ticket
// numbers. Lines are trimmed; columns count in the raw line and each piece is escaped on
// its own. User-interface thread.

#include "terminal/colorscreen/core/ReplyColoring.h"

#include <string>
#include <string_view>

namespace colorscreen {

// "RT:" and the first six characters of the locator, clickable, on row 1.
std::string RenderRtLocator(std::string_view locator);
// The first ticket number of each line clickable; a message without objects for "".
std::string RenderDetrReply(IReplyColoringContext& context, std::string_view reply);
// Lines beginning with a ticket number, and their record locators, clickable; "" for "".
std::string RenderTslReply(IReplyColoringContext& context, std::string_view reply);
// The same, lines empty after trimming left out (their rows stay empty).
std::string RenderTprReply(IReplyColoringContext& context, std::string_view reply);

} // namespace colorscreen
