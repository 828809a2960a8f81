// The QSocketNotifier form of the socket watch, chosen for a QtDispatcher: events on the Qt
// thread, write readiness switched, a hang-up reported once.
#include "platform/SocketWatch.h"
#include "platform/qt/QtDispatcher.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using platform::kSocketClosed;
using platform::kSocketRead;
using platform::kSocketWrite;

TEST(SocketWatchQt, ReportsOnTheQtThreadAndAHangUpOnce)
{
    platform::QtDispatcher dispatcher;
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
    std::vector<unsigned> seen;
    bool onQtThread = true;
    auto watch = platform::WatchSocket(pair[0], dispatcher, [&](unsigned events, int) {
        seen.push_back(events);
        onQtThread = onQtThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    auto last = [&] { return seen.empty() ? 0u : seen.back(); };

    watch->SetWriteWatch(true);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return last() == kSocketWrite; }));
    watch->SetWriteWatch(false);
    seen.clear();
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return last() == kSocketRead; }));
    // Reported until read (level-triggered), and no write reports once switched off.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), kSocketRead), long(seen.size()));
    char byte;
    ASSERT_EQ(read(pair[0], &byte, 1), 1);
    close(pair[1]);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return last() == kSocketClosed; }));
    size_t count = seen.size();
    testsupport::WaitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(seen.size(), count);
    EXPECT_TRUE(onQtThread);
    watch.reset();
    close(pair[0]);
}

} // namespace
