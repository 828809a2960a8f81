#pragma once
// Notices the host pushes inside session data: an XML reply /Response/Data/Message whose
// elements Type, From, Url, Body and Option become one ScrollMsg each, and the page of the
// tip bar that shows a "News" notice. Texts are GBK as the host sent them.

#include <optional>
#include <string>
#include <vector>

struct ScrollMsg {
    std::string Type, From, Url, Body, Option;
    bool operator==(const ScrollMsg&) const = default;
};

// The notices of a pushed-notice reply in document order; nullopt when the text is not XML
// or has no /Response/Data/Message element (then it is an ordinary reply).
std::optional<std::vector<ScrollMsg>> ReadPushedNotices(const std::string& text);

// An address that may become a link on the page: http or https with a host.
bool IsWebAddress(const std::string& url);

// Every character that could open markup or leave an attribute, as an entity.
std::string HtmlEscape(const std::string& text);

// The whole page (UTF-8) that shows `notice`; its Body links to its Url only when that is a
// web address.
std::string BuildMessagePage(const ScrollMsg& notice);

// The page's file name in the program folder.
inline constexpr const char* kMessagePageFile = "KavloMessage.html";
