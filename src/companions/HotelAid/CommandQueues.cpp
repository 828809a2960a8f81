/*
 * Keeps waiting commands in one deque per kind; Push adds at the back and Fetch takes from the
 * front, both checking the kind before SlotOf turns it into an index.
 */
#include "companions/HotelAid/CommandQueues.h"

#include <algorithm>
#include <cstring>

namespace hotelaid {

namespace {

// Kind -1 takes the otherwise unused slot 0; kinds 1 to 3 are their own index. Other values must
// be refused beforehand.
size_t SlotOf(int kind)
{
    return kind == kGeneralQueue ? 0 : static_cast<size_t>(kind);
}

} // namespace

bool CommandQueues::IsQueueKind(int kind)
{
    return kind == kGeneralQueue || kind == kQueryQueue || kind == kChoiceQueue || kind == kBookingQueue;
}

void CommandQueues::Push(int kind, std::string command)
{
    if (IsQueueKind(kind)) {
        m_queues[SlotOf(kind)].push_back(std::move(command));
    }
}

bool CommandQueues::Fetch(int kind, char* buffer, unsigned size)
{
    if (!buffer) {
        return false;
    }
    std::memset(buffer, 0, size);
    if (!IsQueueKind(kind) || m_queues[SlotOf(kind)].empty()) {
        return false;
    }
    std::deque<std::string>& queue = m_queues[SlotOf(kind)];
    const std::string command = std::move(queue.front());
    queue.pop_front();
    // The smaller length keeps the copy inside both the command and the buffer.
    std::memcpy(buffer, command.data(), std::min<size_t>(command.size(), size));
    return true;
}

size_t CommandQueues::Waiting(int kind) const
{
    return IsQueueKind(kind) ? m_queues[SlotOf(kind)].size() : 0;
}

} // namespace hotelaid
