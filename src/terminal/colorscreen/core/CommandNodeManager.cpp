/*
 * Keeps nodes alive through strong references in the owned queue and the in-flight table, while
 * the live list and the last availability node hold weak ones. Registration feeds the first three
 * and purges old nodes; posting parks a node under a number, and the receiver trades that number
 * back for the node. The live list and the in-flight table have separate locks, whereas the owned
 * queue has none and must stay on one thread.
 */
#include "terminal/colorscreen/core/CommandNodeManager.h"

#include "terminal/colorscreen/core/EntryKinds.h"

#include <atomic>
#include <utility>

namespace colorscreen {

namespace {

std::mutex g_instanceLock;
CommandNodeManager* g_instance = nullptr;
// Tickets count on across managers, so a ticket from before DestroyInstance never names a
// later node.
std::atomic<platform::LParam> g_nextTicket{1};

} // namespace

CommandNodeManager* CommandNodeManager::Instance()
{
    std::lock_guard<std::mutex> hold(g_instanceLock);
    if (g_instance == nullptr) {
        g_instance = new CommandNodeManager();
    }
    return g_instance;
}

void CommandNodeManager::DestroyInstance()
{
    // The pointer is swapped out under the lock but deleted after it is released, so node
    // destructors do not run while Instance() is blocked. Manager pointers fetched earlier are
    // dead afterwards.
    CommandNodeManager* manager = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_instanceLock);
        manager = std::exchange(g_instance, nullptr);
    }
    delete manager;
}

void CommandNodeManager::Register(const std::shared_ptr<CommandNode>& node)
{
    if (!node) {
        return;
    }
    m_owned.push_back(node);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_live.push_back(node);
        if (m_live.size() > kMaxLive) {
            m_live.pop_front();
        }
    }
    if (IsAvEntry(node.get())) {
        m_lastAvNode = node;
    }
    if (m_owned.size() > kMaxOwned) {
        // The 257th node triggers a purge of 257 / 2 = 128, which leaves the newest 129.
        const size_t purge = m_owned.size() / 2;
        std::lock_guard<std::mutex> hold(m_lock);
        for (size_t i = 0; i < purge; ++i) {
            const CommandNode* oldest = m_owned.front().get();
            // This must precede pop_front: oldest is a bare pointer that may dangle after it, and
            // an expired live entry could no longer be matched.
            RemoveLocked(oldest);
            // Cleared even if a queue still holds the node, so GetLastAvNode does not return one
            // that has left the owned queue.
            if (m_lastAvNode.lock().get() == oldest) {
                m_lastAvNode.reset();
            }
            m_owned.pop_front();
        }
    }
}

bool CommandNodeManager::Contains(const CommandNode* node) const
{
    // An expired entry locks to null, so without this test a null node could be found in the list.
    if (node == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto& entry : m_live) {
        if (entry.lock().get() == node) {
            return true;
        }
    }
    return false;
}

bool CommandNodeManager::Remove(const CommandNode* node)
{
    if (node == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return RemoveLocked(node);
}

// The caller must already hold m_lock; std::mutex is not recursive, so locking here again would
// hang Remove and Register.
bool CommandNodeManager::RemoveLocked(const CommandNode* node)
{
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        if (it->lock().get() == node) {
            m_live.erase(it);
            return true;
        }
    }
    return false;
}

void CommandNodeManager::ClearLive()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_live.clear();
}

size_t CommandNodeManager::RemoveByOrigin(uint64_t origin)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const size_t before = m_live.size();
    // Expired entries are swept out as well and count in the result.
    std::erase_if(m_live, [origin](const std::weak_ptr<CommandNode>& weak) {
        const std::shared_ptr<CommandNode> node = weak.lock();
        return !node || node->GetOrigin() == origin;
    });
    return before - m_live.size();
}

std::shared_ptr<CommandNode> CommandNodeManager::GetLastAvNode() const
{
    return m_lastAvNode.lock();
}

size_t CommandNodeManager::OwnedCount() const
{
    return m_owned.size();
}

size_t CommandNodeManager::LiveCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_live.size();
}

platform::LParam CommandNodeManager::Park(std::shared_ptr<CommandNode> node)
{
    if (!node) {
        // 0 stands for no node; the counter starts at 1.
        return 0;
    }
    const platform::LParam ticket = g_nextTicket.fetch_add(1);
    std::lock_guard<std::mutex> hold(m_inFlightLock);
    m_inFlight.emplace(ticket, std::move(node));
    return ticket;
}

std::shared_ptr<CommandNode> CommandNodeManager::Unpark(platform::LParam ticket)
{
    std::lock_guard<std::mutex> hold(m_inFlightLock);
    const auto it = m_inFlight.find(ticket);
    if (it == m_inFlight.end()) {
        return nullptr;
    }
    // Moved out before the erase, which destroys the table's own reference and makes the ticket
    // good for one use.
    std::shared_ptr<CommandNode> node = std::move(it->second);
    m_inFlight.erase(it);
    return node;
}

bool PostCommandNode(platform::TargetId target, uint32_t message, platform::WParam wParam,
                     std::shared_ptr<CommandNode> node)
{
    CommandNodeManager* manager = CommandNodeManager::Instance();
    // Parked before posting, because the receiver may run and ask for the ticket before
    // PostMessage returns.
    const platform::LParam ticket = manager->Park(std::move(node));
    if (platform::PostMessage(target, message, wParam, ticket)) {
        return true;
    }
    // Nobody will collect this ticket, so taking it back and dropping the result releases the
    // table's reference.
    manager->Unpark(ticket);
    return false;
}

std::shared_ptr<CommandNode> TakeCommandNode(platform::LParam lParam)
{
    return CommandNodeManager::Instance()->Unpark(lParam);
}

void ResetCommandNodesForTests()
{
    CommandNodeManager::DestroyInstance();
    SetCurrentAccountUserName("");
}

} // namespace colorscreen
