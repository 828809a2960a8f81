/*
 * Helpers that the reply colourings build on. The object builders read the two process-wide
 * colours at each call, so a changed colour affects only objects made afterwards. The rest cuts
 * replies into rows, recognises ticket numbers, and judges PNR lines already split into words,
 * asking the context for airports and texts.
 */
#include "terminal/colorscreen/core/ReplyColoring.h"

#include "terminal/common/AirportList.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>

namespace colorscreen {

ColorRef ReplyTextColor = kReplyTextColorDefault;
ColorRef ReplyLinkColor = kReplyLinkColorDefault;

void ResetReplyColorsForTests()
{
    ReplyTextColor = kReplyTextColorDefault;
    ReplyLinkColor = kReplyLinkColorDefault;
}

ColorText ColorRefToHex(ColorRef color) { return ColorText::FromColorRef(color); }

std::string MakeTextObject(std::string_view text, int row, int col)
{
    return MakeSelectableObject(row, col, ColorRefToHex(ReplyTextColor), text);
}

std::string MakeClickObject(std::string_view text, std::string_view payload, int row, int col)
{
    return MakeSelectableClickObject(row, col, ColorRefToHex(ReplyLinkColor), text, payload);
}

std::string ByteAt(std::string_view row, size_t offset)
{
    return std::string(1, offset < row.size() ? row[offset] : ' ');
}

std::vector<std::string> SplitReplyRows(std::string_view reply)
{
    std::vector<std::string> rows;
    SplitString(reply, "\r\n", rows, true);
    return rows;
}

std::string MakePageRow(const IReplyColoringContext& context, int row)
{
    const std::string prev = "[" + context.LoadString(kIdsPageUp) + "]";
    const std::string next = "[" + context.LoadString(kIdsPageDown) + "]";
    // Placed from the right: with two labels of 8 bytes, next takes columns 70-77 and prev 60-67,
    // two columns apart. Nothing limits the result, so both labels together may have at most 75
    // bytes for prevCol to stay at 1 or more.
    const int nextCol = 78 - GbkDisplayWidth(next);
    const int prevCol = nextCol - GbkDisplayWidth(prev) - 2;
    return MakeClickObject(prev, "PgStruct:pb", row, prevCol) + MakeClickObject(next, "PgStruct:pn", row, nextCol) +
           MakeClickObject(" ", " ", row, 79);
}

bool IsTicketNumber(std::string_view text, std::string& ticket)
{
    // Only a first dash at index 3 selects the 14-character form. "781-1234567890" is reduced to
    // 13 digits for the test but stored with its dash; a second dash within those 14 characters
    // leaves too few digits and fails.
    const bool dashed = text.find('-') == 3;
    const std::string_view candidate = text.substr(0, dashed ? 14 : 13);
    std::string digits(candidate);
    if (dashed) {
        digits.erase(std::remove(digits.begin(), digits.end(), '-'), digits.end());
    }
    if (digits.size() != 13 || !IsAllDigits(digits)) {
        return false;
    }
    ticket.assign(candidate);
    return true;
}

bool IsSegmentLine(const std::vector<std::string>& words)
{
    // Guards the indexes below. Unlike the column tests of PnrPageParser, this one goes by word
    // position; words[5] is not looked at.
    if (words.size() < 8) {
        return false;
    }
    const std::string& arrival = words[7];
    // The arrival may carry a suffix such as "+1": "0830+1" has six characters, and only the first
    // four must be digits. Its size is tested before those four are taken.
    return words[2].size() <= 2 && words[4].size() == 6 && words[6].size() == 4 && arrival.size() >= 4 &&
           arrival.size() <= 6 && IsAllDigits(words[6]) && IsAllDigits(std::string_view(arrival).substr(0, 4));
}

namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ToLowerGbk(a) == ToLowerGbk(b);
}

bool IsOutsideChina(const IReplyColoringContext& context, std::string_view code)
{
    const TAirportInfo* airport = context.FindAirportByCode(code);
    if (!airport) {
        return false;
    }
    // The name comes from the active string table, so it has to be compared with the country name
    // in the same language: without regard to case in English, exactly otherwise.
    const std::string china = context.LoadString(kIdsChina);
    // The list keeps English country names in lower case.
    if (context.CurLang() == kCurLangEnglish) {
        return !EqualsIgnoringAsciiCase(airport->countryEn, china);
    }
    return airport->country != china;
}

} // namespace

void MarkInternationalSegment(const IReplyColoringContext& context, const std::vector<std::string>& words,
                              bool& international, std::string& airline)
{
    // A segment already marked stays decisive: later calls return here, so airline remains that of
    // the first international segment.
    if (international || words.size() < 5) {
        return;
    }
    const std::string_view cities = words[4];
    const std::string_view departure = cities.substr(0, 3);
    // "PEKNRT" gives "PEK" and "NRT". The size test keeps the subtraction from wrapping around on
    // a word shorter than three characters.
    const std::string_view arrival = cities.size() >= 3 ? cities.substr(cities.size() - 3) : cities;
    if (!IsOutsideChina(context, departure) && !IsOutsideChina(context, arrival)) {
        return;
    }
    international = true;
    std::string flight = words[1];
    // The stars go before the cut, so that "*CA123" yields "CA" and not "*C".
    flight.erase(std::remove(flight.begin(), flight.end(), '*'), flight.end());
    airline = flight.substr(0, 2);
}

} // namespace colorscreen
