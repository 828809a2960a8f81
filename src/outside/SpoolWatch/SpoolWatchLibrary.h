#pragma once
// The port watcher "SpoolWatch" loaded by name from the program folder, its calls resolved.
// A missing library or call leaves the pointer null; callers check.

#include "outside/SpoolWatch/SpoolWatch.h"
#include "platform/Module.h"

struct SpoolWatchLibrary {
    bool Load()
    {
        if (!module.Load("SpoolWatch")) {
            return false;
        }
        addTask = module.Get<int(const char*, int*, SV_TaskCallback)>("SV_AddTask");
        queryTask = module.Get<int(int, int*, int*)>("SV_QueryTask");
        ticketPrint = module.Get<int(const unsigned char*, int, const char*, const void*,
                                     SV_JobCallback, int, int*, int)>("SV_TicketPrint");
        deleteTask = module.Get<int(int)>("SV_DeleteTask");
        ioCheck = module.Get<int()>("SV_IOCheck");
        return true;
    }

    platform::Module module;
    SV_AddTaskFunction addTask = nullptr;
    SV_QueryTaskFunction queryTask = nullptr;
    SV_TicketPrintFunction ticketPrint = nullptr;
    SV_DeleteTaskFunction deleteTask = nullptr;
    SV_IOCheckFunction ioCheck = nullptr;
};
