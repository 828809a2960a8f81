// A port watcher for the tests: records each call in "spoolwatch.calls" of the program
// folder, answers SV_IOCheck with TEST_SPOOLWATCH_IOCHECK (default 1), and reports the
// state TEST_SPOOLWATCH_STATE (default 0) of task 7 from a thread of its own after each SV_AddTask;
// SV_QueryTask answers that state too, and SV_TicketPrint returns TEST_SPOOLWATCH_PRINT
// (default 0) and records the port, the length and the ticket flag.
#include "outside/SpoolWatch/SpoolWatch.h"
#include "platform/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_mutex;

void Record(const std::string& line)
{
    std::lock_guard lock(g_mutex);
    if (FILE* file = std::fopen(platform::ProgramFile("spoolwatch.calls").c_str(), "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

int EnvNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

} // namespace

extern "C" int SV_AddTask(const char* portName, int* taskId, SV_TaskCallback callback)
{
    Record(std::string("SV_AddTask ") + (portName ? portName : "(null)"));
    *taskId = 7;
    const int state = EnvNumber("TEST_SPOOLWATCH_STATE", 0);
    std::thread([callback, state] { callback(7, state, 0); }).detach();
    return 0;
}

extern "C" int SV_QueryTask(int taskId, int* busy, int* value)
{
    Record("SV_QueryTask " + std::to_string(taskId));
    *busy = EnvNumber("TEST_SPOOLWATCH_STATE", 0);
    *value = 0;
    return 0;
}

extern "C" int SV_TicketPrint(const unsigned char*, int length, const char* portName, const void*,
                              SV_JobCallback, int, int* jobId, int flag)
{
    Record("SV_TicketPrint " + std::string(portName ? portName : "") + " " + std::to_string(length) + " flag " +
           std::to_string(flag));
    *jobId = 1;
    return EnvNumber("TEST_SPOOLWATCH_PRINT", 0);
}

extern "C" int SV_DeleteTask(int taskId)
{
    Record("SV_DeleteTask " + std::to_string(taskId));
    return 0;
}

extern "C" int SV_IOCheck()
{
    Record("SV_IOCheck");
    return EnvNumber("TEST_SPOOLWATCH_IOCHECK", 1);
}
