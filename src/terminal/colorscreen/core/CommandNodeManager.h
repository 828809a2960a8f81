#pragma once
// The owner of every command node, the list of live nodes (those whose requests are still
// wanted: the service queues and sends only live nodes) and the nodes that cross a window
// message.
// owned holds a reference to each registered node, oldest first, and lets go of the oldest
// half when it passes kMaxOwned; live (at most kMaxLive) and the last availability node
// only watch their nodes, so a purge never frees a node that a queue, a worker or a posted
// message still holds.
// Threads: nodes are registered, purged and taken off live on the user-interface thread;
// the service's workers test liveness (Contains) under the lock, which guards live, and
// post nodes. owned and the last availability node belong to the user-interface thread.

#include "terminal/colorscreen/core/CommandNode.h"

#include "platform/MessageTarget.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace colorscreen {

class CommandNodeManager {
public:
    static constexpr size_t kMaxOwned = 256;
    static constexpr size_t kMaxLive = 256;

    // The one manager, created on the first call; safe from any thread.
    static CommandNodeManager* Instance();
    // Lets go of every owned node and every node of an undelivered message; the next
    // Instance() starts empty. At process exit, after the service's workers have ended.
    static void DestroyInstance();

    // Appends the node to owned and live (dropping the oldest live node past kMaxLive),
    // notes an availability entry as the last one, then purges owned past kMaxOwned.
    // Called by CreateCommandNode.
    void Register(const std::shared_ptr<CommandNode>& node);

    // The node is in live.
    bool Contains(const CommandNode* node) const;
    // Takes the node's first occurrence off live; false for no node or one not live. The
    // node stays owned.
    bool Remove(const CommandNode* node);
    // Empties live: every request not yet sent is cancelled.
    void ClearLive();
    // Takes every node of one sender off live (a closing session's requests); how many.
    size_t RemoveByOrigin(uint64_t origin);

    // The last registered availability entry while it is owned; null otherwise.
    std::shared_ptr<CommandNode> GetLastAvNode() const;

    size_t OwnedCount() const;
    size_t LiveCount() const;

    // The in-flight table of PostCommandNode and TakeCommandNode.
    platform::LParam Park(std::shared_ptr<CommandNode> node);
    std::shared_ptr<CommandNode> Unpark(platform::LParam ticket);

    CommandNodeManager(const CommandNodeManager&) = delete;
    CommandNodeManager& operator=(const CommandNodeManager&) = delete;

private:
    CommandNodeManager() = default;
    ~CommandNodeManager() = default;

    bool RemoveLocked(const CommandNode* node);

    std::deque<std::shared_ptr<CommandNode>> m_owned;
    mutable std::mutex m_lock; // guards m_live
    std::deque<std::weak_ptr<CommandNode>> m_live;
    std::weak_ptr<CommandNode> m_lastAvNode;

    std::mutex m_inFlightLock;
    std::unordered_map<platform::LParam, std::shared_ptr<CommandNode>> m_inFlight;
};

// Posts `message` to `target` with the node in lParam: the manager keeps the node under a
// ticket that travels as lParam until the receiver takes it. False when the target does not
// exist; the node is then let go at once. A message dropped unhandled keeps its node until
// DestroyInstance. Safe from any thread.
bool PostCommandNode(platform::TargetId target, uint32_t message, platform::WParam wParam,
                     std::shared_ptr<CommandNode> node);

// The node posted under the ticket, handed out once; null for 0, an unknown ticket or one
// already taken.
std::shared_ptr<CommandNode> TakeCommandNode(platform::LParam lParam);

// DestroyInstance and no current account name (tests run many cases in one process).
void ResetCommandNodesForTests();

} // namespace colorscreen
