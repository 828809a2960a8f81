/*
 * Picks ticket data out of host replies by searching for fixed labels or the ticket number and
 * cutting the text behind them into tokens. The readers write into a DetrTicketInfo the caller
 * owns, and each touches only its own fields, so they can fill the same ticket in any order. A
 * null output pointer makes them return false.
 */
#include "terminal/session/core/RefundParsers.h"

#include "terminal/common/TextHelpers.h"

namespace {

// Digits with at most one "." (and at least one digit).
bool IsAmount(std::string_view s)
{
    int kind = ClassifyNumberText(s);
    return (kind == kNumberTextInteger || kind == kNumberTextDecimal) && s != ".";
}

std::string Trimmed(std::string_view s)
{
    std::string out(s);
    TrimBoth(out);
    return out;
}

std::vector<std::string> Tokens(std::string_view text)
{
    std::vector<std::string> parts;
    SplitString(text, " \t", parts, true);
    std::vector<std::string> tokens;
    // Runs of blanks leave empty parts, which are dropped here so that callers can count on token
    // positions.
    for (std::string& part : parts)
        if (!part.empty())
            tokens.push_back(std::move(part));
    return tokens;
}

} // namespace

bool ParseDetrPassengerName(std::string_view reply, DetrTicketInfo* out)
{
    static constexpr std::string_view kWord = "PASSENGER";
    static constexpr std::string_view kLabel = "PASSENGER:";
    size_t at = reply.find(kWord);
    if (!out || at == std::string_view::npos)
        return false;
    std::string_view piece = reply.substr(at, 80);
    // The colon itself is not checked: ten characters are skipped whatever follows the word. The
    // min keeps substr in range when the reply ends earlier.
    piece = piece.substr(std::min(piece.size(), kLabel.size()));
    // The name ends with its line; the next line is not part of it.
    piece = piece.substr(0, piece.find_first_of("\r\n"));
    // The field is overwritten even when the name is blank, so a false result can leave it empty.
    out->passengerName = Trimmed(piece);
    return !out->passengerName.empty();
}

void FillTaxItem(const std::vector<std::string>& tokens, TaxItem* item)
{
    if (!item || tokens.empty())
        return;
    std::string last = Trimmed(tokens.back());
    if (tokens.size() >= 2) {
        std::string before = Trimmed(tokens[tokens.size() - 2]);
        // The tokens "50.00" and "CN" give amount 50.00 and code CN; tokens further left are
        // ignored.
        if (IsAmount(before)) {
            item->code = last;
            item->amount = before;
            return;
        }
    }
    // "50.00CN" splits into 50.00 and CN. A single character becomes the code and leaves the
    // amount empty.
    size_t split = last.size() >= 2 ? last.size() - 2 : 0;
    item->amount = last.substr(0, split);
    item->code = last.substr(split);
}

bool ParseDetrTaxList(std::string_view reply, DetrTicketInfo* out)
{
    static constexpr std::string_view kStart = "TAX LIST :";
    static constexpr std::string_view kEnd = "END OF TAX LIST";
    size_t start = reply.find(kStart);
    if (!out || start == std::string_view::npos)
        return false;
    start += kStart.size();
    size_t end = reply.find(kEnd, start);
    // Without the end label the block runs to the end of the reply.
    std::string block = Trimmed(reply.substr(start, end == std::string_view::npos ? end : end - start));
    std::vector<TaxItem> taxes;
    std::vector<std::string> lines;
    SplitString(block, "\r\n", lines, true);
    for (const std::string& line : lines) {
        for (const std::string& piece : SplitAtBar(line)) {
            std::vector<std::string> tokens = Tokens(piece);
            if (tokens.empty())
                continue;
            TaxItem item;
            FillTaxItem(tokens, &item);
            taxes.push_back(std::move(item));
        }
    }
    // An empty block also replaces the old list, so stale taxes do not survive a false result.
    out->taxes = std::move(taxes);
    return !out->taxes.empty();
}

bool ParseRtktAmounts(std::string_view reply, std::string_view ticket, DetrTicketInfo* out)
{
    if (!out)
        return false;
    std::string number = Trimmed(ticket);
    if (number.empty())
        return false;
    // The last ten characters match whether or not the reply puts a prefix before the number.
    std::string key = number.size() > 10 ? number.substr(number.size() - 10) : number;
    bool found = false;
    std::vector<std::string> lines;
    SplitString(reply, "\r\n", lines, false);
    for (const std::string& line : lines) {
        if (line.find(key) == std::string::npos)
            continue;
        std::vector<std::string> tokens = Tokens(line);
        size_t i = 0;
        while (i < tokens.size() && tokens[i].find(key) == std::string::npos)
            ++i;
        // Skips a line whose matching token is the last one, and one where the key matches only
        // across a blank, so that no token holds it.
        if (i + 1 >= tokens.size())
            continue;
        std::string amount = tokens[i + 1];
        // "CNY850.00" becomes "850.00". What remains is not tested again, and a token of three
        // characters or fewer leaves nothing, which skips the line.
        if (!IsAmount(amount))
            amount = amount.size() > 3 ? amount.substr(3) : std::string();
        if (amount.empty())
            continue;
        // Later matching lines overwrite earlier ones, so the last amount wins. The commission
        // keeps its former value when a line has no further token.
        out->grossRefund = amount;
        if (i + 2 < tokens.size())
            out->commission = Trimmed(tokens[i + 2].substr(0, 1));
        found = true;
    }
    return found;
}
