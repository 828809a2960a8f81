#pragma once
#include <string>

namespace mail {

// 20 upper-case hexadecimal digits: a new random GUID in its registry form without
// braces and dashes, from its second digit on. Names the MIME boundary and store entries.
std::string MakeShortGuid();

} // namespace mail
