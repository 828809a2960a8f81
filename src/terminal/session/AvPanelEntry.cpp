/*
 * Reads an availability entry token by token and passes what it finds to the session hooks, which
 * fill the panel and its calendar. Only the words AV, AVH and AVRA count. The caller's command and
 * date strings are both input and output: they fill the gaps of this entry and are rewritten at
 * the end for the next one.
 */
#include "terminal/session/AvPanelEntry.h"

#include "terminal/common/TextHelpers.h"
#include "terminal/session/SessionHooks.h"

namespace {

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool IsCityPair(const std::string& token) { return token.size() == 6 && IsAllLetters(token); }

// "12DEC", "2DEC", "12DEC26"; "+", "-" and "." (tomorrow, yesterday, today) too.
bool IsDateToken(const std::string& token)
{
    if (token == "+" || token == "-" || token == ".")
        return true;
    size_t digits = 0;
    while (digits < token.size() && IsDigitChar(token[digits]))
        ++digits;
    // One or two digits with at least three characters behind them: "1200" has four digits, fails
    // here and is left for the time test.
    if (digits < 1 || digits > 2 || token.size() < digits + 3)
        return false;
    const std::string month = token.substr(digits, 3);
    const std::string year = token.substr(digits + 3);
    return IsAllLetters(month) && (year.empty() || (year.size() == 2 && IsAllDigits(year)));
}

std::string CityPairOf(const std::string& command)
{
    std::vector<std::string> parts;
    SplitString(command, " :/", parts, true);
    for (const std::string& part : parts)
        if (IsCityPair(part))
            return part;
    return {};
}

} // namespace

void UpdateAvPanelFromCommand(const std::vector<std::string>& tokens, std::string& command,
                              std::string& date)
{
    if (tokens.empty())
        return;
    const std::string word = Upper(tokens[0]);
    if (word != "AV" && word != "AVH" && word != "AVRA")
        return;
    SessionHooks& hooks = TheSessionHooks();
    if (hooks.IsSendingOwnEntry())
        return;
    std::string cityPair, airline, time, newDate;
    bool direct = false;
    for (size_t i = 1; i < tokens.size(); ++i) {
        // The first token of a kind wins and later ones do not replace it; a token that fits no
        // test is ignored.
        const std::string token = Upper(tokens[i]);
        if (cityPair.empty() && IsCityPair(token))
            cityPair = token;
        else if (newDate.empty() && IsDateToken(token))
            newDate = token;
        else if (time.empty() && token.size() == 4 && IsAllDigits(token))
            time = token;
        else if (token == "D")
            direct = true;
        else if (airline.empty() && IsAirlineCode(token))
            airline = token;
    }
    const std::string previousPair = CityPairOf(command);
    if (cityPair.empty())
        cityPair = previousPair;
    if (newDate.empty())
        newDate = date;
    hooks.FillAvPanel(cityPair, airline, time, {}, direct);
    if (!newDate.empty())
        hooks.SetCalendarDates(newDate, {});
    // The way back of the last entry: after "AV PEKSHA" a new pair SHAPEK equals SHA plus PEK, so
    // the cities are swapped. This needs the old pair, so command is overwritten only afterwards.
    if (previousPair.size() == 6 && cityPair.size() == 6 &&
        cityPair == previousPair.substr(3) + previousPair.substr(0, 3))
        hooks.SwapCities();
    if (!airline.empty())
        hooks.SendPanelEnter();  // picks the airline the panel's popup highlighted
    // What the next entry keeps: the city pair it went to, and its date.
    command = word + " " + cityPair;
    date = newDate;
}
