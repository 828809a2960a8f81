#pragma once
// One item of a host notice: what the reminder popup lists and the order page it opens.

#include <string>

struct NoticeMessage {
    std::string text;  // the item's text before "<A>"
    std::string page;  // the order page of its kind and second tag
    std::string tag;   // the first tag
    std::string tag2;  // the tag after the kind
};
