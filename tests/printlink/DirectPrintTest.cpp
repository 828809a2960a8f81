// DirectPrint as relay server and as client on TCP 50000, against the scripted Python
// peer, its sockets on a Qt dispatcher. These tests hold the port-50000 lock and the port itself machine-wide.
#include "printlink/DirectPrint.h"

#include "platform/Registry.h"
#include "printlink/PrintLinkHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <netdb.h>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

using printlinktest::DispatcherKind;
using printlinktest::PeerProcess;
using printlinktest::Recorder;
using testsupport::Hex;
using testsupport::ToHex;
using testsupport::WaitUntil;

const std::string kPort = std::to_string(kDirectPrintPort);

// What the callbacks were given.
struct Calls {
    std::vector<std::pair<int, std::string>> frames;
    std::vector<int> states;
};
Calls g_calls;

void OnData(int slot, const unsigned char* frame, int length)
{
    g_calls.frames.emplace_back(slot, std::string(reinterpret_cast<const char*>(frame), size_t(length)));
}

void OnState(int up)
{
    g_calls.states.push_back(up);
}

std::string RelayFrame(const std::string& data)
{
    size_t total = data.size() + 4;
    return std::string("\x01\x00", 2) + char(total >> 8) + char(total & 0xFF) + data;
}

class DirectPrintTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The lock above serialises this suite's own programs; the hold keeps the other
        // build's suite, run at the same time on this machine, off the port too.
        testsupport::HoldFixedPort(kDirectPrintPort);
        g_calls = {};
        m_recorder = std::make_unique<Recorder>(DispatcherKind::Qt);
        ASSERT_TRUE(printlinktest::WaitPortFree(kDirectPrintPort));
    }

    void TearDown() override
    {
        // Leaves neither a listener nor a link behind for the next test.
        DirectPrintInitialize("127.0.0.3", OnData, OnState);
        Disconnect();
        m_recorder.reset();
    }

    void Serve()
    {
        DirectPrintInitialize("127.0.0.1", OnData, OnState);
        ASSERT_EQ(g_calls.states, std::vector<int>{1});
    }

    bool WaitFrames(size_t count)
    {
        return WaitUntil([&] { return g_calls.frames.size() >= count; });
    }

    std::unique_ptr<Recorder> m_recorder;
};

TEST_F(DirectPrintTest, TheServerHandsOnWholeFramesHoweverTheyArrive)
{
    Serve();
    std::string big(10000 - 4, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = char(i * 7);
    }
    PeerProcess peer({"connect:127.0.0.1:" + kPort, "relay:" + ToHex(big), "split:1", "relay:414243",
                      "split:0", "hold", "relay:01", "relay:", "relay:0203", "flush", "split:5", "relay:x30:61",
                      "expectclose"});
    ASSERT_TRUE(WaitFrames(6));
    std::vector<std::pair<int, std::string>> expected = {
        {0, RelayFrame(big)},        {0, RelayFrame("ABC")},   {0, RelayFrame(Hex("01"))},
        {0, RelayFrame("")},         {0, RelayFrame(Hex("0203"))}, {0, RelayFrame(std::string(30, 'a'))},
    };
    EXPECT_EQ(g_calls.frames, expected);
    EXPECT_TRUE(m_recorder->Notices().empty());
}

TEST_F(DirectPrintTest, LocalDataOnTheServerGoesStraightToTheCallback)
{
    Serve();
    LocalToPrint("0123456789", 10);
    ASSERT_EQ(g_calls.frames.size(), 1u);
    EXPECT_EQ(g_calls.frames[0].first, kDirectPrintLocalSlot);
    EXPECT_EQ(ToHex(g_calls.frames[0].second), "01 00 00 0E 30 31 32 33 34 35 36 37 38 39");
    EXPECT_EQ(IsConnected(), 0);
}

TEST_F(DirectPrintTest, EveryAddressOfTheDeskMakesItTheServer)
{
    std::vector<std::string> own;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
            own.push_back(text);
        }
    }
    freeifaddrs(list);
    // And what the host name resolves to (127.0.1.1 on Debian, which no interface lists).
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    ASSERT_EQ(getaddrinfo(name, nullptr, &hints, &found), 0);
    for (addrinfo* a = found; a; a = a->ai_next) {
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
        own.push_back(text);
    }
    freeaddrinfo(found);
    ASSERT_FALSE(own.empty());
    for (const std::string& address : own) {
        SCOPED_TRACE(address);
        g_calls = {};
        DirectPrintInitialize(address.c_str(), OnData, OnState);
        EXPECT_EQ(g_calls.states, std::vector<int>{1});
        LocalToPrint("x", 1);
        EXPECT_EQ(g_calls.frames.size(), 1u);
        int client = printlinktest::ConnectClient(kDirectPrintPort);
        EXPECT_GE(client, 0);
        close(client);
    }
    EXPECT_TRUE(m_recorder->Notices().empty());
}

