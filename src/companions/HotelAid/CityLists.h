#pragma once
// The city list "CITY1.csv" and the landmark list "城市地标.csv" of the hotel panel, read as
// comma-separated records of GBK text, one record a line: quotes are honoured and empty
// fields kept, so a record with an empty field leaves every later record whole. The first
// line of each file is its heading. No Qt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hotelaid {

constexpr size_t kCityCodeBytes = 3;
constexpr size_t kLandmarkCityBytes = 7;
constexpr size_t kCityEntryBytes = 199;
constexpr size_t kLandmarkEntryBytes = 99;

// The records of a CSV text: fields split at commas outside quotes, records at line
// feeds outside quotes; a carriage return before a line feed and blank lines fall away;
// "" inside quotes is one quote.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text);

// `text` cut to at most `maxBytes` without splitting a GBK character.
std::string CutText(std::string_view text, size_t maxBytes);

// The city box entries: display text 1 + display text 2 + city code of each record after
// the heading; empty when the file is missing or empty. A record of fewer than three
// fields ends the reading. The code always closes the entry, so its last three bytes are
// its city code.
std::vector<std::string> ReadCityEntries(const std::string& path);

// The landmark box entries for the city `cityCode`: an empty entry, then code + "-" + name
// of each record of that city. Nullopt (no entries at all) when the file is missing or empty.
std::optional<std::vector<std::string>> ReadLandmarkEntries(const std::string& path, std::string_view cityCode);

// The entry that typed text chooses when the city box loses the focus: blanks removed and
// letters in upper case, first the entry whose city code equals it, else the first whose
// display part contains it; -1 when none does or the text is empty.
int MatchCityEntry(const std::vector<std::string>& entries, std::string_view typed);

// ASCII letters in upper case; the bytes of GBK characters stay as they are.
std::string UpperCaseLetters(std::string_view text);

} // namespace hotelaid
