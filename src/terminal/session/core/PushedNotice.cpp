/*
 * Reads notices out of a host reply and builds the page that shows one of them. ReadPushedNotices
 * keeps the texts in GBK; BuildMessagePage converts and escapes each field as it places it, and
 * asks IsWebAddress whether the body becomes a link. The functions share no state.
 */
#include "terminal/session/core/PushedNotice.h"

#include "platform/Text.h"

#include <tinyxml.h>

#include <cctype>
#include <strings.h>

namespace {

// A missing element and one without leading text both give an empty string, so a notice with
// absent fields is still returned.
std::string ChildText(const TiXmlElement& message, const char* name)
{
    const TiXmlElement* child = message.FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? text : "";
}

} // namespace

std::optional<std::vector<ScrollMsg>> ReadPushedNotices(const std::string& text)
{
    TiXmlDocument document;
    // The legacy setting keeps TinyXML from treating the GBK bytes as UTF-8.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    const TiXmlElement* root = document.Error() ? nullptr : document.RootElement();
    if (!root || root->ValueStr() != "Response")
        return std::nullopt;
    const TiXmlElement* data = root->FirstChildElement("Data");
    const TiXmlElement* message = data ? data->FirstChildElement("Message") : nullptr;
    if (!message)
        return std::nullopt;
    std::vector<ScrollMsg> notices;
    for (; message; message = message->NextSiblingElement("Message")) {
        notices.push_back({ChildText(*message, "Type"), ChildText(*message, "From"), ChildText(*message, "Url"),
                           ChildText(*message, "Body"), ChildText(*message, "Option")});
    }
    return notices;
}

bool IsWebAddress(const std::string& url)
{
    size_t rest = 0;
    if (strncasecmp(url.c_str(), "http://", 7) == 0)
        rest = 7;
    else if (strncasecmp(url.c_str(), "https://", 8) == 0)
        rest = 8;
    else
        return false;
    if (rest >= url.size() || url[rest] == '/')
        return false;
    // The unsigned type matters: as negative chars, bytes from 0x80 on would count as below the
    // blank and be refused.
    for (unsigned char c : url) {
        // Characters a well-formed address never holds raw.
        if (c <= ' ' || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '`')
            return false;
    }
    return true;
}

std::string HtmlEscape(const std::string& text)
{
    // GBK trail bytes start at 0x40, so none of these bytes is half of a character.
    std::string out;
    out.reserve(text.size());
    // One pass over the input means an entity's own "&" is not escaped again: "a&<" becomes
    // "a&amp;&lt;".
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string BuildMessagePage(const ScrollMsg& notice)
{
    // Conversion comes first, so the escaping works on UTF-8, where every byte of a multi-byte
    // character is 0x80 or above and passes unchanged.
    const auto field = [](const std::string& gbk) { return HtmlEscape(platform::GbkToUtf8(gbk)); };
    std::string body = field(notice.Body);
    // The body is already escaped here, so the link tags put around it remain markup.
    if (IsWebAddress(notice.Url))
        body = "<a href=\"" + field(notice.Url) + "\">" + body + "</a>";
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + field(notice.Type) +
           "</title>\n<style>body{margin:0;font:12px sans-serif;background:#b4b4b4}"
           "marquee{line-height:40px}</style></head>\n<body>\n"
           "<marquee scrollamount=\"3\"><span id=\"notice\" data-type=\"" + field(notice.Type) +
           "\" data-from=\"" + field(notice.From) + "\" data-option=\"" + field(notice.Option) + "\">" + body +
           "</span></marquee>\n</body></html>\n";
}
