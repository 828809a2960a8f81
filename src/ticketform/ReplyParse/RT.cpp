/*
 * Wraps the reply decoder and BuildRtCommand as one stateless component, checking out-parameters
 * before either is called. Any decoder result but success becomes the kNoDecoder text, still with
 * S_OK, so callers must look at the text.
 */
#include "ticketform/ReplyParse/RT.h"

#include "ticketdata/RTDecodeBinding.h"
#include "ticketform/ReplyParse/RtCommand.h"

namespace replyparse {

namespace {

class RT : public IRT {
public:
    platform::HRESULT ResponseXML(std::string_view pnr, std::string_view pnrNo, std::string* xmlRt) override
    {
        if (!xmlRt) {
            return platform::E_POINTER;
        }
        std::string xml;
        // Its callers read the failure from the text: no notice.
        if (ticketdata::DecodeRtReply(pnr, pnrNo, xml, false) == ticketdata::kRTDecodeOk) {
            *xmlRt = std::move(xml);
        } else {
            *xmlRt = kNoDecoder;
        }
        return platform::S_OK;
    }

    platform::HRESULT XMLtoCmd(std::string_view xmlCmd, std::string* option, std::string* strCmd) override
    {
        if (!option || !strCmd) {
            return platform::E_POINTER;
        }
        *strCmd = BuildRtCommand(xmlCmd, *option);
        return platform::S_OK;
    }
};

} // namespace

} // namespace replyparse

// C linkage keeps the name findable as kFactory. The cast to IComponent comes before the pointer
// turns into void*, since it must be read back as that same type.
extern "C" __attribute__((visibility("default"))) void* CreateRT()
{
    return static_cast<platform::IComponent*>(new replyparse::RT);
}
