// WirePrint as server and as client, against the scripted Python peer and plain sockets,
// with its sockets on a Qt dispatcher (the programs' form) and on a QueueDispatcher.
#include "printlink/WirePrint.h"

#include "platform/Registry.h"
#include "printlink/PrintLinkHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

namespace {

using printlinktest::ConnectClient;
using printlinktest::DispatcherKind;
using printlinktest::PeerProcess;
using printlinktest::Recorder;
using testsupport::Hex;
using testsupport::WaitUntil;

std::string Port(uint16_t port)
{
    return std::to_string(port);
}

CWXMsg Message(int slot, int kind, const std::string& payload)
{
    CWXMsg msg;
    msg.m_nSlot = slot;
    msg.m_nKind = kind;
    msg.m_payload.assign(payload.begin(), payload.end());
    return msg;
}

std::string PayloadOf(const CWXMsg& msg)
{
    return std::string(msg.m_payload.begin(), msg.m_payload.end());
}

// Takes every whole frame `slot` holds now.
std::vector<std::pair<int, std::string>> TakeAll(int slot)
{
    std::vector<std::pair<int, std::string>> taken;
    for (;;) {
        CWXMsg* msg = WX_GetMsg(slot);
        if (!msg) {
            break;
        }
        bool valid = msg->m_bValid;
        if (valid) {
            taken.emplace_back(msg->m_nKind, PayloadOf(*msg));
        }
        WX_FreeTempMsg(msg);
        if (!valid) {
            break;
        }
    }
    return taken;
}

class WirePrintTest : public testing::TestWithParam<DispatcherKind> {
protected:
    void SetUp() override
    {
        m_recorder = std::make_unique<Recorder>(GetParam());
        WX_RegisterNotify(m_recorder->Target());
        m_port = testsupport::FreeLoopbackPort();
    }

    void TearDown() override
    {
        WX_Cleanup();
        WX_RegisterNotify(platform::kNoTarget);
        m_recorder.reset();
    }

    // Server mode with `count` clients connected through plain sockets.
    std::vector<int> ServeClients(int count)
    {
        WX_Init("", m_port);
        std::vector<int> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(ConnectClient(m_port));
            EXPECT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, i + 1)) << i;
        }
        return clients;
    }

    std::unique_ptr<Recorder> m_recorder;
    uint16_t m_port = 0;
};

TEST_P(WirePrintTest, FramesToAClientCarryTheLengthOfKindAndPayload)
{
    WX_Init("", m_port);
    PeerProcess peer({"connect:127.0.0.1:" + Port(m_port), "readraw:5", "readraw:305", "readwire:1"});
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 1));
    CWXMsg empty = Message(0, 0x141, "");
    CWXMsg long300 = Message(0, 7, std::string(300, '\x03'));
    CWXMsg longest = Message(0, 9, std::string(kWXMaxPayload, '\x02'));
    EXPECT_EQ(WX_SendToClient(&empty), 0);
    EXPECT_EQ(WX_SendToClient(&long300), 0);
    EXPECT_EQ(WX_SendToClient(&longest), 0);
    ASSERT_EQ(peer.WaitExit(), 0);
    auto lines = peer.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "raw 0201004103");
    EXPECT_EQ(lines[2].substr(0, 14), "raw 022D010703");
    EXPECT_EQ(lines[2].size(), 4 + 305 * 2u);
    EXPECT_EQ(lines[3].substr(0, 14), "wire 09 65534 ");
    // Beeps: the accept and the slot taken.
    EXPECT_EQ(m_recorder->Beeps(), (std::vector<std::pair<unsigned, unsigned>>{{2000, 10}, {1000, 200}}));
}

TEST_P(WirePrintTest, FramesFromAClientAreTakenWholeHoweverTheyArrive)
{
    struct Case {
        const char* name;
        std::vector<std::string> sending;  // peer steps before its frames
        bool merged;
    };
    const Case cases[] = {
        {"whole", {}, false},
        {"in 3-byte pieces", {"split:3"}, false},
        {"byte by byte", {"split:1"}, false},
        {"two frames in one chunk", {"hold"}, true},
    };
    WX_Init("", m_port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder->ClearRecords();
        std::vector<std::string> steps = {"connect:127.0.0.1:" + Port(m_port)};
        steps.insert(steps.end(), c.sending.begin(), c.sending.end());
        steps.push_back("wire:21:0203AA03");
        steps.push_back("wire:22:");
        if (c.merged) {
            steps.push_back("flush");
        }
        steps.push_back("expectclose");
        PeerProcess peer(steps);
        ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 1));
        std::vector<std::pair<int, std::string>> taken;
        size_t notices = 0;
        ASSERT_TRUE(WaitUntil([&] {
            size_t now = m_recorder->CountMessage(WM_WX_DATA, 0);
            for (; notices < now; ++notices) {
                for (auto& frame : TakeAll(0)) {
                    taken.push_back(frame);
                }
            }
            return taken.size() >= 2;
        }));
        EXPECT_EQ(taken, (std::vector<std::pair<int, std::string>>{{0x21, Hex("0203AA03")}, {0x22, ""}}));
        if (c.sending == std::vector<std::string>{"split:1"}) {
            EXPECT_GT(m_recorder->CountMessage(WM_WX_DATA, 0), 1u);
        }
        CWXMsg* rest = WX_GetMsg(0);
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->m_bValid, 0);
        WX_FreeTempMsg(rest);
        // The next case's client takes slot 0 again once this one is gone.
        WX_Init("", m_port);
        EXPECT_EQ(peer.WaitExit(), 0);
    }
}

