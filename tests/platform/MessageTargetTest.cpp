#include "platform/MessageTarget.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace platform;
using testsupport::WaitUntil;

namespace {

// A target on the test's main thread that records what it handled.
struct Recorder {
    QueueDispatcher dispatcher;
    std::mutex mutex;
    std::vector<uint32_t> messages;
    std::vector<std::thread::id> threads;
    TargetId id = kNoTarget;

    explicit Recorder(const char* className = "RecorderWnd")
    {
        id = RegisterTarget(className, [this](uint32_t msg, WParam w, LParam l) -> LResult {
            std::lock_guard lock(mutex);
            messages.push_back(msg);
            threads.push_back(std::this_thread::get_id());
            if (msg == WM_USER + 9) {
                FreeMessageBlock(reinterpret_cast<void*>(l));
            }
            return static_cast<LResult>(w * 2);
        }, dispatcher);
    }
    ~Recorder() { UnregisterTarget(id); }
    size_t Count()
    {
        std::lock_guard lock(mutex);
        return messages.size();
    }
};

TEST(MessageTarget, SendFromWorkerRunsOnOwnerThreadAndReturnsResult)
{
    Recorder target;
    std::atomic<LResult> result{-1};
    std::thread worker([&] { result = SendMessage(target.id, WM_USER + 1, 21, 0); });
    ASSERT_TRUE(WaitUntil([&] {
        target.dispatcher.WaitAndProcess(5);
        return result != -1;
    }));
    worker.join();
    EXPECT_EQ(result, 42);
    ASSERT_EQ(target.threads.size(), 1u);
    EXPECT_EQ(target.threads[0], std::this_thread::get_id());
}

TEST(MessageTarget, SendOnOwnerThreadRunsAtOnce)
{
    Recorder target;
    EXPECT_EQ(SendMessage(target.id, WM_USER, 5, 0), 10);
    EXPECT_EQ(target.Count(), 1u);
    EXPECT_EQ(target.dispatcher.ProcessPending(), 0u);
    EXPECT_EQ(SendMessage(kNoTarget, WM_USER, 5, 0), 0);
}

TEST(MessageTarget, PostsFromSeveralWorkersKeepEachWorkersOrder)
{
    Recorder target;
    constexpr uint32_t kPerWorker = 200;
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < 3; ++w) {
        workers.emplace_back([&, w] {
            for (uint32_t i = 0; i < kPerWorker; ++i) {
                ASSERT_TRUE(PostMessage(target.id, w * 1000 + i, 0, 0));
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(target.Count(), 0u); // nothing runs before the owner processes
    EXPECT_EQ(target.dispatcher.ProcessPending(), 3 * kPerWorker);
    uint32_t next[3] = {0, 0, 0};
    for (uint32_t msg : target.messages) {
        uint32_t w = msg / 1000;
        ASSERT_LT(w, 3u);
        EXPECT_EQ(msg % 1000, next[w]++);
    }
    EXPECT_EQ(PostMessage(kNoTarget + 987654, WM_USER, 0, 0), false);
}

TEST(MessageTarget, FindWindowGivesTheNewestOfAClass)
{
    QueueDispatcher dispatcher;
    auto handler = [](uint32_t, WParam, LParam) -> LResult { return 0; };
    TargetId first = RegisterTarget("KavloMainFrame", handler, dispatcher);
    TargetId second = RegisterTarget("KavloMainFrame", handler, dispatcher);
    TargetId other = RegisterTarget("OtherClass", handler, dispatcher);
    struct Case {
        const char* name;
        TargetId expected;
    };
    for (const Case& c : {Case{"KavloMainFrame", second}, Case{"kavlomainframe", second},
                          Case{"OtherClass", other}, Case{"KavloMainFram", kNoTarget},
                          Case{"", kNoTarget}}) {
        EXPECT_EQ(FindWindow(c.name), c.expected) << c.name;
    }
    UnregisterTarget(second);
    EXPECT_EQ(FindWindow("KavloMainFrame"), first);
    UnregisterTarget(first);
    UnregisterTarget(other);
    EXPECT_EQ(FindWindow("KavloMainFrame"), kNoTarget);
    EXPECT_EQ(FindWindow("OtherClass"), kNoTarget);
}

// Every way a posted block can miss its handler must free it; a delivered one is the
// handler's to free.
struct BlockCase {
    const char* name;
    void (*scenario)(size_t& handled);
};

void PostBlock(TargetId id, uint32_t msg = WM_USER + 9)
{
    void* block = AllocMessageBlock(51200);
    std::memset(block, 'x', 51200);
    PostMessage(id, msg, 0, reinterpret_cast<LParam>(block), true);
}

const BlockCase kBlockCases[] = {
    {"Delivered", [](size_t& handled) {
         Recorder target;
         PostBlock(target.id);
         target.dispatcher.ProcessPending();
         handled = target.Count();
     }},
    {"TargetUnregisteredBeforeItRan", [](size_t& handled) {
         Recorder target;
         PostBlock(target.id);
         PostBlock(target.id);
         UnregisterTarget(target.id);
         target.dispatcher.ProcessPending();
         handled = target.Count();
     }},
    {"DispatcherDestroyedWithItsQueue", [](size_t& handled) {
         auto dispatcher = std::make_unique<QueueDispatcher>();
         TargetId id = RegisterTarget("Doomed", [&](uint32_t, WParam, LParam) -> LResult {
             ++handled;
             return 0;
         }, *dispatcher);
         PostBlock(id);
         UnregisterTarget(id);
         dispatcher.reset();
     }},
    {"NoSuchTarget", [](size_t&) { PostBlock(kNoTarget); }},
};

class MessageBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(MessageBlocks, AreFreedExactlyOnce)
{
    size_t before = LiveMessageBlocks();
    size_t handled = 0;
    GetParam().scenario(handled);
    EXPECT_EQ(LiveMessageBlocks(), before);
    EXPECT_EQ(handled, std::string(GetParam().name) == "Delivered" ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Drop, MessageBlocks, testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lets the test see that a send has been queued.
struct CountingDispatcher : Dispatcher {
    QueueDispatcher inner;
    std::atomic<int> posted{0};
    bool IsOwnerThread() const override { return inner.IsOwnerThread(); }
    void Post(std::function<void()> work) override
    {
        inner.Post(std::move(work));
        ++posted;
    }
};

TEST(MessageTarget, UnregisterReleasesAWaitingSenderWithZero)
{
    CountingDispatcher dispatcher;
    int handled = 0;
    TargetId id = RegisterTarget("Unanswered", [&](uint32_t, WParam, LParam) -> LResult {
        ++handled;
        return 1;
    }, dispatcher);
    std::atomic<LResult> result{-1};
    std::thread worker([&] { result = SendMessage(id, WM_USER, 21, 0); });
    ASSERT_TRUE(WaitUntil([&] { return dispatcher.posted == 1; }));
    // The owner does not process: only the unregistration can release the sender.
    UnregisterTarget(id);
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dispatcher.inner.ProcessPending(), 1u);
    EXPECT_EQ(handled, 0);
}

TEST(MessageTarget, UnregisterWaitsForAHandlerRunningOnAnotherThread)
{
    std::atomic<bool> entered{false}, release{false}, finished{false}, stop{false};
    std::atomic<TargetId> id{kNoTarget};
    std::thread owner([&] {
        QueueDispatcher dispatcher;
        id = RegisterTarget("BusyWnd", [&](uint32_t, WParam, LParam) -> LResult {
            entered = true;
            while (!release) {
                std::this_thread::yield();
            }
            finished = true;
            return 0;
        }, dispatcher);
        while (!stop) {
            dispatcher.WaitAndProcess(5);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return id != kNoTarget; }));
    ASSERT_TRUE(PostMessage(id, WM_USER, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));

    std::atomic<bool> returned{false};
    bool finishedWhenReturned = false;
    std::thread remover([&] {
        UnregisterTarget(id);
        finishedWhenReturned = finished;
        returned = true;
    });
    // The target leaves the registry first, then the remover waits for the handler.
    ASSERT_TRUE(WaitUntil([&] { return FindWindow("BusyWnd") == kNoTarget; }));
    EXPECT_FALSE(returned.load());
    release = true;
    remover.join();
    EXPECT_TRUE(finishedWhenReturned);
    EXPECT_FALSE(PostMessage(id, WM_USER, 0, 0));
    stop = true;
    owner.join();
}

// Holds a poster inside Post until released: the window in which another thread may call
// into the dispatcher while its owner unregisters the target and destroys it.
struct HeldDispatcher : Dispatcher {
    QueueDispatcher inner;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    bool IsOwnerThread() const override { return inner.IsOwnerThread(); }
    void Post(std::function<void()> work) override
    {
        inside = true;
        while (!release) {
            std::this_thread::yield();
        }
        inner.Post(std::move(work));
        inside = false;
    }
};

struct PosterCase {
    const char* name;
    bool send; // SendMessage, else PostMessage
};

class UnregisterWhilePosting : public testing::TestWithParam<PosterCase> {};

// The owner may destroy the dispatcher as soon as UnregisterTarget returns, so no other
// thread may still be inside it then.
TEST_P(UnregisterWhilePosting, WaitsUntilNoThreadIsInsideTheDispatcher)
{
    auto dispatcher = std::make_unique<HeldDispatcher>();
    size_t before = LiveMessageBlocks();
    TargetId id = RegisterTarget("PostedTo", [](uint32_t, WParam, LParam l) -> LResult {
        FreeMessageBlock(reinterpret_cast<void*>(l));
        return 1;
    }, *dispatcher);
    std::atomic<LResult> sent{-1};
    std::thread poster([&] {
        if (GetParam().send) {
            sent = SendMessage(id, WM_USER, 0, 0);
        } else {
            void* block = AllocMessageBlock(16);
            PostMessage(id, WM_USER, 0, reinterpret_cast<LParam>(block), true);
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return dispatcher->inside.load(); }));
    std::atomic<bool> returned{false};
    std::thread remover([&] {
        UnregisterTarget(id);
        returned = true;
    });
    EXPECT_FALSE(WaitUntil([&] { return returned.load(); }, std::chrono::milliseconds(200)));
    dispatcher->release = true;
    remover.join();
    EXPECT_FALSE(dispatcher->inside.load());
    dispatcher.reset(); // the owner's next step; the queued closure goes with it
    poster.join();
    if (GetParam().send) {
        EXPECT_EQ(sent, 0);
    }
    EXPECT_EQ(LiveMessageBlocks(), before);
}

INSTANTIATE_TEST_SUITE_P(Poster, UnregisterWhilePosting,
                         testing::Values(PosterCase{"PostMessage", false}, PosterCase{"SendMessage", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageTarget, AHandlerMayUnregisterItsOwnTarget)
{
    QueueDispatcher dispatcher;
    int handled = 0;
    TargetId id = kNoTarget;
    id = RegisterTarget("SelfRemoving", [&](uint32_t, WParam, LParam) -> LResult {
        ++handled;
        UnregisterTarget(id);
        return 7;
    }, dispatcher);
    ASSERT_TRUE(PostMessage(id, WM_USER, 0, 0));
    ASSERT_TRUE(PostMessage(id, WM_USER, 0, 0));
    EXPECT_EQ(dispatcher.ProcessPending(), 2u);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(SendMessage(id, WM_USER, 0, 0), 0);
}

} // namespace
