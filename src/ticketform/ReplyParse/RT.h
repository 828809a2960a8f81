#pragma once
// The RT reply component "ReplyParse": decodes the host's RT display of a PNR into PNR XML
// (through the decoder "Rillmark") and turns a small XML description of an RT request into
// the host command. Registered for outside callers; objects are made by the module's factory
// (platform::CreateComponent) and hold no state. Failures come back as texts, never as
// results; E_POINTER only for a missing out-parameter.

#include "platform/Component.h"

#include <string>
#include <string_view>

namespace replyparse {

constexpr std::string_view kProgId = "ReplyParse.RT";
constexpr std::string_view kVersionedProgId = "ReplyParse.RT.1";
constexpr std::string_view kClsid = "{435F388C-90E8-4E93-A5E5-283A72FF62FF}";
constexpr std::string_view kModule = "ReplyParse";
constexpr std::string_view kFactory = "CreateRT";

// The text ResponseXML gives when the decoder cannot be loaded or has no RTDecode.
constexpr std::string_view kNoDecoder = "ERROR3:Can not find rillmark.dll";

class IRT : public platform::IComponent {
public:
    // pnr: an RT display (GBK); pnrNo: its record locator or "". *xmlRt: the decoder's PNR
    // XML, or kNoDecoder.
    virtual platform::HRESULT ResponseXML(std::string_view pnr, std::string_view pnrNo, std::string* xmlRt) = 0;
    // xmlCmd: the request's XML (GBK). *strCmd: the RT command or an "ERROR1:"/"ERROR2:"
    // text; *option: the record locator of a format1 request, "" for other requests.
    virtual platform::HRESULT XMLtoCmd(std::string_view xmlCmd, std::string* option, std::string* strCmd) = 0;
};

// Enters both ProgIDs and the CLSID, so the component is created by any of them.
inline bool RegisterReplyParse()
{
    return platform::RegisterComponentNames({kProgId, kVersionedProgId, kClsid}, kModule, kFactory);
}

} // namespace replyparse