TEST_P(WirePrintTest, TakingFramesAfterTheyPileUpGetsEveryOneInOrder)
{
    WX_Init("", m_port);
    std::vector<std::string> steps = {"connect:127.0.0.1:" + Port(m_port)};
    for (int kind = 1; kind <= 4; ++kind) {
        steps.push_back("wire:0" + std::to_string(kind) + ":x65534:" + std::to_string(kind) + std::to_string(kind));
    }
    steps.push_back("expectclose");
    PeerProcess peer(steps);
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 1));
    // Nothing is taken while about four maximum frames arrive; reading pauses meanwhile.
    std::vector<std::pair<int, std::string>> taken;
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& frame : TakeAll(0)) {
            taken.push_back(frame);
        }
        return taken.size() == 4;
    }));
    for (int kind = 1; kind <= 4; ++kind) {
        EXPECT_EQ(taken[kind - 1].first, kind);
        EXPECT_EQ(taken[kind - 1].second, std::string(kWXMaxPayload, char(kind * 0x11)));
    }
}

TEST_P(WirePrintTest, SlotsAnswerByTheirState)
{
    std::vector<int> clients = ServeClients(2);
    CWXMsg msg = Message(20, 1, "x");
    EXPECT_EQ(WX_SendToClient(&msg), -2);
    msg.m_nSlot = -1;
    EXPECT_EQ(WX_SendToClient(&msg), -2);
    msg.m_nSlot = 5;
    EXPECT_EQ(WX_SendToClient(&msg), 1);
    EXPECT_EQ(WX_GetClientNumber(), 2);

    WXClientAddress one[1];
    EXPECT_EQ(WX_GetClientIPList(one, 1), 1);
    EXPECT_EQ(one[0].Address, "127.0.0.1");
    EXPECT_NE(one[0].Port, 0u);
    WXClientAddress two[3];
    EXPECT_EQ(WX_GetClientIPList(two, 3), 2);

    close(clients[0]);
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 1, 2));
    EXPECT_EQ(WX_GetMsg(0), nullptr);
    EXPECT_EQ(WX_GetClientNumber(), 1);

    m_recorder->ClearRecords();
    WX_Cleanup();
    EXPECT_TRUE(printlinktest::SeesClose(clients[1]));
    EXPECT_EQ(WX_GetClientNumber(), 0);
    EXPECT_EQ(m_recorder->CountMessage(WM_WX_CLIENTS, 0), 0u);
    EXPECT_TRUE(m_recorder->Notices().empty());
    close(clients[1]);
}

TEST_P(WirePrintTest, ADeskThatTakesAFreedSlotHoldsANewSerial)
{
    std::vector<int> clients = ServeClients(2);
    const uint32_t first = WX_GetClientSerial(0);
    const uint32_t second = WX_GetClientSerial(1);
    EXPECT_NE(first, 0u);
    EXPECT_GT(second, first);
    for (const int empty : {2, -1, kWXSlotCount}) {
        EXPECT_EQ(WX_GetClientSerial(empty), 0u) << empty;
    }
    close(clients[0]);
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 1, 2));
    EXPECT_EQ(WX_GetClientSerial(0), 0u) << "the desk left";
    const int again = ConnectClient(m_port);
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 2, 2));
    EXPECT_GT(WX_GetClientSerial(0), second) << "another desk in slot 0";
    EXPECT_EQ(WX_GetClientSerial(1), second);
    close(again);
    close(clients[1]);
}

