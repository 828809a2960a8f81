// The frame takes network print notices only in the receipt client and server run modes:
// a real WirePrint server in this process, a client on loopback.
#include "CombrelTestSupport.h"

#include "combrel/app/MainFrame.h"
#include "platform/Resources.h"
#include "printlink/WirePrint.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace combreltest;

namespace {

struct NotifyCase {
    const char* name;
    int runMode;
    bool notified;
};

class NetworkNotify : public testing::TestWithParam<NotifyCase> {};

TEST_P(NetworkNotify, RegisteredForClientAndServerModesOnly)
{
    PlaceLanguageModules();
    platform::LoadLanguageModule("JourneyCn");
    WriteIni("[RECEIPT]\r\nRUNMODE=" + std::to_string(GetParam().runMode) + "\r\n");
    auto frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame());
    const uint16_t port = testsupport::FreeLoopbackPort();
    WX_Init("", port);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0; }));
    // STX, length of kind and payload (little-endian), kind 5, payload, ETX.
    const unsigned char frameBytes[] = {0x02, 0x04, 0x00, 0x05, 'a', 'b', 'c', 0x03};
    ASSERT_EQ(write(fd, frameBytes, sizeof frameBytes), static_cast<ssize_t>(sizeof frameBytes));

    auto notified = [&] {
        const auto& calls = frame->LaterCalls();
        return std::find(calls.begin(), calls.end(), "OnNetworkMessage") != calls.end();
    };
    if (GetParam().notified) {
        EXPECT_TRUE(testsupport::WaitUntil(notified));
    } else {
        // The frame is there in the library's buffer all the same; nobody was told.
        bool arrived = false;
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            CWXMsg* msg = WX_GetMsg(0);
            arrived = msg && msg->m_bValid;
            if (msg) {
                WX_FreeTempMsg(msg);
            }
            return arrived;
        }));
        EXPECT_FALSE(notified());
    }
    close(fd);
    frame.reset(); // WX_Cleanup first thing on the way out
}

INSTANTIATE_TEST_SUITE_P(Frame, NetworkNotify,
    testing::Values(NotifyCase{"StandAlone", 0, false}, NotifyCase{"Client", 1, true},
                    NotifyCase{"Server", 2, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
