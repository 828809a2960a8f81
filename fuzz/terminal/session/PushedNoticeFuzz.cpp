// Any bytes as a session reply: when they are a pushed notice, every field of every notice
// lands in the message page as text. The page of a notice holds exactly the markup of the
// page made from empty fields, plus the link's two tags when its address is a web address.
#include "terminal/session/core/PushedNotice.h"
#include "support/FuzzSupport.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using fuzzsupport::Check;

size_t CountOf(const std::string& page, char c) { return static_cast<size_t>(std::count(page.begin(), page.end(), c)); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::string empty = BuildMessagePage({});
    const auto notices = ReadPushedNotices(text);
    if (!notices)
        return 0;
    Check(!notices->empty(), "a notice reply holds a notice");
    for (const ScrollMsg& notice : *notices) {
        const std::string page = BuildMessagePage(notice);
        const size_t link = IsWebAddress(notice.Url) ? 2 : 0;
        Check(CountOf(page, '<') == CountOf(empty, '<') + link, "fields add no markup");
        Check(CountOf(page, '"') == CountOf(empty, '"') + link, "fields leave no attribute");
    }
    return 0;
}
