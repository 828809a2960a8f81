/*
 * Hands each notice to the installed sink, or converts it from GBK and prints it to stderr when
 * there is none.
 */
#include "platform/Notice.h"

#include "platform/Text.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::mutex& SinkMutex()
{
    static std::mutex m;
    return m;
}

NoticeSink& Sink()
{
    static NoticeSink sink;
    return sink;
}

} // namespace

void ShowNotice(std::string_view text, std::string_view caption)
{
    // The sink is copied under the lock and called outside it, so it may itself call ShowNotice or
    // SetNoticeSink without deadlock.
    NoticeSink sink;
    {
        std::lock_guard lock(SinkMutex());
        sink = Sink();
    }
    if (sink) {
        sink(text, caption);
        return;
    }
    std::string line = caption.empty() ? GbkToUtf8(text) : GbkToUtf8(caption) + ": " + GbkToUtf8(text);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void SetNoticeSink(NoticeSink sink)
{
    std::lock_guard lock(SinkMutex());
    Sink() = std::move(sink);
}

} // namespace platform
