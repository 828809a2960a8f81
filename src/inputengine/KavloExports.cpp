#include "inputengine/Kavlo.h"

#include "inputengine/ScreenEngine.h"

namespace {

using namespace inputengine;

// The tables the engine reads, filled once while the library loads and only read afterwards.
struct LoadedTables {
    EngineTables tables;
    bool cityLoaded = false;
};

const LoadedTables& Loaded()
{
    static const LoadedTables loaded = [] {
        LoadedTables l;
        return l;
    }();
    return loaded;
}

// Filled before any export can run.
[[maybe_unused]] const LoadedTables& g_loadedAtStart = Loaded();

} // namespace

extern "C" {

int CtrlKeyFunc(ScreenSet* set, KeyEvent* event, TransmitFrame* frame)
{
    if (!set || !event)
        return 0;
    return ApplyKeyEvent(*set, *event, frame, Loaded().tables);
}

int CtrlInputFrameFunc(ScreenSet* set, const unsigned char* frame, int length)
{
    if (!set)
        return 0;
    return PaintHostFrame(*set, frame, length, Loaded().tables);
}

int KavloCityTableLoaded()
{
    return Loaded().cityLoaded ? 1 : 0;
}

}
