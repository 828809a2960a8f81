/*
 * Tests who keeps command nodes alive and which of them still count as live. The manager holds an
 * owned set, which is cut back when it outgrows its limit, and a live set, which Remove and
 * ClearLive shrink without freeing anything. Nodes are shared pointers, so a queue, a posted
 * message or a test can keep one after the manager has dropped it. Posting hands a node to a
 * message, and the receiver takes it out again through the message parameter. The manager is a
 * single shared instance, so the exact counts hold only when a test starts with it empty. The last
 * test runs these steps from several threads at once.
 */
#include "terminal/colorscreen/core/CommandNodeManager.h"

#include "platform/MessageTarget.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace colorscreen {
namespace {

// Fetches the instance on each call instead of caching it, because some tests destroy it midway
// and go on with a new one.
CommandNodeManager& Manager()
{
    return *CommandNodeManager::Instance();
}

// Returns weak pointers so that the manager is the sole owner of the nodes. A test can then use
// expired() to see whether the manager has let one go.
std::vector<std::weak_ptr<CommandNode>> CreateOrderQueries(int count)
{
    std::vector<std::weak_ptr<CommandNode>> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(CreateCommandNode("updateTime=" + std::to_string(i), kNodeOrderQuery));
    }
    return made;
}

TEST(CommandNodeManager, PurgeKeepsNewerHalfAndLiveFollows)
{
    // Exactly at the limit: 256 nodes are kept and nothing is purged yet.
    std::vector<std::weak_ptr<CommandNode>> nodes = CreateOrderQueries(256);
    EXPECT_EQ(Manager().OwnedCount(), 256u);
    EXPECT_EQ(Manager().LiveCount(), 256u);
    EXPECT_TRUE(Manager().Contains(nodes.front().lock().get()));

    // The 257th node pushes the oldest out of live and purges the oldest 128 of owned.
    const std::weak_ptr<CommandNode> newest = CreateCommandNode("updateTime=256", kNodeOrderQuery);
    nodes.push_back(newest);
    // 257 owned less the purged 128 leaves 129. The live count drops by the same nodes, since a
    // node that is no longer owned must not be reported as live.
    EXPECT_EQ(Manager().OwnedCount(), 129u);
    EXPECT_EQ(Manager().LiveCount(), 129u);
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].expired(), i < 128) << "node " << i << " (nothing else holds it)";
    }
    // Index 128 is the oldest survivor, the first one behind the purged range 0 to 127.
    EXPECT_TRUE(Manager().Contains(nodes[128].lock().get()));
    EXPECT_TRUE(Manager().Contains(newest.lock().get()));
}

TEST(CommandNodeManager, RemoveAndClearLiveKeepNodesOwned)
{
    const auto a = CreateCommandNode("RT ABC123", kNodeHostEntry);
    const auto b = CreateCommandNode("PN", kNodeHostEntry);
    // Constructed directly and not through CreateCommandNode, so the manager has no record of it.
    const CommandNode stranger("RT XYZ", kNodeHostEntry);  // never registered

    EXPECT_FALSE(Manager().Remove(nullptr));
    EXPECT_FALSE(Manager().Remove(&stranger));
    EXPECT_EQ(Manager().LiveCount(), 2u) << "a failed Remove changes nothing";

    EXPECT_TRUE(Manager().Remove(a.get()));
    EXPECT_FALSE(Manager().Contains(a.get()));
    EXPECT_TRUE(Manager().Contains(b.get()));
    EXPECT_FALSE(Manager().Remove(a.get())) << "no longer live";
    EXPECT_EQ(Manager().LiveCount(), 1u);
    // Both nodes are still owned: removal cancels a node but does not free it.
    EXPECT_EQ(Manager().OwnedCount(), 2u);

    Manager().ClearLive();
    EXPECT_FALSE(Manager().Contains(b.get()));
    EXPECT_EQ(Manager().LiveCount(), 0u);
    EXPECT_EQ(Manager().OwnedCount(), 2u);
    EXPECT_FALSE(Manager().Contains(nullptr));
}

