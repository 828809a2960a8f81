// RT display text from the host into PNR XML: the output must always be well-formed XML and
// keep every segment whole.
#include "outside/Rillmark/RtReplyDecoder.h"
#include "platform/XmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    const std::string xml = rillmark::DecodeRtReply(reply, "");
    platform::XmlDocument doc;
    if (!doc.LoadText(xml)) {
        std::abort();
    }
    for (const platform::XmlElement& sg : doc.ElementsByTagName("SG")) {
        if (sg.Children().size() != 1) {
            std::abort();
        }
    }
    return 0;
}
