// The host link in the real main frame: libAirTunnel.so bound by the frame against the host
// simulator on 127.0.0.1, the send queue and its pump, and the receive road from the
// transport's thread to the session documents.
#include "HostLinkFixture.h"
#include "ShellTestSupport.h"

#include "peers/HostSim.h"
#include "platform/MessageBox.h"
#include "platform/MessageTarget.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "support/BusClient.h"
#include "support/TestSupport.h"
#include "terminal/session/Application.h"
#include "terminal/colorscreen/TdeDocTemplate.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KavloDoc.h"
#include "terminal/session/SessionDocTemplate.h"
#include "terminal/session/core/SessionCipher.h"
#include "terminal/shell/HostLinkFrames.h"
#include "terminal/shell/KavloApp.h"
#include "terminal/shell/LogWindow.h"
#include "terminal/shell/MainFrame.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <openssl/des.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

using namespace hostlinktest;

// Runs one entry the whole way round: typed text goes from the document through the send queue to
// the simulator, and the scripted reply comes back through the transport's thread to the same
// document's screen.
TEST_F(HostLinkFrame, AnEntryTypedInASessionReachesTheHostAndItsReplyItsScreen)
{
    // The last two bytes of the sessions line are the RID and SID asserted below. The left side of
    // replies.txt is the text the host must see, and the file it names holds the line expected on
    // the screen.
    StartHost("sessions 00 00 00 21 05\n", {{"replies.txt", "AV PEKSHA => av.txt\n"},
                                             {"av.txt", "1. CA1501 PEKSHA"}});
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    // Both conditions are waited for because the next lines index the first document, which exists
    // once the session table has been handled and not merely once the connect call has returned.
    ASSERT_TRUE(WaitUntil([&] { return frame.IsLinkUp() && Documents().size() == 1; }));
    // The transport delivers on its own thread, so this equality proves that the packet was handed
    // over to the UI thread before any document was touched.
    EXPECT_EQ(frame.PacketThread(), std::this_thread::get_id());
    CKavloDoc* doc = Documents()[0];
    EXPECT_EQ(doc->Rid(), 0x21);
    EXPECT_EQ(doc->Sid(), 5);

    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the A of AV would become part of the first escape.
    doc->InputText("\x10" "AV PEKSHA\x01");
    EXPECT_TRUE(WaitHost("entry AV PEKSHA"));
    EXPECT_TRUE(WaitUntil([&] { return doc->ScreenLines().find("1. CA1501 PEKSHA") != std::string::npos; }));
    EXPECT_EQ(frame.SendQueueLength(), 0u);

    // A raw entry has no cursor bytes: the host takes it whole.
    doc->SendRawText("RT");
    EXPECT_TRUE(WaitHost("entry RT"));
}

// The sealing of the pump, checked byte for byte against libcrypto's DES.
TEST(SealFrame, EncryptsTerminalFramesWithStxTwoOnly)
{
    // Both sides use this state: SealFrame encrypts with it, and the libcrypto calls below decrypt
    // with copies of the same key and IV.
    SessionEncryptionState state;
    state.on = true;
    std::memcpy(state.key, Hex("0123456789ABCDEF").data(), 8);
    std::memcpy(state.iv, Hex("1122334455667788").data(), 8);
    const std::string text = "ABCDE";
    // Builds an 11-byte frame: four head bytes, STX, five text bytes and a closing 3. The head
    // literal needs its explicit count of 4, since it ends in a zero byte at which a plain C
    // string would stop.
    auto make = [&](uint8_t stx, uint16_t word1) {
        auto record = std::make_unique<ExtendTranslate>();
        const std::string bytes = std::string("\x01\x21\x05\x00", 4) + char(stx) + text + "\x03";
        std::memcpy(record->frame, bytes.data(), bytes.size());
        record->length = static_cast<uint16_t>(bytes.size());
        record->address1 = word1;
        return record;
    };

    // Five text bytes grow to eight, by a two-byte length in front and a check byte behind, which
    // is exactly one DES block. With the five clear bytes before it and the closing 3 after it the
    // frame is 5 + 8 + 1 = 14 bytes.
    auto sealed = make(2, 0);
    ASSERT_EQ(SealFrame(*sealed, state), SealResult::kEncrypted);
    ASSERT_EQ(sealed->length, 14);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(sealed->frame), 5), std::string("\x01\x21\x05\x00\x02", 5));
    EXPECT_EQ(sealed->frame[13], 3);
    // The key and IV are copied because DES_ncbc_encrypt writes the next chaining value back into
    // the IV it is given. Working on the state itself would change the IV used by the cases
    // further down.
    DES_cblock key, iv;
    std::memcpy(key, state.key, 8);
    std::memcpy(iv, state.iv, 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    unsigned char plain[8];
    DES_ncbc_encrypt(sealed->frame + 5, plain, 8, &schedule, &iv, DES_DECRYPT);
    // The check byte is the XOR of the text: 41, 42, 43, 44 and 45 hex give 41. The decrypted
    // block is therefore 00 08, ABCDE, 41, where 00 08 counts all eight bytes, the length field
    // included.
    uint8_t check = 0;
    for (char c : text)
        check ^= static_cast<uint8_t>(c);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(plain), 8), std::string("\x00\x08", 2) + text + char(check));

    struct Case {
        const char* name;
        uint8_t stx;
        uint16_t word1;
        bool on;
    };
    // Each case differs from the sealed frame above in a single value, so a failure points at the
    // one condition that was missed. The frame must come out byte for byte as it went in, not just
    // at the same length.
    for (const Case& c : {Case{"STX 16", 16, 0, true}, Case{"encryption off", 2, 0, false},
                          Case{"not the terminal kind", 2, 41, true}}) {
        auto record = make(c.stx, c.word1);
        const auto before = std::string(reinterpret_cast<char*>(record->frame), record->length);
        // A copy per case keeps a switched-off flag from carrying over into the next one.
        SessionEncryptionState s = state;
        s.on = c.on;
        EXPECT_EQ(SealFrame(*record, s), SealResult::kUnchanged) << c.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(record->frame), record->length), before) << c.name;
    }
}

