/*
 * Splits a pick-list row into texts for its left and right side and flags the part that matched
 * the search. A filter equal to the whole code wins and marks only the code; otherwise the names
 * are examined. Airport rows look for the piece marked in the record by the last search, while
 * airline rows look for the filter text itself.
 */
#include "terminal/fares/core/CityListRows.h"

#include "terminal/common/TextHelpers.h"

namespace {

// The piece of the search key the last search matched; empty without marks.
std::string MatchedPiece(const TAirportInfo& record)
{
    // Marks that are unset, reversed or beyond the key count as no match, which keeps substr
    // within the key.
    if (record.matchStart == kNoMatch || record.matchEnd <= record.matchStart ||
        static_cast<size_t>(record.matchEnd) > record.key.size()) {
        return {};
    }
    return record.key.substr(record.matchStart, record.matchEnd - record.matchStart);
}

void AddIfAny(std::vector<RowPiece>& pieces, std::string text, bool match = false)
{
    if (!text.empty()) {
        pieces.push_back({std::move(text), match});
    }
}

// `text` drawn from the right with `match` marked: after-part, match, before-part.
void RightWithMatch(std::vector<RowPiece>& right, const std::string& text, size_t at, size_t length)
{
    // The order is reversed because right pieces are placed from the edge leftwards. "Beijing "
    // with at 3 and length 3 gives "g ", "jin", "Bei".
    AddIfAny(right, text.substr(at + length));
    AddIfAny(right, text.substr(at, length), true);
    AddIfAny(right, text.substr(0, at));
}

std::string CodePiece(const std::string& code) { return " " + code + "  "; }

} // namespace

// The reference points into the record and lasts no longer than it does.
const std::string& ChineseNameOf(const TAirportInfo& record, AirportListKind kind)
{
    return kind == kAirportListAirlines ? record.localName : record.name;
}

const std::string& DisplayNameOf(const TAirportInfo& record, AirportListKind kind, bool english)
{
    return english ? record.nameEn : ChineseNameOf(record, kind);
}

CityRowPieces AirportRowPieces(const TAirportInfo& record, std::string_view filter, bool english)
{
    CityRowPieces row;
    // Three blanks stand in for a missing code, so the piece is as long as one with a three-letter
    // code.
    const std::string code = record.code.empty() ? std::string("   ") : ToUpperGbk(record.code);
    const std::string& chinese = record.name;
    const std::string englishName = record.nameEn + " ";
    const std::string matched = MatchedPiece(record);
    if (code.size() == 3 && filter == code) {
        row.left.push_back({CodePiece(code), true});
        if (!english) {
            AddIfAny(row.left, chinese);
        }
        row.right.push_back({englishName, false});
        return row;
    }
    row.left.push_back({CodePiece(code), false});
    // The marks refer to the key, not to a name, so the piece is located again in each name. The
    // Chinese name takes precedence, and a piece found in neither leaves the row unmarked.
    const size_t inChinese = matched.empty() ? std::string::npos : FindGbk(chinese, matched);
    const size_t inEnglish = matched.empty() ? std::string::npos : FindGbk(englishName, matched);
    if (inChinese != std::string::npos) {
        AddIfAny(row.left, chinese.substr(0, inChinese));
        row.left.push_back({matched, true});
        // The English interface otherwise omits the Chinese name, but a match in it is shown
        // together with the text before it.
        if (!english) {
            AddIfAny(row.left, chinese.substr(inChinese + matched.size()));
        }
        row.right.push_back({englishName, false});
    } else if (inEnglish != std::string::npos) {
        if (!english) {
            AddIfAny(row.left, chinese);
        }
        RightWithMatch(row.right, englishName, inEnglish, matched.size());
    } else {
        if (!english) {
            AddIfAny(row.left, chinese);
        }
        row.right.push_back({englishName, false});
    }
    return row;
}

CityRowPieces AirlineRowPieces(const TAirportInfo& record, std::string_view filter, bool english)
{
    CityRowPieces row;
    const std::string code = ToUpperGbk(record.code);
    const std::string name = DisplayNameOf(record, kAirportListAirlines, english) + " ";
    if (code.size() == 2 && filter == code) {
        row.left.push_back({CodePiece(code), true});
        row.right.push_back({name, false});
        return row;
    }
    row.left.push_back({CodePiece(code), false});
    // An empty filter is excluded so that it cannot count as a match.
    const size_t at = filter.empty() ? std::string::npos : FindGbk(name, filter);
    if (at != std::string::npos) {
        RightWithMatch(row.right, name, at, filter.size());
    } else {
        row.right.push_back({name, false});
    }
    return row;
}
