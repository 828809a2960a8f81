#include "ServerTexts.h"

#include "platform/Resources.h"
#include "terminal/common/Big5Text.h"
#include "terminal/web/OrderPages.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace {
constexpr uint32_t kBadUser = 4, kBadAddress = 5, kAuthenticationError = 6;
constexpr size_t kCodeLength = 5;

// The text between `open` and `close` found from `from`; `at` gets where `open` was.
std::string Between(const std::string& text, const char* open, const char* close, size_t from, size_t* at)
{
    const size_t start = text.find(open, from);
    *at = start;
    if (start == std::string::npos)
        return {};
    const size_t begin = start + std::char_traits<char>::length(open);
    const size_t end = text.find(close, begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

bool Parse(TiXmlDocument& document, const std::string& text)
{
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    return !document.Error() && document.RootElement();
}
} // namespace

std::string ServerTextForLanguage(std::string_view payload, int language)
{
    std::string text(payload.substr(0, payload.find('\0')));
    if (language >= 1 && language <= 4)
        return text;
    if (language == 5) {
        GbToBig5String(text);
        return text;
    }
    if (payload.size() <= kCodeLength)
        return {};
    const std::string code = text.substr(0, kCodeLength);
    if (code == "10001")
        return platform::LoadString(kBadUser);
    if (code == "10002")
        return platform::LoadString(kBadAddress);
    if (code == "10003" || code == "10004")
        return platform::LoadString(kAuthenticationError);
    return text;
}

NoticeMessage ReadNoticeItem(const std::string& content)
{
    NoticeMessage item;
    item.text = content.substr(0, content.find("<A>"));
    size_t tagAt = std::string::npos;
    item.tag = Between(content, "<TAG>", "</TAG>", 0, &tagAt);
    size_t jumpAt = std::string::npos;
    const std::string jump = Between(content, "<JUMP>", "</JUMP>", tagAt == std::string::npos ? 0 : tagAt, &jumpAt);
    // Without a kind the search starts over and finds the first tag again.
    size_t secondAt = std::string::npos;
    item.tag2 = Between(content, "<TAG>", "</TAG>", jumpAt == std::string::npos ? 0 : jumpAt, &secondAt);
    item.page = BuildOrderPageUrl(jump, {{"Res_ID", item.tag2}});
    return item;
}

std::optional<std::vector<NoticeMessage>> ReadNoticeXml(const std::string& text)
{
    TiXmlDocument document;
    if (!Parse(document, text))
        return std::nullopt;
    std::vector<NoticeMessage> items;
    bool any = false;
    for (TiXmlElement* message = document.RootElement()->FirstChildElement("message"); message;
         message = message->NextSiblingElement("message")) {
        any = true;
        const TiXmlElement* content = message->FirstChildElement("content");
        std::string value = content && content->GetText() ? content->GetText() : "";
        std::transform(value.begin(), value.end(), value.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        items.push_back(ReadNoticeItem(value));
    }
    if (!any)
        return std::nullopt;
    return items;
}

std::optional<std::string> ReadRootText(const std::string& text, std::string_view name)
{
    TiXmlDocument document;
    if (!Parse(document, text))
        return std::nullopt;
    const TiXmlElement* root = document.RootElement();
    const std::string value = root->ValueStr();
    if (value.size() != name.size() || strncasecmp(value.c_str(), name.data(), name.size()) != 0)
        return std::nullopt;
    return std::string(root->GetText() ? root->GetText() : "");
}
