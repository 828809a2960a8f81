// "fullScreenResult" arrays of web-terminal replies, and the form message made from them.
#include "terminal/colorscreen/core/FullScreenForm.h"
#include "terminal/colorscreen/core/TdeMessage.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cJSON* json = cJSON_ParseWithLength(reinterpret_cast<const char*>(data), size);
    for (int refundKind = -1; refundKind <= 2; ++refundKind) {
        const colorscreen::FullScreenForm form = colorscreen::ParseFullScreenResult(json, refundKind);
        size_t inputFields = 0;
        for (const colorscreen::FormField& field : form.Fields) {
            inputFields += field.EditNo.empty() ? 0 : 1;
        }
        // Every service text is escaped, so the message stays one TDE element whose input
        // fields all come back.
        colorscreen::CTdeMessage message;
        if (!message.Parse(colorscreen::BuildFullScreenXml(form)) || message.GetData() == nullptr ||
            message.GetData()->GetEditFields().size() < inputFields) {
            std::abort();
        }
        colorscreen::BuildEditedFieldsJson(*message.GetData(), refundKind);
    }
    cJSON_Delete(json);
    return 0;
}
