// Host replies and "avStructResult" arrays of the web terminal, coloured by every renderer.
#include "support/FuzzSupport.h"
#include "terminal/colorscreen/core/AvStructReply.h"
#include "terminal/colorscreen/core/FareReplyColoring.h"
#include "terminal/colorscreen/core/PnrReplyColoring.h"
#include "terminal/colorscreen/core/TdeMessage.h"
#include "terminal/colorscreen/core/TdeText.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>

namespace {

class FuzzContext : public colorscreen::IReplyColoringContext {
public:
    std::string GetAdultCountText() const override { return "3"; }
    void ClearTicketNumbers() override { tickets = 0; }
    void AddTicketNumber(const std::string& ticket) override
    {
        fuzzsupport::Check(ticket.size() == 13 || ticket.size() == 14, "ticket number of 13 or 14 bytes");
        ++tickets;
    }
    const TAirportInfo* FindAirportByCode(std::string_view) const override { return nullptr; }
    int CurLang() const override { return 0; }
    std::string LoadString(unsigned id) const override { return id % 2 ? "[button]" : "__"; }
    int tickets = 0;
};

// Whatever the reply holds, the message stays one TDE data element.
void CheckMessage(const std::string& message)
{
    if (message.empty()) {
        return;
    }
    std::string sent = message;
    colorscreen::EscapeTdeControlChars(sent);
    colorscreen::CTdeMessage parsed;
    fuzzsupport::Check(parsed.Parse(sent) && parsed.GetKind() == colorscreen::kTdeKindData, "a data message");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    FuzzContext context;
    CheckMessage(colorscreen::RenderDetrReply(context, text));
    CheckMessage(colorscreen::RenderTslReply(context, text));
    CheckMessage(colorscreen::RenderTprReply(context, text));
    CheckMessage(colorscreen::RenderRtLocator(text));
    CheckMessage(colorscreen::RenderSellReply(context, text));
    CheckMessage(colorscreen::RenderShopReply(context, text));
    CheckMessage(colorscreen::RenderQteReply(context, text));
    CheckMessage(colorscreen::RenderQtbReply(context, text));

    cJSON* json = cJSON_ParseWithLength(text.data(), text.size());
    const colorscreen::AvStructReply reply = colorscreen::ParseAvStructResult(json);
    CheckMessage(colorscreen::RenderAvSingleRow(context, reply));
    CheckMessage(colorscreen::RenderAvDoubleRow(context, reply));
    cJSON_Delete(json);
    return 0;
}
