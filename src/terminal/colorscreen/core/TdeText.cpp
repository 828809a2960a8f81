/*
 * Escapes texts for XML, decodes them again, and wraps host text or ready-made objects in the
 * incoming data message. Raw host text passes through both escaping steps here, whereas the object
 * markup given to the two XMLData wrappers goes in unchanged, so its texts must already be
 * escaped. Decoding works on GBK text and gives GBK back, also for numeric references beyond
 * ASCII. The functions share no state beyond constants.
 */
#include "terminal/colorscreen/core/TdeText.h"

#include "platform/Text.h"

#include <cstdint>

namespace colorscreen {

namespace {

constexpr std::string_view kDataHead = "<TDE Direction=\"In\" Type=\"Data\" xml:space=\"preserve\">";
// Closes XMLData too, so it fits only the messages that opened one.
constexpr std::string_view kDataTail = "</XMLData></TDE>";

struct Entity {
    std::string_view name; // between "&" and ";"
    char value;
};
// "#x10FFFF" plus a few leading zeros; a ";" farther away ends no reference.
constexpr size_t kLongestReference = 12;
// The same five characters XmlEscape replaces, so DecodeXmlText undoes its work.
constexpr Entity kEntities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"apos", '\''}, {"quot", '"'}};

// Puts the high bits in the lead byte and six bits in each byte after it: 0x4E2D gives E4 B8 AD.
// The code must be a valid code point, which ReferenceCode ensures.
void AppendUtf8(uint32_t code, std::string& out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The code point of a reference body ("#x1C", "#16"); 0 when it is not a valid one.
uint32_t ReferenceCode(std::string_view body)
{
    if (body.size() < 2 || body[0] != '#') {
        return 0;
    }
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight digits at most keep the sum within 32 bits, even for "FFFFFFFF", so the range test at
    // the end sees the true value.
    if (digits.empty() || digits.size() > 8) {
        return 0;
    }
    uint32_t code = 0;
    for (char c : digits) {
        uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return 0;
        }
        // "#x1C" gives 1 * 16 + 12 = 28, and "#16" gives 1 * 10 + 6 = 16.
        code = code * (hex ? 16 : 10) + digit;
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // As 0 stands for "not valid", a reference to character 0 is refused as well and stays in the
    // text as written.
    return code > 0x10FFFF || surrogate ? 0 : code;
}

} // namespace

// Writes to a second string, so the "&" of a replacement is not escaped again. Going byte by byte
// does not split GBK pairs: their second byte is 0x40 or higher, above all five characters.
void XmlEscape(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    text = std::move(out);
}

std::string XmlEscaped(std::string_view text)
{
    std::string out(text);
    XmlEscape(out);
    return out;
}

// Replaces just these four control characters with references, which a reader turns back into the
// bytes; other control bytes pass unchanged.
void EscapeTdeControlChars(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case kMarkedRunStart: out += "&#x1C;"; break;
        case kMarkedRunEnd: out += "&#x1D;"; break;
        case kTdeEnquiry: out += "&#x5;"; break;
        case kStartOfEntry: out += "&#x10;"; break;
        default: out += c; break;
        }
    }
    text = std::move(out);
}

std::string DecodeXmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        // The semicolon may stand at most 12 bytes behind the "&", which leaves 11 for the body.
        // The limit also keeps a lone "&" from searching the rest of a long text.
        const size_t semicolon =
            text[pos] == '&' ? text.substr(0, pos + 1 + kLongestReference).find(';', pos + 1) : std::string_view::npos;
        if (semicolon == std::string_view::npos) {
            out += text[pos++];
            continue;
        }
        const std::string_view body = text.substr(pos + 1, semicolon - pos - 1);
        bool decoded = false;
        for (const Entity& entity : kEntities) {
            if (body == entity.name) {
                out += entity.value;
                decoded = true;
            }
        }
        if (!decoded) {
            if (const uint32_t code = ReferenceCode(body); code != 0) {
                std::string utf8;
                AppendUtf8(code, utf8);
                // ASCII is the same byte in GBK; anything higher is converted, because the
                // surrounding text is GBK.
                out += code < 0x80 ? utf8 : platform::Utf8ToGbk(utf8);
                decoded = true;
            }
        }
        if (decoded) {
            // Decoded output is not read again, so "&amp;lt;" becomes "&lt;" and not "<".
            pos = semicolon + 1;
        } else {
            // Only the "&" is copied, and reading goes on at the next byte, so a real reference
            // inside the failed body is still found: "&foo&lt;" gives "&foo<".
            out += text[pos++];
        }
    }
    return out;
}

std::string MakeTdeRawDataMessage(std::string_view hostText)
{
    std::string text(hostText);
    XmlEscape(text);
    EscapeTdeControlChars(text);
    std::string message(kDataHead);
    message += "<RawData>";
    message += text;
    message += "</RawData></TDE>";
    return message;
}

std::string WrapTdeXmlData(std::string_view objects)
{
    std::string message(kDataHead);
    message += "<XMLData>";
    message += objects;
    message += kDataTail;
    return message;
}

std::string WrapTdeFullScreenData(std::string_view fullScreen, std::string_view eraseScreen,
                                  std::string_view xmitRow, std::string_view xmitCol,
                                  std::string_view objects)
{
    std::string message(kDataHead);
    // Values left empty are still written as attributes, so ParseTdeScreenMessage takes the
    // message for a full-screen form even when fullScreen is "".
    message += "<XMLData FullScreen=\"" + XmlEscaped(fullScreen) + "\" EraseScreen=\"" +
               XmlEscaped(eraseScreen) + "\" XmitRow=\"" + XmlEscaped(xmitRow) + "\" XmitCol=\"" +
               XmlEscaped(xmitCol) + "\">";
    message += objects;
    message += kDataTail;
    return message;
}

} // namespace colorscreen