// The cipher area has to follow the text length, and a result that the 16-bit length field cannot
// express has to be refused before the record is altered.
TEST(SealFrame, SizesTheCipherFromTheTextAndRefusesWhatCannotFit)
{
    SessionEncryptionState state;
    state.on = true;
    auto record = std::make_unique<ExtendTranslate>();
    // 6000 bytes of text: more than a fixed 5120-byte cipher area holds.
    record->length = 6006;
    // Index 4 is STX and index 6005 the closing 3 of a 6006-byte frame, which leaves 6000 bytes of
    // text between them.
    record->frame[4] = 2;
    record->frame[6005] = 3;
    ASSERT_EQ(SealFrame(*record, state), SealResult::kEncrypted);
    // 6000 text bytes and the three added ones make 6003, rounded up to 6008 for whole DES blocks.
    // The six clear frame bytes bring the length to 6014.
    EXPECT_EQ(record->length, (6003 + 7) / 8 * 8 + 6);
    EXPECT_EQ(record->frame[record->length - 1], 3);

    // The largest frame: its cipher and the six frame bytes exceed a 16-bit length.
    auto big = std::make_unique<ExtendTranslate>();
    // 65529 text bytes plus three are 65532, rounded up to 65536, and with six frame bytes 65542.
    // Stored in 16 bits that would wrap to 6, so SealFrame must report kTooLong.
    big->length = 65535;
    big->frame[4] = 2;
    EXPECT_EQ(SealFrame(*big, state), SealResult::kTooLong);
    // A refused frame keeps its length, so the caller can still tell what it was holding.
    EXPECT_EQ(big->length, 65535);
}

// Checks the sealing against a second implementation: the simulator decrypts with the key and IV
// of its script, and the entry it reports must be the plain letters without the cursor bytes.
TEST_F(HostLinkFrame, EncryptedEntriesAreDecryptedByTheHost)
{
    StartHost("key 0123456789ABCDEF\niv 1122334455667788\n");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost(); }));
    // SessionEncryption() is state shared with the pump, so key and IV have to match the script
    // above before the entry is queued. A differing key would give the host unreadable text.
    SessionEncryption().on = true;
    std::memcpy(SessionEncryption().key, Hex("0123456789ABCDEF").data(), 8);
    std::memcpy(SessionEncryption().iv, Hex("1122334455667788").data(), 8);
    // Cursor bytes (row 5, column 16) and three letters: five text bytes.
    QueueEntry(frame, "\x25\x30" "ABC");
    EXPECT_TRUE(WaitHost("entry ABC"));
    EXPECT_FALSE(Contains(m_host->Events(), "bad-entry"));
}

// Covers the queue's limit, the order of sending and the life of the pump timer, which starts with
// the first frame, changes its interval once it is sending and stops when nothing is left.
TEST_F(HostLinkFrame, TheQueueHoldsElevenFramesAndThePumpSendsOnePerTick)
{
    StartHost("");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost(); }));
    // No events are processed inside this loop, so the pump timer cannot fire between two entries
    // and the twelfth really meets a full queue.
    for (int i = 0; i < 12; ++i)
        QueueEntry(frame, "\x25\x30" "E" + std::to_string(i));
    EXPECT_EQ(frame.SendQueueLength(), 11u);
    EXPECT_TRUE(LogHas(frame, "Send queue full (11 frames waiting): frame dropped"));
    // Each pair is a timer's id and interval. Timer 3 first runs at 20, and the tick below moves
    // it to 55.
    const auto timers = frame.RunningTimers();
    EXPECT_TRUE(std::find(timers.begin(), timers.end(), std::make_pair(3, 20)) != timers.end());

    // The tick is called directly instead of waited for, so exactly one frame has left when the
    // length is read.
    frame.OnTimer(CMainFrame::kTimerSendPump);
    EXPECT_EQ(frame.SendQueueLength(), 10u);
    const auto after = frame.RunningTimers();
    EXPECT_TRUE(std::find(after.begin(), after.end(), std::make_pair(3, 55)) != after.end());
    // The rest leave on the running timer, in order; the dropped 12th never.
    ASSERT_TRUE(WaitHost("entry E10"));
    EXPECT_FALSE(Contains(m_host->Events(), "entry E11"));
    // The host's event list also holds other events, so the entries are filtered out before their
    // number and order are compared.
    std::vector<std::string> entries;
    for (const std::string& e : m_host->Events())
        if (e.rfind("entry ", 0) == 0)
            entries.push_back(e);
    ASSERT_EQ(entries.size(), 11u);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(entries[static_cast<size_t>(i)], "entry E" + std::to_string(i));
    // With the queue empty the pump stops.
    EXPECT_TRUE(WaitUntil([&] {
        const auto running = frame.RunningTimers();
        return std::none_of(running.begin(), running.end(), [](auto t) { return t.first == 3; });
    }));
}

// Queueing while down has a side effect: it starts a sign-in with the current account. The frame
// must outlast that sign-in in the queue and leave by itself once the link can take it.
TEST_F(HostLinkFrame, AFrameQueuedWhileDownStartsASignInAndLeavesAfterLinkUp)
{
    StartHost("user AGENT1 secret\n");
    CMainFrame& frame = Create();
    GiveAccount(frame);
    QueueEntry(frame, "\x25\x30" "WAITED");
    EXPECT_EQ(frame.SendQueueLength(), 1u);
    EXPECT_TRUE(LogHas(frame, "Connecting to server : 127.0.0.1:" + std::to_string(m_host->Port())));
    EXPECT_TRUE(frame.IsSignInStarted());
    frame.OnTimer(CMainFrame::kTimerSendPump);  // a tick while down sends nothing
    EXPECT_EQ(frame.SendQueueLength(), 1u);

    EXPECT_TRUE(WaitHost("signin AGENT1 6"));
    EXPECT_TRUE(WaitHost("entry WAITED"));
    EXPECT_EQ(frame.SendQueueLength(), 0u);
    // The sign-in mark is cleared once the link is up. If it stayed set, the frame would go on
    // looking as if an attempt were still running.
    EXPECT_FALSE(frame.IsSignInStarted());
}

