#pragma once
// Cutting and testing GBK texts. Scans step over GBK pairs: the trail byte of a Chinese
// character (0x40-0xFE but 0x7F, after a lead byte 0x81-0xFE: platform/Text.h) is never
// taken as a delimiter, a bar or a letter.
// Character classes are ASCII: letters A-Z a-z, digits 0-9, white space blank, tab, CR, LF;
// a byte of 0x80 or above is neither letter nor digit. No state; safe from any thread.

#include <map>
#include <string>
#include <string_view>
#include <vector>

// Empties `parts`, then cuts `text` at every character of the set `delimiters` (a character
// is one byte or one GBK pair). Runs of delimiters make one cut and delimiters at either end
// make none. With `trim` each part loses leading and trailing white space, and a part of
// blanks only is kept as an empty part. Returns the number of parts.
int SplitString(std::string_view text, std::string_view delimiters,
                std::vector<std::string>& parts, bool trim);

// The pieces between "|" characters, empty pieces kept; "" gives one empty piece.
std::vector<std::string> SplitAtBar(std::string_view text);

// Byte-for-byte, case counts; an empty prefix always matches.
bool StartsWith(std::string_view text, std::string_view prefix);

// ASCII letters to lower or upper case; a GBK trail byte stays as it is even where it
// reads as a letter (0x41-0x5A, 0x61-0x7A).
std::string ToLowerGbk(std::string_view text);
std::string ToUpperGbk(std::string_view text);

// Byte position of the first occurrence of `pattern` in `text` that starts at a character
// boundary (never on a trail byte); npos when none. An empty pattern is found at 0.
size_t FindGbk(std::string_view text, std::string_view pattern);

// Removes leading and trailing white space in place; returns `text`.
std::string& TrimBoth(std::string& text);

// The non-empty trimmed lines, each followed by "\r\n".
std::string RemoveBlankLines(std::string_view text);

// Appends each trimmed line (a line of blanks gives an empty line) to `out` with "\r\n".
void AppendTrimmedLines(std::string_view text, std::string& out);

// Trimmed lines that begin with "cid" or "id" (any case) go to `taken`; the others are
// appended to `rest`, each followed by "\r\n".
void SplitOffIdLines(std::string_view text, std::string& rest, std::vector<std::string>& taken);

// The "key=value" parts after the first "?", cut at "&" and trimmed, into `params` (a later
// key overwrites; parts without "=" are skipped; nothing is percent-decoded). False for an
// empty text, one without "?", or nothing after it.
bool ParseUrlQuery(std::string_view url, std::map<std::string, std::string>& params);

// From the first digit up to, not including, the next letter; empty without a digit.
std::string NumberTextFromFirstDigit(std::string_view text);

bool IsLetterChar(char c);
bool IsDigitChar(char c);
bool IsAllLetters(std::string_view s);      // not empty, letters only
bool IsAllDigits(std::string_view s);       // digits only; "" passes
bool IsLettersOrDigits(std::string_view s); // letters and digits only; "" passes
bool IsAirlineCode(std::string_view s);     // two letters or digits, not both digits
bool IsAlnumWithDigit(std::string_view s);  // letters and digits, at least one digit

// Results of ClassifyNumberText.
enum NumberTextKind : int {
    kNumberTextDecimal = 0,    // digits with exactly one "." (a lone "." too)
    kNumberTextInteger = 1,    // digits only
    kNumberTextEmpty = -1,
    kNumberTextBadChar = -2,   // a character that is neither digit nor "."
    kNumberTextManyPoints = -3,
};
int ClassifyNumberText(std::string_view s);

// 13 digits, optionally written with dashes when the first "-" stands at index 3
// ("999-1234567890"); the text must be 13 or 14 long.
bool IsTicketNumber(std::string_view s);

std::string GetHttpPrefix();
