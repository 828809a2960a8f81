// Texts of the web-terminal service: URL-coded request values (the local member-data handler
// decodes them) and JSON replies whose items are read by name.
#include "terminal/colorscreen/core/CommandNode.h"
#include "terminal/colorscreen/core/UrlCoding.h"
#include "terminal/colorscreen/core/WebReplyItems.h"

#include <cjson/cJSON.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string decoded = colorscreen::UrlDecode(text);
    if (decoded.size() > text.size() || colorscreen::UrlDecode(colorscreen::UrlEncode(text)) != text) {
        std::abort();
    }

    cJSON* reply = cJSON_ParseWithLength(text.data(), text.size());
    std::string item = "unset";
    int number = -1;
    colorscreen::GetJsonString(reply, "errorResult", item);
    colorscreen::GetJsonInt(reply, "code", number);
    cJSON_Delete(reply);

    // A failure text that holds the whole input still reads back as JSON.
    std::string failure;
    const std::string cText = text.substr(0, text.find('\0'));
    cJSON* back = cJSON_Parse(colorscreen::CommandNode::FormatErrorResult(failure, cText.c_str()).c_str());
    std::string read;
    colorscreen::GetJsonString(cJSON_GetObjectItem(back, "data"), "errorResult", read);
    cJSON_Delete(back);
    if (read != cText) {
        std::abort();
    }
    return 0;
}