// The clock handler counts idle seconds only on a live link, so time spent disconnected must not
// shorten the wait for the first keep-alive.
TEST_F(HostLinkFrame, SixtyIdleTicksSendOneKeepAliveOnlyWhileUp)
{
    StartHost("");
    CMainFrame& frame = Create();
    for (int i = 0; i < 60; ++i)
        frame.OnTimer(CMainFrame::kTimerClock);
    // Sixty ticks while down leave the idle count at 0. Had they been counted, the first tick
    // after connecting would already send.
    EXPECT_EQ(frame.KeepAlivesSent(), 0);
    EXPECT_EQ(frame.IdleSeconds(), 0);

    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost(); }));
    // 59 ticks stay below the limit and the next one reaches it, which pins the boundary at
    // exactly 60.
    for (int i = 0; i < 59; ++i)
        frame.OnTimer(CMainFrame::kTimerClock);
    EXPECT_EQ(frame.KeepAlivesSent(), 0);
    frame.OnTimer(CMainFrame::kTimerClock);
    EXPECT_EQ(frame.KeepAlivesSent(), 1);
    // The counter shows that the frame asked for a keep-alive, the host's event that one arrived.
    // Both are checked, since a transport that is not ready could swallow the call.
    EXPECT_TRUE(WaitHost("keepalive"));
    EXPECT_EQ(CountOf(m_host->Events(), "keepalive"), 1u);
}

// The host may answer the sign-in before it confirms the sessions: the link is up, but the
// transport takes no data frame and no keep-alive until the session table has come.
TEST_F(HostLinkFrame, AnEntryTypedBeforeTheSessionTableWaitsForIt)
{
    StartHost("");
    CMainFrame& frame = Create();
    // The packet is 00 04 02 36: length 4, type 2 and the one-byte payload. Dispatching it
    // straight to the frame marks the link up with no transport connected, a state a real host
    // passes through too briefly to test.
    const std::string accepted = HostPacket(2, "6");
    frame.DispatchHostPacket(reinterpret_cast<const uint8_t*>(accepted.data()), accepted.size());
    ASSERT_TRUE(frame.IsLinkUp());
    EXPECT_FALSE(frame.CanSendToHost());

    // IsLinkUp is true here, so a pump that looked at it instead of CanSendToHost would take the
    // frame off the queue and lose it.
    QueueEntry(frame, "\x25\x30" "EARLY");
    frame.OnTimer(CMainFrame::kTimerSendPump);
    EXPECT_EQ(frame.SendQueueLength(), 1u);
    // The same sixty ticks produce a keep-alive on a ready link. Here they must produce none, as
    // the session table has not come.
    for (int i = 0; i < 60; ++i)
        frame.OnTimer(CMainFrame::kTimerClock);
    EXPECT_EQ(frame.KeepAlivesSent(), 0);

    ConnectFrame(frame);
    EXPECT_TRUE(WaitHost("entry EARLY"));
    EXPECT_EQ(frame.SendQueueLength(), 0u);
}

// Frames of the pump (UI thread) and of the tunnel (its own thread) at the same time.
TEST_F(HostLinkFrame, TheTunnelAndThePumpSendingAtOnceGiveIntactFrames)
{
    StartHost("");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost(); }));
    // The frames are built by hand: 133 head bytes, then an HTTP request and a closing 3. The
    // count of 5 in replace is needed because the head bytes include a zero. The 200 letters make
    // each frame long, so that interleaved writes would show up as damage.
    std::thread tunnel([&] {
        for (int i = 0; i < 40; ++i) {
            std::string bytes(133, '\0');
            bytes.replace(0, 5, "\x01\xAA\x2A\x00\x02", 5);
            bytes[11] = 1;
            bytes += "GET /KavloServices/T" + std::to_string(i) + std::string(200, 'x') + " HTTP/1.1\r\n\r\n\x03";
            frame.SendTunnelFrame(bytes.data(), static_cast<int>(bytes.size()));
        }
    });
    // Ten entries a round stay under the queue's limit of eleven, and each round waits until the
    // queue is drained. Without that wait entries would be dropped and the total of 80 never
    // reached.
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 10; ++i)
            QueueEntry(frame, "\x25\x30" "P" + std::to_string(round * 10 + i));
        ASSERT_TRUE(WaitUntil([&] { return frame.SendQueueLength() == 0; }));
    }
    // This join runs no event loop, so SendTunnelFrame must not wait for the UI thread. If it did,
    // both threads would stop here.
    tunnel.join();
    // 40 tunnel requests and 40 entries make 80. The total is polled because the host may still be
    // reading after both senders have finished.
    ASSERT_TRUE(WaitUntil([&] {
        size_t entries = 0;
        for (const std::string& e : m_host->Events())
            entries += e.rfind("entry ", 0) == 0 || e.rfind("web GET ", 0) == 0;
        return entries == 80;
    }));
    for (const std::string& e : m_host->Events())
        EXPECT_EQ(e.find("bad"), std::string::npos) << e;
    // The last request and the last entry are compared in full, down to the final letter, so a
    // frame cut short would be noticed even if the host had accepted it.
    EXPECT_TRUE(Contains(m_host->Events(), "web GET T39" + std::string(200, 'x')));
    EXPECT_TRUE(Contains(m_host->Events(), "entry P39"));
}

