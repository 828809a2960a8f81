#include "ticketdata/RTDecodeBinding.h"

#include "platform/Module.h"
#include "platform/Notice.h"
#include "platform/Paths.h"

namespace ticketdata {

int DecodeRtReply(std::string_view reply, std::string_view pnrNumber, std::string& xml, bool notify,
                  std::string_view module)
{
    platform::Module library;
    if (!library.Load(module)) {
        if (notify) {
            platform::ShowNotice("CANNOT LOAD " + platform::ProgramFile(platform::ModuleFileName(module)));
        }
        return kRTDecodeNoLibrary;
    }
    using RTDecodeFunction = const char*(const char*, const char*);
    auto* decode = library.Get<RTDecodeFunction>("RTDecode");
    if (!decode) {
        if (notify) {
            platform::ShowNotice("CANNOT FIND PROC RTDecode");
        }
        return kRTDecodeNoExport;
    }
    const std::string text(reply);
    const std::string pnr(pnrNumber);
    const char* result = decode(text.c_str(), pnr.c_str());
    xml = result ? result : "";
    return kRTDecodeOk;
}

} // namespace ticketdata
