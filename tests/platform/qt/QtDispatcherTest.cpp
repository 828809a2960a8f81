#include "platform/qt/QtDispatcher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <thread>
#include <vector>

using namespace platform;
using testsupport::WaitUntil;

namespace {

TEST(QtDispatcher, SendFromWorkerRunsOnTheUiThreadAndReturnsItsResult)
{
    QWidget mainWindow;
    QtDispatcher dispatcher(&mainWindow);
    QThread* handlerThread = nullptr;
    TargetId id = RegisterTarget("KavloMainFrame", [&](uint32_t msg, WParam w, LParam) -> LResult {
        handlerThread = QThread::currentThread();
        return msg == WM_USER + 52 ? static_cast<LResult>(w + 1) : 0;
    }, dispatcher);

    std::atomic<LResult> result{-1};
    QThread* workerThread = nullptr;
    std::thread worker([&] {
        workerThread = QThread::currentThread();
        result = SendMessage(FindWindow("KavloMainFrame"), WM_USER + 52, 41, 0);
    });
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
    EXPECT_NE(handlerThread, workerThread);
    // On the UI thread itself the handler runs at once.
    EXPECT_EQ(SendMessage(id, WM_USER + 52, 1, 0), 2);
    UnregisterTarget(id);
}

TEST(QtDispatcher, PostsRunInOrderThroughTheEventLoop)
{
    QtDispatcher dispatcher;
    std::vector<uint32_t> handled;
    TargetId id = RegisterTarget("Ordered", [&](uint32_t msg, WParam, LParam) -> LResult {
        handled.push_back(msg);
        return 0;
    }, dispatcher);
    std::thread worker([&] {
        for (uint32_t i = 0; i < 100; ++i) {
            PostMessage(id, WM_USER + i, 0, 0);
        }
    });
    worker.join();
    ASSERT_TRUE(PostMessage(id, WM_USER + 100, 0, 0)); // from the UI thread: queued too
    EXPECT_TRUE(handled.empty());
    ASSERT_TRUE(WaitUntil([&] { return handled.size() == 101; }));
    for (uint32_t i = 0; i <= 100; ++i) {
        EXPECT_EQ(handled[i], WM_USER + i);
    }
    UnregisterTarget(id);
}

TEST(QtDispatcher, BlocksOfPostsDroppedWithTheirWindowAreFreed)
{
    size_t before = LiveMessageBlocks();
    auto window = std::make_unique<QObject>();
    QtDispatcher dispatcher(window.get());
    int handled = 0;
    TargetId id = RegisterTarget("Closing", [&](uint32_t, WParam, LParam) -> LResult {
        ++handled;
        return 0;
    }, dispatcher);
    for (int i = 0; i < 2; ++i) {
        void* block = AllocMessageBlock(64);
        ASSERT_TRUE(PostMessage(id, WM_USER, 0, reinterpret_cast<LParam>(block), true));
    }
    window.reset(); // the queued events die with their receiver
    void* late = AllocMessageBlock(64);
    EXPECT_TRUE(PostMessage(id, WM_USER, 0, reinterpret_cast<LParam>(late), true));
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(LiveMessageBlocks(), before);
    UnregisterTarget(id);
}

TEST(QtDispatcher, ASendToAWindowAlreadyDestroyedReturnsZero)
{
    auto window = std::make_unique<QObject>();
    QtDispatcher dispatcher(window.get());
    int handled = 0;
    TargetId id = RegisterTarget("Destroyed", [&](uint32_t, WParam, LParam) -> LResult {
        ++handled;
        return 5;
    }, dispatcher);
    window.reset();
    std::atomic<LResult> result{-1};
    std::thread worker([&] { result = SendMessage(id, WM_USER, 0, 0); });
    ASSERT_TRUE(WaitUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(handled, 0);
    UnregisterTarget(id);
}

} // namespace
