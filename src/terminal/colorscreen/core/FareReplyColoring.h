#pragma once
// Sell, SHOP and fare-quote replies (QTE, QTB) as colour-screen messages: the reply rows
// as text, with the next step as buttons: pricing after a sell, labelled buttons in place
// of the SHOP navigation keywords, fare-line links and the lowest-fare and class buttons
// of a quote. Offsets count bytes of the raw row; each piece is escaped on its own. Each
// renderer gives "" for an empty reply. User-interface thread.

#include "terminal/colorscreen/core/ReplyColoring.h"

#include <string>
#include <string_view>

namespace colorscreen {

std::string RenderSellReply(const IReplyColoringContext& context, std::string_view reply);
std::string RenderShopReply(const IReplyColoringContext& context, std::string_view reply);
std::string RenderQteReply(const IReplyColoringContext& context, std::string_view reply);
std::string RenderQtbReply(const IReplyColoringContext& context, std::string_view reply);

// The button text of a (lower-case) SHOP keyword; "" when it has none or the table lacks
// the text. "spg" gets "__" behind its text and its argument emptied.
std::string GetShopKeywordLabel(const IReplyColoringContext& context, std::string_view key, std::string& argument);
// Keyword "shop" with the argument "*".
bool IsShopReturnKeyword(std::string_view key, std::string_view argument);

} // namespace colorscreen
