#include "platform/MessageTarget.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// ---- QueueDispatcher ----

struct QueueDispatcher::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::thread::id owner = std::this_thread::get_id();
};

QueueDispatcher::QueueDispatcher() : m_state(std::make_unique<State>()) {}

// Closures still queued are destroyed here; a posted message's block is freed with them.
QueueDispatcher::~QueueDispatcher() = default;

bool QueueDispatcher::IsOwnerThread() const
{
    return std::this_thread::get_id() == m_state->owner;
}

void QueueDispatcher::Post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->queue.push_back(std::move(work));
    }
    m_state->wake.notify_all();
}

size_t QueueDispatcher::ProcessPending()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(m_state->mutex);
        batch.swap(m_state->queue);
    }
    size_t ran = 0;
    for (auto& work : batch) {
        work();
        ++ran;
    }
    return ran;
}

size_t QueueDispatcher::WaitAndProcess(int timeoutMs)
{
    {
        std::unique_lock lock(m_state->mutex);
        m_state->wake.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                               [this] { return !m_state->queue.empty(); });
    }
    return ProcessPending();
}

// ---- the registry of targets ----

namespace {

struct Target {
    TargetId id = kNoTarget;
    std::string className;
    MessageHandler handler;
    Dispatcher* dispatcher = nullptr;

