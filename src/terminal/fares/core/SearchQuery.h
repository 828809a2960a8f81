#pragma once
// What the low-price search panel checks and builds from its fields, without a window:
// times, the city pair, the airline codes, the shown text of a picked record and the query
// text the panel hands on. Texts are GBK; the message ids are the string ids of the boxes
// the panel shows. No state; any thread.

#include <cstdint>
#include <string>
#include <string_view>

// No message: the check passed.
constexpr uint32_t kNoSearchMessage = 0;

// String ids of the panel's messages.
enum SearchMessage : uint32_t {
    kMsgBadAirlineCode = 161,
    kMsgBadDepartureTime = 162,
    kMsgBadReturnTime = 163,
    kMsgCustCodeManyAirlines = 164,
    kMsgCustCodeNoAirline = 165,
    kMsgBadCity = 166,
    kMsgNoDepartureCode = 167,
    kMsgNoArrivalCode = 169,
    kMsgBadSingleAirline = 170,
};

// Empty (after trimming), or four digits whose first two are 0-24 and last two 0-59.
bool IsValidTime(std::string_view text);

// Every full-width comma "，" becomes ",".
std::string ReplaceFullWidthCommas(std::string_view text);

// What an airline field searches for: the part after the last comma (either width), or all.
std::string AirlineSearchText(std::string_view text);

// The airline field after a pick: `code` in place of what follows the last comma (either
// width); `current` is the field's text, the prompt counting as empty.
std::string ReplaceLastAirline(std::string_view current, std::string_view code);

// A picked record as a field shows it: the code, two blanks when the code is not empty,
// then the name.
std::string PickDisplayText(std::string_view code, std::string_view name);

// One city field as the search reads it.
struct CityFieldInput {
    bool hasChosen = false;
    std::string chosenCode;
    std::string text;   // as the field shows it
};

// Six upper-case letters, or empty with the message that was due.
struct CityPairResult {
    std::string pair;
    uint32_t message = kNoSearchMessage;
};
CityPairResult BuildCityPair(const CityFieldInput& departure, const CityFieldInput& arrival);

// The airline codes, joined by "," in upper case; `ok` false when a piece is no airline
// code. The prompt or an empty text gives no codes.
struct AirlineListResult {
    bool ok = true;
    bool several = false;
    std::string codes;
};
AirlineListResult ParseAirlineList(std::string_view text, std::string_view prompt);

// The one airline of the calendar's availability entry: the chosen code, else the typed
// text, which must be one airline code (message 170).
struct SingleAirlineResult {
    std::string code;
    uint32_t message = kNoSearchMessage;
};
SingleAirlineResult BuildSingleAirline(bool hasChosen, std::string_view chosenCode, std::string_view text,
                                       std::string_view prompt);

// Everything the low-price search reads from the panel.
struct SearchInputs {
    CityFieldInput departure, arrival;
    std::string airlineText, airlinePrompt;
    std::string departureTime, returnTime;   // prompts already taken as empty
    std::string customerCode;                // likewise
};

// The text of the query message ("PEKSHA|CA,MU"), or the message that stops it.
struct SearchResult {
    std::string query;
    uint32_t message = kNoSearchMessage;
};
SearchResult BuildLowPriceQuery(const SearchInputs& in);
