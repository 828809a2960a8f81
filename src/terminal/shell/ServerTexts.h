#pragma once
// The host's server texts (type 6): the language rule for their error codes and the XML
// forms they may take — a notice list, the back-office login address, a countdown text.
// Pure functions; no Qt.

#include "terminal/web/NoticeMessage.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text of a type-6 payload under language code `language` (string 47): codes 1-4 keep
// it, 5 turns its GB2312 pairs into Big5, any other code maps the host's errors 10001-10004
// to strings 4, 5 and 6 (an empty text for a payload of five bytes or fewer).
std::string ServerTextForLanguage(std::string_view payload, int language);

// One notice item from its upper-cased content text.
NoticeMessage ReadNoticeItem(const std::string& content);

// The items of an XML notice (each "message" element's "content" under any root), in order;
// nullopt when the text is no XML or holds no "message" element.
std::optional<std::vector<NoticeMessage>> ReadNoticeXml(const std::string& text);

// The text of the root element when the text is XML whose root is named `name` (compared
// without case); nullopt otherwise.
std::optional<std::string> ReadRootText(const std::string& text, std::string_view name);
