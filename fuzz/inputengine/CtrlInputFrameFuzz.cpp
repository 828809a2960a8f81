// Paints host bytes onto a screen set whose paint row comes from the input, types the same
// bytes (on some seeds over cell flags from the input), then edits and transmits what is
// there; checks that the cursor and history stay in range and that an entry frame always
// ends with ETX inside its length.
#include "inputengine/FunctionCodes.h"
#include "inputengine/Kavlo.h"
#include "inputengine/ScreenEngine.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace inputengine;
    if (size == 0)
        return 0;
    static auto set = std::make_unique<ScreenSet>();
    static auto frame = std::make_unique<TransmitFrame>();
    static auto key = std::make_unique<KeyEvent>();
    ResetScreenSet(*set);
    set->state.paintRow = data[0] % 30;
    if (CtrlInputFrameFunc(set.get(), data + 1, int(size - 1)) != 1)
        std::abort();
    const ScreenState& st = set->state;
    if (st.cursor < 0 || st.cursor >= kCells || st.historyCount > kHistoryScreens ||
        st.historyNext < 0 || st.historyNext >= kHistoryScreens)
        std::abort();
    // On some seeds the cell flags come from the input too, as a screen the document restored
    // over an old form might leave them.
    if (data[0] & 2)
        for (int i = 0; i < kCells; ++i)
            set->state.cellFlags[i] = (data[size_t(i) % size] >> (i % 8)) & 1 ? kCellProtected : 0;
    // The same bytes typed, in insert mode on odd seeds.
    set->state.insertMode = data[0] & 1;
    key->action = kActionText;
    key->length = int32_t(std::min<size_t>(size - 1, 64));
    std::memcpy(key->text, data + 1, size_t(key->length));
    CtrlKeyFunc(set.get(), key.get(), frame.get());
    for (int32_t code : {kGoLeft, kCityName, kBackspace, kDeleteAChar, kInsert, kGoUp, kGoToPriorTabStop,
                         kGoToNextTabStop, kDuplicateLineInsert, kXmit}) {
        key->action = code;
        CtrlKeyFunc(set.get(), key.get(), frame.get());
    }
    if (st.transmitRequest && (frame->length < 8 || frame->length > kMaxFrameBytes ||
                               frame->frame[frame->length - 1] != 0x03))
        std::abort();
    return 0;
}
