// Session documents on the real input engine and undo library, without a window.
#include "SessionTestHost.h"

#include "platform/Paths.h"
#include "platform/Resources.h"
#include "support/TestSupport.h"
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/session/core/SessionCipher.h"

#include <gtest/gtest.h>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

// One typed text and what it must leave behind. The cursor is a cell number counted from the top
// left, row * 80 + column, so 81 means row 1, column 1.
struct TypedCase {
    const char* name;
    std::string text;
    std::string rows;
    int cursor;
};

class InputTextTest : public testing::TestWithParam<TypedCase> {};

TEST_P(InputTextTest, TypesTheTextAsTheEngineReadsIt)
{
    TestHost host;
    auto doc = host.Open(0);
    doc->InputText(GetParam().text);
    EXPECT_EQ(Rows(*doc), GetParam().rows);
    EXPECT_EQ(doc->CurrentSet().state.cursor, GetParam().cursor);
    EXPECT_TRUE(host.frames.empty());
}

// In "ABC\rX" the return goes back to column 0 of the same row, so X replaces A and the cursor
// ends at 1. At column 0 a return changes nothing, which is why "A\n\rB" moves down one row. The
// marks 0x10 and 0x7F each fill a cell, and a GBK character fills two, one per byte. The literal
// after \x7F is split because B is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputTextTest,
    testing::Values(
        TypedCase{"LineFeedIsANewLine", "AB\nC", "00|AB\n01|C\n", 81},
        TypedCase{"ReturnOffColumnZero", "ABC\rX", "00|XBC\n", 1},
        TypedCase{"ReturnAtColumnZeroDoesNothing", "A\n\rB", "00|A\n01|B\n", 81},
        TypedCase{"StartOfEntryMark", "\x10RT", "00|<SOE>RT\n", 3},
        TypedCase{"TabStopMark", "A\x7F" "B", "00|A\x7F" "B\n", 3},
        TypedCase{"GbkKept", "\xD6\xD0\xCE\xC4", "00|\xD6\xD0\xCE\xC4\n", 4},
        TypedCase{"OtherControlsDropped", "A\x02\x1B\t" "B\x1F", "00|AB\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is 2000 characters for a screen of 24 * 80 = 1920 cells. The 80 X's must have gone from
// the top, leaving an A in every cell; text that stopped or wrapped at the end would leave X's
// behind.
TEST(InputTextTest, ALongTextKeepsItsLast1920Characters)
{
    TestHost host;
    auto doc = host.Open(0);
    doc->InputText(std::string(80, 'X') + std::string(1920, 'A'));
    EXPECT_EQ(std::string(doc->CurrentSet().text.cells, 1920), std::string(1920, 'A'));
}

TEST(TransmitTest, HandsTheFrameWithBothAddressWordsAndLogsTheMaskedEntry)
{
    TestHost host;
    auto doc = host.Open(3, 0x21, 0x05, 12);
    // 0x10 starts the entry and 0x01 transmits it. The literal is split after \x10 because the A
    // of AV would otherwise be taken as a third hex digit.
    doc->InputText("\x10" "AV PEKSHA\x01");
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_EQ(host.frames[0].address1, 0);   // the terminal kind
    EXPECT_EQ(host.frames[0].address2, 12);  // the slot's first kept byte
    const std::string& frame = host.frames[0].frame;
    // A frame opens with 0x01 and then the RID and SID of the slot the document was opened with;
    // 0x03 closes it.
    EXPECT_EQ(frame.substr(0, 3), "\x01\x21\x05");
    EXPECT_NE(frame.find("AV PEKSHA"), std::string::npos);
    EXPECT_EQ(frame.back(), '\x03');
    EXPECT_TRUE(doc->IsWaitingReply());
    EXPECT_EQ(doc->CurrentHistory().entries, std::vector<std::string>{"AV PEKSHA"});

    // The reply ends the wait left by the first transmit. Without it the keyboard would still be
    // locked and the second entry could not go out.
    ASSERT_TRUE(doc->QueueReceived(Reply("OK")));
    ASSERT_TRUE(doc->OnReceiveTick());
    doc->InputText("\x10SI:12345/SECRET/81\x01");
    EXPECT_EQ(host.frames.size(), 2u);
    // The log masks each field after the first slash with six asterisks whatever its length, so
    // the two characters of "81" look the same as the six of "SECRET". The frame count above shows
    // that the entry itself was still sent.
    EXPECT_EQ(host.sessionLog, (std::vector<std::string>{">AV PEKSHA", ">SI:12345/******/******"}));
}

// An entry taken by the member hook reaches it trimmed and in capitals: "cid 123" arrives as "CID
// 123" and " ID:88" as "ID:88". With a back-office address set, the hook's answer decides whether
// a frame is queued as well.
TEST(TransmitTest, MemberEntriesTheMemberHookTakesQueueNothing)
{
    RecordingHooks hooks;
    TestHost host;
    host.backOffice = true;
    auto doc = host.Open(0);
    for (const char* entry : {"cid 123", " ID:88", "ULS X"}) {
        doc->InputFunctionKey(383);
        doc->InputText(std::string("\x10") + entry + "\x01");
        doc->SetWaitingReply(false);
    }
    EXPECT_TRUE(host.frames.empty());
    EXPECT_EQ(hooks.member.taken, (std::vector<std::string>{"CID 123", "ID:88", "ULS X"}));

    hooks.member.take = false;  // a hook that declines: the entry goes to the host
    doc->InputFunctionKey(383);
    doc->InputText("\x10" "CID 9\x01");
    EXPECT_EQ(host.frames.size(), 1u);

    host.backOffice = false;  // no back-office address: the hook is not asked
    hooks.member.taken.clear();
    // The declined entry really went to the host, so the document now waits for a reply. One has
    // to arrive before the next entry can be transmitted.
    ASSERT_TRUE(doc->QueueReceived(Reply("OK")));
    doc->OnReceiveTick();
    doc->InputFunctionKey(383);
    doc->InputText("\x10" "ID 1\x01");
    EXPECT_TRUE(hooks.member.taken.empty());
    // The two frames are the declined "CID 9" and this "ID 1"; the three entries the hook took
    // added none.
    EXPECT_EQ(host.frames.size(), 2u);
}

TEST(ReceiveTest, AQueuedBlockIsPaintedOnTheNextTickAndReportedAfterwards)
{
    RecordingHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    // The second argument is the DID the block carries. The RID and SID in the hook's line below
    // are the defaults of Open, printed in hex like the DID.
    RcvData block = Reply("1. CA1501 PEKSHA\r\n2. MU5101 PEKSHA", 0x31);
    block.headerA = 0;
    block.headerB = 7;
    ASSERT_TRUE(doc->QueueReceived(block));
    // Queueing just stores the block. Painting and the hook call both wait for the tick, so
    // neither may show yet.
    EXPECT_EQ(Rows(*doc), "");
    EXPECT_TRUE(hooks.events.empty());
    ASSERT_TRUE(doc->OnReceiveTick());
    EXPECT_EQ(Rows(*doc), "00|1. CA1501 PEKSHA\n01|2. MU5101 PEKSHA\n");
    EXPECT_EQ(hooks.events.front(), "receive A=0 B=7 RID=21 SID=5 DID=31");
    EXPECT_NE(hooks.lastReceiveText.find("2. MU5101 PEKSHA"), std::string::npos);
    // The DID of the block stays in the screen state, where the next outgoing frame picks it up.
    EXPECT_EQ(doc->CurrentSet().state.did, 0x31);
    // With the queue empty a tick reports that it had nothing to do.
    EXPECT_FALSE(doc->OnReceiveTick());
}

// The queue holds 100 blocks. A block that finds it full is refused with false and the waiting
// ones stay; after one tick there is room again.
TEST(ReceiveTest, TheHundredAndFirstBlockIsDropped)
{
    TestHost host;
    auto doc = host.Open(0);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(doc->QueueReceived(Reply("R" + std::to_string(i)))) << i;
    EXPECT_FALSE(doc->QueueReceived(Reply("LAST")));
    EXPECT_EQ(doc->QueuedCount(), 100u);
    doc->OnReceiveTick();
    EXPECT_TRUE(doc->QueueReceived(Reply("AFTER")));
}

// A notice the host pushes inside session data is kept and shown, never painted; any
// other reply, XML or not, is painted as before.
TEST(ReceiveTest, APushedNoticeGoesToTheFrameNotToTheScreen)
{
    RecordingHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    const std::string page = platform::ProgramFile("KavloMessage.html");
    // The body is escaped inside the XML. Parsing turns it into "<b>DEAL</b>" for the notice, and
    // the page writer escapes it again, so the host's markup appears in the page as plain text
    // inside the link.
    const std::string news = "<Response><Data><Message><Type>News</Type><From>Hotel</From>"
                             "<Url>https://h.example/deal</Url><Body>&lt;b&gt;DEAL&lt;/b&gt;</Body>"
                             "<Option>1</Option></Message></Data></Response>";
    ASSERT_TRUE(doc->QueueReceived(Reply(news)));
    // The tick returns true although nothing is painted: a notice counts as a handled block, but
    // the receive hook does not hear of it.
    ASSERT_TRUE(doc->OnReceiveTick());
    EXPECT_EQ(Rows(*doc), "");
    EXPECT_TRUE(hooks.events.empty());
    ASSERT_EQ(host.scrollMsgs.size(), 1u);
    EXPECT_EQ(host.scrollMsgs[0], (ScrollMsg{"News", "Hotel", "https://h.example/deal", "<b>DEAL</b>", "1"}));
    EXPECT_EQ(host.messagePageShows, 1);
    std::string written;
    ASSERT_TRUE(platform::ReadWholeFile(page, written));
    EXPECT_NE(written.find("<a href=\"https://h.example/deal\">&lt;b&gt;DEAL&lt;/b&gt;</a>"), std::string::npos);

    // A web-page notice opens its pane and leaves the news page as it was.
    ASSERT_TRUE(doc->QueueReceived(Reply("<Response><Data><Message><Type>WebPage</Type><From>Car</From>"
                                         "<Url>https://c.example/</Url></Message></Data></Response>")));
    doc->OnReceiveTick();
    // The pane is asked for with the notice's sender and address. The notice still joins the kept
    // messages, so their count rises to 2 while the news page is not shown again.
    EXPECT_EQ(host.panes, std::vector<std::string>{"Car https://c.example/"});
    EXPECT_EQ(host.scrollMsgs.size(), 2u);
    EXPECT_EQ(host.messagePageShows, 1);
    std::string after;
    ASSERT_TRUE(platform::ReadWholeFile(page, after));
    EXPECT_EQ(after, written);

    // This is well-formed XML but no notice, so it must reach the screen letter for letter.
    ASSERT_TRUE(doc->QueueReceived(Reply("<Reply>SEATS</Reply>")));
    doc->OnReceiveTick();
    EXPECT_EQ(Rows(*doc), "00|<Reply>SEATS</Reply>\n");
    EXPECT_EQ(host.scrollMsgs.size(), 2u);

    // A page that cannot be written is not shown, and the log says why.
    ASSERT_EQ(::chmod(platform::ProgramFolder().c_str(), 0500), 0);
    // Mode 0500 leaves the folder readable, but an ordinary user can create or rename nothing in
    // it. The mode is put back straight after the tick, before any check, so a failing check
    // cannot leave the folder locked.
    ASSERT_TRUE(doc->QueueReceived(Reply(news)));
    doc->OnReceiveTick();
    ::chmod(platform::ProgramFolder().c_str(), 0700);
    // Permission bits do not hold back root, for whom the page is written after all. These checks
    // therefore run for ordinary users alone.
    if (::geteuid() != 0) {
        EXPECT_EQ(host.messagePageShows, 1);
        ASSERT_FALSE(host.logLines.empty());
        EXPECT_NE(host.logLines.back().find("could not be written"), std::string::npos);
    }
    // The notice is kept even when its page could not be written.
    EXPECT_EQ(host.scrollMsgs.size(), 3u);
}

// The plain block [N][text][check], padded, encrypted by the openssl program.
std::string EncryptedFrame(const std::string& text, int checkDelta = 0)
{
    // N counts itself as well: two length bytes, the text and the check byte. The 22 characters of
    // "HX7K2M -EOT SUCCESSFUL" give 25, stored high byte first as 00 19.
    const int n = static_cast<int>(text.size()) + 3;
    std::string block = {static_cast<char>(n >> 8), static_cast<char>(n & 0xFF)};
    block += text;
    // The check covers the text without the length bytes. A checkDelta other than 0 spoils it
    // while the rest of the block stays well formed, so the receiver can object to nothing but the
    // check.
    block += static_cast<char>(ComputeXorCheck(reinterpret_cast<const uint8_t*>(text.data()),
                                               static_cast<uint32_t>(text.size())) + checkDelta);
    // DES works on blocks of 8 bytes and -nopad makes openssl refuse any other length. Rounding up
    // takes 25 to (25 + 7) / 8 * 8 = 32; N tells the receiver where the real content ends.
    block.resize((block.size() + 7) / 8 * 8, '\0');
    // Single DES sits in OpenSSL's legacy provider. Naming a provider stops the default one from
    // loading by itself, so both are named. The key and IV must equal those the test puts into
    // SessionEncryption().
    auto run = testsupport::RunProgram({"openssl", "enc", "-des-cbc", "-nopad", "-provider", "legacy",
                                        "-provider", "default", "-K", "0123456789ABCDEF", "-iv",
                                        "FEDCBA9876543210"},
                                       block);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return "\x02" + run.out + "\x03";
}

TEST(ReceiveTest, AnEncryptedFrameIsDecryptedAndABadOneDroppedWithALogLine)
{
    SessionEncryption().on = true;
    std::memcpy(SessionEncryption().key, testsupport::Hex("0123456789ABCDEF").data(), 8);
    std::memcpy(SessionEncryption().iv, testsupport::Hex("FEDCBA9876543210").data(), 8);
    TestHost host;
    auto doc = host.Open(0);
    RcvData good;
    good.data = EncryptedFrame("HX7K2M -EOT SUCCESSFUL");
    // The length is set by hand and has to match the data; cipher bytes can hold any value,
    // including zero, so no terminator could mark the end.
    good.length = static_cast<uint32_t>(good.data.size());
    ASSERT_TRUE(doc->QueueReceived(good));
    doc->OnReceiveTick();
    EXPECT_EQ(Rows(*doc), "00|HX7K2M -EOT SUCCESSFUL\n");

    RcvData bad = good;
    bad.data = EncryptedFrame("SHOULD NOT SHOW", 1);
    bad.length = static_cast<uint32_t>(bad.data.size());
    doc->QueueReceived(bad);
    doc->OnReceiveTick();
    // The bad frame must leave the earlier screen untouched, neither painting its text nor
    // clearing what was there.
    EXPECT_EQ(Rows(*doc), "00|HX7K2M -EOT SUCCESSFUL\n");
    // Exactly one line: the good frame logged nothing, and the bad one was reported once.
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_NE(host.logLines[0].find("check byte"), std::string::npos);
}

TEST(DocumentTest, CursorEntryTextAndRawSends)
{
    TestHost host;
    auto doc = host.Open(0, 0x21, 0x05);
    std::string entry = "kept";
    // Without a start-of-entry mark the result is -1 and the string is emptied, so old text in it
    // cannot pass for an entry.
    EXPECT_EQ(doc->GetEntryText(entry), -1);
    EXPECT_EQ(entry, "");
    doc->InputText("AB\x10RT ABC");
    // The result is the cell of the mark: A and B fill cells 0 and 1, so the mark is at 2. The
    // text handed back begins after it.
    EXPECT_EQ(doc->GetEntryText(entry), 2);
    EXPECT_EQ(entry, "RT ABC");
    doc->SetCursor(5, 7);
    EXPECT_EQ(doc->CurrentSet().state.cursor, 5 * 80 + 7);
    doc->SetCursor(30, 99);  // clamped
    // Row 30 and column 99 are held to row 23 and column 79, which is cell 1919, the last on the
    // screen.
    EXPECT_EQ(doc->CurrentSet().state.cursor, 23 * 80 + 79);

    doc->QueueReceived(Reply("OK", 0x31));
    doc->OnReceiveTick();
    doc->SendRawText("RT");
    ASSERT_EQ(host.frames.size(), 1u);
    // In order: 01, RID 21, SID 05, DID 31 taken from the reply just painted, 02, the letters R
    // and T, and 03.
    EXPECT_EQ(FrameHex(host.frames[0]), "01 21 05 31 02 52 54 03");
    EXPECT_EQ(host.frames[0].address2, 12);
    // Waiting for the reply: the cursor stays.
    const int cursor = doc->CurrentSet().state.cursor;
    doc->SetCursor(0, 0);
    EXPECT_EQ(doc->CurrentSet().state.cursor, cursor);
    // After a raw send, clearing this flag and taking in a reply gives the document back to the
    // keyboard, so the typed entry below can be sent.
    doc->SetWaitingReply(false);
    doc->QueueReceived(Reply("OK", 0x31));
    doc->OnReceiveTick();
    doc->InputText("\x10X\x01");
    // The engine's own wait: the keyboard stays locked for the reply.
    doc->SetWaitingReply(false);
    const int locked = doc->CurrentSet().state.cursor;
    doc->SetCursor(0, 0);
    EXPECT_EQ(doc->CurrentSet().state.cursor, locked);
    // If the cursor had been at 0 anyway, the check above would pass even with the lock broken.
    EXPECT_NE(locked, 0);
}

const KavloStringEntry kStrings[] = {{42, "\xA3\xA8\xD5\xFD\xD4\xDA\xD4\xCB\xD0\xD0\xC5\xFA\xB4\xA6\xC0\xED...\xA3\xA9"}};

TEST(BatchTest, OneEntryPerReplyWithTheRunningTextInTheTitle)
{
    // The running text in the title comes from the language tables. The test installs its own
    // table and then looks for that same string.
    platform::InstallLanguageTables("KavloCn", kStrings);
    TestHost host;
    auto doc = host.Open(0);
    const std::string running = kStrings[0].text;
    BatchJob job;
    job.commands = {"\r\n<SOE>RT ABC123<XMIT>", "\r\n<SOE>PN<XMIT>"};
    // The first entry goes out from within StartBatch; each later one is played by the tick that
    // takes in the reply before it. The batch ends with the reply to its last entry, not when that
    // entry is sent, so the title still carries the running text after the second frame.
    doc->StartBatch(job);
    EXPECT_TRUE(doc->IsRunningBatch());
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_NE(host.frames[0].frame.find("RT ABC123"), std::string::npos);
    EXPECT_NE(doc->Title().find(running), std::string::npos);

    doc->QueueReceived(Reply("PAGE 1"));
    doc->OnReceiveTick();
    ASSERT_EQ(host.frames.size(), 2u);
    EXPECT_NE(host.frames[1].frame.find("PN"), std::string::npos);
    EXPECT_NE(doc->Title().find(running), std::string::npos);

    doc->QueueReceived(Reply("PAGE 2"));
    doc->OnReceiveTick();
    EXPECT_EQ(host.frames.size(), 2u);
    EXPECT_FALSE(doc->IsRunningBatch());
    EXPECT_EQ(doc->Title().find(running), std::string::npos);
}

TEST(BatchTest, AnEntryWithoutTransmitIsTypedAndWaitsForTheUser)
{
    TestHost host;
    auto doc = host.Open(0);
    BatchJob job;
    job.commands = {"\r\n<SOE>SD1Y<TAB>1", "\r\n<SOE>RT<XMIT>"};
    doc->StartBatch(job);
    EXPECT_TRUE(host.frames.empty());
    // The leading line break of a batch entry does not move it down, since the mark lands on row
    // 0, and <TAB> comes out as a blank.
    EXPECT_EQ(Rows(*doc), "00|<SOE>SD1Y 1\n");
    EXPECT_TRUE(doc->IsRunningBatch());
    EXPECT_FALSE(doc->IsWaitingReply());
    doc->InputText("\x01");  // the user sends it; its reply plays the next entry
    ASSERT_EQ(host.frames.size(), 1u);
    doc->QueueReceived(Reply("OK"));
    doc->OnReceiveTick();
    ASSERT_EQ(host.frames.size(), 2u);
    EXPECT_NE(host.frames[1].frame.find("RT"), std::string::npos);
}

TEST(BatchTest, CtrlKeysStartTheirBatches)
{
    TestHost host;
    host.batches.resize(20);
    // Ctrl+F10 plays batch 9 and Ctrl+9 plays batch 19, so the function keys and the digits use
    // different parts of one list. A key with no batch of its own, such as Ctrl+F11, returns false
    // and sends nothing.
    host.batches[9].commands = {"<SOE>F10<XMIT>"};
    host.batches[19].commands = {"<SOE>N9<XMIT>"};
    auto doc = host.Open(0);
    EXPECT_TRUE(doc->StartBatchForKey("Ctrl+F10"));
    ASSERT_EQ(host.frames.size(), 1u);
    EXPECT_NE(host.frames[0].frame.find("F10"), std::string::npos);
    doc->OnStopBatch();
    doc->SetWaitingReply(false);
    doc->QueueReceived(Reply("OK"));
    doc->OnReceiveTick();
    EXPECT_TRUE(doc->StartBatchForKey("Ctrl+9"));
    ASSERT_EQ(host.frames.size(), 2u);
    EXPECT_NE(host.frames[1].frame.find("N9"), std::string::npos);
    EXPECT_FALSE(doc->StartBatchForKey("Ctrl+F11"));
}

TEST(ReplyHandOffTest, HooksSeeTheStepsInOrder)
{
    RecordingHooks hooks;
    hooks.waitingForDetr = true;
    // The PNR collection is one object shared by the whole program, so state left by another test
    // has to be cleared first.
    colorscreen::ResetPnrCollectForTests();
    TestHost host;
    auto doc = host.Open(0);
    doc->InputText("\x10" "DETR:TN/999-1234567890\x01");
    doc->SetWaitingRtkt(true);
    // With the collection running and its first page still pending, the reply below must make the
    // document ask for that page itself.
    colorscreen::ThePnrCollect().PnrCollectState = colorscreen::kPnrCollectCollecting;
    colorscreen::ThePnrCollect().PnrCollectFirstPagePending = true;
    doc->QueueReceived(Reply("PASSENGER: ZHANG/SAN\r\nAUTO UNLOCK PID"));
    doc->OnReceiveTick();
    // The first event already comes when the entry is transmitted, before any reply; the rest
    // follow from the tick. The name in step 5 is read from the PASSENGER line, and step 2 answers
    // the unlock text in the reply.
    EXPECT_EQ(hooks.events,
              (std::vector<std::string>{"1 refund status", "receive A=0 B=0 RID=21 SID=5 DID=31",
                                        "2 auto unlock pid", "3 refund confirmation",
                                        "4 refund reply", "5 ticket info ZHANG/SAN|", "6 rtkt reply"}));
    // Step 8 asked for the first page, as a raw entry.
    ASSERT_EQ(host.frames.size(), 2u);
    // The first four bytes are 01, RID, SID and DID. What follows is the raw entry between 02 and
    // 03.
    EXPECT_EQ(host.frames[1].frame.substr(4), "\x02PF\x03");
    EXPECT_FALSE(colorscreen::ThePnrCollect().PnrCollectFirstPagePending);

    hooks.events.clear();
    hooks.waitingForDetr = false;
    doc->ClearScreen();
    // The entry is put into the history by hand, so the next reply counts as the answer to an RT
    // without a further frame being sent.
    doc->CurrentHistory().entries.push_back("RT HX7K2M");
    doc->QueueReceived(Reply("1.ZHANG/SAN HX7K2M\r\n2. CA1501 Y SA12DEC PEKSHA HK1 +"));
    doc->OnReceiveTick();
    EXPECT_EQ(hooks.events,
              (std::vector<std::string>{"receive A=0 B=0 RID=21 SID=5 DID=31", "3 refund confirmation",
                                        "4 refund reply", "7 rt reply"}));
    ASSERT_EQ(host.frames.size(), 3u);
    // The "+" at the end of the reply says more pages follow, so the collection asks for the next
    // one. The reply after it has no "+", which completes the collection without another frame.
    EXPECT_EQ(host.frames[2].frame.substr(4), "\x02PN\x03");

    doc->QueueReceived(Reply("3. MU5101 Y SA13DEC SHAPEK HK1"));
    doc->OnReceiveTick();
    EXPECT_EQ(colorscreen::ThePnrCollect().PnrCollectState, colorscreen::kPnrCollectComplete);
    EXPECT_EQ(host.frames.size(), 3u);
}

TEST(ReplyHandOffTest, AnRtktAnswerIsJoinedOverItsPages)
{
    RecordingHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    doc->SetWaitingRtkt(true);
    doc->InputText("\x10RTKT:9991234567890\x01");
    doc->QueueReceived(Reply("TKT 1234567890 CNY880.00 3\r\n+"));
    doc->OnReceiveTick();
    ASSERT_EQ(host.frames.size(), 2u);
    // The first page ends in "+", so the document sends "pn" and holds the page back. The hook
    // gets the text once the last page is in, joined and with the "+" taken out.
    EXPECT_EQ(host.frames[1].frame.substr(4), "\x02pn\x03");
    EXPECT_TRUE(hooks.rtktPages.empty());
    doc->QueueReceived(Reply("TAX 50.00 CN"));
    doc->OnReceiveTick();
    EXPECT_NE(hooks.rtktPages.find("CNY880.00"), std::string::npos);
    EXPECT_NE(hooks.rtktPages.find("TAX 50.00 CN"), std::string::npos);
    EXPECT_EQ(hooks.rtktPages.find('+'), std::string::npos);
    EXPECT_FALSE(doc->IsWaitingRtkt());
}

// A refusal has to end the wait at once; otherwise the next unrelated reply would be handed to the
// hook as a ticket page.
TEST(ReplyHandOffTest, ARefusedRtktEndsTheWait)
{
    RecordingHooks hooks;
    TestHost host;
    auto doc = host.Open(0);
    doc->SetWaitingRtkt(true);
    doc->QueueReceived(Reply("NO TICKET FOUND,CHECK TKT NUMBER"));
    doc->OnReceiveTick();
    EXPECT_FALSE(doc->IsWaitingRtkt());
    doc->QueueReceived(Reply("LATER REPLY"));
    doc->OnReceiveTick();
    EXPECT_TRUE(hooks.rtktPages.empty());
}

TEST(UndoTest, TwoUndosShowTheScreenBeforeTheFirstEntryAndRedoBringsItBack)
{
    TestHost host;
    auto doc = host.Open(0);
    doc->InputText("A");
    // Each InputText call makes one undo step, which holds the cursor as well as the cells:
    // undoing both calls returns it to 0, and one redo brings it to 1.
    doc->InputText("B");
    EXPECT_EQ(Rows(*doc), "00|AB\n");
    EXPECT_TRUE(doc->UndoScreen());
    EXPECT_EQ(Rows(*doc), "00|A\n");
    EXPECT_TRUE(doc->UndoScreen());
    EXPECT_EQ(Rows(*doc), "");
    EXPECT_EQ(doc->CurrentSet().state.cursor, 0);
    EXPECT_TRUE(doc->RedoScreen());
    EXPECT_EQ(Rows(*doc), "00|A\n");
    EXPECT_EQ(doc->CurrentSet().state.cursor, 1);
}

TEST(UndoTest, KeysMoveDownWhenAnEarlierSessionCloses)
{
    TestHost host;
    auto first = host.Open(0, 0x21, 1, 12, 0);
    auto second = host.Open(1, 0x21, 2, 12, 1);
    auto third = host.Open(2, 0x21, 3, 12, 2);
    first->InputText("ONE");
    second->InputText("TWO");
    third->InputText("THREE");
    first.reset();
    // The sessions move in rising order, so each goes to a position that has just become free.
    // UndoKey(0) is 0 at position 0 and 4 at position 1, so every position covers four keys and
    // the third session must find its undo and redo steps under its new ones.
    second->SetPosition(0);
    third->SetPosition(1);
    EXPECT_EQ(second->UndoKey(0), 0);
    EXPECT_EQ(third->UndoKey(0), 4);
    EXPECT_TRUE(third->UndoScreen());
    EXPECT_EQ(Rows(*third), "");
    EXPECT_TRUE(second->UndoScreen());
    EXPECT_EQ(Rows(*second), "");
    EXPECT_TRUE(second->RedoScreen());
    EXPECT_EQ(Rows(*second), "00|TWO\n");
}

TEST(DocumentTest, TitleSettingsAndLife)
{
    TestHost host;
    host.technicalTitle = true;
    {
        auto doc = host.Open(4, 0x2A, 0x0B);
        EXPECT_EQ(doc->SessionNumber(), 4);
        // The ids are printed in hex without leading zeros, so 0x0B shows as "b". The DID is 0
        // because no block has arrived yet.
        EXPECT_EQ(doc->Title(), "Session4 4 (RID=2a,SID=b,DID=0)");
        EXPECT_EQ(doc->LinkColor(), 0x104u);
        EXPECT_FALSE(doc->IsAuxiliary());
        host.active = doc.get();
        EXPECT_TRUE(doc->IsActiveSession());
    }
    // Read after the inner scope has destroyed the document, so the count covers its whole life.
    EXPECT_EQ(host.loginTimerRestarts, 1);
}

} // namespace
