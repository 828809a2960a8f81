// The test peers' port picker: ports below the ephemeral range, never handed out twice on one
// machine while their claimer lives, even to another process drawing the same numbers.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <set>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// One socket's own ephemeral range (Linux 6.3); older C library headers do not name it.
#ifndef IP_LOCAL_PORT_RANGE
#define IP_LOCAL_PORT_RANGE 51
#endif

namespace {

constexpr int kDraws = 500;

int EphemeralLow()
{
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 0;
    range >> low;
    return low;
}

TEST(FreeLoopbackPort, DrawsDistinctPortsBelowTheEphemeralRangeAndNoneTwiceAcrossProcesses)
{
    const int low = EphemeralLow();
    ASSERT_GT(low, 0);
    std::set<uint16_t> mine;
    for (int i = 0; i < kDraws; ++i) {
        const uint16_t port = testsupport::FreeLoopbackPort();
        EXPECT_LT(port, low);
        EXPECT_NE(port, testsupport::kRelayPort);
        EXPECT_TRUE(mine.insert(port).second) << "port " << port << " handed out twice";
    }

    // A forked child starts from the same random state, so it tries the very same ports first.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        for (int i = 0; i < 50; ++i) {
            const uint16_t port = testsupport::FreeLoopbackPort();
            if (write(pipeFds[1], &port, sizeof port) != sizeof port)
                _exit(2);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    uint16_t port = 0;
    int got = 0;
    while (read(pipeFds[0], &port, sizeof port) == sizeof port) {
        ++got;
        EXPECT_EQ(mine.count(port), 0u) << "the child was handed the parent's port " << port;
    }
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(got, 50);
}

// scripts/test holds the relay's fixed port for the whole run. Without the hold a connection
// given that port and closed first leaves a TIME_WAIT that keeps the relay's tests from
// serving on it for a minute.
TEST(FreeLoopbackPort, NoOutgoingConnectionIsGivenTheRelayPort)
{
    const uint16_t port = testsupport::FreeLoopbackPort();
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(server, 1), 0);

    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    // The kernel may choose only the relay's port for this connection.
    const uint32_t range = (uint32_t(testsupport::kRelayPort) << 16) | testsupport::kRelayPort;
    if (setsockopt(client, IPPROTO_IP, IP_LOCAL_PORT_RANGE, &range, sizeof range) != 0) {
        close(client);
        close(server);
        GTEST_SKIP() << "this kernel cannot narrow one socket's port range";
    }
    const int rc = connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int error = errno;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
    // A reset rather than a close, so a wrongly given port is not left in TIME_WAIT.
    const linger reset{1, 0};
    setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    close(client);
    close(server);
    if (rc == 0 && ntohs(local.sin_port) != testsupport::kRelayPort)
        GTEST_SKIP() << "the relay's port lies outside this machine's ephemeral range";
    EXPECT_NE(rc, 0) << "an outgoing connection was given port " << testsupport::kRelayPort
                     << ": scripts/test holds it with tests/support/hold_port.py";
    EXPECT_EQ(error, EADDRNOTAVAIL);
}

} // namespace
