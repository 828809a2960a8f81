#pragma once
// The decoder behind RTDecode, callable without loading the library.

#include <string>
#include <string_view>

namespace rillmark {

std::string DecodeRtReply(std::string_view reply, std::string_view pnrNumber);

} // namespace rillmark
