/*
 * Turns raw terminal text into a fixed 120 by 80 character grid, reads passengers and airline
 * codes from that grid, and builds SSR DOCS, SSR DOCA or OSI entries from them. The grid is filled
 * either from a view's lines or from a session log, and both routes leave it blank-padded without
 * terminators. Parsing walks its rows up to the next entry echo. Separately, an example line is
 * cut into tokens whose positions choose a builder and supply the values the PNR does not give.
 * The builders index those tokens directly, so the count check in Build has to come first. The
 * random generator is the only state kept between calls.
 */
#include "terminal/assistants/core/PnrScreen.h"

#include "terminal/common/HostDate.h"
#include "terminal/common/TextHelpers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// A wider gap between two blank lines than this ends the search for the display's start.
constexpr int kDisplayGapLines = 5;
// The builders read these token positions of the example lines.
constexpr size_t kDocsTokens = 16;
// Each count is one more than the highest index its builder reads, t[12] here and t[15] for DOCS.
// A builder that starts reading a later token needs its count raised too.
constexpr size_t kDocaTokens = 13;
constexpr size_t kOsiTokens = 2;
constexpr std::string_view kFullWidthColon = "\xA3\xBA";  // "：" in GBK

// The view points into the screen buffer and spans the full 80 columns, trailing blanks included.
// `row` must be 0 to 119, as nothing here checks it.
std::string_view LineOf(const char* screen, int row)
{
    return {screen + static_cast<size_t>(row) * kPnrScreenCols, static_cast<size_t>(kPnrScreenCols)};
}

// The display's rows in turn: row 0 may be the entry's echo and is skipped; a later echo ends
// the display.
template <class Visit>
void ForEachDisplayRow(const char* screen, Visit&& visit)
{
    for (int i = 0; i < kPnrScreenRows; ++i) {
        const std::string_view line = LineOf(screen, i);
        if (line[0] == kPnrEntryMark) {
            if (i > 0)
                return;
            continue;
        }
        visit(i, line);
    }
}

// Looks at the first 80 characters, the part that would reach the screen. An empty line counts as
// blank too.
bool IsBlankLine(std::string_view line)
{
    const size_t width = std::min(line.size(), static_cast<size_t>(kPnrScreenCols));
    return line.substr(0, width).find_first_not_of(' ') == std::string_view::npos;
}

// Copies at most 80 characters of `text` into `row`, which stays blank-padded.
void PutRow(char* screen, int row, std::string_view text)
{
    // Copies without padding, so the caller must blank-fill the screen first and keep `row` below
    // 120.
    std::memcpy(screen + static_cast<size_t>(row) * kPnrScreenCols, text.data(),
                std::min(text.size(), static_cast<size_t>(kPnrScreenCols)));
}

// Empty pieces are dropped, so a run of several blanks does not shift the token positions the line
// parsers rely on.
std::vector<std::string> Tokens(std::string_view text)
{
    std::vector<std::string> parts, kept;
    SplitString(text, " ", parts, false);
    for (auto& part : parts)
        if (!part.empty())
            kept.push_back(std::move(part));
    return kept;
}

bool IsDigitAt(std::string_view line, size_t at) { return at < line.size() && IsDigitChar(line[at]); }

std::string Blanked(std::string_view line, std::string_view marks)
{
    std::string text(line);
    for (char& c : text)
        if (marks.find(c) != std::string_view::npos)
            c = ' ';
    return text;
}

