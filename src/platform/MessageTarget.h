#pragma once
// Window messages between parts of one process. A part that receives messages (the
// terminal's main window) registers a target under its class name; any thread finds it
// with FindWindow and sends (synchronous: the handler runs on the target's own thread and
// its result comes back) or posts (queued, handled in order on the target's thread).
// Which thread a target runs on is its Dispatcher's business: KavloPlatformQt supplies one
// for targets owned by the Qt main thread; QueueDispatcher serves code without Qt.
// No Qt in this header; thread-safe.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

constexpr uint32_t WM_USER = 0x0400;

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// Handles one message; runs on the target's thread.
using MessageHandler = std::function<LResult(uint32_t message, WParam wParam, LParam lParam)>;

// Runs closures on one owning thread.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    // True when called on the owning thread.
    virtual bool IsOwnerThread() const = 0;
    // Queues a closure to run on the owning thread, in order.
    virtual void Post(std::function<void()> work) = 0;
};

// A dispatcher for code without an event loop: closures queue until the owning thread
// (the one that created it) calls ProcessPending or WaitAndProcess.
class QueueDispatcher : public Dispatcher {
public:
    QueueDispatcher();
    ~QueueDispatcher() override;
    bool IsOwnerThread() const override;
    void Post(std::function<void()> work) override;
    // Runs what is queued now; returns how many ran.
    size_t ProcessPending();
    // Waits up to timeoutMs for work, then runs what is queued; returns how many ran.
    size_t WaitAndProcess(int timeoutMs);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A handle to a registered target; 0 is none.
using TargetId = uint64_t;
constexpr TargetId kNoTarget = 0;

// Registers `handler` under `className`. The dispatcher must outlive the registration.
TargetId RegisterTarget(std::string_view className, MessageHandler handler, Dispatcher& dispatcher);
// After this returns no handler of the target runs any more and no other thread is still
// calling into its dispatcher, which its owner may destroy now; queued posts are dropped
// (their heap blocks are freed, see PostMessage).
void UnregisterTarget(TargetId target);

// The newest target registered under the class name, or kNoTarget.
TargetId FindWindow(std::string_view className);

// The dispatcher of the newest target whose dispatcher the calling thread owns, or null.
// Libraries that watch sockets for "the thread that called them" take it from here.
Dispatcher* CallingThreadDispatcher();

// Runs the handler on the target's thread and returns its result; called on that thread
// it runs at once. 0 when the target does not exist or goes away before it runs.
LResult SendMessage(TargetId target, uint32_t message, WParam wParam, LParam lParam);

// Queues the message; false when the target does not exist. A message carrying a heap
// block in lParam passes ownership: the handler frees it with FreeMessageBlock; if the
// message is dropped unhandled, the block is freed here.
bool PostMessage(TargetId target, uint32_t message, WParam wParam, LParam lParam,
                 bool lParamIsBlock = false);

// Heap blocks handed over in a message parameter.
void* AllocMessageBlock(size_t size);
void FreeMessageBlock(void* block);
// Blocks allocated and not yet freed, process-wide: a leak check for owners of blocks.
size_t LiveMessageBlocks();


// Forgets every registered target (tests run many cases in one process; ids keep counting).
void ResetMessageTargetsForTests();

} // namespace platform