    // Guards everything below; `changed` is signalled on every change.
    std::mutex mutex;
    std::condition_variable changed;
    bool alive = true;
    int running = 0;                  // handlers running now (all on one thread)
    std::thread::id runningOn;        // the thread they run on
    int callers = 0;                  // threads calling into the dispatcher now
};

// A call into a live target's dispatcher from any thread. UnregisterTarget waits until no
// such call is under way, so the owner may destroy the dispatcher once it returns.
class DispatcherCall {
public:
    explicit DispatcherCall(Target& target) : m_target(target)
    {
        std::lock_guard lock(target.mutex);
        m_entered = target.alive;
        target.callers += m_entered ? 1 : 0;
    }
    DispatcherCall(const DispatcherCall&) = delete;
    DispatcherCall& operator=(const DispatcherCall&) = delete;
    ~DispatcherCall()
    {
        if (!m_entered) {
            return;
        }
        {
            std::lock_guard lock(m_target.mutex);
            --m_target.callers;
        }
        m_target.changed.notify_all();
    }
    // False once the target is unregistered: its dispatcher may be gone.
    explicit operator bool() const { return m_entered; }
    Dispatcher* operator->() const { return m_target.dispatcher; }

private:
    Target& m_target;
    bool m_entered = false;
};

// Marks a handler as running; false once the target is unregistered.
bool EnterHandler(Target& target)
{
    std::lock_guard lock(target.mutex);
    if (!target.alive) {
        return false;
    }
    ++target.running;
    target.runningOn = std::this_thread::get_id();
    return true;
}

// Ends a handler entered with EnterHandler, also when it throws.
struct RunningHandler {
    Target& target;
    explicit RunningHandler(Target& t) : target(t) {}
    RunningHandler(const RunningHandler&) = delete;
    RunningHandler& operator=(const RunningHandler&) = delete;
    ~RunningHandler()
    {
        {
            std::lock_guard lock(target.mutex);
            --target.running;
        }
        target.changed.notify_all();
    }
};

std::string FoldCase(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

struct Registry {
    std::mutex mutex;
    TargetId nextId = 1;
    std::map<TargetId, std::shared_ptr<Target>> targets;
    // Class names compare without regard to case; ids in registration order.
    std::map<std::string, std::vector<TargetId>> byClass;
};

Registry& Targets()
{
    // Never destroyed: workers may still look targets up while the process exits.
    static Registry* registry = new Registry;
    return *registry;
}

std::shared_ptr<Target> Lookup(TargetId id)
{
    Registry& registry = Targets();
    std::lock_guard lock(registry.mutex);
    auto it = registry.targets.find(id);
    return it == registry.targets.end() ? nullptr : it->second;
}

// Owns a posted message's heap block until the handler takes it. The closure holding it
// may be run, dropped by its dispatcher or destroyed with a dispatcher's queue: in every
// case but delivery the block is freed here.
struct BlockOwner {
    void* block = nullptr;
    explicit BlockOwner(void* b) : block(b) {}
    BlockOwner(const BlockOwner&) = delete;
    BlockOwner& operator=(const BlockOwner&) = delete;
    ~BlockOwner() { FreeMessageBlock(block); }
    void* Release() { return std::exchange(block, nullptr); }
};

// The state of one cross-thread send, guarded by its target's mutex.
struct SendState {
    bool started = false;
    bool done = false;
    LResult result = 0;
};

} // namespace

TargetId RegisterTarget(std::string_view className, MessageHandler handler, Dispatcher& dispatcher)
{
    if (!handler) {
        return kNoTarget;
    }
    auto target = std::make_shared<Target>();
    target->className = std::string(className);
    target->handler = std::move(handler);
    target->dispatcher = &dispatcher;
    Registry& registry = Targets();
    std::lock_guard lock(registry.mutex);
    target->id = registry.nextId++;
    registry.targets.emplace(target->id, target);
    registry.byClass[FoldCase(className)].push_back(target->id);
    return target->id;
}

void UnregisterTarget(TargetId id)
{
    std::shared_ptr<Target> target;
    {
        Registry& registry = Targets();
        std::lock_guard lock(registry.mutex);
        auto it = registry.targets.find(id);
        if (it == registry.targets.end()) {
            return;
        }
        target = it->second;
        registry.targets.erase(it);
        auto cls = registry.byClass.find(FoldCase(target->className));
        if (cls != registry.byClass.end()) {
            std::erase(cls->second, id);
            if (cls->second.empty()) {
                registry.byClass.erase(cls);
            }
        }
    }
    std::unique_lock lock(target->mutex);
    target->alive = false;
    target->changed.notify_all(); // senders still waiting for a start give up now
    // A handler running on another thread finishes before we return. One running on this
    // thread is our caller (a handler unregistering its own target): it cannot be waited
    // for, and no further handler starts. A thread still posting or sending to the
    // dispatcher leaves it first.
    target->changed.wait(lock, [&] {
        return target->callers == 0 &&
               (target->running == 0 || target->runningOn == std::this_thread::get_id());
    });
}

TargetId FindWindow(std::string_view className)
{
    Registry& registry = Targets();
    std::lock_guard lock(registry.mutex);
    auto cls = registry.byClass.find(FoldCase(className));
    if (cls == registry.byClass.end() || cls->second.empty()) {
        return kNoTarget;
    }
    return cls->second.back();
}

Dispatcher* CallingThreadDispatcher()
{
    Registry& registry = Targets();
    std::lock_guard lock(registry.mutex);
    for (auto it = registry.targets.rbegin(); it != registry.targets.rend(); ++it) {
        if (it->second->dispatcher->IsOwnerThread()) {
            return it->second->dispatcher;
        }
    }
    return nullptr;
}

LResult SendMessage(TargetId id, uint32_t message, WParam wParam, LParam lParam)
{
    std::shared_ptr<Target> target = Lookup(id);
    if (!target) {
        return 0;
    }
    bool onOwnerThread;
    {
        DispatcherCall dispatcher(*target);
        if (!dispatcher) {
            return 0;
        }
        onOwnerThread = dispatcher->IsOwnerThread();
    }
    if (onOwnerThread) {
        if (!EnterHandler(*target)) {
            return 0;
        }
        RunningHandler running(*target);
        return target->handler(message, wParam, lParam);
    }

    auto state = std::make_shared<SendState>();
    // Held by the closure: a closure its dispatcher drops unrun (a Qt context destroyed
    // with it) still releases the sender, with 0.
    struct Ticket {
        std::shared_ptr<Target> target;
        std::shared_ptr<SendState> state;
        ~Ticket()
        {
            {
                std::lock_guard lock(target->mutex);
                state->done = true;
            }
            target->changed.notify_all();
        }
    };
    std::shared_ptr<Ticket> ticket(new Ticket{target, state});
    auto work = [ticket, message, wParam, lParam] {
        Target& target = *ticket->target;
        SendState& state = *ticket->state;
        {
            std::lock_guard lock(target.mutex);
            if (state.done || !target.alive) {
                return; // the ticket releases the sender
            }
            state.started = true;
            ++target.running;
            target.runningOn = std::this_thread::get_id();
        }
        // Whatever happens in the handler, the sender is released and the count drops.
        struct Finish {
            Target& target;
            SendState& state;
            LResult result = 0;
            ~Finish()
            {
                {
                    std::lock_guard lock(target.mutex);
                    --target.running;
                    state.result = result;
                    state.done = true;
                }
                target.changed.notify_all();
            }
        } finish{target, state};
        finish.result = target.handler(message, wParam, lParam);
    };
    {
        DispatcherCall dispatcher(*target);
        if (dispatcher) {
            dispatcher->Post(std::move(work));
        }
    }
    ticket.reset(); // the closure holds the sender's ticket now; unposted, the target is gone

    std::unique_lock lock(target->mutex);
    // A target unregistered before the handler started answers 0 at once; the closure, if
    // it ever runs, finds the target gone and does nothing.
    target->changed.wait(lock, [&] { return state->done || (!target->alive && !state->started); });
    return state->done ? state->result : 0;
}

bool PostMessage(TargetId id, uint32_t message, WParam wParam, LParam lParam, bool lParamIsBlock)
{
    auto owner = std::make_shared<BlockOwner>(lParamIsBlock ? reinterpret_cast<void*>(lParam) : nullptr);
    std::shared_ptr<Target> target = Lookup(id);
    if (!target) {
        return false; // the block is freed with its owner
    }
    DispatcherCall dispatcher(*target);
    if (!dispatcher) {
        return false; // unregistered meanwhile; the block is freed with its owner
    }
    dispatcher->Post([target, owner, message, wParam, lParam] {
        if (!EnterHandler(*target)) {
            return;
        }
        RunningHandler running(*target);
        owner->Release(); // the handler frees it now
        target->handler(message, wParam, lParam);
    });
    return true;
}

namespace {
std::atomic<size_t> g_liveBlocks{0};
}

void* AllocMessageBlock(size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block) {
        ++g_liveBlocks;
    }
    return block;
}

void FreeMessageBlock(void* block)
{
    if (block) {
        --g_liveBlocks;
        std::free(block);
    }
}

size_t LiveMessageBlocks()
{
    return g_liveBlocks.load();
}

void ResetMessageTargetsForTests()
{
    Registry& registry = Targets();
    std::lock_guard lock(registry.mutex);
    registry.targets.clear();
    registry.byClass.clear();
}

} // namespace platform
