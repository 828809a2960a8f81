/*
 * Checks what was typed into the low-price search panel and builds the query text from it.
 * BuildLowPriceQuery runs the checks in a fixed order and stops at the first failure, so the user
 * gets one message at a time and the query is filled only when everything passed. The smaller
 * functions normalise input, mainly by trimming, turning full-width commas into plain ones and
 * raising letters to upper case. The airline text helpers apply the same comma rule to the part of
 * the list being typed.
 */
#include "terminal/fares/core/SearchQuery.h"

#include "terminal/common/TextHelpers.h"

#include <vector>

namespace {

constexpr std::string_view kFullWidthComma = "\xA3\xAC";   // "，" in GBK

std::string Trimmed(std::string_view text)
{
    std::string out(text);
    TrimBoth(out);
    return out;
}

// Two digits as a number.
int TwoDigits(std::string_view text) { return (text[0] - '0') * 10 + (text[1] - '0'); }

// A chosen code is returned as it stands, even when empty, and sets no message. Typed text must be
// exactly three letters after trimming, otherwise the message is set and the result is empty.
std::string CityCode(const CityFieldInput& field, uint32_t& message)
{
    if (field.hasChosen) {
        return field.chosenCode;
    }
    std::string text = Trimmed(field.text);
    if (text.size() != 3 || !IsAllLetters(text)) {
        message = kMsgBadCity;
        return {};
    }
    return text;
}

} // namespace

bool IsValidTime(std::string_view text)
{
    const std::string t = Trimmed(text);
    if (t.empty()) {
        // A time is optional, so an empty field passes.
        return true;
    }
    if (t.size() != 4 || !IsAllDigits(t)) {
        return false;
    }
    // Hours up to 24 pass, so "2400" is accepted while "2360" fails on its minutes.
    return TwoDigits(t) <= 24 && TwoDigits(std::string_view(t).substr(2)) <= 59;
}

std::string ReplaceFullWidthCommas(std::string_view text)
{
    std::string out;
    // A plain byte search could match across two characters, when one ends in A3 and the next
    // begins with AC. The view shrinks past every match, so positions are relative to what is
    // left, and the tail is added after the loop.
    for (size_t at; (at = FindGbk(text, kFullWidthComma)) != std::string_view::npos;) {
        out += text.substr(0, at);
        out += ',';
        text.remove_prefix(at + kFullWidthComma.size());
    }
    out += text;
    return out;
}

std::string AirlineSearchText(std::string_view text)
{
    const std::string t = ReplaceFullWidthCommas(text);
    // A byte search is enough here, because a plain comma's value does not occur as the second
    // byte of a GBK character.
    const size_t comma = t.rfind(',');
    return comma == std::string::npos ? t : t.substr(comma + 1);
}

// Swaps the unfinished last code for the picked one and keeps those before it: "XX,Y" with "ZZ"
// becomes "XX,ZZ". Without a comma the whole text is replaced.
std::string ReplaceLastAirline(std::string_view current, std::string_view code)
{
    std::string t = Trimmed(ReplaceFullWidthCommas(current));
    const size_t comma = t.rfind(',');
    if (comma == std::string::npos) {
        return std::string(code);
    }
    t.resize(comma + 1);
    t += code;
    return t;
}

std::string PickDisplayText(std::string_view code, std::string_view name)
{
    std::string out(code);
    if (!code.empty()) {
        out += "  ";
    }
    out += name;
    return out;
}

CityPairResult BuildCityPair(const CityFieldInput& departure, const CityFieldInput& arrival)
{
    CityPairResult result;
    const std::string from = CityCode(departure, result.message);
    // The message is tested before the empty code to tell two failures apart: badly typed text has
    // set a message, while an empty code without one comes from a chosen city that has no code.
    if (result.message != kNoSearchMessage) {
        return result;
    }
    if (from.empty()) {
        result.message = kMsgNoDepartureCode;
        return result;
    }
    const std::string to = CityCode(arrival, result.message);
    if (result.message != kNoSearchMessage) {
        return result;
    }
    if (to.empty()) {
        result.message = kMsgNoArrivalCode;
        return result;
    }
    result.pair = ToUpperGbk(from + to);
    return result;
}

// An empty field or the untouched prompt means no airline was named and is not an error. Otherwise
// one invalid piece rejects the whole list.
AirlineListResult ParseAirlineList(std::string_view text, std::string_view prompt)
{
    AirlineListResult result;
    std::string t = Trimmed(text);
    if (t.empty() || t == prompt) {
        return result;
    }
    t = ReplaceFullWidthCommas(t);
    while (!t.empty() && t.back() == ',') {
        t.pop_back();
    }
    std::vector<std::string> pieces;
    SplitString(t, ",", pieces, true);
    int count = 0;
    for (const std::string& piece : pieces) {
        // Doubled commas are tolerated: "xx,,yy" gives "XX,YY".
        if (piece.empty()) {
            continue;
        }
        if (!IsAirlineCode(piece)) {
            return {false, false, {}};
        }
        if (count++ > 0) {
            result.codes += ',';
        }
        result.codes += ToUpperGbk(piece);
    }
    // Pieces are counted without removing repeats, so "XX,XX" also counts as several.
    result.several = count > 1;
    return result;
}

SingleAirlineResult BuildSingleAirline(bool hasChosen, std::string_view chosenCode, std::string_view text,
                                       std::string_view prompt)
{
    SingleAirlineResult result;
    // A code picked from the list skips the format check and takes precedence over the text in the
    // field.
    if (hasChosen) {
        result.code = ToUpperGbk(chosenCode);
        return result;
    }
    const std::string t = Trimmed(text);
    if (t.empty() || t == prompt) {
        return result;
    }
    if (!IsAirlineCode(t)) {
        result.message = kMsgBadSingleAirline;
        return result;
    }
    result.code = ToUpperGbk(t);
    return result;
}

SearchResult BuildLowPriceQuery(const SearchInputs& in)
{
    SearchResult result;
    const CityPairResult pair = BuildCityPair(in.departure, in.arrival);
    // An empty pair is the sign of failure; the message then says which city was at fault.
    if (pair.pair.empty()) {
        result.message = pair.message;
        return result;
    }
    const AirlineListResult airlines = ParseAirlineList(in.airlineText, in.airlinePrompt);
    if (!airlines.ok) {
        result.message = kMsgBadAirlineCode;
        return result;
    }
    if (!IsValidTime(in.departureTime)) {
        result.message = kMsgBadDepartureTime;
        return result;
    }
    if (!IsValidTime(in.returnTime)) {
        result.message = kMsgBadReturnTime;
        return result;
    }
    // A customer code needs exactly one airline, so both several and none are refused, each with
    // its own message.
    if (!Trimmed(in.customerCode).empty()) {
        if (airlines.several) {
            result.message = kMsgCustCodeManyAirlines;
            return result;
        }
        if (airlines.codes.empty()) {
            result.message = kMsgCustCodeNoAirline;
            return result;
        }
    }
    // For example "PEKSHA|XX", or "PEKSHA|" when no airline was given. The times and the customer
    // code are checked above but are not part of this text.
    result.query = pair.pair + "|" + airlines.codes;
    return result;
}
