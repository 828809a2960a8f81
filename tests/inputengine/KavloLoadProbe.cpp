// A program that only links the engine library: it says whether the city file was read at
// load, then types "PEK" with the city-name key and "张" with transmit, and prints the cells
// and the frame, so a test sees which tables the load filled.
#include "inputengine/FunctionCodes.h"
#include "inputengine/Kavlo.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace inputengine;

namespace {

int Key(ScreenSet& set, TransmitFrame& frame, int32_t action, const char* text = "")
{
    auto key = std::make_unique<KeyEvent>();
    key->action = action;
    key->length = int32_t(std::strlen(text));
    std::memcpy(key->text, text, size_t(key->length));
    return CtrlKeyFunc(&set, key.get(), &frame);
}

} // namespace

int main()
{
    auto set = std::make_unique<ScreenSet>();
    auto frame = std::make_unique<TransmitFrame>();
    std::memset(set.get(), 0, sizeof *set);
    std::memset(set->text.cells, ' ', sizeof set->text.cells);
    std::printf("city table %d\n", KavloCityTableLoaded());
    Key(*set, *frame, kActionText, "PEK");
    std::printf("city key %d: %.4s\n", Key(*set, *frame, kCityName), set->text.cells);
    Key(*set, *frame, kClearScreen);
    Key(*set, *frame, kActionText, "\xD5\xC5"); // 张
    Key(*set, *frame, kXmit);
    std::printf("frame ");
    for (int i = 0; i < frame->length; ++i)
        std::printf("%02X", frame->frame[i]);
    std::printf("\n");
    return 0;
}
