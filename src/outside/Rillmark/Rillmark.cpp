#include "outside/Rillmark/Rillmark.h"

#include "outside/Rillmark/RtReplyDecoder.h"

#include <string>

extern "C" const char* RTDecode(const char* reply, const char* pnrNumber)
{
    thread_local std::string result;
    result = rillmark::DecodeRtReply(reply ? reply : "", pnrNumber ? pnrNumber : "");
    return result.c_str();
}