TEST(CommandNodeManager, LastAvNodeFollowsAvEntriesUntilPurged)
{
    EXPECT_EQ(Manager().GetLastAvNode(), nullptr);
    const auto av = CreateCommandNode("AV PEKSHA/1DEC", kNodeHostEntry);
    EXPECT_EQ(Manager().GetLastAvNode(), av);
    const auto avh = CreateCommandNode("  avh sha", kNodeHostEntry);  // trimmed, any case
    EXPECT_EQ(Manager().GetLastAvNode(), avh);
    // None of these three moves the last availability node: the first has another command, and the
    // other two have a type other than host entry, whatever their text says.
    CreateCommandNode("SD1Y1", kNodeHostEntry);
    CreateCommandNode("AV PEKSHA", kNodeOrderQuery);  // not a host entry
    CreateCommandNode("avStruct", kNodeAvStructSwitch);
    EXPECT_EQ(Manager().GetLastAvNode(), avh);

    // Purged while the test still holds it: the manager lets it go all the same.
    CreateOrderQueries(251);  // 256 nodes owned
    EXPECT_EQ(Manager().GetLastAvNode(), avh);
    CreateOrderQueries(1);
    EXPECT_EQ(Manager().GetLastAvNode(), nullptr);
    // The test's own pointer keeps the node readable after the manager has dropped it.
    EXPECT_EQ(avh->GetCommand(), "  avh sha");

    const auto later = CreateCommandNode("AV CANPEK", kNodeHostEntry);
    EXPECT_EQ(Manager().GetLastAvNode(), later);
    // Destroying the instance also forgets the last availability node; the next call works on a
    // new manager.
    CommandNodeManager::DestroyInstance();
    EXPECT_EQ(Manager().GetLastAvNode(), nullptr);
}

// A node still held by a queue or a posted message outlives the purge that drops it from
// owned; its holder reads and writes it afterwards.
TEST(CommandNodeManager, HeldNodesOutlivePurge)
{
    platform::QueueDispatcher ui;
    std::vector<std::shared_ptr<CommandNode>> taken;
    const platform::TargetId frame = platform::RegisterTarget(
        "KavloTestFrame",
        [&taken](uint32_t, platform::WParam, platform::LParam lParam) {
            // Taking moves the node out of the pending message, so a second take with the same
            // parameter yields null. This gives each posted node a single receiver.
            taken.push_back(TakeCommandNode(lParam));
            taken.push_back(TakeCommandNode(lParam));  // handed out once only
            return platform::LResult{0};
        },
        ui);

    std::shared_ptr<CommandNode> queued = CreateCommandNode("RT ABC123", kNodeHostEntry);
    const std::weak_ptr<CommandNode> posted = CreateCommandNode("DETR TN/999-1234567890", kNodeHostEntry);
    // The temporary from lock() is handed to the post, so once the manager purges the node, the
    // pending message is its one remaining owner.
    ASSERT_TRUE(PostCommandNode(frame, 1246, 0, posted.lock()));
    // Two nodes plus 255 make 257, which triggers the purge of the oldest 128. The two made first
    // fall into that range.
    CreateOrderQueries(255);  // both are among the purged half
    ASSERT_FALSE(Manager().Contains(queued.get()));
    ASSERT_FALSE(posted.expired()) << "the message holds it";

    queued->SetReply("{\"data\":{}}");
    EXPECT_EQ(queued->GetReply(), "{\"data\":{}}");
    EXPECT_EQ(queued->GetCommand(), "RT ABC123");

    // The handler runs here and not at the post: the dispatcher queues messages until it is asked
    // to process them.
    EXPECT_EQ(ui.ProcessPending(), 1u);
    ASSERT_EQ(taken.size(), 2u);
    ASSERT_NE(taken[0], nullptr);
    EXPECT_EQ(taken[1], nullptr);
    EXPECT_EQ(taken[0]->GetCommand(), "DETR TN/999-1234567890");
    // Clearing the vector drops the last reference, so the posted node must now be gone.
    taken.clear();
    EXPECT_TRUE(posted.expired()) << "let go by its last holder";
    // Zero is never a valid parameter for a node, and taking it gives null.
    EXPECT_EQ(TakeCommandNode(0), nullptr);
    platform::UnregisterTarget(frame);
}

TEST(CommandNodeManager, UndeliveredNodesAreLetGo)
{
    platform::QueueDispatcher ui;
    const platform::TargetId frame =
        platform::RegisterTarget("KavloTestFrame", [](uint32_t, platform::WParam, platform::LParam) { return platform::LResult{0}; }, ui);
    std::weak_ptr<CommandNode> node = CreateCommandNode("RT ABC123", kNodeHostEntry);
    // A baseline: with no other holder, destroying the manager frees its nodes.
    CommandNodeManager::DestroyInstance();
    ASSERT_TRUE(node.expired());

    // No such target: refused, and the node is not kept.
    std::shared_ptr<CommandNode> held = std::make_shared<CommandNode>("RT ABC123", kNodeHostEntry);
    node = held;
    EXPECT_FALSE(PostCommandNode(platform::kNoTarget, 1246, 0, std::move(held)));
    EXPECT_TRUE(node.expired());

    // Posted and then dropped with its target: kept until DestroyInstance.
    held = std::make_shared<CommandNode>("PN", kNodeHostEntry);
    node = held;
    ASSERT_TRUE(PostCommandNode(frame, 1246, 0, std::move(held)));
    // The target goes away before the message is processed, so its handler never takes the node.
    // It stays stored as undelivered until the manager is destroyed.
    platform::UnregisterTarget(frame);
    ui.ProcessPending();
    EXPECT_FALSE(node.expired());
    CommandNodeManager::DestroyInstance();
    EXPECT_TRUE(node.expired());
}

