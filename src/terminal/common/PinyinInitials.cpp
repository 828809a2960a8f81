#include "terminal/common/PinyinInitials.h"

#include "platform/Text.h"
#include "terminal/common/PinyinExceptions.h"

#include <algorithm>
#include <iterator>

namespace {

struct GbRange {
    char letter;
    uint16_t first;   // inclusive
    uint16_t last;    // inclusive
};

// GB 2312 level 1 in pinyin order; there are no initials I, U or V. Codes 0xCBF1-0xCBF9
// and 0xD189-0xD1B8 fall between ranges: the letter table holds those hanzi.
constexpr GbRange kGbRanges[] = {
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED},
    {'D', 0xB4EE, 0xB6E9}, {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0},
    {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6}, {'J', 0xBBF7, 0xBFA5},
    {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9},
    {'Q', 0xC6DA, 0xC8BA}, {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF0},
    {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3}, {'X', 0xCEF4, 0xD188},
    {'Y', 0xD1B9, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
};

constexpr uint16_t kFullwidthFirst = 0xFF10;   // fullwidth 0
constexpr uint16_t kFullwidthLast = 0xFF59;    // fullwidth y
constexpr uint16_t kFullwidthSmallA = 0xFF41;
constexpr uint16_t kParenthesizedOne = 0x2474;
constexpr uint16_t kParenthesizedTwenty = 0x2487;

PinyinLetterTable& LetterTable()
{
    static PinyinLetterTable table;
    return table;
}

// The first UTF-16 unit of a two-byte text as code page 936 reads it: for a pair that is
// no GBK character this is the unit of its first byte (or U+FFFD), which no entry holds.
uint16_t CodePointOf(char first, char second)
{
    const char pair[2] = {first, second};
    const std::u16string wide = platform::GbkToUtf16(std::string_view(pair, 2));
    return wide.empty() ? 0 : static_cast<uint16_t>(wide[0]);
}

} // namespace

void FillLetterTable(PinyinLetterTable& table)
{
    if (!table.empty()) {
        return;
    }
    for (size_t i = 0; i < kPinyinExceptionCount; ++i) {
        table[kPinyinExceptions[i].codePoint] = kPinyinExceptions[i].letters;
    }
    for (uint16_t cp = kFullwidthFirst; cp <= kFullwidthLast; ++cp) {
        char plain = static_cast<char>(0x30 + (cp - kFullwidthFirst));
        if (cp >= kFullwidthSmallA) {
            plain = static_cast<char>('A' + (cp - kFullwidthSmallA));
        }
        table[cp] = std::string(1, plain);
    }
}

std::string GetCandidateLetters(uint16_t codePoint, uint16_t gbCode)
{
    PinyinLetterTable& table = LetterTable();
    FillLetterTable(table);
    if (auto it = table.find(codePoint); it != table.end()) {
        return it->second;
    }
    for (const GbRange& range : kGbRanges) {
        if (gbCode >= range.first && gbCode <= range.last) {
            return std::string(1, range.letter);
        }
    }
    return {};
}

void CombineInitials(std::vector<std::string>& result, std::string_view candidates)
{
    if (result.empty()) {
        for (char c : candidates.substr(0, kMaxPinyinInitials)) {
            result.emplace_back(1, c);
        }
        return;
    }
    if (candidates.empty()) {
        return;
    }
    // The strings of candidate j start at j * n: a prefix of the whole list is what the
    // first candidates give, so the cut keeps the first strings as they are.
    std::vector<std::string> combined;
    combined.reserve(std::min(result.size() * candidates.size(), kMaxPinyinInitials));
    for (char c : candidates) {
        for (const std::string& old : result) {
            if (combined.size() == kMaxPinyinInitials) {
                result = std::move(combined);
                return;
            }
            combined.push_back(old + c);
        }
    }
    result = std::move(combined);
}

std::vector<std::string> GetPinyinInitials(std::string_view text)
{
    std::vector<std::string> result;
    for (size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '+') {
            CombineInitials(result, std::string_view(&c, 1));
            ++pos;
            continue;
        }
        if (c >= 'a' && c <= 'z') {
            const char capital = static_cast<char>(c - 'a' + 'A');
            CombineInitials(result, std::string_view(&capital, 1));
            ++pos;
            continue;
        }
        if (c == ' ' || c == '-' || c == '(' || c == ')' || c == '/') {
            ++pos;
            continue;
        }
        // Any other byte begins a double-byte character; a last byte has no partner and
        // gives nothing rather than pairing with whatever lies past the text.
        if (pos + 1 >= text.size()) {
            break;
        }
        const char second = text[pos + 1];
        pos += 2;
        const uint16_t codePoint = CodePointOf(c, second);
        const uint16_t gbCode = static_cast<uint16_t>(static_cast<unsigned char>(c) << 8 |
                                                      static_cast<unsigned char>(second));
        const std::string candidates = GetCandidateLetters(codePoint, gbCode);
        if (!candidates.empty()) {
            CombineInitials(result, candidates);
        } else if (codePoint >= kParenthesizedOne && codePoint <= kParenthesizedTwenty) {
            const std::string number = std::to_string(codePoint - kParenthesizedOne + 1);
            for (std::string& s : result) {
                s += number;
            }
        }
    }
    return result;
}
