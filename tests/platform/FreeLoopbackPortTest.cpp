// The test peers' port picker: ports below the ephemeral range, never handed out twice on one
// machine while their claimer lives, even to another process drawing the same numbers.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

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

} // namespace
