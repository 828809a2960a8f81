#pragma once
// The ticket data of the refund assistants and the readers that fill it from host replies
// (DETR passenger and tax displays, RTKT amounts). GBK texts; no state; any thread.

#include <string>
#include <string_view>
#include <vector>

struct TaxItem {
    std::string code;
    std::string amount;
};

// One ticket as the refund dialogs see it; every field starts empty.
struct DetrTicketInfo {
    std::string airlineCode;
    std::string ticketNumber;
    std::string ticketSuffix;
    std::string checkNumber;
    std::string conjunctionNumber;
    std::string coupon1;
    std::string coupon2;
    std::string coupon3;
    std::string coupon4;
    std::string passengerName;
    std::string grossRefund;
    std::string paymentForm;
    std::string currencyCode;
    std::string eTicketFlag;
    std::vector<TaxItem> taxes;
    std::string commission;
    std::string commissionExtra;
    std::string otherDeduction;
    std::string remarkCode;
    std::string remarkText;
    std::string netRefund;
    std::string creditCard;
    std::string confirmEntry;
};

// The name behind the first "PASSENGER:" up to the end of its line (at most 80 characters
// from the word on), trimmed, into passengerName; true when it is not empty. A reply without
// the word changes nothing.
bool ParseDetrPassengerName(std::string_view reply, DetrTicketInfo* out);

// The taxes between "TAX LIST :" and the next "END OF TAX LIST": every line cut at "|",
// every piece cut at blanks and read by FillTaxItem. The list replaces `taxes` when the
// block is there; true when it holds items.
bool ParseDetrTaxList(std::string_view reply, DetrTicketInfo* out);

// One tax from a piece's blank-separated tokens: code = the last token, amount = the one
// before it when that is a number (digits with at most one "."); otherwise the last token
// itself is cut: its last two characters are the code, the rest the amount.
void FillTaxItem(const std::vector<std::string>& tokens, TaxItem* item);

// The refund amounts of an RTKT reply for a ticket: in each line holding the last ten
// characters of the trimmed ticket number, the token after the first one holding them is
// the amount (a token that is not a number loses its three-letter currency first) and the
// first character of the token after that is the commission. True when an amount was found.
bool ParseRtktAmounts(std::string_view reply, std::string_view ticket, DetrTicketInfo* out);