// Disconnect acts by the state of the link. While down it leaves the closed-by-request mark alone;
// on a live link it also ends the link and sets that mark, which the next connection report uses
// to rebuild the windows.
TEST_F(HostLinkFrame, AnAutomationDisconnectClosesALiveLinkByRequest)
{
    StartHost("");
    CMainFrame& frame = Create();
    frame.Disconnect();  // down: only the request is forgotten
    EXPECT_FALSE(frame.IsClosedByRequest());
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost(); }));
    // The request is set first so that the check after Disconnect can show it being cleared.
    frame.SetLinkRequested(true);
    frame.Disconnect();
    EXPECT_FALSE(frame.IsLinkRequested());
    EXPECT_TRUE(frame.IsLinkEnded());
    EXPECT_TRUE(frame.IsClosedByRequest());
    EXPECT_TRUE(WaitHost("close"));
}

// Cancelling reaches the transport even when the link is already up, and the host sees an ordinary
// close.
TEST_F(HostLinkFrame, MessageOneThousandFortySixCancelsAConnection)
{
    StartHost("");
    CMainFrame& frame = Create();
    ConnectFrame(frame);
    ASSERT_TRUE(WaitUntil([&] { return frame.CanSendToHost(); }));
    platform::SendMessage(frame.Target(), CMainFrame::kMsgCancelConnect, 0, 0);
    EXPECT_TRUE(WaitHost("close"));
}

// Binding again must reuse the loaded library but run its initialisation a second time, since that
// step resets the link record.
TEST_F(HostLinkFrame, BindingTwiceLoadsOnceAndInitialisesTwice)
{
    CMainFrame& frame = Create();  // creation binds once
    EXPECT_EQ(frame.HostLinkLoads(), 1);
    EXPECT_EQ(frame.HostLinkInits(), 1);
    // The preset makes the transport write the session parameters into the record head.
    std::memset(frame.LinkRecord(), 0xEE, 8);
    EXPECT_TRUE(frame.BindHostLink());
    EXPECT_EQ(frame.HostLinkLoads(), 1);
    EXPECT_EQ(frame.HostLinkInits(), 2);
    // The record was filled with EE and this variable starts at -1, so a 0 can only come from the
    // second initialisation. memcpy reads the value without assuming that the offset is aligned.
    int32_t mode = -1;
    std::memcpy(&mode, frame.LinkRecord() + airtunnel::kModeOffset, 4);
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// Which library is bound depends on the application's key-login flag at the time of BindHostLink.
// The first frame is made before the flag is set and so keeps the ordinary transport throughout.
TEST_F(HostLinkFrame, TheKeyLoginBindsItsOwnTransportAndABrokenOneFailsWithStringOneHundredAndTwo)
{
    CMainFrame& frame = Create();
    // Writing the registry value is not enough: the application holds its own copy of the flag,
    // which ReadUKeyFlag refreshes.
    ASSERT_TRUE(platform::RegSetDWord(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\Settings\\UKey",
                                      "enable", 1));
    m_app->ReadUKeyFlag();
    ASSERT_TRUE(m_app->IsUKeyLogin());
    {
        CMainFrame key(*m_app);
        ASSERT_TRUE(key.BindHostLink());
        // The two transports fill different entries of the table, so code that connects has to
        // pick the entry that matches the login kind. The other one is null.
        EXPECT_NE(key.HostLink().connectKey, nullptr);
        EXPECT_EQ(key.HostLink().connect, nullptr);
    }
    // A library that cannot be loaded, found first in the program folder.
    testsupport::WriteFile(platform::ProgramFolder() + "/libAirTunnelKey.so", "not a library");
    // The answer is queued before the call because the failing bind opens its message box from
    // inside BindHostLink.
    m_boxes.Answer({platform::IDOK});
    CMainFrame other(*m_app);
    EXPECT_FALSE(other.BindHostLink());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(102));
    EXPECT_EQ(m_boxes.Shown()[0].caption, "Kavlo 3");
    // A failed bind leaves this frame's table empty, while the table of the first frame is
    // untouched: bindings belong to a frame and are not shared.
    EXPECT_EQ(other.HostLink().send, nullptr);
    EXPECT_TRUE(frame.HostLink().send != nullptr);
}

// The tunnel's replies reaching its connections: ListenerFrameTest.cpp.
TEST_F(HostLinkFrame, TunnelHostTextsAreShownInABox)
{
    // The returned frame is not needed, because the receive callback is static and finds the main
    // frame by itself.
    Create();
    std::string text = TunnelBlock(160, 0);
    // The text starts at byte 11 and runs over bytes 16 and 17, where a data block carries its
    // connection id. Spaces fill the rest, and the mark in byte 159 shows whether the last byte is
    // left out.
    std::memcpy(&text[11], "HOST SAYS HELLO", 15);
    std::memset(&text[26], ' ', 160 - 26);
    text[159] = '!';
    m_boxes.Answer({platform::IDOK});
    Receive(text);
    ASSERT_TRUE(WaitUntil([&] { return m_boxes.Shown().size() == 1; }));
    // 160 - 12 = 148 bytes from byte 11 end at byte 158, so the box shows the trailing spaces but
    // not the final mark.
    EXPECT_EQ(m_boxes.Shown()[0].text, text.substr(11, 160 - 12));
    EXPECT_EQ(m_boxes.Shown()[0].flags, platform::MB_ICONINFORMATION);
}

// The session table of a connection report.
const char* const kFiveSessions = R"(
    00 1C          # length 28: header and five entries
    00             # type 0, the connection report
    00 01 02 21 01 # terminal session, RID 21, SID 1
    00 01 02 22 02 # terminal session, RID 22, SID 2
    1F 00 00 24 06 # kind 31: a special session
    07 00 00 25 07 # kind 7: a session shown only with -t
    00 01 02 23 85 # terminal session, RID 23, SID 5 with the flag bit
)";

