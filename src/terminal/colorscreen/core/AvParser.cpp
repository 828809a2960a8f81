/*
 * Turns a painted availability screen into a record of options, flights and classes, plus the cell
 * runs that react to a click. Parse checks the header first, then walks the options and adds the
 * page buttons last; a step that fails ends the run, and the record goes out with what it holds by
 * then. The base class finds the rows of each option, and the AV or AVH subclass cuts them into
 * flights and hands their class cells back through AddClass. m_result and m_lastOption carry the
 * state between these steps, so the methods that fill them depend on a running Parse.
 */
#include "terminal/colorscreen/core/AvParser.h"

#include "terminal/common/HostDate.h"
#include "terminal/common/TextHelpers.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace colorscreen {

namespace {

using inputengine::kColumns;
using inputengine::kRows;
using inputengine::ScreenText;

// Option numbers above this cannot follow any option of one screen.
constexpr long kOptionNumberCap = 1000000;

// The cells lie row after row, and nothing here checks the range, so callers must keep row and col
// on the screen. The cast keeps bytes above 0x7F positive, which the range test in FindOptionEnd
// relies on.
unsigned char Cell(const ScreenText& screen, int row, int col)
{
    return static_cast<unsigned char>(screen.cells[row * kColumns + col]);
}

bool IsBlank(unsigned char c)
{
    return c == ' ';
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(unsigned char c)
{
    return IsLetterChar(static_cast<char>(c));
}

std::string RowText(const ScreenText& screen, int row)
{
    return std::string(screen.cells + row * kColumns, kColumns);
}

// Cuts rows firstRow..lastRow into flights: a row for which `continues` holds belongs to
// the flight above it.
template <typename Continues>
void CutFlights(int firstRow, int lastRow, std::vector<AvFlight>& flights, Continues continues,
                const std::function<void(int, int, AvFlight&, int)>& fill)
{
    // Counts from 1, as AvClickRegion::flightIndex expects.
    int flightIndex = 0;
    int begin = firstRow;
    auto finish = [&](int end) {
        AvFlight flight;
        fill(begin, end, flight, ++flightIndex);
        flights.push_back(std::move(flight));
    };
    // The first row is never tested, since it opens the first flight whatever it holds. With rows
    // 3 to 6 of which only row 5 continues, the flights are 3, 4-5 and 6. The call after the loop
    // closes the last flight, so at least one comes out.
    for (int row = firstRow + 1; row <= lastRow; ++row) {
        if (!continues(row)) {
            finish(row - 1);
            begin = row;
        }
    }
    finish(lastRow);
}

} // namespace

IAvParser::IAvParser() = default;

IAvParser::~IAvParser() = default;

void IAvParser::SetText(std::string command)
{
    m_command = std::move(command);
}

void IAvParser::SetPageTexts(std::string pageUp, std::string pageDown)
{
    m_pageUp = std::move(pageUp);
    m_pageDown = std::move(pageDown);
}

void IAvParser::SetLinkColorSource(LinkColorSource source)
{
    m_linkColor = std::move(source);
}

std::unique_ptr<AvParseResult> IAvParser::Parse(ScreenText& screen)
{
    // Option numbers must start at 1 again on each parse, or a second screen read by the same
    // parser would fail in ParseOptions.
    m_lastOption = 0;
    m_result = std::make_unique<AvParseResult>();
    const int headerRow = Cell(screen, 0, 0) == inputengine::kStartOfEntryMark ? 1 : 0;
    int nextRow = 0;
    if (!ParseHeader(screen, headerRow, nextRow)) {
        return std::move(m_result);
    }
    int endRow = 0;
    if (!ParseOptions(screen, nextRow, endRow)) {
        // A number out of sequence keeps the options read before it, but the screen then gets no
        // page buttons.
        return std::move(m_result);
    }
    AddPageButtons(screen);
    return std::move(m_result);
}

bool IAvParser::ParseHeader(const ScreenText& screen, int row, int& nextRow)
{
    // "22JUL" from column 1, or "22JUL25" when a year follows.
    const int dateLength = IsDigit(Cell(screen, row, 6)) ? 7 : 5;
    // The date starts in column 1, so five characters end in column 5, and a digit in column 6 can
    // only be the start of a year.
    const std::string dateText(screen.cells + row * kColumns + 1, dateLength);
    m_result->date = ParseHostDate(dateText);
    if (m_result->date == kNoDate) {
        return false;
    }
    // Looks for the first word that starts at column 11 or later, and tries no other. In "
    // 22JUL25(FRI) PEKSHA" the date and weekday fill columns 1 to 12, so the word starts at 14 and
    // gives PEK and SHA. Stopping at column 73 keeps all six letters on the row.
    for (int col = 11; col <= 73; ++col) {
        const unsigned char before = Cell(screen, row, col - 1);
        if (!IsBlank(Cell(screen, row, col)) && (IsBlank(before) || before == inputengine::kHighlightEnd)) {
            const std::string text = RowText(screen, row);
            m_result->from = text.substr(col, 3);
            m_result->to = text.substr(col + 3, 3);
            break;
        }
    }
    if (!IsAllLetters(m_result->from) || !IsAllLetters(m_result->to)) {
        return false;
    }
    nextRow = row + 1;
    return true;
}

bool IAvParser::ParseOptions(const ScreenText& screen, int startRow, int& row)
{
    int i = startRow;
    while (i < kRows) {
        // Rows above the first option, or between options, that do not start with a digit are
        // passed over.
        if (!IsDigit(Cell(screen, i, 0))) {
            ++i;
            continue;
        }
        long number = 0;
        for (int col = 0; col < kColumns && IsDigit(Cell(screen, i, col)); ++col) {
            // Further digits are dropped once the cap is reached, so a row full of digits cannot
            // overflow: the largest value is 9999999, which still fails the sequence test below.
            if (number < kOptionNumberCap) {
                number = number * 10 + (Cell(screen, i, col) - '0');
            }
        }
        if (number != m_lastOption + 1) {
            row = i;
            return false;
        }
        // Must be set before SplitFlights, because AddClass takes the option number for the sell
        // regions from here.
        m_lastOption = static_cast<int>(number);
        const int lastRow = FindOptionEnd(screen, i);
        AvOption option;
        option.number = m_lastOption;
        SplitFlights(screen, i, lastRow, option.flights);
        m_result->options.push_back(std::move(option));
        const int next = lastRow + 1;
        if (next < kRows) {
            const unsigned char first = Cell(screen, next, 0);
            // A "*" or an entry mark in column 0 right below an option ends the list. A digit
            // there starts the next option, and other rows are skipped by the loop.
            if (first == '*' || first == inputengine::kStartOfEntryMark) {
                row = next;
                return true;
            }
        }
        i = next;
    }
    row = i;
    return true;
}

// Returns the last row of the option that starts at `row`, which is `row` itself when the next one
// already ends it. Printable text other than a digit or "*" in column 0 continues the option, so
// rows starting with a blank or ">" belong to it.
int IAvParser::FindOptionEnd(const ScreenText& screen, int row) const
{
    int next = row + 1;
    while (next < kRows) {
        const unsigned char first = Cell(screen, next, 0);
        if (first < 0x20 || first > 0x7E || IsDigit(first) || first == '*') {
            break;
        }
        ++next;
    }
    return next - 1;
}

void IAvParser::AddClass(AvFlight& flight, AvClassEntry entry, int row, int col, int flightIndex)
{
    // The region is built first, because the entry is moved into the flight afterwards.
    AddSellRegion(entry, row, col, m_lastOption, flightIndex);
    flight.classes.push_back(std::move(entry));
}

void IAvParser::AddSellRegion(const AvClassEntry& entry, int row, int col, int optionNo, int flightIndex)
{
    AvClickRegion region;
    region.optionNo = optionNo;
    region.flightIndex = flightIndex;
    region.row = row;
    region.col = col;
    // The class plus its availability character: 2 cells for "YA", 3 for "M1A".
    region.length = static_cast<int32_t>(entry.cls.size()) + 1;
    // "0" is left out on purpose of the range and falls to the show-only case below, like letters
    // other than "A".
    if (entry.availability >= '1' && entry.availability <= '9') {
        region.kind = kRegionSellClass;
        region.color = kSeatCountColor;
    } else if (entry.availability == 'A') {
        region.kind = kRegionSellClass;
        region.color = GetLinkColor();
    } else {
        region.kind = kRegionShowOnly;
        region.color = kNoSaleColor;
    }
    // "sd 3Y%d": the view puts the seat count where "%d" stands.
    char command[kRegionCommandMax + 1];
    // "%%d" leaves a literal "%d" in the command, to be filled in later by the view. Show-only
    // regions carry the command too, so their kind is what tells them apart.
    std::snprintf(command, sizeof command, "sd %d%s%%d", optionNo, entry.cls.c_str());
    region.command = command;
    m_result->regions.push_back(std::move(region));
}

void IAvParser::AddPageButtons(ScreenText& screen)
{
    const int upLength = static_cast<int>(m_pageUp.size());
    const int downLength = static_cast<int>(m_pageDown.size());
    // Both buttons and the blank between them must fit behind the mark in column 0.
    if (upLength == 0 || downLength == 0 || upLength + downLength > kColumns - 2) {
        return;
    }
    // Right-aligns the pair with one blank between. Two texts of 6 bytes start at columns 67 and
    // 74 and end in column 79.
    const int upCol = kColumns - 1 - upLength - downLength;
    const int downCol = upCol + upLength + 1;
    // Row 0 is left out, since a mark there belongs to the header. The first marked row below it
    // decides, and later ones are not looked at.
    for (int row = 1; row < kRows; ++row) {
        if (Cell(screen, row, 0) != inputengine::kStartOfEntryMark) {
            continue;
        }
        char* const rowCells = screen.cells + row * kColumns;
        bool present;
        // An otherwise empty row gets the texts written into it. A row with content gets regions
        // only if the page-up text already stands in its place, as after an earlier parse of the
        // same copy.
        if (RowText(screen, row).find_first_not_of(' ', 1) == std::string::npos) {
            std::memcpy(rowCells + upCol, m_pageUp.data(), upLength);
            std::memcpy(rowCells + downCol, m_pageDown.data(), downLength);
            present = true;
        } else {
            present = std::memcmp(rowCells + upCol, m_pageUp.data(), upLength) == 0;
        }
        if (present) {
            const ColorRef link = GetLinkColor();
            m_result->regions.push_back({0, 0, row, upCol, upLength, kRegionButton, link, "pb"});
            m_result->regions.push_back({0, 0, row, downCol, downLength, kRegionButton, link, "pn"});
        }
        return;
    }
}

ColorRef IAvParser::GetLinkColor() const
{
    // The default serves both when no source was set and when the source reports no colour.
    if (m_linkColor) {
        if (const std::optional<ColorRef> color = m_linkColor()) {
            return *color;
        }
    }
    return kDefaultLinkColor;
}

CAvParser::~CAvParser() = default;

bool CAvParser::SplitFlights(const ScreenText& screen, int firstRow, int lastRow, std::vector<AvFlight>& flights)
{
    CutFlights(
        firstRow, lastRow, flights,
        [&](int row) { return IsBlank(Cell(screen, row, 4)) || IsBlank(Cell(screen, row, 17)); },
        [&](int begin, int end, AvFlight& flight, int index) { ParseFlightClasses(screen, begin, end, flight, index); });
    return true;
}

bool CAvParser::ParseFlightClasses(const ScreenText& screen, int firstRow, int lastRow, AvFlight& flight,
                                   int flightIndex)
{
    // The flight's own row: cells "YA " from column 50, also ended by "<" or "*".
    for (int col = 50; col < 78;) {
        const unsigned char end = Cell(screen, firstRow, col + 2);
        if (IsLetter(Cell(screen, firstRow, col)) && !IsBlank(Cell(screen, firstRow, col + 1)) &&
            (IsBlank(end) || end == '<' || end == '*')) {
            AddClass(flight, {std::string(1, static_cast<char>(Cell(screen, firstRow, col))),
                              static_cast<char>(Cell(screen, firstRow, col + 1))},
                     firstRow, col, flightIndex);
            col += 3;
        } else {
            ++col;
        }
    }
    // Rows below it: cells " YA " anywhere from column 1.
    for (int row = firstRow + 1; row <= lastRow; ++row) {
        for (int col = 1; col < 77;) {
            if (IsBlank(Cell(screen, row, col)) && IsLetter(Cell(screen, row, col + 1)) &&
                !IsBlank(Cell(screen, row, col + 2)) && IsBlank(Cell(screen, row, col + 3))) {
                AddClass(flight, {std::string(1, static_cast<char>(Cell(screen, row, col + 1))),
                                  static_cast<char>(Cell(screen, row, col + 2))},
                         row, col + 1, flightIndex);
                // Lands on the closing blank, which also serves as the opening blank of the next
                // class, so " YA BS " gives both.
                col += 3;
            } else {
                ++col;
            }
        }
    }
    return true;
}

CAvhParser::~CAvhParser() = default;

bool CAvhParser::SplitFlights(const ScreenText& screen, int firstRow, int lastRow, std::vector<AvFlight>& flights)
{
    CutFlights(
        firstRow, lastRow, flights,
        [&](int row) {
            const unsigned char first = Cell(screen, row, 0);
            return first == '>' || (IsBlank(first) && Cell(screen, row, 15) == '*' && Cell(screen, row, 16) == '*');
        },
        [&](int begin, int end, AvFlight& flight, int index) { ParseFlightClasses(screen, begin, end, flight, index); });
    return true;
}

bool CAvhParser::ParseFlightClasses(const ScreenText& screen, int firstRow, int lastRow, AvFlight& flight,
                                    int flightIndex)
{
    for (int row = firstRow; row <= lastRow; ++row) {
        std::string text = RowText(screen, row);
        TrimBoth(text);
        // The marks stand in columns 15-16 behind blanks, so the row is trimmed before the test.
        // The cells are still read from the untrimmed screen, where the column numbers hold.
        if (StartsWith(text, "**")) {
            // Sub-class cells "M1A " from column 18; the first other cell ends the row.
            for (int col = 18; col < 76; col += 4) {
                if (!IsLetter(Cell(screen, row, col)) || IsBlank(Cell(screen, row, col + 1)) ||
                    IsBlank(Cell(screen, row, col + 2)) || !IsBlank(Cell(screen, row, col + 3))) {
                    break;
                }
                AddClass(flight, {RowText(screen, row).substr(col, 2), static_cast<char>(Cell(screen, row, col + 2))},
                         row, col, flightIndex);
            }
        } else {
            // Class cells "YA " from column 16; the first other cell ends the row.
            for (int col = 16; col < 77; col += 3) {
                if (!IsLetter(Cell(screen, row, col)) || IsBlank(Cell(screen, row, col + 1)) ||
                    !IsBlank(Cell(screen, row, col + 2))) {
                    break;
                }
                AddClass(flight, {std::string(1, static_cast<char>(Cell(screen, row, col))),
                                  static_cast<char>(Cell(screen, row, col + 1))},
                         row, col, flightIndex);
            }
        }
    }
    return true;
}

} // namespace colorscreen