// Expects the '.' already blanked: "1 SMITH/JOHN MR 2 DOE/JANE" gives element 1 with title MR and
// element 2 without a title. An all-digit token opens a passenger, the next token is the name
// whatever it holds, and a further token that is not all digits becomes the title. A number at the
// end of the line is ignored.
void ParsePnrNameLine(const std::string& line, std::vector<PnrPassenger>& passengers)
{
    const auto tokens = Tokens(line);
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (!IsAllDigits(tokens[i]) || i + 1 >= tokens.size())
            continue;
        PnrPassenger passenger{tokens[i], tokens[i + 1], {}};
        ++i;
        if (i + 1 < tokens.size() && !IsAllDigits(tokens[i + 1]))
            passenger.title = tokens[++i];
        passengers.push_back(std::move(passenger));
    }
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Recognises a segment by the shape of its tokens, as in "2. CA1234 Y MO01JAN PEKSHA HK1 0800
// 1015+1": a class of at most two characters, a six-letter city pair, a four-digit time, then four
// digits with up to two more characters. Lines of another shape add nothing.
void ParsePnrSegmentLine(const std::string& line, std::vector<std::string>& airlines)
{
    const auto t = Tokens(line);
    if (t.size() < 8 || t[2].size() > 2 || t[4].size() != 6 || t[6].size() != 4 || !IsAllDigits(t[6]) ||
        t[7].size() < 4 || t[7].size() > 6 || !IsAllDigits(t[7].substr(0, 4)))
        return;
    if (t[1].size() <= 4)
        return;
    // A leading '*' is stepped over, so "*CA1234" and "CA1234" both give "CA". The length test
    // above guarantees that these characters exist.
    const std::string code = t[1][0] == '*' ? t[1].substr(1, 2) : t[1].substr(0, 2);
    if (code.size() == 2 && IsAsciiLetter(code[0]) && IsAsciiLetter(code[1]) &&
        std::find(airlines.begin(), airlines.end(), code) == airlines.end())
        airlines.push_back(code);
}

// What the builders take off the screen goes to the session as typed text, where control
// bytes would act (byte 1 transmits): they are dropped.
std::string ScreenText(std::string_view text)
{
    std::string kept;
    // The cast matters: where char is signed, GBK bytes are negative and would be dropped along
    // with the control bytes.
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x20)
            kept += c;
    return kept;
}

// `head` and the parts with separator i between parts i and i + 1.
std::string Join(const std::vector<std::string>& parts, std::string_view head, std::string_view separators)
{
    std::string out(head);
    for (size_t i = 0; i < parts.size(); ++i) {
        out += parts[i];
        if (i + 1 < parts.size() && i < separators.size())
            out += separators[i];
    }
    return out;
}

// The separators of "%s %s %s/%s/%s/%s/%s/%s/%s/%s/%s" and "%s %s %s/%s/%s %s/%s/%s/%s/%s".
constexpr std::string_view kDocsSeparators = "  ////////";
// Nine separators for ten parts; the blank in the middle falls between t[7] and t[8].
constexpr std::string_view kDocaSeparators = "  // ////";

} // namespace

// While scanning, `c` counts blank lines; at a wide gap it becomes the start index. With blanks at
// 20, 18 and 8, the pair 20 and 18 merges and the end becomes 18; then 18 to 8 is a gap of 10, so
// the start is 9. Without blank lines the result is 0, which CopyViewPnrScreen refuses.
int FindLastDisplayStart(const std::vector<std::string>& lines, int& endLine)
{
    const int count = static_cast<int>(lines.size());
    int c = 0;
    int e = count - 1;
    std::vector<int> blanks;
    for (int i = count - 1; i >= 0; --i) {
        if (IsBlankLine(lines[static_cast<size_t>(i)])) {
            ++c;
            blanks.push_back(i);
        }
        if (c == 2 && blanks.size() == 2) {
            const int gap = blanks[0] - blanks[1];
            if (gap >= 1 && gap <= kDisplayGapLines) {
                c = 1;
                e = i;
                // The upper blank line becomes the reference for the next gap, so a chain of close
                // blank lines is crossed step by step.
                blanks.assign(1, i);
            } else if (gap > kDisplayGapLines) {
                c = blanks[1] + 1;
                break;
            }
        }
    }
    endLine = e;
    return c;
}

bool CopyViewPnrScreen(const std::vector<std::string>& lines, char* screen)
{
    int end = 0;
    const int start = FindLastDisplayStart(lines, end);
    if (start < 1 || start >= end)
        return false;
    // Cleared only after the start was accepted, which keeps the caller's old screen on failure.
    // `end` serves that test alone; copying runs on to the last line or row 119.
    std::memset(screen, ' ', kPnrScreenSize);
    for (int i = start, row = 0; i < static_cast<int>(lines.size()) && row < kPnrScreenRows; ++i, ++row)
        PutRow(screen, row, lines[static_cast<size_t>(i)]);
    return true;
}