// The parameter tells whether the program is started with -t, which shows the session kinds that
// are otherwise hidden.
class SessionTableFrame : public HostLinkFrame, public testing::WithParamInterface<bool> {};

// Follows one report into the slot table, the application's counts and the session windows, then
// applies the same list once more to show that open windows are kept.
TEST_P(SessionTableFrame, AConnectionReportFillsTheSlotsAndOpensTheGrantedSessions)
{
    {
        const bool showAll = GetParam();
        CMainFrame& frame = Create(showAll ? std::vector<std::string>{"-KavloStartOuter", "-t"}
                                           : std::vector<std::string>{"-KavloStartOuter"});
        Receive(Packet(kFiveSessions));
        EXPECT_TRUE(frame.IsLinkUp());
        EXPECT_EQ(frame.PacketThread(), std::this_thread::get_id());
        SessionSlotTable& table = m_app->SessionSlots();
        // Slots do not follow the packet: terminal sessions come first, the others after them. RID
        // 23 is last in the packet but takes slot 2, ahead of kinds 31 and 7.
        const std::vector<std::pair<int, int>> kindSid = {{0, 1}, {0, 2}, {0, 5}, {31, 6}, {7, 7}};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(table.Slot(i).kind, kindSid[static_cast<size_t>(i)].first) << i;
            EXPECT_EQ(table.Slot(i).sid, kindSid[static_cast<size_t>(i)].second) << i;
            EXPECT_EQ(table.Slot(i).used, 1) << i;
        }
        // The last byte of an entry holds two values. 85 hex splits into the flag, its high bit,
        // and SID 5, its lower seven bits.
        EXPECT_EQ(table.Slot(2).flag, 1);
        EXPECT_EQ(table.Slot(2).rid, 0x23);
        EXPECT_EQ(table.Slot(0).flag, 0);
        EXPECT_EQ(table.Slot(5).used, 0);
        // The id list and the terminal count take in just the three entries of kind 0, while
        // SessionCount covers all five.
        EXPECT_EQ(m_app->SessionIdList(), "1,2,5");
        EXPECT_EQ(frame.TerminalSessionCount(), 3);
        EXPECT_EQ(m_app->SessionCount(), 5);
        EXPECT_EQ(table.Slot(0).active, 1);
        // Five session windows (kind 41's web panel: KavloWebPanelsTests); kind 7 hidden.
        const auto docs = Documents();
        // A hidden session still has a document and a window, so the count is five with and
        // without -t. Only the hidden mark of the window differs.
        ASSERT_EQ(docs.size(), 5u);
        EXPECT_EQ(docs[3]->SessionNumber(), 3);
        EXPECT_FALSE(frame.SessionTemplate().Frame(docs[3])->IsHiddenKind());
        EXPECT_EQ(docs[4]->SessionNumber(), 4);
        EXPECT_EQ(frame.SessionTemplate().Frame(docs[4])->IsHiddenKind(), !showAll);
        EXPECT_FALSE(frame.SessionTemplate().Frame(docs[0])->IsHiddenKind());
        EXPECT_TRUE(LogHas(frame, "Server(IP:) :  OK (Direct)"));
        EXPECT_TRUE(m_app->IsBrowserSessionEnded());
        EXPECT_TRUE(docs[0]->BannerPending());

        // The same list again through the session-table step opens nothing.
        const QPointer<CKavloDoc> kept = docs[0];
        // The stored table is fed back in unchanged. The QPointer catches a document that was
        // closed and replaced by a new one at the same address, which comparing raw pointers would
        // miss.
        m_app->ApplySessionList(5, reinterpret_cast<const uint8_t*>(frame.SessionTable().data()), false);
        EXPECT_EQ(Documents(), docs);
        EXPECT_FALSE(kept.isNull());
    }
}

INSTANTIATE_TEST_SUITE_P(ShowAllSessions, SessionTableFrame, testing::Bool());

// Reports after a lost link must not throw away the user's screens without need. What decides is
// the number of sessions and whether the link was closed by request.
TEST_F(HostLinkFrame, AfterTheLinkEndedOnlyAChangedCountRebuildsTheWindows)
{
    CMainFrame& frame = Create();
    // The length fields count the three header bytes and five per session: 3 + 10 = 13, 0D hex,
    // and 3 + 15 = 18, 12 hex.
    const std::string two = Packet("00 0D 00 | 00 00 00 21 01 | 00 00 00 22 02");
    const std::string three = Packet("00 12 00 | 00 00 00 21 01 | 00 00 00 22 02 | 00 00 00 23 03");
    // Watches documents: a closed one reads as null.
    const auto watch = [&] {
        // Guarded pointers are needed because the old documents may be deleted during a later
        // report. Reading a plain pointer after that would be undefined.
        std::vector<QPointer<CKavloDoc>> docs;
        for (CKavloDoc* doc : Documents())
            docs.emplace_back(doc);
        return docs;
    };
    const auto allClosed = [](const std::vector<QPointer<CKavloDoc>>& docs) {
        return std::all_of(docs.begin(), docs.end(), [](const QPointer<CKavloDoc>& d) { return d.isNull(); });
    };
    Receive(two);
    const auto first = watch();
    ASSERT_EQ(first.size(), 2u);

    frame.SetLinkEnded(true);
    Receive(two);
    EXPECT_EQ(watch(), first);
    EXPECT_FALSE(first[0].isNull());
    EXPECT_TRUE(frame.IsLinkEnded());
    EXPECT_FALSE(frame.IsLogWindowShown());  // opened and closed again

    // The count goes from two to three, so all windows are rebuilt, including those of the two
    // sessions that were already open.
    Receive(three);
    EXPECT_EQ(Documents().size(), 3u);
    EXPECT_TRUE(allClosed(first));

    // Closed by request: the same count rebuilds too, once.
    const auto rebuilt = watch();
    frame.SetClosedByRequest(true);
    Receive(three);
    EXPECT_TRUE(allClosed(rebuilt));
    // The report uses up the mark. The identical report that follows therefore keeps its windows,
    // where a mark left set would close them each time.
    EXPECT_FALSE(frame.IsClosedByRequest());
    const auto kept = watch();
    Receive(three);
    EXPECT_EQ(watch(), kept);
}

