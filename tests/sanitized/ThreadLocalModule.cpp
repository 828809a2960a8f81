// A module loaded at run time whose thread-local data holds the only pointer to a heap block.
#include <cstdlib>

// Visible outside the module, so the store that fills it is kept.
__attribute__((visibility("default"))) thread_local void* g_probeHeld = nullptr;

extern "C" __attribute__((visibility("default"))) void HoldInThreadLocal()
{
    g_probeHeld = std::malloc(123);
}
