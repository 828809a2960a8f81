#include "platform/Beep.h"

#include <mutex>

namespace platform {
namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

BeepSink& Sink()
{
    static BeepSink sink;
    return sink;
}

} // namespace

void Beep(unsigned hz, unsigned ms)
{
    BeepSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(hz, ms);
    }
}

void SetBeepSink(BeepSink sink)
{
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

} // namespace platform