class ProxyFrame : public HostLinkFrame {
protected:
    // Create calls this before it makes the frame, so the frame finds the proxy settings in place
    // from the start.
    void Configure(AppSettings& settings) override
    {
        settings.mulKavlo.UseProxy = 1;
        std::strcpy(settings.mulKavlo.ServerName[0], "10.1.2.3");
        std::strcpy(settings.proxy.ProxyName, "192.168.9.9");
        settings.proxy.ServerPort[0] = 1080;
        settings.proxy.ServerPort[1] = 3128;
    }
};

TEST_F(ProxyFrame, TheReportTellsTheProxyInTheLogAndTheTitle)
{
    CMainFrame& frame = Create();
    struct Case {
        int kind;
        const char* suffix;
    };
    // The proxy type selects the port: type 0 takes ServerPort[0] and type 1 takes ServerPort[1].
    // Type 2 prints the literal text <PORT> instead of a number.
    for (const Case& c : {Case{0, "(SOCKET5 PROXY : 192.168.9.9:1080)"}, Case{1, "(HTTP PROXY : 192.168.9.9:3128)"},
                          Case{2, "(additive PROXY : 192.168.9.9:<PORT>)"}}) {
        m_app->Settings().proxy.Type = c.kind;
        EXPECT_EQ(frame.ProxyDescription(), c.suffix);
    }
    // The loop leaves the type at 2, which is why the log line and the title below carry the third
    // description.
    Receive(Packet("00 08 00 | 00 00 00 21 01"));
    EXPECT_TRUE(LogHas(frame, "Server(IP:10.1.2.3) :  OK(additive PROXY : 192.168.9.9:<PORT>)"));
    EXPECT_EQ(frame.windowTitle().toStdString(), "Kavlo 3 -10.1.2.3(additive PROXY : 192.168.9.9:<PORT>)");
}

