/*
 * Text helpers for session entries and replies: masking sign-in lines for a log, a reversible hex
 * scrambling, finding a booking code in a reply, and cutting an entry into tokens. Each public
 * function is independent and keeps no state. Two of them rely on layout: the code search assumes
 * reply lines of fixed width, and the token cutter steps over GBK pairs as units.
 */
#include "terminal/session/core/SessionText.h"

#include "platform/Hex.h"
#include "platform/Text.h"

#include <cstring>

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Only `text` is raised to upper case, so `prefix` must already be in capitals to match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Upper(text[i]) != prefix[i])
            return false;
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (StartsWithNoCase(text.substr(i), word))
            return true;
    return false;
}

// A line of a sign-in entry: its fields after the first "/" are secrets.
std::string MaskLine(std::string_view line)
{
    size_t start = 0;
    while (start < line.size() && line[start] == ' ')
        ++start;
    std::string_view entry = line.substr(start);
    bool signIn = StartsWithNoCase(entry, ">SI") || StartsWithNoCase(entry, ">AN") ||
                  (StartsWithNoCase(entry, ">AI") && ContainsNoCase(entry, "AIRLINE"));
    size_t slash = line.find('/');
    if (!signIn || slash == std::string_view::npos)
        return std::string(line);
    std::string out(line.substr(0, slash));
    for (size_t at = slash; at != std::string_view::npos; at = line.find('/', at + 1))
        out += "/******";
    return out;
}

bool IsCodeChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Raises the whole text to upper case in place, even when the answer is false. Only the first
// `length` characters are tested, so a longer text can pass.
bool IsAlnumCode(char* text, size_t length)
{
    for (char* p = text; *p; ++p)
        *p = Upper(*p);
    for (size_t i = 0; i < length; ++i)
        if (!IsCodeChar(text[i]))  // the NUL of a shorter text fails here
            return false;
    return true;
}

constexpr size_t kReplyLineBytes = 82;

} // namespace

std::string MaskLogEntry(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t begin = 0;
    // CR and LF are each copied as they are found, so a CR LF pair has an empty line between its
    // two bytes and the line breaks come out unchanged.
    while (begin <= text.size()) {
        size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos) {
            out += MaskLine(text.substr(begin));
            break;
        }
        out += MaskLine(text.substr(begin, end - begin));
        out += text[end];
        begin = end + 1;
    }
    return out;
}

std::string ScrambleText(std::string_view text, bool encode)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    if (encode) {
        out.reserve(text.size() * 2);
        for (size_t i = 0; i < text.size(); ++i) {
            // The position is added after the exclusive-or, so equal characters differ in the
            // output: "AA" becomes "1D1E".
            unsigned value = ((static_cast<unsigned char>(text[i]) ^ 0x5Cu) + i) & 0xFFu;
            out += kDigits[value >> 4];
            out += kDigits[value & 0xF];
        }
        return out;
    }
    if (text.size() % 2 != 0)
        return {};
    out.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size() / 2; ++i) {
        int high = platform::HexDigitValue(text[2 * i]), low = platform::HexDigitValue(text[2 * i + 1]);
        // One bad digit discards the whole result rather than returning the part decoded so far.
        if (high < 0 || low < 0)
            return {};
        unsigned value = static_cast<unsigned>(high * 16 + low);
        // Undoes the encoding in reverse order, position first: for "1E" at index 1, 0x1E - 1 is
        // 0x1D, and the exclusive-or gives "A".
        out += static_cast<char>(((value - i) & 0xFFu) ^ 0x5Cu);
    }
    return out;
}

bool IsAlnumCode5(char* text) { return text && IsAlnumCode(text, 5); }
bool IsAlnumCode6(char* text) { return text && IsAlnumCode(text, 6); }

bool FindPnrCodeInReply(std::string_view reply, std::string& out)
{
    // The whole reply is searched for six characters before five are tried, so a six-character
    // code on a late line beats a shorter one above it.
    for (size_t length : {size_t{6}, size_t{5}}) {
        // Lines are cut by width, not at line breaks, and a code counts only at the start of such
        // a line.
        for (size_t at = 0; at < reply.size(); at += kReplyLineBytes) {
            std::string_view line = reply.substr(at, kReplyLineBytes);
            if (line.size() >= 2 && line[0] == ' ' && line[1] == ' ')
                continue;
            // The extra zero byte ends the copy even when the line is full, which the upper-casing
            // loop needs to stop.
            char code[kReplyLineBytes + 1] = {};
            std::memcpy(code, line.data(), line.size());
            bool found = length == 6 ? IsAlnumCode6(code) : IsAlnumCode5(code);
            if (found) {
                out.assign(code, length);
                return true;
            }
        }
    }
    return false;
}

bool FindPnrCodeInReply(const char* reply, char* out)
{
    if (!reply || !out)
        return false;
    std::string code;
    if (!FindPnrCodeInReply(std::string_view(reply), code))
        return false;
    // The closing NUL is copied too, so `out` must have room for 7 bytes.
    std::memcpy(out, code.c_str(), code.size() + 1);
    return true;
}

// Replaces `tokens` with the non-empty pieces between separators: "AV:CANSHA/10MAY" gives "AV",
// "CANSHA" and "10MAY".
void SplitAvCommand(std::vector<std::string>& tokens, std::string_view entry)
{
    tokens.clear();
    std::string current;
    auto cut = [&] {
        if (!current.empty())
            tokens.push_back(std::move(current));
        // A moved-from string has no guaranteed content, so it is cleared before the next token
        // starts.
        current.clear();
    };
    for (size_t i = 0; i < entry.size(); ++i) {
        auto c = static_cast<unsigned char>(entry[i]);
        // Taking pairs whole keeps the scan aligned; otherwise the trail byte of one character and
        // the lead byte of the next could be mistaken for the full-width colon.
        if (platform::IsGbkLeadByte(c) && i + 1 < entry.size() &&
            platform::IsGbkTrailByte(static_cast<unsigned char>(entry[i + 1]))) {
            if (c == 0xA3 && static_cast<unsigned char>(entry[i + 1]) == 0xBA) {  // "："
                cut();
            } else {
                current += entry[i];
                current += entry[i + 1];
            }
            ++i;
            continue;
        }
        if (c == ' ' || c == ':' || c == '/' || c == '\t' || c == 16 || c == '\r' || c == '\n')
            cut();
        else
            current += static_cast<char>(c);
    }
    // The last token has no separator behind it and would be lost without this call.
    cut();
}