std::vector<std::string> SplitLogLines(std::string_view log)
{
    std::string text(log);
    for (char& c : text) {
        if (c == '\r')
            c = '\n';
        else if (c == '>')
            c = kPnrEntryMark;
    }
    std::vector<std::string> lines;
    size_t from = 0;
    while (from <= text.size()) {
        size_t cut = text.find('\n', from);
        if (cut == std::string::npos)
            cut = text.size();
        // CR was turned into LF above, so a CR LF pair leaves an empty piece between the two,
        // which is skipped here.
        if (cut > from) {
            std::string piece = text.substr(from, cut - from);
            lines.push_back(TrimBoth(piece));
        }
        from = cut + 1;
    }
    return lines;
}

void CopyLastLogDisplay(const std::vector<std::string>& lines, char* screen)
{
    std::memset(screen, ' ', kPnrScreenSize);
    auto copyFrom = [&](int first, int last) {
        for (int i = first, row = 0; i <= last && row < kPnrScreenRows; ++i, ++row) {
            const std::string& line = lines[static_cast<size_t>(i)];
            if (!line.empty() && line[0] == kPnrEntryMark)
                PutRow(screen, row, line);
            else
                PutRow(screen, row, " " + line);
        }
    };
    const int count = static_cast<int>(lines.size());
    int end = count - 1;
    bool anyEcho = false;
    for (int n = count - 1; n >= 0; --n) {
        const std::string& line = lines[static_cast<size_t>(n)];
        if (line.empty() || line[0] != kPnrEntryMark)
            continue;
        anyEcho = true;
        if (end - n > 2) {
            copyFrom(n, end);
            return;
        }
        end = n;
    }
    if (!anyEcho)
        copyFrom(0, count - 1);
}

// Of a run of identical neighbouring rows only the last counts. Row 119 is left out because it has
// no following row to compare with, and testing `i` first keeps LineOf inside the buffer.
int CountNumberedElements(const char* screen)
{
    int count = 0;
    ForEachDisplayRow(screen, [&](int i, std::string_view line) {
        if (IsDigitAt(line, 1) && line[2] == '.' && i < kPnrScreenRows - 1 && line != LineOf(screen, i + 1))
            ++count;
    });
    return count;
}

void ParsePnrScreen(std::vector<PnrPassenger>& passengers, std::vector<std::string>& airlines,
                    const char* screen)
{
    // A single numbered row is not taken for a PNR, and both vectors are then left as they were.
    if (CountNumberedElements(screen) < 2)
        return;
    ForEachDisplayRow(screen, [&](int, std::string_view line) {
        if (line.find('/') != std::string_view::npos && IsDigitAt(line, 1)) {
            // Both vectors must be empty here, so the caller passes them empty to get names. Once
            // a passenger or an airline is known, further numbered rows with a '/' are skipped,
            // not tried as segments.
            if (passengers.empty() && airlines.empty())
                ParsePnrNameLine(Blanked(line, std::string_view(".\x1C\x1D", 3)), passengers);
        } else {
            // The '.' stays in place here, so "2." remains one token and the flight number is
            // t[1]. In name lines it is blanked to part the number from the name.
            ParsePnrSegmentLine(Blanked(line, std::string_view("\"\x1C\x1D", 3)), airlines);
        }
    });
}

// The comparison is exact and case-sensitive; an empty or unknown title gives "M".
std::string SexFromTitle(std::string_view title)
{
    return title == "MRS" || title == "MISS" || title == "MS" ? "F" : "M";
}

