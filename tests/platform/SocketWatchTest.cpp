// The poll() form of the socket watch: several owner threads at once, each on its own
// QueueDispatcher, with write readiness switched per socket and a hang-up reported once.
#include "platform/SocketWatch.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using platform::kSocketClosed;
using platform::kSocketRead;
using platform::kSocketWrite;

struct Seen {
    std::vector<unsigned> events;
    std::vector<std::thread::id> threads;
};

// One owner: a thread with its dispatcher, watching its end of a socket pair.
void RunOwner(int fd, int peer, Seen& seen, std::atomic<int>& ready)
{
    platform::QueueDispatcher dispatcher;
    auto record = [&](unsigned events, int) {
        seen.events.push_back(events);
        seen.threads.push_back(std::this_thread::get_id());
    };
    auto watch = platform::WatchSocket(fd, dispatcher, record);
    auto waitFor = [&](unsigned event) {
        for (int i = 0; i < 500 && (seen.events.empty() || seen.events.back() != event); ++i) {
            dispatcher.WaitAndProcess(10);
        }
    };
    ++ready;
    // Write readiness is off until asked for, then reported until switched off again.
    watch->SetWriteWatch(true);
    waitFor(kSocketWrite);
    watch->SetWriteWatch(false);
    dispatcher.WaitAndProcess(50); // a report already queued may still come
    // Readable data is reported until it is read.
    ASSERT_EQ(write(peer, "ab", 2), 2);
    waitFor(kSocketRead);
    char buffer[8];
    ASSERT_EQ(read(fd, buffer, sizeof buffer), 2);
    close(peer);
    waitFor(kSocketClosed);
    // Quiet after the close, although the socket stays readable at end of stream.
    size_t count = seen.events.size();
    dispatcher.WaitAndProcess(100);
    EXPECT_EQ(seen.events.size(), count);
    // Work posted to the dispatcher wakes the wait at once.
    bool ran = false;
    dispatcher.Post([&] { ran = true; });
    dispatcher.WaitAndProcess(5000);
    EXPECT_TRUE(ran);
    watch.reset();
}

TEST(SocketWatch, PollFormServesSeveralOwnerThreadsEachOnItsOwn)
{
    constexpr int kOwners = 3;
    int pairs[kOwners][2];
    Seen seen[kOwners];
    std::atomic<int> ready{0};
    std::vector<std::thread> owners;
    std::vector<std::thread::id> ids;
    for (int i = 0; i < kOwners; ++i) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pairs[i]), 0);
        owners.emplace_back(RunOwner, pairs[i][0], pairs[i][1], std::ref(seen[i]), std::ref(ready));
        ids.push_back(owners.back().get_id());
    }
    for (auto& t : owners) {
        t.join();
    }
    for (int i = 0; i < kOwners; ++i) {
        SCOPED_TRACE(i);
        // Level-triggered: a report may repeat until the owner acts on it.
        std::vector<unsigned> distinct;
        for (unsigned e : seen[i].events) {
            if (distinct.empty() || distinct.back() != e || e == kSocketClosed) {
                distinct.push_back(e);
            }
        }
        EXPECT_EQ(distinct, (std::vector<unsigned>{kSocketWrite, kSocketRead, kSocketClosed}));
        for (auto id : seen[i].threads) {
            EXPECT_EQ(id, ids[i]);
        }
        close(pairs[i][0]);
    }
}

TEST(SocketWatch, AResetIsReportedAsClosedWithItsError)
{
    platform::QueueDispatcher dispatcher;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
    int client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int accepted = accept(listener, nullptr, nullptr);

    std::vector<std::pair<unsigned, int>> seen;
    auto watch = platform::WatchSocket(accepted, dispatcher,
                                       [&](unsigned events, int error) { seen.emplace_back(events, error); });
    linger hard{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(client);
    for (int i = 0; i < 500 && seen.empty(); ++i) {
        dispatcher.WaitAndProcess(10);
    }
    dispatcher.WaitAndProcess(100);
    EXPECT_EQ(seen, (std::vector<std::pair<unsigned, int>>{{kSocketClosed, ECONNRESET}}));
    watch.reset();
    close(accepted);
    close(listener);
}

// The poll thread's wait holds every socket it polls open; once a watch is gone its socket
// must be the owner's alone, so that closing it ends the connection at once.
TEST(SocketWatch, ASocketClosedAfterItsWatchEndsTheConnectionAtOnce)
{
    platform::QueueDispatcher dispatcher;
    int stillOpen = 0;
    for (int i = 0; i < 300; ++i) {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair), 0);
        auto watch = platform::WatchSocket(pair[0], dispatcher, [](unsigned, int) {});
        // Let the poll thread take the socket into its wait.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        watch.reset();
        close(pair[0]);
        char byte;
        stillOpen += read(pair[1], &byte, 1) != 0;
        close(pair[1]);
    }
    EXPECT_EQ(stillOpen, 0);
}

} // namespace