TEST_F(HostLinkFrame, HostDataGoesToTheSessionOfItsSidAndRid)
{
    CMainFrame& frame = Create();
    // The third session shares its RID with the second and its SID with the first, so routing by
    // either value alone could pick the wrong document.
    Receive(Packet("00 12 00 | 00 00 00 21 01 | 00 00 00 22 02 | 00 00 00 22 01"));
    const auto docs = Documents();
    ASSERT_EQ(docs.size(), 3u);
    // On the UI thread, so no view timer takes the blocks before they are counted.
    const std::string reply = HostData(0x22, 0x02, 0x07, "\x02" "HELLO\x03");
    frame.DispatchHostPacket(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    EXPECT_EQ(docs[0]->QueuedCount(), 0u);
    EXPECT_EQ(docs[1]->QueuedCount(), 1u);
    EXPECT_EQ(docs[2]->QueuedCount(), 0u);
    // With the block above this makes 101. The document's queue ends at kMaxQueued, so a host that
    // sends faster than the view paints cannot make it grow without limit.
    for (int i = 1; i < 101; ++i)
        frame.DispatchHostPacket(reinterpret_cast<const uint8_t*>(reply.data()), reply.size());
    EXPECT_EQ(docs[1]->QueuedCount(), CKavloDoc::kMaxQueued);

    // Through the callback: the view paints it.
    const std::string painted = HostData(0x21, 0x01, 0x00, "\x02" "ARRIVED\x03");
    Receive(painted);
    // Painting happens from the event loop after the callback has returned, so the screen text has
    // to be waited for.
    EXPECT_TRUE(WaitUntil([&] { return docs[0]->ScreenLines().find("ARRIVED") != std::string::npos; }));
}

// Raw logging works ahead of the session lookup: no connection report has come, so no session is
// open, and the data still reaches the file.
TEST_F(HostLinkFrame, WithRawDataOnHostDataIsAppendedToTheRawDataFile)
{
    const std::string folder = testsupport::MakeTempFolder("raw");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The file is expected in the working directory, so the test moves to an empty folder before
    // the frame is made and moves back at the end for the tests that follow.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    CMainFrame& frame = Create({"-KavloStartOuter", "-rawdata"});
    ASSERT_TRUE(frame.RawDataLogging());
    const std::string one = HostData(0x21, 0x01, 0x07, "\x02" "ONE\x03");
    const std::string two = HostData(0x21, 0x01, 0x07, "\x02" "TWO\x03");
    Receive(one);
    Receive(two);
    // Ten bytes precede the frame data, and byte 9 is the last of them, the DID. The file
    // therefore holds 07 and the frame for each packet, one after the other with no separator.
    EXPECT_EQ(testsupport::ReadFile(folder + "/RAWDATA.TXT"), one.substr(9) + two.substr(9));
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(HostLinkFrame, AnAutomationClientGetsTheOpenSessionsAndTheFlaggedEntries)
{
    CMainFrame& frame = Create();
    ASSERT_TRUE(frame.StartAutomationObjects());
    testsupport::BusClient client("client");
    // The client listens first and then calls Advise, so the application is held by the time the
    // report is handled and no event can slip by unheard.
    ASSERT_TRUE(client.Listen("/Application", "Kavlo3.IApplication", "ReceiveCurConf"));
    client.Call(QDBusConnection::sessionBus().baseService(), "/Application", "Kavlo3.IApplication", "Advise");
    ASSERT_TRUE(m_app->IsApplicationHeld());
    Receive(Packet("00 12 00 | 00 00 00 21 81 | 00 00 00 22 02 | 00 01 02 23 85"));
    EXPECT_EQ(frame.Application()->Sessions().Count(), 3);
    // 1034 is posted: the flagged entries go to the client once the frame is idle.
    ASSERT_TRUE(WaitUntil([&] { return !client.Received("ReceiveCurConf").isEmpty(); }));
    // The entries with SID bytes 81 and 85 have the high bit set and are passed on as they came,
    // five bytes each with the bit still in place. The one with 02 is left out.
    EXPECT_EQ(client.Received("ReceiveCurConf")[0].arguments().value(0).toByteArray().toStdString(),
              Hex("00 00 00 21 81 00 01 02 23 85"));
}

// Each kind of unusable packet must leave a trace in the log and nothing else. Only an unknown
// packet type brings up a message box.
TEST_F(HostLinkFrame, PacketsThatCannotBeReadAreDroppedAndTold)
{
    CMainFrame& frame = Create();
    Receive(Packet("00 08 00 | 00 00 00 21 01"));
    struct Case {
        const char* name;
        std::string packet;
        const char* logged;  // null: nothing logged
    };
    // The short packet has 9 bytes, one too few to reach the DID. The third claims 20 hex, 32
    // bytes, but brings 6. The first log text needs its count of 11 to carry the zero byte that
    // serves as its end mark.
    const std::vector<Case> cases = {
        {"no session", HostData(0x1A, 0x03, 0, "\x02" "X\x03"),
         nullptr},  // checked below with string 41508
        {"short host data", Packet("00 09 01 | 00 01 00 01 21 01"), "Host data packet of 9 bytes dropped"},
        {"length field unlike the block", Packet("00 20 05 | 41 42 00"), "its length field says 32 bytes, 6 arrived"},
        {"log text", HostPacket(5, std::string("LINK READY\0", 11)), "LINK READY"},
        {"log text without end", HostPacket(5, "NO END"), "Host log text of 6 bytes dropped: no end mark"},
    };
    for (const Case& c : cases) {
        Receive(c.packet);
        if (c.logged)
            EXPECT_TRUE(LogHas(frame, c.logged)) << c.name << "\n" << frame.ConnectionLog();
    }
    // The log shows the RID in lower-case hex, so 1A appears as 1a.
    const std::string noSession = platform::LoadString(41508) + " RID[1a] SID[3]";
    EXPECT_TRUE(LogHas(frame, noSession));
    const auto unknownBoxes = [&] {
        size_t n = 0;
        for (const auto& box : m_boxes.Shown())
            n += box.text == platform::LoadString(61448);
        return n;
    };
    EXPECT_EQ(unknownBoxes(), 0u);

    // Nothing is logged while an automation client asked for the link, nor for an empty text.
    const size_t lines = frame.ConnectionLogLines();
    frame.SetLinkRequested(true);
    Receive(HostData(0x1A, 0x03, 0, "\x02" "X\x03"));
    Receive(HostPacket(5, ""));
    Receive(HostPacket(5, std::string("\0", 1)));
    EXPECT_EQ(frame.ConnectionLogLines(), lines);

    // Types 7 and 9 are unknown.
    m_boxes.Answer({platform::IDOK, platform::IDOK});
    Receive(HostPacket(7, "A"));
    Receive(HostPacket(9, ""));
    EXPECT_EQ(unknownBoxes(), 2u);
}

// The message carries a kind and a 1 or 0 that sets or clears its bit in the status word. Low
// kinds also send the new word with a detail text to a held client.
TEST_F(HostLinkFrame, TheStatusWordAndItsEvent)
{
    CMainFrame& frame = Create();
    ASSERT_TRUE(frame.StartAutomationObjects());
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 12, 1);
    EXPECT_EQ(frame.StatusWord(), CMainFrame::kStatusConnecting);
    testsupport::BusClient client("client");
    ASSERT_TRUE(client.Listen("/Application", "Kavlo3.IApplication", "StatusChange"));
    client.Call(QDBusConnection::sessionBus().baseService(), "/Application", "Kavlo3.IApplication", "Advise");
    ASSERT_TRUE(m_app->IsApplicationHeld());
    // Kinds from 10 on change the word without an event.
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 12, 0);
    EXPECT_EQ(frame.StatusWord(), 0u);

    // Kind 0 sets bit 0, giving 1, and kind 2 sets bit 2, giving 1 + 4 = 5. The detail text is set
    // between them, so the first event still carries the default text and the second the new one.
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 0, 1);
    frame.SetStatusDetail("Connected to host");
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 2, 1);
    // Unknown kinds change nothing.
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 7, 1);
    EXPECT_EQ(frame.StatusWord(), 5u);
    // Events are queued for the client, so they are flushed before waiting for them to arrive over
    // the bus.
    frame.FlushAutomation();
    ASSERT_TRUE(WaitUntil([&] { return client.Received("StatusChange").size() >= 2; }));
    // The word of the event offset and of the unknown kind never reached the client.
    const auto events = client.Received("StatusChange");
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].arguments().value(0).toInt(), 1);
    EXPECT_EQ(events[0].arguments().value(1).toByteArray(), "No Detail Infomation");
    EXPECT_EQ(events[1].arguments().value(0).toInt(), 5);
    EXPECT_EQ(events[1].arguments().value(1).toByteArray(), "Connected to host");
}