TEST_P(WirePrintTest, ATwentyFirstClientIsClosedWhileTwentyKeepWorking)
{
    std::vector<int> clients = ServeClients(kWXSlotCount);
    int extra = ConnectClient(m_port);
    EXPECT_TRUE(printlinktest::SeesClose(extra));
    close(extra);
    EXPECT_EQ(WX_GetClientNumber(), kWXSlotCount);
    for (int slot = 0; slot < kWXSlotCount; ++slot) {
        CWXMsg msg = Message(slot, slot, "ok");
        EXPECT_EQ(WX_SendToClient(&msg), 0);
    }
    for (int slot = 0; slot < kWXSlotCount; ++slot) {
        EXPECT_EQ(printlinktest::ReadBytes(clients[slot], 7), Hex("02 03 00") + char(slot) + "ok" + Hex("03"));
        close(clients[slot]);
    }
}

TEST_P(WirePrintTest, AMalformedFrameClosesThatConnectionWithItsNotice)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"length 0", "020000"},
        {"no ETX after the length", "0202004142FF"},
        {"a good frame, then no ETX", "020200414203" "0202004142FF"},
    };
    WX_Init("", m_port);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder->ClearRecords();
        PeerProcess peer({"connect:127.0.0.1:" + Port(m_port), "raw:" + c.bytes, "expectclose"});
        ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 0));
        EXPECT_EQ(peer.WaitExit(), 0);
        EXPECT_EQ(peer.LastLine(), "closed");
        EXPECT_EQ(WX_GetClientNumber(), 0);
    }
}

TEST_P(WirePrintTest, AClientsResetClosesItsSlotWithTheNotice)
{
    std::vector<int> clients = ServeClients(2);
    linger hard{1, 0};
    setsockopt(clients[1], SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(clients[1]);
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 1, 2));
    EXPECT_EQ(WX_GetMsg(1), nullptr);
    EXPECT_EQ(WX_GetClientNumber(), 1);
    EXPECT_TRUE(m_recorder->Notices().empty());
    close(clients[0]);
}

TEST_P(WirePrintTest, AClientOutsideTheAllowListIsClosedBeforeTakingASlot)
{
    platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\PrintLink", "WirePrintClients",
                           "10.0.0.0/8; 127.0.0.1");
    WX_Init("", m_port);
    PeerProcess refused({"connect:127.0.0.1:" + Port(m_port) + ":127.0.0.2", "expectclose"});
    EXPECT_EQ(refused.WaitExit(), 0);
    EXPECT_EQ(refused.LastLine(), "closed");
    EXPECT_EQ(WX_GetClientNumber(), 0);
    EXPECT_TRUE(m_recorder->Messages().empty());
    EXPECT_TRUE(m_recorder->Notices().empty());

    PeerProcess admitted({"connect:127.0.0.1:" + Port(m_port) + ":127.0.0.1", "wire:01:41", "expectclose"});
    EXPECT_TRUE(m_recorder->WaitMessage(WM_WX_CLIENTS, 1));
}

TEST_P(WirePrintTest, SendsWhileConnectingArriveOnceTheLinkIsUp)
{
    PeerProcess server({"listen:127.0.0.1:" + Port(m_port), "readwire:3", "wire:33:0102", "expectclose"});
    ASSERT_FALSE(server.WaitLine("listening").empty());
    WX_Init("127.0.0.1", m_port);
    CWXMsg first = Message(-1, 1, "one");
    CWXMsg longest = Message(-1, 2, std::string(kWXMaxPayload, 'z'));
    CWXMsg tooLong = Message(-1, 3, std::string(kWXMaxPayload + 1, 'z'));
    CWXMsg last = Message(-1, 4, "");
    EXPECT_EQ(WX_SendToServer(&first), 0);
    EXPECT_EQ(WX_SendToServer(&longest), 0);
    EXPECT_EQ(WX_SendToServer(&tooLong), -3);
    EXPECT_EQ(WX_SendToServer(&last), 0);
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_LINK, 1));
    ASSERT_FALSE(server.WaitLine("wire 04").empty());
    auto lines = server.Lines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[2], "wire 01 3 6F6E65");
    EXPECT_EQ(lines[3].substr(0, 14), "wire 02 65534 ");
    EXPECT_EQ(lines[4], "wire 04 0 ");

    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_DATA, -1));
    CWXMsg* reply = WX_GetMsg(kWXServerLink);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->m_bValid, 1);
    EXPECT_EQ(reply->m_nSlot, -1);
    EXPECT_EQ(reply->m_nKind, 0x33);
    EXPECT_EQ(PayloadOf(*reply), Hex("0102"));
    WX_FreeTempMsg(reply);
    EXPECT_EQ(m_recorder->Beeps().front(), std::make_pair(1000u, 200u));

    // A second WX_Init on the live link reports it down first.
    uint16_t otherPort = testsupport::FreeLoopbackPort();
    PeerProcess other({"listen:127.0.0.1:" + Port(otherPort), "expectclose"});
    ASSERT_FALSE(other.WaitLine("listening").empty());
    m_recorder->ClearRecords();
    WX_Init("127.0.0.1", otherPort);
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_LINK, 1));
    EXPECT_EQ(m_recorder->Messages(),
              (std::vector<std::pair<uint32_t, intptr_t>>{{WM_WX_LINK, 0}, {WM_WX_LINK, 1}}));
    EXPECT_EQ(server.WaitExit(), 0);
    EXPECT_EQ(server.LastLine(), "closed");
}

