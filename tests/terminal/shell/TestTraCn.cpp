// A small traditional-Chinese language module for the language choice.
#include "platform/Resources.h"

#include <iterator>

namespace {

const KavloStringEntry kStrings[] = {
    {0xE000, "Kavlo 3"},
    {47, "1"},
    {34, "\xB2\xC4\xA4\x40\xA6\xB8"},  // a Big5 text of the traditional table
};

} // namespace

extern "C" const KavloStringEntry* KavloStringTable(unsigned* count)
{
    *count = static_cast<unsigned>(std::size(kStrings));
    return kStrings;
}
