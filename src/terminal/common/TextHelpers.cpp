#include "terminal/common/TextHelpers.h"

#include "platform/Text.h"

namespace {

// One definition of a GBK pair for the whole suite: the platform's (0x7F is no trail byte).
using platform::IsGbkLeadByte;
using platform::IsGbkTrailByte;

// Length of the character at `pos`: 2 for a GBK pair, else 1.
size_t CharLength(std::string_view text, size_t pos)
{
    if (IsGbkLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
        IsGbkTrailByte(static_cast<unsigned char>(text[pos + 1]))) {
        return 2;
    }
    return 1;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view Trimmed(std::string_view s)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && IsSpace(s[begin])) {
        ++begin;
    }
    while (end > begin && IsSpace(s[end - 1])) {
        --end;
    }
    return s.substr(begin, end - begin);
}

bool IsDelimiter(std::string_view character, std::string_view delimiters)
{
    for (size_t pos = 0; pos < delimiters.size();) {
        const size_t len = CharLength(delimiters, pos);
        if (delimiters.substr(pos, len) == character) {
            return true;
        }
        pos += len;
    }
    return false;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(prefix[i])) {
            return false;
        }
    }
    return true;
}

template <typename Pred>
bool AllOf(std::string_view s, Pred pred)
{
    for (char c : s) {
        if (!pred(c)) {
            return false;
        }
    }
    return true;
}

bool IsLetterOrDigit(char c)
{
    return IsLetterChar(c) || IsDigitChar(c);
}

} // namespace

int SplitString(std::string_view text, std::string_view delimiters,
                std::vector<std::string>& parts, bool trim)
{
    parts.clear();
    size_t partBegin = 0;
    size_t pos = 0;
    auto flush = [&](size_t end) {
        if (end > partBegin) {
            std::string_view part = text.substr(partBegin, end - partBegin);
            parts.emplace_back(trim ? Trimmed(part) : part);
        }
    };
    while (pos < text.size()) {
        const size_t len = CharLength(text, pos);
        if (IsDelimiter(text.substr(pos, len), delimiters)) {
            flush(pos);
            partBegin = pos + len;
        }
        pos += len;
    }
    flush(text.size());
    return static_cast<int>(parts.size());
}

std::vector<std::string> SplitAtBar(std::string_view text)
{
    std::vector<std::string> parts;
    size_t partBegin = 0;
    for (size_t pos = 0; pos < text.size();) {
        const size_t len = CharLength(text, pos);
        if (len == 1 && text[pos] == '|') {
            parts.emplace_back(text.substr(partBegin, pos - partBegin));
            partBegin = pos + 1;
        }
        pos += len;
    }
    parts.emplace_back(text.substr(partBegin));
    return parts;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

namespace {

template <typename Map>
std::string MapAsciiLetters(std::string_view text, Map map)
{
    std::string out(text);
    for (size_t pos = 0; pos < out.size();) {
        const size_t len = CharLength(out, pos);
        if (len == 1) {
            out[pos] = map(out[pos]);
        }
        pos += len;
    }
    return out;
}

} // namespace

std::string ToLowerGbk(std::string_view text)
{
    return MapAsciiLetters(text, AsciiLower);
}

std::string ToUpperGbk(std::string_view text)
{
    return MapAsciiLetters(text, [](char c) {
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    });
}

size_t FindGbk(std::string_view text, std::string_view pattern)
{
    if (pattern.empty()) {
        return 0;
    }
    for (size_t pos = 0; pos + pattern.size() <= text.size();) {
        if (text.compare(pos, pattern.size(), pattern) == 0) {
            return pos;
        }
        pos += CharLength(text, pos);
    }
    return std::string_view::npos;
}

std::string& TrimBoth(std::string& text)
{
    text = std::string(Trimmed(text));
    return text;
}

std::string RemoveBlankLines(std::string_view text)
{
    std::vector<std::string> lines;
    SplitString(text, "\r\n", lines, true);
    std::string out;
    for (const std::string& line : lines) {
        if (!line.empty()) {
            out += line;
            out += "\r\n";
        }
    }
    return out;
}

void AppendTrimmedLines(std::string_view text, std::string& out)
{
    std::vector<std::string> lines;
    SplitString(text, "\r\n", lines, true);
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
}

void SplitOffIdLines(std::string_view text, std::string& rest, std::vector<std::string>& taken)
{
    std::vector<std::string> lines;
    SplitString(text, "\r\n", lines, true);
    for (std::string& line : lines) {
        if (StartsWithNoCase(line, "cid") || StartsWithNoCase(line, "id")) {
            taken.push_back(std::move(line));
        } else {
            rest += line;
            rest += "\r\n";
        }
    }
}

bool ParseUrlQuery(std::string_view url, std::map<std::string, std::string>& params)
{
    const size_t question = url.find('?');
    if (url.empty() || question == std::string_view::npos) {
        return false;
    }
    std::vector<std::string> parts;
    if (SplitString(url.substr(question + 1), "&", parts, true) == 0) {
        return false;
    }
    for (const std::string& part : parts) {
        const size_t equals = part.find('=');
        if (equals != std::string::npos) {
            params[part.substr(0, equals)] = part.substr(equals + 1);
        }
    }
    return true;
}

std::string NumberTextFromFirstDigit(std::string_view text)
{
    size_t pos = 0;
    while (pos < text.size() && !IsDigitChar(text[pos])) {
        pos += CharLength(text, pos);
    }
    const size_t begin = pos;
    while (pos < text.size()) {
        const size_t len = CharLength(text, pos);
        if (len == 1 && IsLetterChar(text[pos])) {
            break;
        }
        pos += len;
    }
    return std::string(text.substr(begin, pos - begin));
}

bool IsLetterChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

bool IsAllLetters(std::string_view s)
{
    return !s.empty() && AllOf(s, IsLetterChar);
}

bool IsAllDigits(std::string_view s)
{
    return AllOf(s, IsDigitChar);
}

bool IsLettersOrDigits(std::string_view s)
{
    return AllOf(s, IsLetterOrDigit);
}

bool IsAirlineCode(std::string_view s)
{
    return s.size() == 2 && IsLettersOrDigits(s) && !IsAllDigits(s);
}

bool IsAlnumWithDigit(std::string_view s)
{
    return IsLettersOrDigits(s) && s.find_first_of("0123456789") != std::string_view::npos;
}

int ClassifyNumberText(std::string_view s)
{
    if (s.empty()) {
        return kNumberTextEmpty;
    }
    int points = 0;
    for (char c : s) {
        if (c == '.') {
            ++points;
        } else if (!IsDigitChar(c)) {
            return kNumberTextBadChar;
        }
    }
    if (points > 1) {
        return kNumberTextManyPoints;
    }
    return points == 1 ? kNumberTextDecimal : kNumberTextInteger;
}

bool IsTicketNumber(std::string_view s)
{
    if (s.size() != 13 && s.size() != 14) {
        return false;
    }
    std::string digits(s);
    if (s.find('-') == 3) {
        std::erase(digits, '-');
    }
    return digits.size() == 13 && IsAllDigits(digits);
}

std::string GetHttpPrefix()
{
    return "http://";
}
