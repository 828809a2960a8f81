/*
 * Resetting assigns into the existing object, so references from ThePnrCollect() stay valid.
 */
#include "terminal/colorscreen/core/PnrCollect.h"

namespace colorscreen {

PnrCollect& ThePnrCollect()
{
    static PnrCollect collect;
    return collect;
}

void ResetPnrCollectForTests()
{
    ThePnrCollect() = PnrCollect{};
}

} // namespace colorscreen