// The service's workers test liveness, store replies and post nodes back while the
// user-interface thread creates (and so purges), removes and clears live nodes and takes
// the posted ones. Run under ThreadSanitizer as well (KAVLO_SANITIZE=thread).
TEST(CommandNodeManager, WorkersBesideUserInterfaceThread)
{
    platform::QueueDispatcher ui;
    std::atomic<int> answered{0};
    const platform::TargetId frame = platform::RegisterTarget(
        "KavloTestFrame",
        [&answered](uint32_t, platform::WParam, platform::LParam lParam) {
            // Take first, so that the node is held here while its reply is checked and it is
            // removed from the live set. A missing node is not counted, and Remove accepts null.
            const std::shared_ptr<CommandNode> node = TakeCommandNode(lParam);
            if (node && node->GetReply() == "reply " + node->GetCommand()) {
                ++answered;
            }
            CommandNodeManager::Instance()->Remove(node.get());
            return platform::LResult{0};
        },
        ui);

    std::mutex queueLock;
    std::vector<std::shared_ptr<CommandNode>> queue;
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            while (!stop.load()) {
                std::shared_ptr<CommandNode> node;
                {
                    std::lock_guard<std::mutex> hold(queueLock);
                    if (!queue.empty()) {
                        // Moved out under the lock, so that one worker alone gets the node and the
                        // slow steps below run without holding the lock.
                        node = std::move(queue.back());
                        queue.pop_back();
                    }
                }
                if (!node) {
                    std::this_thread::yield();
                    continue;
                }
                if (!CommandNodeManager::Instance()->Contains(node.get())) {
                    continue;  // cancelled
                }
                // The body is not used. The call makes a worker read the node while the other
                // thread may be purging or cancelling it.
                node->BuildRequestBody();
                node->SetReply("reply " + node->GetCommand());
                if (PostCommandNode(frame, 1246, 0, std::move(node))) {
                    ++sent;
                }
            }
        });
    }

    for (int i = 0; i < 3000; ++i) {
        auto node = CreateCommandNode("RT " + std::to_string(i), kNodeHostEntry);
        // Stamped before the node enters the queue; from then on a worker may already be using it.
        node->StampSendTime();
        {
            std::lock_guard<std::mutex> hold(queueLock);
            queue.push_back(node);
        }
        if (i % 7 == 0) {
            // Cancels about one node in seven right after queueing it. Whether a worker sees this
            // before its Contains check is a matter of timing, so the number of posted nodes
            // varies from run to run.
            CommandNodeManager::Instance()->Remove(node.get());
        }
        // Let the workers catch up now and then: the loop alone can outrun them, and the
        // last ClearLive would then cancel every node still queued.
        if (i % 100 == 99) {
            ASSERT_TRUE(testsupport::WaitUntil([&] {
                std::lock_guard<std::mutex> hold(queueLock);
                return queue.empty();
            }));
        }
        if (i % 500 == 499) {
            CommandNodeManager::Instance()->ClearLive();
        }
        ui.ProcessPending();
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        std::lock_guard<std::mutex> hold(queueLock);
        return queue.empty();
    }));
    // The order matters here. An empty queue does not mean that the workers have finished, as one
    // may still be about to post. Joining them first ensures that no message can arrive after the
    // drain below, which would leave answered behind sent.
    stop = true;
    for (auto& t : workers) {
        t.join();
    }
    while (ui.ProcessPending() > 0) {
    }
    // Guards the next check, which would also pass if nothing had been sent at all.
    EXPECT_GT(sent.load(), 0);
    EXPECT_EQ(answered.load(), sent.load()) << "every posted node arrives with its reply";
    EXPECT_LE(CommandNodeManager::Instance()->OwnedCount(), CommandNodeManager::kMaxOwned);
    platform::UnregisterTarget(frame);
}

} // namespace
} // namespace colorscreen