// Menus are replaced at the first link-up and left alone at later ones. A guarded pointer to the
// popup shows whether it was rebuilt.
TEST_F(HostLinkFrame, TheFirstLinkUpRunsItsOneTimeActionsOnce)
{
    CMainFrame& frame = Create();
    Receive(Packet("00 08 00 | 00 00 00 21 01"));
    // A rebuild of the batch menu replaces its popup: the old one goes.
    const QPointer<QMenu> reported = frame.BatchMenu();
    ASSERT_FALSE(reported.isNull());
    EXPECT_EQ(frame.PlugInMenu(), nullptr);
    // The first link-up builds the batch menu again and creates the plug-in menu. The second,
    // identical message must do neither, which is why the popup taken in between has to survive
    // it.
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 1, 1);
    EXPECT_TRUE(reported.isNull());
    const QPointer<QMenu> firstLinkUp = frame.BatchMenu();
    platform::SendMessage(frame.Target(), CMainFrame::kMsgLinkStatus, 1, 1);
    EXPECT_FALSE(firstLinkUp.isNull());
    EXPECT_NE(frame.PlugInMenu(), nullptr);
    EXPECT_EQ(frame.StatusWord() & CMainFrame::kStatusConnected, CMainFrame::kStatusConnected);
}

TEST_F(HostLinkFrame, TheLogWindowKeepsItsNewestLinesAndStartsWithTheWholeLog)
{
    CMainFrame& frame = Create();
    for (int i = 1; i <= 200; ++i)
        frame.AddLogLine("line " + std::to_string(i));
    // The window is opened after 200 lines have been logged. It takes them as one single entry, so
    // the limit on its entries counts them as one.
    frame.OnCommand(CMainFrame::kCmdShowLogWindow);
    ASSERT_TRUE(frame.IsLogWindowShown());
    CLogView* view = frame.LogView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->Lines().size(), 1u);
    EXPECT_EQ(view->Lines()[0], frame.ConnectionLog());
    EXPECT_NE(view->Lines()[0].find("line 200"), std::string::npos);
    // The first entry goes with the four oldest when the kept list reaches 80.
    for (int i = 1; i <= 79; ++i)
        frame.AddLogLine("more " + std::to_string(i));
    EXPECT_EQ(view->Lines().size(), 80u);
    frame.AddLogLine("more 80");
    ASSERT_EQ(view->Lines().size(), 76u);
    EXPECT_NE(view->Lines()[0].find("more 5"), std::string::npos);

    frame.OnCommand(CMainFrame::kCmdShowLogWindow);
    // The same command closes an open window, but the view is destroyed later from the event loop,
    // so its end is waited for.
    EXPECT_TRUE(WaitUntil([&] { return frame.LogView() == nullptr; }));
    EXPECT_FALSE(frame.IsLogWindowShown());
}

TEST_F(HostLinkFrame, EightyOneLinesInAnOpenLogWindowShowLinesSixToEightyOne)
{
    CMainFrame& frame = Create();
    EXPECT_TRUE(m_app->OpenWindowByDocName("NoSuchWindow"));  // an unknown name opens the log window
    CLogView* view = frame.LogView();
    ASSERT_NE(view, nullptr);
    for (int i = 1; i <= 81; ++i)
        frame.AddLogLine("line " + std::to_string(i));
    ASSERT_EQ(view->Lines().size(), 76u);
    EXPECT_NE(view->Lines().front().find("line 6"), std::string::npos);
    EXPECT_NE(view->Lines().back().find("line 81"), std::string::npos);
    const QString shown = view->toPlainText();
    EXPECT_TRUE(shown.contains("line 6\n") || shown.contains("line 6\r"));
    EXPECT_FALSE(shown.contains("line 5\n") || shown.contains("line 5\r"));
    // The TDE template opens a session window of its own.
    EXPECT_TRUE(m_app->OpenWindowByDocName("SessionTDEDoc"));
    ASSERT_EQ(frame.TdeTemplate().Documents().size(), 1u);
    EXPECT_EQ(frame.TdeDocuments().size(), 1u);
}

TEST_F(HostLinkFrame, TheConnectionLogKeepsItsNewestTenThousandLines)
{
    CMainFrame& frame = Create();
    // Five lines too many push out n0 to n4, so n5 is the oldest one left. The carriage return in
    // the search keeps n4 from matching n40.
    for (size_t i = 0; i < CMainFrame::kMaxLogLines + 5; ++i)
        frame.AddLogLine("n" + std::to_string(i));
    EXPECT_EQ(frame.ConnectionLogLines(), CMainFrame::kMaxLogLines);
    EXPECT_EQ(frame.ConnectionLog().find("n4\r"), std::string::npos);
    EXPECT_NE(frame.ConnectionLog().find("- n5\r\n"), std::string::npos);
}

TEST_F(HostLinkFrame, EnterInTheLogWindowWhileDownSignsIn)
{
    StartHost("user AGENT1 secret\n");
    CMainFrame& frame = Create();
    GiveAccount(frame);
    // The frame's own first sign-in (timer 118, 400 ms after creation) is not this case's:
    // with a link slow to come up it would make a second attempt.
    frame.KillTimer(118);
    frame.OnCommand(CMainFrame::kCmdShowLogWindow);
    ASSERT_NE(frame.LogView(), nullptr);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and be sent a second time below.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(frame.LogView(), &enter);
    EXPECT_TRUE(WaitHost("signin AGENT1 6"));
    EXPECT_TRUE(WaitUntil([&] { return frame.CanSendToHost(); }));
    // An attempt is recognised by the line that a starting sign-in writes to the log. Moving one
    // position past each hit keeps the search from finding the same one again.
    const auto attempts = [&] {
        size_t n = 0;
        for (size_t at = 0; (at = frame.ConnectionLog().find("Connecting to server", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    EXPECT_EQ(attempts(), 1u);
    // While up, Enter signs in no more.
    QApplication::sendEvent(frame.LogView(), &enter);
    // Lets anything the key press may have posted run first, so that a late second attempt would
    // be counted.
    QApplication::processEvents();
    EXPECT_EQ(attempts(), 1u);
    // Commands nobody handles yet are recorded.
    frame.OnCommand(32899);
    EXPECT_EQ(frame.LaterCalls().back(), "Command 32899");
}

} // namespace
