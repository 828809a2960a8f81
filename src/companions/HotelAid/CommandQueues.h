#pragma once
// The four queues of host commands waiting for the host to fetch them: general (-1), hotel
// query (1), hotel choice (2) and booking (3), each first in, first out, without a fixed
// capacity. Owned by the library for as long as its panel exists; UI thread only. No Qt.

#include <array>
#include <deque>
#include <string>

namespace hotelaid {

constexpr int kGeneralQueue = -1;
constexpr int kQueryQueue = 1;
constexpr int kChoiceQueue = 2;
constexpr int kBookingQueue = 3;

class CommandQueues {
public:
    // True for -1, 1, 2 and 3.
    static bool IsQueueKind(int kind);

    // Appends `command` to the queue of `kind` (a queue kind).
    void Push(int kind, std::string command);

    // Zeroes the first `size` bytes of `buffer`, then moves the oldest command of `kind`
    // into it: all its bytes when they fit in `size`, else only the first `size` (the rest
    // is lost). No terminating zero is added: the text ends in one only when it is
    // shorter than `size`. False for a kind that names no queue or an empty queue.
    bool Fetch(int kind, char* buffer, unsigned size);

    size_t Waiting(int kind) const;

private:
    std::array<std::deque<std::string>, 4> m_queues;
};

} // namespace hotelaid
