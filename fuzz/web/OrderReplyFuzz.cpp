// Order-list replies of the web-terminal service: whatever arrives, the model keeps one
// passenger and one segment list per order and a total it was given.
#include "terminal/web/OrderQueryData.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    COrderQueryData model;
    model.ParseReply(text);
    model.ParseReply(text);  // a second page adds to the first
    if (model.GetOrderCount() % 2 != 0 || model.LastReply() != text)
        std::abort();
    for (int i = 0; i < model.GetOrderCount(); ++i) {
        OrderRecord order;
        model.GetOrder(&order, i);
        if (COrderQueryData::GetPassengerCount(&order) < 0 || COrderQueryData::GetSegmentCount(&order) < 0)
            std::abort();
    }
    std::string collapsed;
    CollapseRepeats(text, &collapsed);
    if (collapsed.size() > text.size())
        std::abort();
    return 0;
}