TEST_P(WirePrintTest, AFailedAttemptShowsItsBoxAndReportsTheLinkDown)
{
    WX_Init("127.0.0.1", m_port); // nothing listens there
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_LINK, 0));
    EXPECT_TRUE(m_recorder->WaitNotice("到打印服务器的连接失败，请检查通信线路！"));
    EXPECT_EQ(m_recorder->Beeps(), (std::vector<std::pair<unsigned, unsigned>>{{1500, 1000}}));
    EXPECT_EQ(m_recorder->CountMessage(WM_WX_LINK, 1), 0u);

    // The next send tries again; what it queued goes when the server is there.
    PeerProcess server({"listen:127.0.0.1:" + Port(m_port), "readwire:1"});
    ASSERT_FALSE(server.WaitLine("listening").empty());
    CWXMsg msg = Message(-1, 5, "again");
    EXPECT_EQ(WX_SendToServer(&msg), 0);
    ASSERT_EQ(server.WaitExit(), 0);
    EXPECT_EQ(server.LastLine(), "wire 05 5 616761696E");
}

TEST_P(WirePrintTest, FramesFromTheServerAreTakenWholeAndBadOnesCloseTheLink)
{
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::pair<int, std::string>> frames;
    };
    const Case cases[] = {
        {"byte by byte", {"split:1", "wire:10:414243"}, {{0x10, "ABC"}}},
        {"merged", {"hold", "wire:11:41", "wire:12:", "flush"}, {{0x11, "A"}, {0x12, ""}}},
        {"length 0", {"raw:02000003"}, {}},
        {"wrong ETX", {"raw:0201000504"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_recorder->ClearRecords();
        std::vector<std::string> steps = {"listen:127.0.0.1:" + Port(m_port)};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        steps.push_back("expectclose");
        PeerProcess server(steps);
        ASSERT_FALSE(server.WaitLine("listening").empty());
        WX_Init("127.0.0.1", m_port);
        ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_LINK, 1));
        std::vector<std::pair<int, std::string>> taken;
        if (c.frames.empty()) {
            EXPECT_TRUE(m_recorder->WaitMessage(WM_WX_LINK, 0));
            EXPECT_EQ(server.WaitExit(), 0);
        } else {
            ASSERT_TRUE(WaitUntil([&] {
                for (auto& frame : TakeAll(kWXServerLink)) {
                    taken.push_back(frame);
                }
                return taken.size() >= c.frames.size();
            }));
            EXPECT_EQ(taken, c.frames);
        }
        WX_Cleanup();
        EXPECT_EQ(server.WaitExit(), 0);
    }
}

TEST_P(WirePrintTest, AQueueOfFourMebibytesRefusesMore)
{
    // The server accepts and reads nothing for a while.
    PeerProcess server({"listen:127.0.0.1:" + Port(m_port), "sleep:8000"});
    ASSERT_FALSE(server.WaitLine("listening").empty());
    WX_Init("127.0.0.1", m_port);
    ASSERT_TRUE(m_recorder->WaitMessage(WM_WX_LINK, 1));
    CWXMsg big = Message(-1, 1, std::string(kWXMaxPayload, 'q'));
    int result = 0;
    int sent = 0;
    ASSERT_TRUE(WaitUntil([&] {
        result = WX_SendToServer(&big);
        sent += result == 0;
        return result == -3 || sent > 2000;
    }));
    EXPECT_EQ(result, -3);
    // At least the cap went into the queue before the refusal.
    EXPECT_GE(size_t(sent) * (kWXMaxPayload + 5), size_t(4) * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Dispatchers, WirePrintTest, testing::Values(DispatcherKind::Qt, DispatcherKind::Queue),
                         [](const auto& info) { return info.param == DispatcherKind::Qt ? "Qt" : "Queue"; });

TEST(WirePrintMessage, ANewMessageStartsInvalidWithoutSlotOrKind)
{
    CWXMsg msg;
    EXPECT_EQ(msg.m_bValid, 0);
    EXPECT_EQ(msg.m_nSlot, -1);
    EXPECT_EQ(msg.m_nKind, -1);
    EXPECT_TRUE(msg.m_payload.empty());
    WX_FreeTempMsg(nullptr);
}

} // namespace
