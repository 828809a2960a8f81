#pragma once
// One instance of a program per desktop (the terminal and the printing program). The running
// instance's main window answers on a local pipe named after its window class; a new
// instance asks there whether a window exists and whether it is visible, and has it come
// forward or quit (message 1076). The terminal's instance lock ("Kavlo3InstanceMutex") is a
// lock file in the runtime folder, held while the process lives.

#include "platform/LocalPipe.h"
#include "platform/MessageTarget.h"

#include <atomic>
#include <string>
#include <thread>

// Messages the pipe server hands to the main window's target (private to this pair).
constexpr uint32_t kMsgInstanceIsVisible = platform::WM_USER + 0x700;
constexpr uint32_t kMsgInstanceActivate = platform::WM_USER + 0x701;
// A hidden running instance quits.
constexpr uint32_t kMsgQuitInstance = 1076;

// The lock; Acquire is false when another process holds it.
class InstanceMutex {
public:
    InstanceMutex() = default;
    ~InstanceMutex();
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;
    bool Acquire(const std::string& name);

private:
    int m_fd = -1;
};

// A running instance as the pipe reports it.
enum class RunningInstance { None, Visible, Hidden };

// The client side, used by a starting instance.
RunningInstance FindRunningInstance(const std::string& className);
// Brings the running window forward; false when it is gone.
bool ActivateRunningInstance(const std::string& className);
// Sends 1076 and waits for the answer; false when it is gone.
bool QuitRunningInstance(const std::string& className);

// The server side, owned by the main window: a worker thread accepts clients and hands
// their requests to `target` synchronously (so they run on the window's thread).
class InstanceServer {
public:
    InstanceServer() = default;
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    bool Start(const std::string& className, platform::TargetId target);
    // Unregister the target first: a request in flight then gets 0 instead of waiting.
    void Stop();

private:
    void Serve();

    platform::LocalPipeServer m_server;
    platform::TargetId m_target = platform::kNoTarget;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};
