/*
 * Turns the two CSV lists into box entries and finds the entry that typed text means. File bytes
 * go through ParseCsv into records; both readers then skip the heading, stop at the first record
 * with fewer than three fields and shorten their texts with CutText. MatchCityEntry relies on the
 * layout ReadCityEntries produces, with the city code as the tail of the entry. CharLength keeps
 * cutting, case change and searching on whole GBK characters.
 */
#include "companions/HotelAid/CityLists.h"

#include "companions/HotelAid/HotelCommands.h"
#include "platform/Paths.h"
#include "platform/Text.h"


namespace hotelaid {

namespace {

// Needs `at` inside the text. A lead byte that is the last byte counts as one, so a loop adding
// this length never steps past the end.
size_t CharLength(std::string_view text, size_t at)
{
    return platform::IsGbkLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

} // namespace

std::vector<std::vector<std::string>> ParseCsv(std::string_view text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool quoted = false;
    bool lineHasText = false;
    // Only a line that held a quote, a comma or other text becomes a record, so `""` alone gives
    // one empty field while a blank line gives nothing. The clears also bring the moved-from
    // strings and vector back to a known empty state.
    auto endRecord = [&] {
        if (lineHasText) {
            record.push_back(std::move(field));
            records.push_back(std::move(record));
        }
        record.clear();
        field.clear();
        lineHasText = false;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Inside quotes commas and line ends are plain text, so a quoted field may span
                // several lines.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            lineHasText = true;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            lineHasText = true;
        } else if (c == '\n') {
            endRecord();
        } else if (c == '\r') {
            // Line ends written CR LF; a lone CR is no text either.
        } else {
            field += c;
            lineHasText = true;
        }
    }
    // The last line may lack a line feed; without this call its record would be lost.
    endRecord();
    return records;
}

std::string CutText(std::string_view text, size_t maxBytes)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t length = CharLength(text, at);
        // A character that would cross the limit is left out whole: two 2-byte characters cut to 3
        // bytes give 2 bytes.
        if (at + length > maxBytes) {
            break;
        }
        at += length;
    }
    return std::string(text.substr(0, at));
}

std::vector<std::string> ReadCityEntries(const std::string& path)
{
    std::vector<std::string> entries;
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        return entries;
    }
    const auto records = ParseCsv(text);
    for (size_t i = 1; i < records.size(); ++i) {
        const auto& fields = records[i];
        if (fields.size() < 3) {
            break;
        }
        const std::string code = CutText(fields[0], kCityCodeBytes);
        // The code is cut first and its room reserved, so a long display text cannot push it off
        // the end: a 3-byte code leaves 199 - 3 = 196 bytes for display. The code has at most 3
        // bytes, so the subtraction cannot wrap.
        entries.push_back(CutText(fields[1] + fields[2], kCityEntryBytes - code.size()) + code);
    }
    return entries;
}

std::optional<std::vector<std::string>> ReadLandmarkEntries(const std::string& path, std::string_view cityCode)
{
    std::string text;
    if (!platform::ReadWholeFile(path, text) || text.empty()) {
        return std::nullopt;
    }
    const auto records = ParseCsv(text);
    std::vector<std::string> entries{std::string()};
    for (size_t i = 1; i < records.size(); ++i) {
        const auto& fields = records[i];
        if (fields.size() < 3) {
            break;
        }
        // The file's city field is cut to 7 bytes before the comparison, so a longer `cityCode`
        // matches no record.
        if (CutText(fields[1], kLandmarkCityBytes) == cityCode) {
            entries.push_back(CutText(fields[0] + "-" + fields[2], kLandmarkEntryBytes));
        }
    }
    return entries;
}

std::string UpperCaseLetters(std::string_view text)
{
    std::string upper(text);
    for (size_t at = 0; at < upper.size();) {
        const size_t length = CharLength(upper, at);
        // GBK trail bytes can have the values of ASCII letters, so only one-byte characters are
        // changed; a plain byte loop would turn some characters into others.
        if (length == 1 && upper[at] >= 'a' && upper[at] <= 'z') {
            upper[at] = static_cast<char>(upper[at] - 'a' + 'A');
        }
        at += length;
    }
    return upper;
}

int MatchCityEntry(const std::vector<std::string>& entries, std::string_view typed)
{
    const std::string wanted = UpperCaseLetters(RemoveSpaces(typed));
    if (wanted.empty()) {
        return -1;
    }
    // The codes of all entries are tried before any display text, so a code match late in the list
    // wins over a display match near its start.
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        if (entry.size() >= kCityCodeBytes && entry.compare(entry.size() - kCityCodeBytes, kCityCodeBytes, wanted) == 0) {
            return static_cast<int>(i);
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& entry = entries[i];
        const std::string_view display =
            std::string_view(entry).substr(0, entry.size() >= kCityCodeBytes ? entry.size() - kCityCodeBytes : 0);
        // Only at character starts, so a GBK trail byte never begins a match.
        for (size_t at = 0; at + wanted.size() <= display.size(); at += CharLength(display, at)) {
            if (display.compare(at, wanted.size(), wanted) == 0) {
                return static_cast<int>(i);
            }
        }
    }
    return -1;
}

} // namespace hotelaid
