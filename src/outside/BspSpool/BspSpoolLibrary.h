#pragma once
// The BSP conversion "BspSpool" loaded by name from the program folder, its calls resolved.
// A missing library or call leaves the pointer null; callers check.

#include "outside/BspSpool/BspSpool.h"
#include "platform/Module.h"

struct BspSpoolLibrary {
    bool Load()
    {
        if (!module.Load("BspSpool")) {
            return false;
        }
        convert = module.Get<BspSpoolFunction>("BspSpool");
        free = module.Get<BspSpoolFreeFunction>("BspSpoolFree");
        return true;
    }

    platform::Module module;
    BspSpoolFunction* convert = nullptr;
    BspSpoolFreeFunction* free = nullptr;
};
