// RT commands from their XML description: never a crash, and never a control byte in the
// command or the option, which would reach the host as another entry.
#include "ticketform/ReplyParse/RtCommand.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool HoldsControlByte(const std::string& text)
{
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    std::string option = "unset";
    const std::string command = replyparse::BuildRtCommand(xml, option);
    if (command.empty() || HoldsControlByte(command) || HoldsControlByte(option)) {
        std::abort();
    }
    return 0;
}