TEST_F(DirectPrintTest, ErrorRepliesGoToTheirSlotOrShowWhyNot)
{
    Serve();
    PeerProcess peer({"connect:127.0.0.1:" + kPort, "relay:41", "readraw:2", "expectclose"});
    ASSERT_TRUE(WaitFrames(1));
    DirectPrintError(0, 0x1FF);
    DirectPrintError(0, 7);
    DirectPrintError(kDirectPrintLocalSlot, 1);
    DirectPrintError(kDirectPrintSlots, 1);
    DirectPrintError(-1, 1);
    DirectPrintError(3, 1);
    EXPECT_EQ(m_recorder->Notices(), (std::vector<std::string>{"server print error", "错误的SOCKET的号码",
                                                                "错误的SOCKET的号码", "打印服务器指定的SOCKET不存在。"}));
    ASSERT_FALSE(peer.WaitLine("raw").empty());
    EXPECT_EQ(peer.WaitLine("raw"), "raw FF07");
}

TEST_F(DirectPrintTest, AFrameShorterThanItsHeaderClosesTheConnection)
{
    Serve();
    PeerProcess bad({"connect:127.0.0.1:" + kPort, "raw:01000003", "relay:41", "expectclose"});
    EXPECT_EQ(bad.WaitExit(), 0);
    EXPECT_EQ(bad.LastLine(), "closed");
    PeerProcess good({"connect:127.0.0.1:" + kPort, "relay:42", "expectclose"});
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(g_calls.frames, (std::vector<std::pair<int, std::string>>{{0, RelayFrame("B")}}));
}

TEST_F(DirectPrintTest, AClientOutsideTheAllowListIsClosedUnheard)
{
    platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\PrintLink", "DirectPrintClients",
                           "127.0.0.1");
    Serve();
    PeerProcess refused({"connect:127.0.0.1:" + kPort + ":127.0.0.2", "relay:41", "expectclose"});
    EXPECT_EQ(refused.WaitExit(), 0);
    EXPECT_EQ(refused.LastLine(), "closed");
    PeerProcess admitted({"connect:127.0.0.1:" + kPort + ":127.0.0.1", "relay:42", "expectclose"});
    ASSERT_TRUE(WaitFrames(1));
    EXPECT_EQ(g_calls.frames, (std::vector<std::pair<int, std::string>>{{0, RelayFrame("B")}}));
    EXPECT_TRUE(m_recorder->Notices().empty());
}

TEST_F(DirectPrintTest, AClientKeepsWhatItSendsWhileConnecting)
{
    PeerProcess server({"listen:127.0.0.2:" + kPort, "readrelay:2", "raw:05", "sleep:300", "raw:06", "expectclose"});
    ASSERT_FALSE(server.WaitLine("listening").empty());
    DirectPrintInitialize("127.0.0.2", OnData, OnState);
    EXPECT_TRUE(g_calls.states.empty());
    LocalToPrint("0123456789", 10);
    ASSERT_TRUE(WaitUntil([] { return !g_calls.states.empty(); }));
    EXPECT_EQ(g_calls.states, std::vector<int>{1});
    EXPECT_EQ(IsConnected(), 1);
    LocalToPrint(std::string(kDirectPrintMaxData, 'p').c_str(), kDirectPrintMaxData);
    ASSERT_FALSE(server.WaitLine("relay 65535").empty());
    EXPECT_EQ(server.Lines()[2], "relay 14 30313233343536373839");
    // Each reply byte from the server is an error.
    ASSERT_TRUE(m_recorder->WaitNotice("client print error!"));
    Disconnect();
    EXPECT_EQ(IsConnected(), 0);
    EXPECT_EQ(server.WaitExit(), 0);
    EXPECT_TRUE(g_calls.frames.empty());
}

TEST_F(DirectPrintTest, WithoutALinkPrintDataIsRefusedAloud)
{
    DirectPrintInitialize("127.0.0.3", OnData, OnState); // nothing listens there
    ASSERT_TRUE(m_recorder->WaitNotice("到打印服务器的连接失败，请检查通信线路！"));
    EXPECT_EQ(g_calls.states, std::vector<int>{0});
    m_recorder->ClearRecords();
    LocalToPrint("x", 1);
    LocalToPrint(std::string(kDirectPrintMaxData + 1, 'p').c_str(), kDirectPrintMaxData + 1);
    DirectPrintInitialize("", OnData, OnState);
    EXPECT_EQ(m_recorder->Notices(),
              (std::vector<std::string>{"到打印服务器的连接失败，请检查通信线路！", "打印数据过长，未能发送!",
                                        "没有设置服务器地址，请输入正确的服务器IP地址"}));
}

TEST_F(DirectPrintTest, TheServerClosingTheLinkIsShown)
{
    PeerProcess server({"listen:127.0.0.2:" + kPort, "close"});
    ASSERT_FALSE(server.WaitLine("listening").empty());
    DirectPrintInitialize("127.0.0.2", OnData, OnState);
    ASSERT_TRUE(m_recorder->WaitNotice("到打印服务器的windows通信端口被关闭！"));
    EXPECT_EQ(IsConnected(), 0);
}

TEST_F(DirectPrintTest, ABusyPortReportsTheServerDown)
{
    PeerProcess holder({"listen:0.0.0.0:" + kPort, "sleep:5000"});
    ASSERT_FALSE(holder.WaitLine("listening").empty());
    DirectPrintInitialize("127.0.0.1", OnData, OnState);
    EXPECT_EQ(g_calls.states, std::vector<int>{0});
    EXPECT_EQ(m_recorder->Notices(), std::vector<std::string>{"Error at Create!"});
    LocalToPrint("x", 1); // local printing still works
    EXPECT_EQ(g_calls.frames.size(), 1u);
}

} // namespace
