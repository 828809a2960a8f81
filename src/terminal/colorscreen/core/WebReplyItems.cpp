/*
 * Reads optional items of a JSON reply into variables the caller has already set, and fills in
 * transmit positions that a form left out. Both getters go through FindItem, where a null object,
 * a null name and a missing item all give null, which leaves the caller's value alone.
 */
#include "terminal/colorscreen/core/WebReplyItems.h"

#include <cjson/cJSON.h>

#include <cstdlib>

namespace colorscreen {

namespace {

const cJSON* FindItem(const cJSON* object, const char* name)
{
    if (object == nullptr || name == nullptr) {
        return nullptr;
    }
    return cJSON_GetObjectItem(object, name);
}

// As atoi reads it, without its overflow: strtol saturates.
bool IsPositiveNumber(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10) > 0;
}

} // namespace

void GetJsonString(const cJSON* object, const char* name, std::string& out)
{
    const cJSON* item = FindItem(object, name);
    if (item == nullptr) {
        return;
    }
    const char* value = cJSON_GetStringValue(item);
    out = value != nullptr ? value : "";
}

void GetJsonInt(const cJSON* object, const char* name, int& out)
{
    const cJSON* item = FindItem(object, name);
    if (item == nullptr) {
        return;
    }
    if (cJSON_IsNumber(item)) {
        out = item->valueint;
    } else {
        out = cJSON_IsTrue(item) ? 1 : 0;
    }
}

void ApplyXmitPositionDefaults(int refundKind, std::string& xmitRow, std::string& xmitCol)
{
    // For kind 1 a row "0" becomes "1" and an empty column becomes "8", while "12" stays as it is.
    if (!IsPositiveNumber(xmitRow)) {
        xmitRow = refundKind == 0 ? "23" : "1";
    }
    if (!IsPositiveNumber(xmitCol)) {
        xmitCol = refundKind == 0 ? "74" : refundKind == 1 ? "8" : "1";
    }
}

} // namespace colorscreen