std::vector<std::string> CutExampleLine(std::string_view exampleLine)
{
    std::string line(exampleLine);
    // Each pass replaces the two-byte colon by one '/', so the search runs out of matches and the
    // loop ends.
    for (size_t at = FindGbk(line, kFullWidthColon); at != std::string::npos; at = FindGbk(line, kFullWidthColon))
        line.replace(at, kFullWidthColon.size(), "/");
    // Going byte by byte cannot split a GBK character, since its second byte is 0x40 or higher,
    // above ':' and blank.
    for (char& c : line)
        if (c == ':' || c == ' ')
            c = '/';
    std::vector<std::string> parts, tokens;
    SplitString(line, "/", parts, true);
    for (auto& part : parts)
        if (!part.empty())
            tokens.push_back(std::move(part));
    // KindOf and DefaultsWarning compare these two tokens with lower-case words, so "X:Ssr Docs
    // CZ" must yield "ssr" and "docs" at 1 and 2.
    for (size_t i : {size_t(1), size_t(2)})
        if (i < tokens.size())
            tokens[i] = ToLowerGbk(tokens[i]);
    return tokens;
}

// The first matching case wins. For "docs" the three cases exclude one another; "doca" warns about
// a lacking airline whatever the passenger count.
std::string DefaultsWarning(const std::vector<std::string>& tokens, size_t passengers, size_t airlines)
{
    const std::string t1 = tokens.size() > 1 ? tokens[1] : std::string();
    const std::string t2 = tokens.size() > 2 ? tokens[2] : std::string();
    if ((airlines == 0 && passengers > 0 && t2 == "docs") || (airlines == 0 && t2 == "doca"))
        return "Didn't get the airLine, modify the default 'CZ' or 'CA' Please!";
    if (passengers == 0 && airlines > 0 && t2 == "docs")
        return "Didn't get the customer, modify the default 'TEST' Please!";
    if (passengers == 0 && airlines == 0 && t2 == "docs")
        return "Didn't get airLine and customer, modify the default 'CZ' and 'TEST' please!";
    if (airlines == 0 && t1 == "osi")
        return "Didn't get the airLine, modify the default 'YY' Please!";
    return {};
}

std::string HostBirthDate(int day, int monthIndex, int year, int age)
{
    char text[16];
    // Adding 100 before the second remainder keeps the year part between 00 and 99 even for a
    // negative difference; 2024 less 59 is 1965 and gives "65".
    std::snprintf(text, sizeof text, "%02d%s%02d", day, MonthAbbrev(monthIndex).c_str(), ((year - age) % 100 + 100) % 100);
    return text;
}

TipEntryBuilder::TipEntryBuilder()
    : m_random(static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()))
{
}

