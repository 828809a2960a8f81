/*
 * Cuts the text of one PNR display page into logical lines, tests them by fixed columns for flight
 * segments and joins the carriers found with "|". SetText comes first, then one call of Parse or
 * ParseForEmd, which rebuilds the lines and the page's own codes before appending those codes to a
 * process-wide list. What carries over from page to page is that list, not the parser's members,
 * so parsing the same text twice adds its codes twice. The result code tells the caller whether to
 * fetch another page.
 */
#include "terminal/colorscreen/core/PnrPageParser.h"

#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>
#include <utility>

namespace colorscreen {

namespace {

constexpr char kHighlightMark = 28;
// A wrapped first row of a display continues behind a "-" in its last column.
constexpr size_t kFirstRowWrapColumn = 75;

std::string_view WithoutLeadingBlanks(std::string_view text)
{
    const size_t begin = text.find_first_not_of(' ');
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
}

// Digits only after leading blanks, or nothing.
bool IsItemNumberText(std::string_view text)
{
    return IsAllDigits(WithoutLeadingBlanks(text));
}

// Its first "." within the first five characters, only an item number (or nothing) before.
bool IsNumberedItem(std::string_view piece)
{
    // A dot at index 4 at most leaves room for four characters of blanks and digits: "  12.CA"
    // passes, while "1 .CA" fails because only leading blanks are dropped.
    const size_t dot = piece.find('.');
    return dot != std::string_view::npos && dot <= 4 && IsItemNumberText(piece.substr(0, dot));
}

std::string TrimmedField(std::string_view rest, size_t pos, size_t length)
{
    // The position is checked because substr throws when it lies past the end; a field that is out
    // of reach becomes "", and one cut short keeps what is there.
    std::string field(pos < rest.size() ? rest.substr(pos, length) : std::string_view());
    TrimBoth(field);
    return field;
}

// The text after the item number, and where the segment's fields begin in it.
struct ItemText {
    std::string_view rest;
    size_t skip;
};

ItemText ItemTextOf(std::string_view line)
{
    // The cut is at the first dot; a line without one is used whole. When a blank follows, skip
    // passes over that blank and the character after it: "2. *CA1234" gives rest " *CA1234" and
    // skip 2, so the fields begin at "CA".
    const size_t dot = line.find('.');
    const std::string_view rest = dot == std::string_view::npos ? line : line.substr(dot + 1);
    return {rest, (!rest.empty() && rest[0] == ' ') ? size_t{2} : size_t{0}};
}

bool HasSegmentLength(std::string_view line, const ItemText& item)
{
    // This must hold before HasSegmentWord runs, whose substr would throw on a shorter text. The
    // status field starts at skip + 26, so 28 characters leave at least two for it.
    return line.size() >= 3 && item.rest.size() >= item.skip + 28;
}

// ARNK or OPEN in the place of the flight's number.
bool HasSegmentWord(const ItemText& item)
{
    const std::string_view word = item.rest.substr(item.skip + 2, 4);
    return word == "ARNK" || word == "OPEN";
}

bool Occurs(std::string_view part, std::string_view in)
{
    return in.find(part) != std::string_view::npos;
}

// Serves both for adding one carrier to a page's codes and for adding a page's codes to the whole
// list: "CA|MU" and "CA" become "CA|MU|CA". Duplicates stay.
void AppendCodes(std::string& list, const std::string& codes)
{
    if (!list.empty()) {
        list += '|';
    }
    list += codes;
}

} // namespace

PnrPageParser::PnrPageParser() = default;

PnrPageParser::~PnrPageParser() = default;

void PnrPageParser::SetText(std::string text)
{
    m_text = std::move(text);
}

void PnrPageParser::SplitLines()
{
    size_t begin = 0;
    while (true) {
        const size_t cr = m_text.find('\r', begin);
        // Text after the last CR is a piece too. When the page ends in CR that piece is empty, and
        // AddLine drops it.
        AddLine(m_text.substr(begin, cr == std::string::npos ? std::string::npos : cr - begin));
        if (cr == std::string::npos) {
            break;
        }
        begin = cr + 1;
    }
}

void PnrPageParser::AddLine(const std::string& piece)
{
    if (piece.empty()) {
        return;
    }
    // A piece without an item number continues the line before it and is glued on with no
    // separator, so a wrapped item is tested as one line. The first piece opens a line whether
    // numbered or not, as there is nothing to glue it to.
    const bool numbered = IsNumberedItem(piece);
    if (!numbered && !m_lines.empty()) {
        m_lines.back() += piece;
        return;
    }
    // Applies to the first piece alone, and only when its first "-" is at index 75; an earlier
    // dash rules the split out. With " 1.CA1234" from index 76 on, the text between is " 1", so
    // the first 76 characters, dash included, become one line and the item the next.
    if (m_lines.empty() && piece.find('-') == kFirstRowWrapColumn) {
        const size_t next = kFirstRowWrapColumn + 1;
        const size_t dot = piece.find('.', next);
        const std::string_view between =
            std::string_view(piece).substr(next, dot == std::string::npos ? 0 : dot - next);
        if (IsItemNumberText(between)) {
            m_lines.push_back(piece.substr(0, next));
            if (piece.size() > next) {
                m_lines.push_back(piece.substr(next));
            }
            return;
        }
    }
    m_lines.push_back(piece);
}

bool PnrPageParser::PreparePage()
{
    m_lines.clear();
    m_collected.clear();
    SplitLines();
    // "NO PNR" counts only when it is in the page's sole line. A true result also guarantees at
    // least one line, which HasMorePages relies on when it takes front and back.
    return !(m_lines.empty() || (m_lines.size() == 1 && Occurs("NO PNR", m_lines.front())));
}

bool PnrPageParser::CollectCarriers()
{
    // Lines before the first segment are passed over, and the first other line after it ends the
    // run: name, CA, MU, contact gives "CA|MU" and true. False means either that no segment was
    // found or that the run reached the end of the page and may go on in the next.
    for (const std::string& line : m_lines) {
        if (IsFullSegmentLine(line)) {
            AppendCodes(m_collected, GetSegmentCarrier(line));
        } else if (!m_collected.empty()) {
            return true;
        }
    }
    return false;
}

void PnrPageParser::CollectAllCarriers()
{
    for (const std::string& line : m_lines) {
        if (IsFullSegmentLine(line)) {
            AppendCodes(m_collected, GetSegmentCarrier(line));
        }
    }
}

bool PnrPageParser::HasMorePages() const
{
    // The last logical line includes the pieces glued to it, so a "+" anywhere in them counts.
    const std::string& first = m_lines.front();
    const bool continuing = IsNumberedItem(first) || Occurs("**ELECTRONIC TICKET PNR**", first);
    return continuing && Occurs("+", m_lines.back());
}

int PnrPageParser::Parse()
{
    if (!PreparePage()) {
        return kPnrPageNoPnr;
    }
    const bool runEnded = CollectCarriers();
    std::string& list = ThePnrCollect().PnrCarrierList;
    // Codes from an earlier page and none on this one mean the run ended exactly at the page
    // break, so no further page is needed. Leftover codes look just like an earlier page's, so the
    // list has to be empty when a new PNR begins.
    if (!list.empty() && m_collected.empty()) {
        return kPnrPageComplete;
    }
    if (!m_collected.empty()) {
        AppendCodes(list, m_collected);
    }
    if (runEnded) {
        return kPnrPageComplete;
    }
    return HasMorePages() ? kPnrPageMore : kPnrPageComplete;
}

int PnrPageParser::ParseForEmd(bool emd)
{
    if (!emd) {
        return Parse();
    }
    if (!PreparePage()) {
        return kPnrPageNoPnr;
    }
    // Segments are taken from the whole page, so a gap between them does not end the collection;
    // only HasMorePages decides whether to go on.
    CollectAllCarriers();
    if (!m_collected.empty()) {
        AppendCodes(ThePnrCollect().EmdCarrierList, m_collected);
    }
    return HasMorePages() ? kPnrPageMore : kPnrPageComplete;
}

bool PnrPageParser::IsSegmentLine(std::string_view line) const
{
    const ItemText item = ItemTextOf(line);
    if (!HasSegmentLength(line, item)) {
        return false;
    }
    return HasSegmentWord(item) || IsFlightNumber(TrimmedField(item.rest, item.skip, 7));
}

bool PnrPageParser::IsFullSegmentLine(std::string_view line)
{
    const ItemText item = ItemTextOf(line);
    if (!HasSegmentLength(line, item)) {
        return false;
    }
    return HasSegmentWord(item) || IsFlightSegment(line);
}

bool PnrPageParser::IsFlightSegment(std::string_view line)
{
    const ItemText item = ItemTextOf(line);
    const size_t skip = item.skip;
    // Counted from skip, the flight is at 0-6, the class at 7-8, the date at 11-19, the city pair
    // at 20-25 and the status at 26-31; 9 and 10 are not tested. The trimmed strings are
    // temporaries that live until the end of this expression, so the tests may read them through
    // views but must not keep them.
    return IsFlightNumber(TrimmedField(item.rest, skip, 7)) && IsClassCode(TrimmedField(item.rest, skip + 7, 2)) &&
           IsSegmentDate(TrimmedField(item.rest, skip + 11, 9)) &&
           IsCityPair(TrimmedField(item.rest, skip + 20, 6)) &&
           IsStatusCount(TrimmedField(item.rest, skip + 26, 6));
}

bool PnrPageParser::IsFlightNumber(std::string_view field)
{
    if (field.size() < 3 || field.size() > 7) {
        return false;
    }
    return IsAirlineAndNumber(field.substr(0, 2), field.substr(2));
}

bool PnrPageParser::IsAirlineAndNumber(std::string_view airline, std::string_view number)
{
    if (!IsAirlineCode(airline)) {
        return false;
    }
    // One closing letter is allowed after the digits: "1234A" is tested as "1234".
    if (!number.empty() && IsLetterChar(number.back())) {
        number.remove_suffix(1);
    }
    return IsAllDigits(number);
}

bool PnrPageParser::IsClassCode(std::string_view field)
{
    return (field.size() == 1 && IsLetterChar(field[0])) ||
           (field.size() == 2 && IsLetterChar(field[0]) && IsDigitChar(field[1]));
}

bool PnrPageParser::IsSegmentDate(std::string_view field)
{
    if (field.size() != 7 && field.size() != 9) {
        return false;
    }
    // Names are looked up as parts of the joined list: "MO" is found in "MON", and the dots stop
    // letters of two neighbouring names from matching together. "MO01JAN" and "MO01JAN24" both
    // pass. The size test above keeps the indexes in range.
    return Occurs(field.substr(0, 2), "MON.TUE.WED.THU.FRI.SAT.SUN") && IsDigitChar(field[2]) &&
           IsDigitChar(field[3]) && Occurs(field.substr(4, 3), "JAN.FEB.MAR.APR.MAY.JUN.JUL.AUG.SEP.OCT.NOV.DEC") &&
           (field.size() == 7 || (IsDigitChar(field[7]) && IsDigitChar(field[8])));
}

bool PnrPageParser::IsCityPair(std::string_view field)
{
    return field.size() == 6 && IsAllLetters(field);
}

bool PnrPageParser::IsStatusCount(std::string_view field)
{
    // A highlighted status loses its first and last characters before the length is tested, so a
    // mark, "HK1" and a closing byte are read as "HK1".
    if (field.size() > 2 && field[0] == kHighlightMark) {
        field = field.substr(1, field.size() - 2);
    }
    return field.size() >= 3 && field.size() <= 5 && IsLetterChar(field[0]) && IsLetterChar(field[1]) &&
           IsAllDigits(field.substr(2));
}

std::string PnrPageParser::GetSegmentCarrier(std::string_view line)
{
    const ItemText item = ItemTextOf(line);
    // The start is limited to the text's length so that a line too short to be a segment gives a
    // short or empty result instead of an exception.
    return std::string(item.rest.substr(std::min(item.skip, item.rest.size()), 2));
}

int EmdCarriersDiffer()
{
    const std::string& list = ThePnrCollect().EmdCarrierList;
    if (list.empty()) {
        return -1;
    }
    std::vector<std::string> codes;
    // A list of bars alone has no code to compare.
    if (SplitString(list, "|", codes, true) == 0) {
        return 0;
    }
    // Comparing with the first code is enough, since codes that all equal it equal one another:
    // "CA|CA|MU" gives 1 at the third.
    for (const std::string& code : codes) {
        if (code != codes.front()) {
            return 1;
        }
    }
    return 0;
}

std::string GetFirstEmdCarrier()
{
    return ThePnrCollect().EmdCarrierList.substr(0, 2);
}

void ClearEmdCarrierList()
{
    ThePnrCollect().EmdCarrierList.clear();
}

} // namespace colorscreen
