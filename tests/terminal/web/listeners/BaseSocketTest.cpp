/*
 * Tests how socket ids are handed out and recycled, how the stop flags follow them, and how a
 * watched connection ends. The flags are shared by the whole process, so the tests that raise them
 * lower them again before they finish. The connection tests use Unix socket pairs, with one end
 * attached to a counting connection and the other driven as the peer. They compare the two
 * endings: a close by the peer, which runs the close handler, and a local Close, which does not.
 */
#include "terminal/web/listeners/BaseSocket.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

namespace {

struct PoolCase {
    int pool;
    int counter;      // before the call
    int first, last;  // GetFirstId, GetLastId
    int handedOut;
    int counterAfter;
};

TEST(CBaseSocketHelperTest, PoolsHandOutTheirIds)
{
    // Pools 2 and 3 hand out the counter and then advance it: in pool 2, 499 is given and leaves
    // 500, which is past the end, so the next call gives 1 and leaves 2. Pools 0 and 1 have one
    // fixed id and leave the counter alone, as do the unknown pools 4 and -1, which answer -1.
    const PoolCase cases[] = {
        {0, 7, 0, 0, 0, 7},         {1, 7, 500, 500, 500, 7},   {2, 1, 1, 499, 1, 2},
        {2, 499, 1, 499, 499, 500}, {2, 500, 1, 499, 1, 2},     {3, 899, 501, 899, 899, 900},
        {3, 900, 501, 899, 501, 502}, {4, 3, -1, -1, -1, 3},     {-1, 3, -1, -1, -1, 3},
    };
    for (const PoolCase& c : cases) {
        SCOPED_TRACE("pool " + std::to_string(c.pool) + " counter " + std::to_string(c.counter));
        int counter = c.counter;
        EXPECT_EQ(CBaseSocketHelper::GetFirstId(c.pool), c.first);
        EXPECT_EQ(CBaseSocketHelper::GetLastId(c.pool), c.last);
        EXPECT_EQ(CBaseSocketHelper::GetNextId(c.pool, counter), c.handedOut);
        EXPECT_EQ(counter, c.counterAfter);
    }
}

TEST(CBaseSocketHelperTest, StopFlagRangesAndGroups)
{
    CBaseSocketHelper::SetStopFlags(0, 1023, true);
    SocketStopFlags::Raise(1023);
    // Out of range or reversed: nothing changes.
    CBaseSocketHelper::SetStopFlags(10, 1024, false);
    CBaseSocketHelper::SetStopFlags(20, 10, false);
    CBaseSocketHelper::SetStopFlags(-1, 5, false);
    // Each id checked here lies inside a refused range: 10 in the first, 15 between the swapped
    // ends 20 and 10, and 0 in the last. Clamping or swapping the bounds instead of refusing them
    // would clear one of them.
    EXPECT_TRUE(SocketStopFlags::IsRaised(10));
    EXPECT_TRUE(SocketStopFlags::IsRaised(15));
    EXPECT_TRUE(SocketStopFlags::IsRaised(0));

    CBaseSocketHelper::ResetStopFlags(0);
    EXPECT_FALSE(SocketStopFlags::IsRaised(0));
    EXPECT_FALSE(SocketStopFlags::IsRaised(498));
    // Group 0 clears up to 498 and leaves 499 raised; group 1 likewise clears 898 and leaves 899.
    EXPECT_TRUE(SocketStopFlags::IsRaised(499));
    EXPECT_TRUE(SocketStopFlags::IsRaised(500));
    CBaseSocketHelper::ResetStopFlags(1);
    EXPECT_FALSE(SocketStopFlags::IsRaised(500));
    EXPECT_FALSE(SocketStopFlags::IsRaised(898));
    EXPECT_TRUE(SocketStopFlags::IsRaised(899));
    CBaseSocketHelper::ResetStopFlags(2);
    EXPECT_TRUE(SocketStopFlags::IsRaised(900));

    // A recycled id starts with a clear flag.
    SocketStopFlags::Raise(42);
    int counter = 42;
    EXPECT_EQ(CBaseSocketHelper::GetNextId(2, counter), 42);
    EXPECT_FALSE(SocketStopFlags::IsRaised(42));
    CBaseSocketHelper::SetStopFlags(0, 1023, false);
    SocketStopFlags::Clear(1023);
}

// A connection whose handlers count what ran on which thread.
class CountingSocket : public CBaseSocket {
public:
    void OnReceive(bool) override
    {
        char buffer[64];
        if (Receive(buffer, sizeof buffer, 0) > 0)
            ++reads;
    }
    void OnClose(bool error) override
    {
        // Counted before the base handler runs, so the count is already up once that handler's
        // effects can be seen.
        ++closes;
        CBaseSocket::OnClose(error);
    }
    std::atomic<int> reads{0}, closes{0};
};

// Both ends are non-blocking, and the caller owns both descriptors.
std::pair<int, int> SocketPair()
{
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
    return {fds[0], fds[1]};
}

TEST(CBaseSocketTest, PeerCloseRunsOnCloseOnceAndRaisesTheFlag)
{
    auto [mine, peer] = SocketPair();
    CountingSocket socket;
    socket.Attach(mine);
    socket.SetSocketId(77);
    SocketStopFlags::Clear(77);
    ASSERT_TRUE(socket.StartWatch());
    ASSERT_EQ(::write(peer, "abc", 3), 3);
    // Waiting for the read first keeps the data and the close apart, so each is seen as its own
    // event.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return socket.reads == 1; }));
    ::close(peer);
    // Waits for the watch to end rather than for the count, which goes up before the close
    // handling is finished.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !socket.IsWatching(); }));
    EXPECT_EQ(socket.closes, 1);
    EXPECT_TRUE(SocketStopFlags::IsRaised(77));
    EXPECT_FALSE(socket.HasSocket());
    // The thread has ended: Close only joins what is left.
    EXPECT_TRUE(socket.Close());
    EXPECT_EQ(socket.closes, 1);
    SocketStopFlags::Clear(77);
}

TEST(CBaseSocketTest, CloseStopsTheWatchAndClosesTheHandle)
{
    auto [mine, peer] = SocketPair();
    CountingSocket socket;
    socket.Attach(mine);
    socket.SetSocketId(78);
    SocketStopFlags::Clear(78);
    ASSERT_TRUE(socket.StartWatch());
    // Another reference to the socket, as the process's socket poller holds while it waits.
    const int held = ::dup(mine);
    EXPECT_TRUE(socket.Close());
    EXPECT_FALSE(socket.IsWatching());
    EXPECT_FALSE(socket.HasSocket());
    EXPECT_EQ(socket.closes, 0);
    // The peer sees the end of the stream at once all the same.
    char byte;
    // The duplicate keeps the socket open, so closing the handle alone would leave this read at
    // -1, with nothing to read yet. A result of 0 needs the connection itself to be shut down.
    EXPECT_EQ(::read(peer, &byte, 1), 0);
    ::close(held);
    ::close(peer);
    SocketStopFlags::Clear(78);

    // Without an id (and so without a flag) Close only closes the handle.
    auto [other, otherPeer] = SocketPair();
    CountingSocket plain;
    plain.Attach(other);
    EXPECT_TRUE(plain.Close());
    EXPECT_FALSE(plain.HasSocket());
    EXPECT_EQ(::read(otherPeer, &byte, 1), 0);
    ::close(otherPeer);
}

} // namespace
