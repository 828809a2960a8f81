/*
 * Gives the current time in seconds from a replaceable function, or from the system when none is
 * set.
 */
#include "terminal/colorscreen/core/WebClock.h"

#include <ctime>
#include <mutex>
#include <utility>

namespace colorscreen {

namespace {

std::mutex g_clockLock;
std::function<int64_t()> g_clock;

} // namespace

int64_t WebClockNow()
{
    {
        // The replacement runs while the lock is held, so it must not call these functions itself:
        // the mutex is not recursive.
        std::lock_guard<std::mutex> hold(g_clockLock);
        if (g_clock) {
            return g_clock();
        }
    }
    return static_cast<int64_t>(std::time(nullptr));
}

void SetWebClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> hold(g_clockLock);
    g_clock = std::move(clock);
}

void ResetWebClockForTests()
{
    SetWebClock({});
}

} // namespace colorscreen
