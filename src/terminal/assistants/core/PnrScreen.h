#pragma once
// The PNR display the agent last obtained, without a window: finding it among a view's text
// lines or in a TDE session's log, copying it into the 120-line screen buffer, reading the
// passengers and the segments' airline codes out of it, and the document entries the tips
// panel builds from a tip's example line ("ssr docs", "ssr doca", "osi") and that PNR.
// GBK texts. Functions keep no state; a `TipEntryBuilder` is used from one thread.

#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <string_view>
#include <vector>

constexpr int kPnrScreenRows = 120;
constexpr int kPnrScreenCols = 80;
constexpr int kPnrScreenSize = kPnrScreenRows * kPnrScreenCols;  // 9600 bytes, blank-filled
constexpr char kPnrEntryMark = 16;  // first byte of an entry's echo line

struct PnrPassenger {
    std::string elementNo;  // the digits in front of the name
    std::string name;
    std::string title;      // the token after the name; may be empty
    bool operator==(const PnrPassenger&) const = default;
};

// The first line of the last display among a view's lines (80 characters each): the scan
// from the bottom takes blank lines at most 5 apart as one gap and stops at a wider gap,
// the start then being just below its upper line. `endLine` is the scan's end line.
int FindLastDisplayStart(const std::vector<std::string>& lines, int& endLine);

// Blank-fills `screen` and copies the view's last display (from its start line to the last
// line, at most 120 lines); false, `screen` untouched, when no display start is found.
bool CopyViewPnrScreen(const std::vector<std::string>& lines, char* screen);

// A session log's lines: CR and LF cut, '>' made the entry mark, pieces trimmed, empty ones
// dropped.
std::vector<std::string> SplitLogLines(std::string_view log);

// Blank-fills `screen` and copies the log's last display: from the last entry echo with more
// than two lines after it (or from the top without one); lines other than echoes go one
// column to the right.
void CopyLastLogDisplay(const std::vector<std::string>& lines, char* screen);

// Lines 0-119 that are numbered elements ("N." at columns 1-2), up to the first entry echo
// after row 0.
int CountNumberedElements(const char* screen);

// Appends the passengers of the first name line and the distinct segment airline codes, in
// the order first seen. Nothing with fewer than two numbered elements.
void ParsePnrScreen(std::vector<PnrPassenger>& passengers, std::vector<std::string>& airlines,
                    const char* screen);

// "F" for the titles MRS, MISS and MS, else "M".
std::string SexFromTitle(std::string_view title);

// A tip's example line cut into tokens at '/', ':', "：" and blanks; tokens 1 and 2 lower-cased.
std::vector<std::string> CutExampleLine(std::string_view exampleLine);

// The one warning about example values left in the built entries; empty when none applies.
std::string DefaultsWarning(const std::vector<std::string>& tokens, size_t passengers, size_t airlines);

// The tips panel's builders. The generator is seeded from the clock; tests seed it.
class TipEntryBuilder {
public:
    enum class Kind { kNone, kDocs, kDoca, kOsi };

    TipEntryBuilder();
    void Seed(uint32_t seed) { m_random.seed(seed); }

    // Which builder the example's tokens select.
    static Kind KindOf(const std::vector<std::string>& tokens);

    // The entries for the tokens and the PNR's data; none when the example line has fewer
    // tokens than its builder reads. `year` is the current year; `salesmanPhone` the signed-in
    // user's (may be empty). Bytes below 0x20 taken off the screen are dropped.
    std::vector<std::string> Build(const std::vector<std::string>& tokens,
                                   const std::vector<PnrPassenger>& passengers,
                                   const std::vector<std::string>& airlines, int year,
                                   std::string_view salesmanPhone);

    // A random date of birth DDMMMYY for someone 18 to 59 in `year`.
    std::string RandomBirthDate(int year);

private:
    std::string RandomDigits(int count);
    int RandomBetween(int low, int high);

    std::vector<std::string> BuildSsrDocsEntries(std::vector<std::string> t,
                                                 const std::vector<PnrPassenger>& passengers,
                                                 const std::vector<std::string>& airlines, int year);
    std::vector<std::string> BuildSsrDocaEntries(const std::vector<std::string>& t,
                                                 const std::vector<PnrPassenger>& passengers,
                                                 const std::vector<std::string>& airlines);
    std::vector<std::string> BuildOsiCtctEntries(const std::vector<std::string>& airlines,
                                                 std::string_view salesmanPhone);

    std::mt19937 m_random;
};

// "DDMMMYY" of day 1-31, month index 0-11 and the year `age` years before `year`.
std::string HostBirthDate(int day, int monthIndex, int year, int age);
