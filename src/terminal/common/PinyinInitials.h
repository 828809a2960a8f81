#pragma once
// The pinyin initials of a GBK text, for pickers that find an airline by the first letters
// of its Chinese name. A hanzi with several readings has several initials, so a text gives
// every combination: the first string always takes each hanzi's first reading.
// The letter table is one per process, filled on first use and never changed afterwards.
// UI thread only (the airline list's loader); the table takes no lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Letters for a hanzi, fullwidth ASCII to its plain form, by Unicode code point.
using PinyinLetterTable = std::map<uint16_t, std::string>;

// Readings multiply: a name of many hanzi with two readings each would give millions of
// strings. The list keeps its first kMaxPinyinInitials, which are the first ones of the
// whole list in its order, so the first string is always there.
constexpr size_t kMaxPinyinInitials = 1024;

// Walks the text byte by byte: A-Z, 0-9, "*", "+" give themselves and a-z their capital;
// blank, "-", "(", ")", "/" are skipped; any other byte takes the next byte with it as one
// double-byte character (a last byte with nothing after it gives nothing). A parenthesized
// number one to twenty without letters appends its digits to every string so far.
// Empty when nothing gave a letter.
std::vector<std::string> GetPinyinInitials(std::string_view text);

// The candidate letters of one double-byte character: from the letter table when the code
// point is in it, else the initial of the pinyin-ordered GB 2312 range holding the GB code
// (lead byte * 256 + trail byte); empty when neither knows it.
std::string GetCandidateLetters(uint16_t codePoint, uint16_t gbCode);

// Extends every string by every candidate: all strings with the first candidate come
// first. An empty result becomes one string per candidate. Strings past
// kMaxPinyinInitials are dropped.
void CombineInitials(std::vector<std::string>& result, std::string_view candidates);

// Fills an empty table: the generated hanzi entries, then fullwidth U+FF10-U+FF59 (small
// a-y as capitals; fullwidth z has none). A table that holds entries is left as it is.
void FillLetterTable(PinyinLetterTable& table);
