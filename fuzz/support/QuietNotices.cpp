// Linked into every fuzz target: the libraries' notices (a damaged file, a missing table)
// are expected on fuzzed input and would print one line per input; they go nowhere.
#include "platform/Notice.h"

namespace {

const bool kQuiet = [] {
    platform::SetNoticeSink([](std::string_view, std::string_view) {});
    return true;
}();

} // namespace