int TipEntryBuilder::RandomBetween(int low, int high)
{
    // Both bounds are included and `low` must not exceed `high`. The numbers drawn for a given
    // seed may differ between standard libraries, as the distribution's algorithm is not fixed.
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

std::string TipEntryBuilder::RandomDigits(int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits += static_cast<char>('0' + RandomBetween(0, 9));
    return digits;
}

std::string TipEntryBuilder::RandomBirthDate(int year)
{
    // Days 01-09 and 11-19: a first digit 0 or 1 and a second 1-9.
    const int day = RandomBetween(0, 1) * 10 + RandomBetween(1, 9);
    // The day never passes 19, so it exists in whichever month is drawn.
    const int month = RandomBetween(0, 10);
    const int age = RandomBetween(18, 59);
    return HostBirthDate(day, month, year, age);
}

TipEntryBuilder::Kind TipEntryBuilder::KindOf(const std::vector<std::string>& tokens)
{
    if (tokens.size() > 2 && tokens[2] == "docs")
        return Kind::kDocs;
    if (tokens.size() > 2 && tokens[2] == "doca")
        return Kind::kDoca;
    if (tokens.size() > 1 && tokens[1] == "osi")
        return Kind::kOsi;
    return Kind::kNone;
}

std::vector<std::string> TipEntryBuilder::Build(const std::vector<std::string>& tokens,
                                                const std::vector<PnrPassenger>& passengers,
                                                const std::vector<std::string>& airlines, int year,
                                                std::string_view salesmanPhone)
{
    // Works on cleaned copies, so the caller's vectors keep the text as read from the screen.
    std::vector<PnrPassenger> cleanPassengers;
    for (const auto& p : passengers)
        cleanPassengers.push_back({ScreenText(p.elementNo), ScreenText(p.name), ScreenText(p.title)});
    std::vector<std::string> cleanAirlines;
    for (const auto& a : airlines)
        cleanAirlines.push_back(ScreenText(a));

    switch (KindOf(tokens)) {
    case Kind::kDocs:
        if (tokens.size() < kDocsTokens)
            return {};
        return BuildSsrDocsEntries(tokens, cleanPassengers, cleanAirlines, year);
    case Kind::kDoca:
        if (tokens.size() < kDocaTokens)
            return {};
        return BuildSsrDocaEntries(tokens, cleanPassengers, cleanAirlines);
    case Kind::kOsi:
        if (tokens.size() < kOsiTokens)
            return {};
        return BuildOsiCtctEntries(cleanAirlines, salesmanPhone);
    case Kind::kNone:
        break;
    }
    return {};
}

std::vector<std::string> TipEntryBuilder::BuildSsrDocsEntries(std::vector<std::string> t,
                                                              const std::vector<PnrPassenger>& passengers,
                                                              const std::vector<std::string>& airlines,
                                                              int year)
{
    // The example's expiry moves to next year.
    t[11].erase(t[11].size() - std::min<size_t>(2, t[11].size()));
    // Two characters were cut above, so in 2024 an example ending in "20" ends in "25" instead.
    t[11] += std::to_string(year - 1999);

    std::vector<std::string> codes = airlines.empty() ? std::vector<std::string>{t[3]} : airlines;
    std::vector<std::string> entries;
    // Without passengers the example's own name, number and birth date stay in the entry; only the
    // expiry and the airline can differ.
    if (passengers.empty()) {
        for (const auto& a : codes)
            entries.push_back(
                Join({a, t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[15]}, "Ssr Docs ", kDocsSeparators));
        return entries;
    }
    for (const auto& p : passengers) {
        // The number and birth date are generated, not read from the PNR. They are drawn outside
        // the airline loop, so one passenger's entries agree across all airlines.
        t[7] = "1" + RandomDigits(8);
        t[9] = RandomBirthDate(year);
        t[10] = SexFromTitle(p.title);
        // Keeps the example's first letter and adds the element number: "P1" with element 2 gives
        // "P2".
        const std::string reference = t[15].substr(0, 1) + p.elementNo;
        for (const auto& a : codes)
            entries.push_back(Join({a, t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], p.name, reference},
                                   "Ssr Docs ", kDocsSeparators));
    }
    return entries;
}

std::vector<std::string> TipEntryBuilder::BuildSsrDocaEntries(const std::vector<std::string>& t,
                                                              const std::vector<PnrPassenger>& passengers,
                                                              const std::vector<std::string>& airlines)
{
    auto entry = [&](const std::string& airline, const std::string& reference) {
        return Join({airline, t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], reference}, "Ssr Doca ",
                    kDocaSeparators);
    };
    std::vector<std::string> entries;
    // Without an airline there is one entry from the example's own values, however many passengers
    // the PNR has.
    if (airlines.empty()) {
        entries.push_back(entry(t[3], t[12]));
        return entries;
    }
    // Entries are grouped by airline, then passenger, the reverse of the DOCS order.
    for (const auto& a : airlines) {
        if (passengers.empty())
            entries.push_back(entry(a, t[12]));
        for (const auto& p : passengers)
            entries.push_back(entry(a, t[12].substr(0, 1) + p.elementNo));
    }
    return entries;
}

std::vector<std::string> TipEntryBuilder::BuildOsiCtctEntries(const std::vector<std::string>& airlines,
                                                              std::string_view salesmanPhone)
{
    // Built once, so all airlines get the same contact. Without a salesman's phone it is "1" and
    // ten random digits, eleven in all.
    const std::string contact =
        "CTCT" + (salesmanPhone.empty() ? "1" + RandomDigits(10) : std::string(salesmanPhone));
    std::vector<std::string> entries;
    if (airlines.empty())
        entries.push_back("OSI YY " + contact);
    for (const auto& a : airlines)
        entries.push_back("OSI " + a + " " + contact);
    return entries;
}
