#pragma once
// The printer-port watcher's calls, as the terminal loads them by name from "SpoolWatch".
// A task watches one port: a name of the [Ports] section of "PrintConfig.ini" (a device node,
// FIFO or file), else "COM1".."COM4", "LPT1".."LPT4". Its state callback runs on the
// watcher's own thread with the task id, then 0 when the port is free, 1 when it cannot be
// reached, 2 while a job is written to it. A job's status callback runs once, on a thread of
// its own, with the id of the task watching its port (0 when none), a code (0 printed,
// negative: see the codes) and an optional text block the receiver frees with free().
// All calls are thread-safe.

extern "C" {

using SV_TaskCallback = int (*)(int taskId, int state, int reserved);
using SV_JobCallback = void (*)(int taskId, int code, char* textBlock);

constexpr int SV_OK = 0;
constexpr int SV_ERR_ID = -1;        // no such task
constexpr int SV_ERR_BUFFER = -2;    // no data
constexpr int SV_ERR_PORT = -3;      // port name not known
constexpr int SV_ERR_NOT_READY = -8; // printer cannot take the job

// Registers a task for the port; *taskId receives its id (above 0). 0 on success.
int SV_AddTask(const char* portName, int* taskId, SV_TaskCallback callback);
// *busy: the state the callback reports (0 free); *value: jobs still being written.
int SV_QueryTask(int taskId, int* busy, int* value);
// Writes a job to the port on a thread of its own; `callback` reports the result once.
// printerSettings is opaque (the caller's printer settings or handle); timeoutMs bounds
// the write. *jobId receives the job's number. 0 when the job was taken (a nonzero result
// gets no callback).
int SV_TicketPrint(const unsigned char* data, int length, const char* portName,
                   const void* printerSettings, SV_JobCallback callback, int timeoutMs,
                   int* jobId, int flag);
int SV_DeleteTask(int taskId);
// 1 when ports can be watched on this machine, 0 when not.
int SV_IOCheck();

using SV_AddTaskFunction = int (*)(const char*, int*, SV_TaskCallback);
using SV_QueryTaskFunction = int (*)(int, int*, int*);
using SV_TicketPrintFunction = int (*)(const unsigned char*, int, const char*, const void*,
                                       SV_JobCallback, int, int*, int);
using SV_DeleteTaskFunction = int (*)(int);
using SV_IOCheckFunction = int (*)();

} // extern "C"
