/*
 * Drives a terminal-side link through its Init, Connect, Send and Disconnect calls and checks what
 * goes out on the wire and what comes back as blocks and messages. HostLink runs the terminal
 * against a scripted host that logs events, RawWire against a bare peer whose bytes each test
 * writes itself, and further tests run proxies, a Python peer and the host program as child
 * processes. Blocks are compared as hex text and letters as messages such as "1074 6". The link
 * works asynchronously, so tests wait for the link to come up before they send entries, and poll
 * for results instead of reading them at once.
 */
#include "TransportHarness.h"

#include "combrel/core/Encoder.h"
#include "combrel/core/Statement.h"
#include "peers/HostSim.h"
#include "transport/MatipCodec.h"
#include "transport/MatipVendor.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <memory>

using testsupport::Hex;
using testsupport::ToHex;
using testsupport::WaitUntil;
using namespace transporttest;

namespace {

// These bytes head the frames that Entry and ReplyBlock build. 1A 03 is also the end of the
// session entry that the bare peer confirms with.
constexpr uint8_t kRid = 0x1A;
constexpr uint8_t kSid = 0x03;
constexpr uint8_t kDid = 0x21;

// An entry as the screen builds it: SOH RID SID DID STX, two cursor bytes, text, ETX.
std::string Entry(const std::string& text)
{
    // The text "DA" becomes 01 1A 03 21 02 25 30 44 41 03, ten bytes. No terminating NUL belongs
    // to the frame, so callers pass its size.
    return std::string("\x01") + char(kRid) + char(kSid) + char(kDid) + "\x02" + "\x25\x30" + text + "\x03";
}

// The type-1 block of a host reply to an entry sent with id and flag.
std::string ReplyBlock(const std::string& text, uint8_t id = 0, uint8_t flag = 1)
{
    // Unlike an entry, a reply has no cursor bytes between STX and the text.
    std::string frame = std::string("\x01") + char(kRid) + char(kSid) + char(kDid) + "\x02" + text + "\x03";
    // The flag sits in the high half of its byte: flag 1 becomes 0x10, flag 2 becomes 0x20. The
    // text "AB" gives 00 0E 01 00 10 00 01 1A 03 21 02 41 42 03, where 0x0E = 14 counts the two
    // length bytes, the type, the three bytes id, flag and zero, and the frame of eight. The zero
    // is appended as a char, since a string literal would lose it.
    return ToHex(*matip::BuildHostBlock(1, std::string(1, char(id)) + char(flag << 4) + '\0' + frame));
}

std::string ScriptFolder(const std::string& hostTxt)
{
    // The counter gives every call in this process its own folder name, script1, script2 and so
    // on, so one test's script does not overwrite another's.
    static int count = 0;
    std::string folder = testsupport::MakeTempFolder("script" + std::to_string(++count));
    testsupport::WriteFile(folder + "/host.txt", hostTxt);
    return folder;
}

bool Contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

class HostLink : public testing::Test {
public:
    // For tests whose script is a single host.txt. A test that needs tables or reply files beside
    // it fills the folder first and calls StartHostIn.
    void StartHost(const std::string& hostTxt, const std::string& cert = {}, const std::string& key = {})
    {
        StartHostIn(ScriptFolder(hostTxt), cert, key);
    }
    // Creates the host and starts it; an earlier host in the fixture is replaced. A failed ASSERT
    // leaves this helper but not the calling test, so a test that must stop there wraps the call
    // in ASSERT_NO_FATAL_FAILURE.
    void StartHostIn(const std::string& folder, const std::string& cert = {}, const std::string& key = {})
    {
        hostsim::Options options;
        options.scriptFolder = folder;
        options.tlsCert = cert;
        options.tlsKey = key;
        host = std::make_unique<hostsim::HostSim>(options);
        std::string error;
        ASSERT_TRUE(host->Start(&error)) << error;
    }
    // Looks through the whole event list at each poll, so an event logged before the call counts
    // too. The text must match a complete event, not a part of one.
    bool WaitHost(const std::string& event)
    {
        return WaitUntil([&] { return Contains(host->Events(), event); });
    }
    // Needs a started host, because the port is read from it. Entries sent before the link is up
    // would not reach the wire, so the helper returns only after link-up or a failed wait.
    void ConnectUp(bool encrypted = false)
    {
        term.Connect(host->Port(), encrypted);
        ASSERT_TRUE(term.WaitLinkUp());
    }
    // The id and flag come back in the host's reply. The defaults here and in ReplyBlock are the
    // same, so a plain entry and its expected reply match without naming them.
    void SendEntry(const std::string& text, uint8_t id = 0, uint8_t flag = 1)
    {
        std::string frame = Entry(text);
        term.api.Send(frame.data(), static_cast<int>(frame.size()), id, flag);
    }

    // Declared before the host, so it is destroyed after it: the host goes away while the terminal
    // still exists.
    Terminal term;
    std::unique_ptr<hostsim::HostSim> host;
};

TEST(AirTunnelInit, NullRecordFailsAndThePresetWritesTheRecordHead)
{
    Terminal term;
    EXPECT_EQ(term.api.Init(nullptr, nullptr), 0);
    EXPECT_EQ(term.api.Init(nullptr, [](const unsigned char*, int) {}), 0);

    // The filler differs from every byte the preset writes, so a head that Init touched without
    // being asked would show.
    std::memset(term.record.data(), 0x5A, 12);
    EXPECT_EQ(term.api.Init(term.record.data(), nullptr), 1);
    EXPECT_EQ(ToHex(std::string(term.record.begin(), term.record.begin() + 12)), ToHex(std::string(12, 0x5A)))
        << "without the preset flag the head stays as it is";

    // The integers are compared as they lie in memory, four bytes with the lowest first; the four
    // one-byte fields follow at offsets 8 to 11.
    term.record[airtunnel::kPresetFlagOffset] = 1;
    EXPECT_EQ(term.api.Init(term.record.data(), nullptr), 1);
    // int32 mode 0, int32 type 4 (ASCII), STYP 1, MPX 10, HDR 10 (none), PRES 0001 (P1024B)
    EXPECT_EQ(ToHex(std::string(term.record.begin(), term.record.begin() + 12)),
              "00 00 00 00 04 00 00 00 01 02 02 01");
}

TEST_F(HostLink, SignInBlockSessionOpenAndConfirmation)
{
    StartHost("user AGENT1 secret\nsessions 00 00 00 1A 03 00 00 00 1A 84\n");
    ConnectUp();
    // The session table comes before the link state. Two table entries of five bytes make a block
    // of 2 + 1 + 10 = 13 = 0x0D bytes; the link state is type 03 with the value 01 for up.
    std::vector<std::string> blocks = term.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "00 0D 00 00 00 00 1A 03 00 00 00 1A 84");
    EXPECT_EQ(blocks[1], "00 04 03 01");
    EXPECT_TRUE(term.WaitMessage("1074 6"));

    ASSERT_EQ(host->SignInBlocks().size(), 1u);
    // Offsets in the block: length at 0, user at 2, first part of the client info at 18, hardware
    // address at 34, zeros at 40, second part of the client info at 62, zeros from 93 on.
    std::string b = host->SignInBlocks()[0];
    const char* info = reinterpret_cast<const char*>(term.clientInfo);
    // 0xA2 is 162, so the length field counts itself. The last comparison below, 162 - 93 = 69
    // zero bytes up to the end, also proves the block's full size.
    EXPECT_EQ(ToHex(b.substr(0, 2)), "00 A2");
    EXPECT_EQ(b.substr(2, 16), std::string("AGENT1") + std::string(10, '\0'));
    EXPECT_EQ(b.substr(18, 16), std::string(info, 16));
    EXPECT_EQ(ToHex(b.substr(34, 6)), "00 00 00 00 00 00") << "the loopback adapter has no hardware address";
    EXPECT_EQ(b.substr(40, 22), std::string(22, '\0'));
    EXPECT_EQ(b.substr(62, 31), std::string(info + 16, 31));
    EXPECT_EQ(b.substr(93), std::string(162 - 93, '\0'));
    EXPECT_TRUE(WaitHost("open 01 FE 00 11 14 10 00 A1 00 00 00 00 00 00 00 00 00"));

    // The password travels in the sign-in block only: no block, letter or host event shows it.
    const std::string password = "secret";
    // Guards the searches below: if the client info did not start with this password, they would
    // find nothing and pass without testing anything.
    ASSERT_EQ(std::string(info, password.size()), password);
    term.Settle();
    for (const std::string& b : term.Blocks()) {
        // Blocks are kept as hex text, so the password has to be searched for in hex. Messages and
        // events are plain text and are searched directly.
        EXPECT_EQ(b.find(ToHex(password)), std::string::npos) << b;
    }
    for (const std::string& m : term.Messages()) {
        EXPECT_EQ(m.find(password), std::string::npos) << m;
    }
    for (const std::string& e : host->Events()) {
        EXPECT_EQ(e.find(password), std::string::npos) << e;
    }
}

// The first adapter with an IPv4 address and a hardware address, from /sys, or nothing.
bool FindAdapter(std::string& address, std::string& mac)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // getifaddrs can list an interface without an address, so the pointer is tested before the
        // family is read through it.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) {
            continue;
        }
        std::string text = testsupport::ReadFile(std::string("/sys/class/net/") + a->ifa_name + "/address");
        char buf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, buf, sizeof buf);
        address = buf;
        mac.clear();
        // Drops the colons and the final newline: "02:42:ac:11:00:02" becomes "0242ac110002".
        for (char c : text) {
            if (c != ':' && c != '\n') {
                mac += c;
            }
        }
        // An adapter without a usable address file gives a short text, and a virtual one may give
        // all zeros. Either keeps the loop going to the next adapter.
        found = mac.size() == 12 && mac != "000000000000";
    }
    // Reached on a hit as well as at the end of the list, since the loop stops through its
    // condition and not through a return.
    freeifaddrs(list);
    return found;
}

TEST_F(HostLink, SignInBlockCarriesTheAdapterAddressOfTheLocalAddress)
{
    std::string address, mac;
    if (!FindAdapter(address, mac)) {
        GTEST_SKIP() << "no adapter with a hardware address";
    }
    StartHost("");
    std::memset(term.clientInfo + 16, ' ', 15);
    std::memcpy(term.clientInfo + 16, address.data(), address.size());
    ConnectUp();
    ASSERT_EQ(host->SignInBlocks().size(), 1u);
    // The six bytes must be those of the adapter whose IPv4 address was written into the client
    // info above.
    EXPECT_EQ(ToHex(host->SignInBlocks()[0].substr(34, 6)), ToHex(Hex(mac))) << address;
}

TEST_F(HostLink, EntriesAnsweredFromTheReplyTableElseEchoed)
{
    std::string folder = ScriptFolder("replies table.txt\n");
    testsupport::WriteFile(folder + "/table.txt", "DA => da.txt\n");
    testsupport::WriteFile(folder + "/da.txt", "AGENT 1A 03 PID 4711\n");
    ASSERT_NO_FATAL_FAILURE(StartHostIn(folder));
    ConnectUp();

    // Id 1A and flag 2 must return in the reply, the flag as 0x20. The newline at the end of
    // da.txt is not part of the expected text.
    SendEntry("DA", 0x1A, 2);
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("AGENT 1A 03 PID 4711", 0x1A, 2)));
    // No table row matches, so the host echoes the entry. The echo lacks the two cursor bytes that
    // Entry put in front of the text.
    SendEntry("AV PEKSHA");
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("AV PEKSHA")));
    EXPECT_TRUE(WaitHost("entry AV PEKSHA"));
}

TEST_F(HostLink, EncryptedEntryIsDecryptedByTheHost)
{
    StartHost("key 0123456789ABCDEF\niv 1122334455667788\n");
    ConnectUp();
    // The send pump's framing: DES-CBC over [N BE][text][xor], zero-padded, between STX and ETX.
    std::string text = std::string("\x25\x30", 2) + "RT HELLO";
    // The length counts itself, the text and the check byte: 2 + 10 + 1 = 13, written as 00 0D.
    // The text is 10 bytes because the two cursor bytes are encrypted along with it.
    size_t n = text.size() + 3;
    std::string plain;
    plain.push_back(static_cast<char>(n >> 8));
    plain.push_back(static_cast<char>(n & 0xFF));
    plain += text;
    uint8_t check = 0;
    // The check byte covers the text alone, without the length in front.
    for (unsigned char c : text) {
        check ^= c;
    }
    plain.push_back(static_cast<char>(check));
    // Rounds up to whole DES blocks of eight: 13 becomes (13 + 7) / 8 * 8 = 16. A multiple of
    // eight stays as it is. The host needs the length field to tell the text from the zero
    // padding.
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    DES_cblock key, iv;
    std::memcpy(key, Hex("0123456789ABCDEF").data(), 8);
    std::memcpy(iv, Hex("1122334455667788").data(), 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    std::string cipher(plain.size(), '\0');
    // DES_ncbc_encrypt writes the last cipher block back into iv, so iv no longer holds the start
    // value after this call.
    DES_ncbc_encrypt(reinterpret_cast<const unsigned char*>(plain.data()), reinterpret_cast<unsigned char*>(cipher.data()),
                     static_cast<long>(plain.size()), &schedule, &iv, DES_ENCRYPT);
    // Only the part between STX and ETX is encrypted; the host reads the idents in clear. The
    // cipher bytes may include 0x00 or 0x03, so the end of the frame has to be found by its size.
    std::string frame = std::string("\x01") + char(kRid) + char(kSid) + char(kDid) + "\x02" + cipher + "\x03";
    term.api.Send(frame.data(), static_cast<int>(frame.size()), 0, 1);
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("RT HELLO")));
    EXPECT_TRUE(WaitHost("entry RT HELLO"));
}

// A statement as the printing program types it: the command DES-encrypted under the key of
// the id, scrambled, wrapped; cut into rows of 80 as the screen sends a long entry.
std::string TypedStatement(const std::string& id, const std::string& command)
{
    const std::string hex = Encoder().DesEncryptHex(command, static_cast<int>(command.size()), combrel::BuildStatementKey(id));
    const std::string statement = combrel::BuildStatement(id, combrel::ScrambleCommand(hex));
    std::string rows;
    // A statement of 170 characters becomes rows of 80, 80 and 10, joined by two line breaks. The
    // break goes in front of every row but the first, so the text does not end with one.
    for (size_t at = 0; at < statement.size(); at += 80) {
        rows += (at ? "\r\n" : "") + statement.substr(at, 80);
    }
    return rows;
}

TEST_F(HostLink, StatementsAreReadAsAHostReadsThemAndAnsweredFromTheTable)
{
    std::string folder = ScriptFolder("statements table.txt\n");
    // The order of the rows matters. A command starting "BRIMQUELL-PRINV 781" also starts with the
    // shorter prefix, so the longer one has to stand first to be reached.
    testsupport::WriteFile(folder + "/table.txt", "# prefix => envelope form\n"
                                                  "BRIMQUELL-PRINV 781 => receipt.xml plain\n"
                                                  "BRIMQUELL-PRINV => other.xml plain\n");
    // "张伟" in GBK.
    testsupport::WriteFile(folder + "/receipt.xml", "<Response><Flag>S</Flag><ServiceType>RECEIPT</ServiceType>"
                                                    "<RECEIPT><NAME>\xD5\xC5\xCE\xB0 A</NAME></RECEIPT></Response>\r\n");
    testsupport::WriteFile(folder + "/other.xml", "<Response><ServiceType>X</ServiceType><X/><X></X></Response>");
    ASSERT_NO_FATAL_FAILURE(StartHostIn(folder));
    ConnectUp();

    // The first row whose prefix starts the command answers; the Chinese is shifted out.
    const std::string command = "BRIMQUELL-PRINV 7812345678901,{ITTN=0000000005}||TIME=101530";
    // The id is the number in the command followed by its TIME value: 7812345678901 and 101530.
    // The other statements in this test are built the same way.
    SendEntry(TypedStatement("7812345678901101530", command));
    // Compared with receipt.xml, three elements are added right after the opening tag, the two GBK
    // characters are enclosed in 1B 0E and 1B 0F, and the line break at the end of the file is
    // gone.
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("<Response><Encryption>N</Encryption><Method>0</Method><COMPRESS>N</COMPRESS>"
                                          "<Flag>S</Flag><ServiceType>RECEIPT</ServiceType><RECEIPT><NAME>"
                                          "\x1B\x0E\xD5\xC5\xCE\xB0\x1B\x0F A</NAME></RECEIPT></Response>")))
        << testing::PrintToString(host->Events());
    EXPECT_TRUE(WaitHost("statement " + command));
    // This number starts with 123, so the first row does not match and the shorter prefix answers
    // with other.xml.
    SendEntry(TypedStatement("1234567101530", "BRIMQUELL-PRINV 1234567,{ITTN=1}||TIME=101530"));
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("<Response><Encryption>N</Encryption><Method>0</Method><COMPRESS>N</COMPRESS>"
                                          "<ServiceType>X</ServiceType><X/><X></X></Response>")));
    // No row, and no statement at all.
    SendEntry(TypedStatement("7812345678901101531", "BRIMQUELL-VTINV 7812345678901||TIME=101531"));
    EXPECT_TRUE(WaitHost("statement BRIMQUELL-VTINV 7812345678901||TIME=101531"));
    // Both the needle and the block are hex with the same spacing, so a part of the reply can be
    // searched for. Only the newest block is looked at, and the wait goes on until it is the
    // refusal.
    EXPECT_TRUE(WaitUntil([&] {
        const auto blocks = term.Blocks();
        return !blocks.empty() && blocks.back().find(ToHex("<Flag>F</Flag><ErrorReason>NO ANSWER FOR THIS COMMAND")) != std::string::npos;
    }));
    SendEntry("<Statement><Info1>1</Info1><Info2>XYZ</Info2></Statement>");
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("INVALID STATEMENT")));
    EXPECT_TRUE(WaitHost("bad-statement"));
}

TEST(HostSimScript, StatementTablesAreCheckedRowByRow)
{
    // An empty error means that the script must load; otherwise the text has to occur somewhere in
    // the message. An empty envelope means that no e.xml is written.
    struct Case {
        std::string row, envelope, error;
    };
    // With "both" the number 31 is accepted and 32 refused. The last two rows show that
    // ServiceType must be present and must name an element that exists: X is named, but the
    // envelope has only Y.
    const std::vector<Case> cases = {
        {"A => e.xml plain", "<Response><ServiceType>X</ServiceType><X>1</X></Response>", ""},
        {"A => e.xml both 31", "<Response><ServiceType>X</ServiceType><X>1</X></Response>", ""},
        {"A => e.xml encrypted", "", "t.txt:2: FORM is"},
        {"A => e.xml both 32", "", "t.txt:2: FORM is"},
        {"A => e.xml compressed 3", "", "t.txt:2: FORM is"},
        {"A => e.xml zipped", "", "t.txt:2: FORM is"},
        {"A e.xml plain", "", "t.txt:2: expected COMMAND-PREFIX => ENVELOPE-FILE FORM"},
        {"A => missing.xml plain", "", "cannot read"},
        {"A => e.xml plain", "<Response><X>1</X></Response>", "e.xml: no ServiceType"},
        {"A => e.xml plain", "<Response><ServiceType>X</ServiceType><Y>1</Y></Response>", "e.xml: no ServiceType"},
    };
    for (const Case& c : cases) {
        const std::string folder = ScriptFolder("statements t.txt\n");
        testsupport::WriteFile(folder + "/t.txt", "# comment\n" + c.row + "\n");
        if (!c.envelope.empty()) {
            testsupport::WriteFile(folder + "/e.xml", c.envelope);
        }
        std::string error;
        // Loads the script without starting a host, so a refusal can be checked by its message.
        const auto script = hostsim::LoadScript(folder, &error);
        if (c.error.empty()) {
            ASSERT_TRUE(script) << c.row << ": " << error;
            EXPECT_EQ(script->statements.size(), 1u);
        } else {
            EXPECT_FALSE(script) << c.row;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.row << ": " << error;
        }
    }
}

TEST_F(HostLink, VendorCommandsReachTheHost)
{
    StartHost("on news text NEWS OF THE DAY\n");
    ConnectUp();
    EXPECT_EQ(term.api.KeepAlive(), 1);
    // 27 shows up as 1B in the host's event below.
    EXPECT_EQ(term.api.QueryNews(1, 27, 1), 1);
    std::string answer(256, '\x42');
    EXPECT_EQ(term.api.SendHash(answer.data(), 256), 1);
    EXPECT_EQ(term.api.SendImgIdentify(answer.data(), 256), 1);
    // The image is the last command sent on the connection. Once the host has logged it, the three
    // earlier events must be in the list, so they are checked without waiting.
    EXPECT_TRUE(WaitHost("image 256"));
    std::vector<std::string> events = host->Events();
    EXPECT_TRUE(Contains(events, "keepalive"));
    EXPECT_TRUE(Contains(events, "news 01 1B 01"));
    EXPECT_TRUE(Contains(events, "hash 256"));
    // The host's text arrives as a block of type 6 with a NUL behind it.
    EXPECT_TRUE(term.WaitBlock(ToHex(*matip::BuildHostBlock(6, std::string("NEWS OF THE DAY") + '\0'))));
}

TEST_F(HostLink, DisconnectDoesNotWaitForACallbackThatWaitsForIt)
{
    StartHost("");
    ConnectUp();
    // The terminal's callback hands each block synchronously to its user-interface thread,
    // which may be the very thread that is disconnecting.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inCallback = false;
    // Called with each block as hex text. Characters 6 and 7 are the third byte, the block type,
    // so this holds only replies (01) and lets other blocks pass.
    SetBlockHook([&](const std::string& hex) {
        if (hex.substr(6, 2) == "01") {
            inCallback = true;
            released.wait();
        }
    });
    SendEntry("HOLD");
    // The disconnect must not start before the callback is blocked, or the test would not cover
    // the case it is for.
    ASSERT_TRUE(WaitUntil([&] { return inCallback.load(); }));
    auto disconnect = std::async(std::launch::async, [&] { return term.api.Disconnect(); });
    // The zero wait polls the future without blocking. This is an EXPECT on purpose: leaving the
    // test here would destroy the future first, and its destructor waits for a Disconnect that may
    // be waiting for the callback, which has not been released yet.
    EXPECT_TRUE(WaitUntil([&] { return disconnect.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          std::chrono::seconds(2)));
    release.set_value();
    EXPECT_EQ(disconnect.get(), 1);
    EXPECT_TRUE(WaitHost("close")) << "the session close still leaves once the callback returns";
    EXPECT_TRUE(term.WaitLinkDown());
    // The hook refers to local variables of this test, so it has to be removed before they go out
    // of scope.
    SetBlockHook({});
}

TEST_F(HostLink, CallbacksComeOneAtATimeFromTheIoThreadAndLinkDownLast)
{
    StartHost("");
    ConnectUp();
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::vector<std::string> returned; // blocks in the order their callbacks returned
    std::atomic<int> inside = 0;
    std::atomic<int> overlaps = 0;
    std::atomic<bool> sleeping = false;
    SetBlockHook([&](const std::string& hex) {
        // The counter is zero whenever no callback is running. Any other value on entry means that
        // a second callback began before the first had finished.
        if (inside.fetch_add(1) != 0) {
            ++overlaps;
        }
        if (hex.substr(6, 2) == "01") {
            sleeping = true;
            // Holds the callback open long enough for the test to send or disconnect meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        // Keeps the type byte and the one after it: "01 00" is a reply with id 0, "03 00" the link
        // going down. Recorded at the end of the callback, so the list shows the order of return.
        returned.push_back(hex.substr(6, 5));
        inside.fetch_sub(1);
    });
    auto slowReply = [&](const std::string& text) {
        // Cleared before sending, so the wait below sees the callback of this reply and not the
        // one before it. The ASSERT leaves only the lambda.
        sleeping = false;
        SendEntry(text);
        ASSERT_TRUE(WaitUntil([&] { return sleeping.load(); }));
    };

    // A frame too long for the link asks for a log text while a reply is being handed out.
    slowReply("SLOW ONE");
    std::string big(matip::kMaxFrameSize + 1, 'x');
    term.api.Send(big.data(), static_cast<int>(big.size()), 0, 0);
    // Waits until the log text has been handed out, so that its place between the two replies is
    // fixed when the lists are compared.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(mutex);
        return std::count(returned.begin(), returned.end(), "05 41") == 1;
    }));

    // Another thread disconnects while the next reply is being handed out.
    slowReply("SLOW TWO");
    auto disconnect = std::async(std::launch::async, [&] { return term.api.Disconnect(); });
    EXPECT_EQ(disconnect.get(), 1);
    ASSERT_TRUE(term.WaitLinkDown());
    SetBlockHook({});
    EXPECT_EQ(overlaps.load(), 0) << "two callbacks ran at once";
    std::lock_guard lock(mutex);
    EXPECT_EQ(threads.size(), 1u) << "every callback on the connection's own thread";
    // The blocks of the connect came before the hook was set, so the list starts with the first
    // reply. Link down is last, although Disconnect was called while the second reply was still in
    // its callback.
    EXPECT_EQ(returned, (std::vector<std::string>{"01 00", "05 41", "01 00", "03 00"}));
}

TEST_F(HostLink, HostReopenIsConfirmedAndTheSessionsReportedAgain)
{
    StartHost("on entry:REOPEN so\n");
    ConnectUp();
    SendEntry("REOPEN");
    EXPECT_TRUE(WaitHost("confirm 00"));
    // The first of the two came with the connect, the second after the reopen. Its length is 2 + 1
    // + 5 = 8 for a single session entry.
    EXPECT_TRUE(WaitUntil([&] { return term.Count("00 08 00 00 00 00 01 01") == 2; }));
    SendEntry("STILL UP");
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("STILL UP")));
    // Checked after another entry has made the round trip, so a link-down block caused by the
    // reopen would already be in the list.
    EXPECT_EQ(term.Count("00 04 03 00"), 0u);
}

// A host peer written from RFC 2351 alone (not from our codec) takes the session open.
struct RfcOpenCase {
    const char* name;
    int32_t mpx, hdr, pres; // record head; -1 for the preset
    // What the peer is expected to note about the session open, without the leading "SO ok ".
    const char* report;
};

class RfcPeer : public testing::TestWithParam<RfcOpenCase> {};

TEST_P(RfcPeer, AcceptsTheSessionOpenAndCarriesData)
{
    std::string folder = testsupport::MakeTempFolder(std::string("rfcpeer-") + GetParam().name);
    std::string ready = folder + "/port", report = folder + "/report";
    Child peer({"python3", testsupport::SourceDir() + "/tests/peers/rfc2351_peer.py", "--ready-file", ready,
                "--report", report});
    // The ready file appears when the peer has its port, and it holds that port number.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }));
    Terminal term;
    const RfcOpenCase& c = GetParam();
    // Cases with their own values write the record head themselves, two integers and then four
    // single bytes. For these Connect is told below not to use the preset, which would overwrite
    // the head.
    if (c.mpx >= 0) {
        int32_t head[2] = {0, 4}; // mode 0, ASCII
        std::memcpy(term.record.data(), head, sizeof head);
        term.record[airtunnel::kStypOffset] = 1;
        term.record[airtunnel::kMpxOffset] = static_cast<uint8_t>(c.mpx);
        term.record[airtunnel::kHdrOffset] = static_cast<uint8_t>(c.hdr);
        term.record[airtunnel::kPresOffset] = static_cast<uint8_t>(c.pres);
    }
    term.Connect(static_cast<uint16_t>(std::stoi(testsupport::ReadFile(ready))), false, "127.0.0.1", c.mpx < 0);
    ASSERT_TRUE(term.WaitLinkUp()) << testsupport::ReadFile(report);
    term.api.Send("ABC", 3, 0, 1);
    // The echo is 2 + 1 + 3 + 3 = 9 bytes long: length, type, the bytes id, flag and zero, and
    // "ABC".
    EXPECT_TRUE(term.WaitBlock("00 09 01 00 10 00 41 42 43"));
    EXPECT_EQ(term.api.Disconnect(), 1);
    EXPECT_EQ(peer.Wait(), 0);
    // Read after the peer has exited, so the report is complete. "DATA 6" counts the three bytes
    // in front of the frame and the three of "ABC"; SC stands last, for the Disconnect above.
    EXPECT_EQ(testsupport::ReadFile(report), std::string("SO ok ") + c.report + "\nDATA 6\nSC\n");
}

// The values of the record go out unchanged except for one: a presentation of 0 is sent as PRES=1,
// the same as the preset.
INSTANTIATE_TEST_SUITE_P(HostLink, RfcPeer, testing::Values(
    RfcOpenCase{"Preset", -1, 0, 0, "CD=4 STYP=1 MPX=2 HDR=2 PRES=1 H1=0 H2=0 ASCUS=0"},
    RfcOpenCase{"RecordWithoutPresentation", 1, 1, 0, "CD=4 STYP=1 MPX=1 HDR=1 PRES=1 H1=0 H2=0 ASCUS=0"},
    RfcOpenCase{"Record3270FourByteIdents", 0, 0, 3, "CD=4 STYP=1 MPX=0 HDR=0 PRES=3 H1=0 H2=0 ASCUS=0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    const char* script;
    // Gets the fixture itself, so a case can send entries or call the terminal directly. HostLink
    // keeps its members public for this.
    std::function<void(HostLink&)> act;
    const char* letter; // expected letter, or empty for none
    const char* hostEvent;
};

class LinkEnd : public HostLink, public testing::WithParamInterface<EndCase> {};

TEST_P(LinkEnd, GivesLinkDown)
{
    StartHost(GetParam().script);
    ConnectUp();
    GetParam().act(*this);
    ASSERT_TRUE(term.WaitLinkDown());
    // Checked here and again at the end after settling, because a late second cause must not
    // report the link down twice.
    EXPECT_EQ(term.Count("00 04 03 00"), 1u);
    std::string letter = GetParam().letter;
    if (!letter.empty()) {
        EXPECT_TRUE(term.WaitMessage("1074 " + letter));
    }
    EXPECT_EQ(term.api.KeepAlive(), 0) << "nothing is sent once the link is down";
    if (*GetParam().hostEvent) {
        EXPECT_TRUE(WaitHost(GetParam().hostEvent));
    }
    term.Settle();
    for (const std::string& m : term.Messages()) {
        // With an empty letter the second comparison is against "1074 " alone, so the good sign-in
        // is then the one message allowed.
        EXPECT_TRUE(m == "1074 6" || m == "1074 " + letter) << m;
    }
    EXPECT_EQ(term.Count("00 04 03 00"), 1u);
}

// The two raw packets break different length rules. 01 00 00 02 claims a length of 2, less than
// its own four-byte header; 01 00 00 06 00 10 has two bytes of data, less than the three that
// stand in front of a frame.
INSTANTIATE_TEST_SUITE_P(HostLink, LinkEnd, testing::Values(
    EndCase{"HostSessionClose", "on entry:BYE sc\n", [](HostLink& t) { t.SendEntry("BYE"); }, "", ""},
    EndCase{"HostDrop", "on entry:DROP drop\n", [](HostLink& t) { t.SendEntry("DROP"); }, "=", ""},
    EndCase{"Disconnect", "", [](HostLink& t) { EXPECT_EQ(t.term.api.Disconnect(), 1); }, "", "close"},
    EndCase{"InitOnAnOpenLink", "",
            [](HostLink& t) { EXPECT_EQ(t.term.api.Init(t.term.record.data(), nullptr), 1); }, "", "close"},
    EndCase{"MalformedHostPacket", "on entry:BAD raw 01 00 00 02\n", [](HostLink& t) { t.SendEntry("BAD"); },
            "?", ""},
    EndCase{"DataPacketWithoutIdent", "on entry:SHORT raw 01 00 00 06 00 10\n",
            [](HostLink& t) { t.SendEntry("SHORT"); }, "?", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    const char* script;
    // Receives the port of the running host. Cases that are meant to fail earlier ignore it or put
    // a proxy in front.
    std::function<void(Terminal&, uint16_t hostPort)> connect;
    const char* letter;
};

class ConnectFailure : public HostLink, public testing::WithParamInterface<FailCase> {};

TEST_P(ConnectFailure, PostsItsLetterAndNoLinkState)
{
    StartHost(GetParam().script);
    GetParam().connect(term, host->Port());
    ASSERT_TRUE(term.WaitMessage(std::string("1074 ") + GetParam().letter));
    term.Settle();
    for (const std::string& m : term.Messages()) {
        // The host's own letter may come first when the sign-in itself was good.
        EXPECT_TRUE(m == std::string("1074 ") + GetParam().letter || m == "1074 6") << m;
    }
    for (const std::string& b : term.Blocks()) {
        // Eight characters are the length and the type of a link-state block, so this excludes
        // both up and down.
        EXPECT_NE(b.substr(0, 8), "00 04 03") << "sessions were never up";
    }
}

// A second client that signs in with its own socket and stays.
class RawClient {
public:
    RawClient(uint16_t port, const uint8_t* clientInfo)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        // EXPECT is used here because ASSERT returns from the function, which a constructor does
        // not allow.
        EXPECT_EQ(connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        matip::SignInBlock block = matip::BuildSignInBlock("OTHER", clientInfo, {});
        EXPECT_EQ(send(m_fd, block.data(), block.size(), MSG_NOSIGNAL), static_cast<ssize_t>(block.size()));
    }
    ~RawClient() { close(m_fd); }
    // The letter of the host's first vendor packet.
    std::string Letter()
    {
        char reply[5];
        size_t got = 0;
        while (got < sizeof reply) {
            ssize_t n = recv(m_fd, reply + got, sizeof reply - got, 0);
            if (n <= 0) {
                return "";
            }
            got += static_cast<size_t>(n);
        }
        return std::string(reply + 4, 1);
    }

private:
    int m_fd = -1;
};

// A named function for the cases that differ only in their script.
void Plain(Terminal& t, uint16_t port)
{
    t.Connect(port);
}

// Most cases fail while connecting or signing in. In those expecting ">" Connect itself returns 0,
// because the arguments or the record are refused.
INSTANTIATE_TEST_SUITE_P(HostLink, ConnectFailure, testing::Values(
    FailCase{"ClosedPort", "", [](Terminal& t, uint16_t) { t.Connect(testsupport::FreeLoopbackPort()); }, "K"},
    FailCase{"UnknownUser", "user OTHER x\n", Plain, "8"},
    FailCase{"WrongPassword", "user AGENT1 wrong\n", Plain, "A"},
    FailCase{"ConfigurationInUse", "user AGENT1 secret busy\n", Plain, "9"},
    FailCase{"OpenRefused", "open-cause 3\n", Plain, ":"},
    FailCase{"TooManyConnections", "max-connections 1\n",
             [](Terminal& t, uint16_t port) {
                 // Another desktop holds the one connection the host allows.
                 static RawClient other(port, t.clientInfo);
                 // Reading the letter first makes sure that the host has accepted the other client
                 // before the terminal tries. The client is static so that its socket stays open
                 // after this function returns, while the terminal's own attempt is still running.
                 ASSERT_EQ(other.Letter(), "6");
                 t.Connect(port);
             },
             "L"},
    FailCase{"UnresolvableProxy", "",
             [](Terminal& t, uint16_t port) {
                 t.SetProxy(3, "no-such-proxy.invalid", 1080);
                 t.Connect(port);
             },
             "Q"},
    FailCase{"ProxyUnreachable", "",
             [](Terminal& t, uint16_t port) {
                 // Nobody listens on a free port, so the connection to the proxy itself is
                 // refused.
                 t.SetProxy(4, "127.0.0.1", testsupport::FreeLoopbackPort());
                 t.Connect(port);
             },
             "M"},
    FailCase{"SocksProxyOffersNoKnownMethod", "",
             [](Terminal& t, uint16_t port) {
                 // Static because the terminal goes on talking to it after this function has
                 // returned.
                 static RawPeer fakeProxy;
                 t.SetProxy(3, "127.0.0.1", fakeProxy.Port(), "user", "pw", true);
                 t.Connect(port);
                 // The greeting is version 5, a count of 2 and the methods 00 and 02. Waiting for
                 // it also means that the client is connected before the peer writes.
                 ASSERT_TRUE(fakeProxy.WaitReceived(4));
                 EXPECT_EQ(ToHex(fakeProxy.Received()), "05 02 00 02") << "no auth or user/password";
                 // In SOCKS5 a method of FF says that none of the offered ones is acceptable.
                 fakeProxy.Write("\x05\xFF");
             },
             "R"},
    FailCase{"UnknownMode", "",
             [](Terminal& t, uint16_t port) {
                 ASSERT_EQ(t.api.Init(t.record.data(), nullptr), 1);
                 // Changed after Init, so the refusal shows that Connect looks at the record as it
                 // is at that moment.
                 t.record[airtunnel::kModeOffset] = 7;
                 std::string server = "127.0.0.1:" + std::to_string(port);
                 EXPECT_EQ(t.api.Connect(server.c_str(), "AGENT1", t.clientInfo, t.proxy, 0), 0);
             },
             ">"},
    FailCase{"UnassignedPresentation", "",
             [](Terminal& t, uint16_t port) {
                 ASSERT_EQ(t.api.Init(t.record.data(), nullptr), 1);
                 // Type 4 is a value that other cases connect with, which leaves the presentation
                 // of 5 as the reason for the refusal.
                 t.record[airtunnel::kTypeOffset] = 4;
                 t.record[airtunnel::kPresOffset] = 5;
                 std::string server = "127.0.0.1:" + std::to_string(port);
                 EXPECT_EQ(t.api.Connect(server.c_str(), "AGENT1", t.clientInfo, t.proxy, 0), 0);
             },
             ">"},
    FailCase{"BadPortText", "",
             [](Terminal& t, uint16_t) {
                 ASSERT_EQ(t.api.Init(t.record.data(), nullptr), 1);
                 // 99999 is above 65535, the highest port number.
                 EXPECT_EQ(t.api.Connect("127.0.0.1:99999", "AGENT1", t.clientInfo, t.proxy, 0), 0);
             },
             ">"}),
    [](const auto& info) { return std::string(info.param.name); });

// A peer that only records bytes and writes what the test gives it.
class RawWire : public testing::Test {
protected:
    // Brings the link up with the peer playing the host. The confirmation may be written only
    // after the sign-in and the session open have arrived, and a test must call this before Next.
    void Up()
    {
        term.Connect(peer.Port());
        ASSERT_TRUE(peer.WaitReceived(matip::kSignInSize + matip::kSessionOpenSize));
        // The open is 0x11 = 17 bytes long. Its byte A1 is 10 10 0001 in binary: the MPX, HDR and
        // PRES values of the preset.
        EXPECT_EQ(ToHex(peer.Received().substr(matip::kSignInSize)), "01 FE 00 11 14 10 00 A1 00 00 00 00 00 00 00 00 00");
        peer.Write(matip::BuildOpenConfirm(0, Hex("00 00 00 1A 03")));
        ASSERT_TRUE(term.WaitLinkUp());
        // Everything up to here belongs to the opening, so Next starts with the first byte the
        // test itself causes.
        m_seen = peer.Received().size();
    }
    // The next bytes the peer gets after the ones already looked at.
    std::string Next(size_t count)
    {
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // timeout the bytes that did arrive are returned, and the caller's comparison shows them.
        EXPECT_TRUE(peer.WaitReceived(m_seen + count));
        std::string got = peer.Received().substr(m_seen, count);
        m_seen += count;
        return ToHex(got);
    }

    RawPeer peer;
    Terminal term;
    size_t m_seen = 0;
};

TEST_F(RawWire, SendPutsOneDataPacketOnTheWire)
{
    Up();
    term.api.Send("ABC", 3, 0, 1);
    // The length 0x0A = 10 covers the four-byte header, the three bytes id, flag and zero, and the
    // frame.
    EXPECT_EQ(Next(10), "01 00 00 0A 00 10 00 41 42 43");
    EXPECT_EQ(term.api.KeepAlive(), 1);
    EXPECT_EQ(Next(4), "01 F3 00 04");
    EXPECT_EQ(term.api.QueryNews(1, 27, 0), 1);
    EXPECT_EQ(Next(7), "01 F5 00 07 01 1B 00");
    std::string block(256, '\x07');
    EXPECT_EQ(term.api.SendHash(block.data(), 256), 1);
    // 0x0104 = 260 is the four-byte header and the 256 bytes of the block.
    EXPECT_EQ(Next(260), ToHex(Hex("01 F7 01 04") + block));
    EXPECT_EQ(term.api.SendImgIdentify(block.data(), 256), 1);
    EXPECT_EQ(Next(260), ToHex(Hex("01 F2 01 04") + block));
}

TEST_F(RawWire, SendsFromTwoThreadsNeverInterleave)
{
    Up();
    constexpr int kPerThread = 300;
    auto sender = [this](char tag) {
        for (int i = 0; i < kPerThread; ++i) {
            // Frame 7 of thread P is "P7" followed by 207 more P. The changing length makes packet
            // borders fall unevenly, so bytes of the other thread inside a packet would upset the
            // lengths or the text.
            std::string frame = std::string(1, tag) + std::to_string(i) + std::string(200 + i % 50, tag);
            term.api.Send(frame.data(), static_cast<int>(frame.size()), tag, 0);
        }
    };
    std::thread pump(sender, 'P');
    std::thread tunnel(sender, 'T');
    pump.join();
    tunnel.join();
    std::map<char, int> next;
    // Each poll parses the recorded bytes again from the start with fresh counters, so a packet
    // that was cut off at the last poll is complete in a later one.
    ASSERT_TRUE(WaitUntil([&] {
        next.clear();
        matip::Reassembler r;
        bool whole = true;
        r.Feed(peer.Received().substr(m_seen), [&](const matip::Packet& p) {
            auto data = matip::ParseData(p);
            // The id is the thread's tag, and the number must be the next one for that thread. The
            // order between the two threads is left open.
            std::string expect = data ? std::string(1, char(data->id)) + std::to_string(next[char(data->id)]) : "";
            whole = whole && data && data->frame.substr(0, expect.size()) == expect;
            ++next[data ? char(data->id) : '?'];
        });
        EXPECT_FALSE(r.Broken());
        EXPECT_TRUE(whole) << "packets of one thread arrive whole and in order";
        // Stops at once on a wrong packet instead of waiting for the timeout, since more bytes
        // would not repair it.
        return !whole || (next['P'] == kPerThread && next['T'] == kPerThread);
    }));
    // A packet that could not be parsed was counted under '?', and a wrong id under its own value;
    // either would be a third key.
    EXPECT_EQ(next.size(), 2u);
}

TEST_F(RawWire, FrameOverTheLengthLimitIsNotSentAndLogged)
{
    Up();
    std::string big(matip::kMaxFrameSize + 1, 'x');
    term.api.Send(big.data(), static_cast<int>(big.size()), 0, 0);
    ASSERT_TRUE(WaitUntil([&] {
        for (const std::string& b : term.Blocks()) {
            // The size test keeps substr within the text. Type 05 is the log text that replaces
            // the frame.
            if (b.size() > 8 && b.substr(6, 2) == "05") {
                return true;
            }
        }
        return false;
    }));
    std::string limit(matip::kMaxFrameSize, 'y');
    term.api.Send(limit.data(), static_cast<int>(limit.size()), 0, 0);
    // The packet length has 16 bits, and 7 of those bytes stand before the frame, so the longest
    // frame is 65535 - 7 = 65528 bytes.
    EXPECT_EQ(Next(7), "01 00 FF FF 00 00 00") << "the next packet on the wire is the one that fits";
    EXPECT_EQ(Next(matip::kMaxFrameSize), ToHex(limit));
    term.api.Send("Z", 1, 0, 0);
    // A small packet right behind the largest shows that the stream is still aligned.
    EXPECT_EQ(Next(8), "01 00 00 08 00 00 00 5A");
}

TEST_F(RawWire, HostSessionOpenOnAnOpenSessionResetsIt)
{
    Up();
    peer.Write(matip::BuildSessionOpen(matip::SessionParams{}));
    // The confirmation is the next thing on the wire: the terminal does not sign in or open again.
    EXPECT_EQ(Next(5), "01 FD 00 05 00") << "confirmed";
    EXPECT_TRUE(WaitUntil([&] { return term.Count("00 08 00 00 00 00 1A 03") == 2; })) << "sessions reported again";
    EXPECT_EQ(term.Count("00 04 03 00"), 0u);
    // One of the short form is no session open.
    peer.Write(Hex("01 FE 00 0C 14 10 00 A1 00 00 00 00"));
    // The packet is consistent in itself, with 0x0C = 12 bytes, but an open needs 17. It therefore
    // ends the link like any malformed packet.
    EXPECT_TRUE(term.WaitMessage("1074 ?"));
    EXPECT_TRUE(term.WaitLinkDown());
}

TEST_F(RawWire, SendBeforeSessionsAreUpPutsNothingOnTheWire)
{
    term.Connect(peer.Port());
    ASSERT_TRUE(peer.WaitReceived(matip::kSignInSize + matip::kSessionOpenSize));
    term.api.Send("ABC", 3, 0, 1);
    EXPECT_EQ(term.api.KeepAlive(), 0);
    peer.Write(matip::BuildOpenConfirm(0, Hex("00 00 00 1A 03")));
    ASSERT_TRUE(term.WaitLinkUp());
    term.api.Send("D", 1, 0, 0);
    // Up was not used here, so the opening bytes are skipped by hand. The next packet has to be
    // "D": the early "ABC" was dropped and not kept for later.
    m_seen = matip::kSignInSize + matip::kSessionOpenSize;
    EXPECT_EQ(Next(8), "01 00 00 08 00 00 00 44");
}

struct HostPacketCase {
    const char* name;
    std::string wire;
    std::string block; // expected host block as hex, or empty
    std::string message;
};

class HostPacket : public RawWire, public testing::WithParamInterface<HostPacketCase> {};

TEST_P(HostPacket, BecomesItsBlockOrMessage)
{
    Up();
    // A case expects a block, a message or both; the empty one is not checked.
    peer.Write(GetParam().wire);
    if (!GetParam().block.empty()) {
        EXPECT_TRUE(term.WaitBlock(GetParam().block));
    }
    if (!GetParam().message.empty()) {
        EXPECT_TRUE(term.WaitMessage(GetParam().message));
    }
    // The link stays up: a later data packet still arrives.
    peer.Write(*matip::BuildData(Hex("01 1A 03 21 02 4F 4B 03"), 0, 0));
    EXPECT_TRUE(term.WaitBlock("00 0E 01 00 00 00 01 1A 03 21 02 4F 4B 03"));
    EXPECT_EQ(term.Count("00 04 03 00"), 0u);
}

std::string Challenge(char fill)
{
    // 128 bytes is the length a challenge must have; one of 127 is refused further down.
    return std::string(128, fill);
}

// Text packets end with one NUL in the block: "HELLO" gets it added (2 + 1 + 5 + 1 = 9), while
// "HI" with a NUL is left alone (6). An empty log packet gives a block with a single NUL. The
// notice is cut at its NUL, so the "x" behind it is dropped; its length is 4 + 15 + 1 + 1 = 21 =
// 0x15.
INSTANTIATE_TEST_SUITE_P(RawWire, HostPacket, testing::Values(
    HostPacketCase{"HostData", Hex("01 00 00 0F 1A 10 00 01 1A 03 21 02 48 49 03"),
                   "00 0E 01 1A 10 00 01 1A 03 21 02 48 49 03", ""},
    HostPacketCase{"VerifyCodeF1", Hex("01 F1 00 07 89 50 4E"), "00 06 0A 89 50 4E", ""},
    HostPacketCase{"VendorF4", Hex("01 F4 00 06 01 02"), "00 05 09 01 02", ""},
    HostPacketCase{"ChallengeF6", *matip::BuildPacket(0xF6, Challenge('c')),
                   ToHex(*matip::BuildHostBlock(8, Challenge('c'))), ""},
    HostPacketCase{"ServerTextF8", Hex("01 F8 00 09") + "HELLO", "00 09 06 48 45 4C 4C 4F 00", ""},
    HostPacketCase{"ServerTextWithNulF8", Hex("01 F8 00 07 48 49 00"), "00 06 06 48 49 00", ""},
    HostPacketCase{"LogMarkFA", Hex("01 FA 00 04"), "00 04 05 00", ""},
    HostPacketCase{"LetterF9", Hex("01 F9 00 05") + "7", "", "1074 7"},
    HostPacketCase{"NoticeFB", Hex("01 FB 00 15") + "10004[10.1.2.3]" + std::string(1, '\0') + "x", "",
                   "1075 10004[10.1.2.3]"},
    HostPacketCase{"SecondConfirmGivesTheNewTable", matip::BuildOpenConfirm(0, Hex("00 00 00 1A 04")),
                   "00 08 00 00 00 00 1A 04", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawWire, ManyPacketsInOneWriteArriveWholeAndInOrder)
{
    Up();
    std::string wire;
    std::vector<std::string> expected;
    for (int i = 0; i < 400; ++i) {
        // The fill runs from 0 to 89 characters, so packet borders fall at changing places in
        // whatever pieces the terminal reads.
        std::string frame = Hex("01 1A 03 21 02") + std::to_string(i) + std::string(i % 90, 'q') + "\x03";
        wire += *matip::BuildData(frame, 0, 1);
        // The explicit size 3 is needed because the bytes start with a NUL. They are id 0, flag 1
        // as 0x10, and zero.
        expected.push_back(ToHex(*matip::BuildHostBlock(1, std::string("\0\x10\0", 3) + frame)));
        // True for 50, 150, 250 and 350, which mixes four text packets into the data and makes 404
        // blocks in all.
        if (i % 100 == 50) {
            wire += *matip::BuildPacket(0xF8, "TEXT");
            expected.push_back("00 08 06 54 45 58 54 00");
        }
    }
    peer.Write(wire);
    // The first two blocks are the session table and the link state from Up, so they are left out
    // of the comparison.
    ASSERT_TRUE(WaitUntil([&] { return term.Blocks().size() >= 2 + expected.size(); }));
    std::vector<std::string> blocks = term.Blocks();
    EXPECT_EQ(std::vector<std::string>(blocks.begin() + 2, blocks.end()), expected);
}

TEST_F(RawWire, OnlyTheFirstChallengeOfAConnectionCounts)
{
    Up();
    peer.Write(*matip::BuildPacket(0xF6, Challenge('1')) + *matip::BuildPacket(0xF6, Challenge('2')) +
               *matip::BuildPacket(0xFA, ""));
    // The log packet was written last and packets are handled in order. When its block is there,
    // both challenges have been dealt with, and the counts below are final.
    ASSERT_TRUE(term.WaitBlock("00 04 05 00"));
    EXPECT_EQ(term.Count(ToHex(*matip::BuildHostBlock(8, Challenge('1')))), 1u);
    EXPECT_EQ(term.Count(ToHex(*matip::BuildHostBlock(8, Challenge('2')))), 0u);
}

TEST_F(RawWire, ANewConnectionCountsItsFirstChallengeAgain)
{
    Up();
    peer.Write(*matip::BuildPacket(0xF6, Challenge('1')));
    ASSERT_TRUE(term.WaitBlock(ToHex(*matip::BuildHostBlock(8, Challenge('1')))));
    RawPeer second;
    // Connects again while the first link is still open, without a Disconnect in between.
    term.Connect(second.Port());
    ASSERT_TRUE(second.WaitReceived(matip::kSignInSize + matip::kSessionOpenSize));
    // Confirmation and challenge go out in one write, so the challenge may already be waiting when
    // the sessions come up.
    second.Write(matip::BuildOpenConfirm(0, Hex("00 00 00 1A 03")) + *matip::BuildPacket(0xF6, Challenge('2')));
    EXPECT_TRUE(term.WaitBlock(ToHex(*matip::BuildHostBlock(8, Challenge('2')))));
}

TEST_F(RawWire, ShortChallengeIsMalformed)
{
    Up();
    peer.Write(*matip::BuildPacket(0xF6, std::string(127, 'c')));
    EXPECT_TRUE(term.WaitMessage("1074 ?"));
    EXPECT_TRUE(term.WaitLinkDown());
}

TEST_F(RawWire, ResetByPeerIsAReadErrorAndADrop)
{
    Up();
    peer.ResetClient();
    EXPECT_TRUE(term.WaitLinkDown());
    term.Settle();
    // The whole list is compared, so the order counts: the read error first, then the drop. This
    // peer sends no letter of its own, so no "1074 6" stands in front.
    EXPECT_EQ(term.Messages(), (std::vector<std::string>{"1074 d", "1074 ="}));
}

TEST_F(RawWire, EndBeforeConfirmation)
{
    term.Connect(peer.Port());
    ASSERT_TRUE(peer.WaitReceived(matip::kSignInSize + matip::kSessionOpenSize));
    peer.CloseClient();
    // Before the confirmation a closed connection has its own letter, unlike the "=" for a link
    // that was up.
    EXPECT_TRUE(term.WaitMessage("1074 b"));
}

TEST_F(RawWire, DataBeforeConfirmation)
{
    term.Connect(peer.Port());
    ASSERT_TRUE(peer.WaitReceived(matip::kSignInSize + matip::kSessionOpenSize));
    peer.Write(*matip::BuildData("X", 0, 0));
    // The data is well formed; it is refused because the sessions are not confirmed yet, and no
    // link-up follows.
    EXPECT_TRUE(term.WaitMessage("1074 c"));
    EXPECT_EQ(term.Count("00 04 03 01"), 0u);
}

struct DefaultPortCase {
    const char* name;
    int32_t mode; // -1: the preset writes the record head
    uint16_t port;
};

class DefaultPort : public testing::TestWithParam<DefaultPortCase> {};

TEST_P(DefaultPort, ServerWithoutAPortDialsThePortOfTheMode)
{
    // The port is fixed by the case and lies below 1024, so binding can fail without privileges.
    // The test is then skipped, not failed.
    RawPeer peer(GetParam().port);
    if (!peer.Listening()) {
        GTEST_SKIP() << "port " << GetParam().port << " needs root or CAP_NET_BIND_SERVICE";
    }
    Terminal term;
    term.record[airtunnel::kPresetFlagOffset] = GetParam().mode < 0 ? 1 : 0;
    ASSERT_EQ(term.api.Init(term.record.data(), nullptr), 1);
    if (GetParam().mode >= 0) {
        int32_t head[2] = {GetParam().mode, 4};
        // Written after Init. The mode and the type 4 are neighbouring integers, so one copy sets
        // both.
        std::memcpy(term.record.data() + airtunnel::kModeOffset, head, sizeof head);
    }
    ASSERT_EQ(term.api.Connect("127.0.0.1", "AGENT1", term.clientInfo, nullptr, 0), 1);
    // The server text has no port, so the sign-in arriving at this peer is the proof that the
    // right one was dialled.
    EXPECT_TRUE(peer.WaitReceived(matip::kSignInSize));
}

INSTANTIATE_TEST_SUITE_P(Link, DefaultPort, testing::Values(
    DefaultPortCase{"PresetModeZeroDials350", -1, airtunnel::kTypeAPort},
    DefaultPortCase{"ModeOneDials351", 1, airtunnel::kTypeBPort}),
    [](const auto& info) { return std::string(info.param.name); });

// Real proxies on loopback, each with its own configuration in a temporary folder.
struct ProxyCase {
    const char* name;
    bool http;
    const char* proxyUser; // credentials the proxy wants (empty: none)
    const char* sentPassword;
    // Kept apart from the password so that a case can hold back the credentials from a proxy that
    // wants them.
    bool sendAuth;
    const char* letter; // empty: the exchange must work
    bool closedTarget = false; // the proxy is asked for a port nobody listens on
};

class ThroughProxy : public HostLink, public testing::WithParamInterface<ProxyCase> {
protected:
    // Picks the port and starts the proxy on it. It has to run before SetProxy, which is given
    // proxyPort.
    void StartProxy()
    {
        const ProxyCase& c = GetParam();
        proxyPort = testsupport::FreeLoopbackPort();
        std::string port = std::to_string(proxyPort);
        if (c.http) {
            std::string folder = testsupport::MakeTempFolder("tinyproxy");
            std::string conf = "Port " + port + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\n"
                               "LogLevel Warning\nAllow 127.0.0.1\n";
            if (*c.proxyUser) {
                conf += std::string("BasicAuth ") + c.proxyUser + " pw\n";
            }
            // Run as root, the proxy is told to switch to an unprivileged user.
            if (getuid() == 0) {
                conf += "User nobody\nGroup nogroup\n";
            }
            testsupport::WriteFile(folder + "/tinyproxy.conf", conf);
            // With -d tinyproxy stays in the foreground, so the Child object holds the process
            // that really serves.
            proxy = std::make_unique<Child>(std::vector<std::string>{"tinyproxy", "-d", "-c", folder + "/tinyproxy.conf"});
        } else if (*c.proxyUser) {
            proxy = std::make_unique<Child>(
                std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", port, "-u", c.proxyUser, "-P", "pw"});
        } else {
            proxy = std::make_unique<Child>(std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", port});
        }
        // Without this wait the terminal could connect before the proxy listens and fail for the
        // wrong reason.
        ASSERT_TRUE(WaitListening(proxyPort)) << "proxy did not start";
    }
    uint16_t proxyPort = 0;
    std::unique_ptr<Child> proxy;
};

TEST_P(ThroughProxy, Exchange)
{
    const ProxyCase& c = GetParam();
    StartHost("user AGENT1 secret\n");
    StartProxy();
    // 4 selects HTTP and 3 SOCKS. A proxy that wants no credentials still gets a user name, which
    // must do no harm.
    term.SetProxy(c.http ? 4 : 3, "127.0.0.1", proxyPort, *c.proxyUser ? c.proxyUser : "agent", c.sentPassword,
                  c.sendAuth);
    term.Connect(c.closedTarget ? testsupport::FreeLoopbackPort() : host->Port());
    if (*c.letter) {
        EXPECT_TRUE(term.WaitMessage(std::string("1074 ") + c.letter));
        // An attempt that failed at the proxy must not have reported the link as up.
        EXPECT_EQ(term.Count("00 04 03 01"), 0u);
        return;
    }
    ASSERT_TRUE(term.WaitLinkUp());
    SendEntry("THROUGH PROXY");
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("THROUGH PROXY")));
    EXPECT_EQ(term.api.Disconnect(), 1);
    EXPECT_TRUE(WaitHost("close"));
}

// The two proxy kinds share the letters for credentials, "O" for wrong and "N" for missing ones,
// but differ when the target cannot be reached: "I" for SOCKS, "J" for HTTP.
INSTANTIATE_TEST_SUITE_P(Proxies, ThroughProxy, testing::Values(
    ProxyCase{"SocksWithoutUser", false, "", "", false, ""},
    ProxyCase{"SocksWithUser", false, "proxyuser", "pw", true, ""},
    ProxyCase{"SocksWrongPassword", false, "proxyuser", "nope", true, "O"},
    ProxyCase{"SocksWantsCredentials", false, "proxyuser", "", false, "N"},
    ProxyCase{"HttpBasicAuth", true, "proxyuser", "pw", true, ""},
    ProxyCase{"HttpWrongPassword", true, "proxyuser", "nope", true, "O"},
    ProxyCase{"HttpWantsCredentials", true, "proxyuser", "", false, "N"},
    ProxyCase{"SocksCannotReachTarget", false, "", "", false, "I", true},
    ProxyCase{"HttpCannotReachTarget", true, "", "", false, "J", true}),
    [](const auto& info) { return std::string(info.param.name); });

class OverTls : public HostLink {
protected:
    void SetUp() override
    {
        // New certificates are made for every test, so each test has to point SSL_CERT_FILE at its
        // own before connecting. The variable stays set in the process afterwards.
        certs = MakeCertificates(testsupport::MakeTempFolder("certs"));
        StartHost("user AGENT1 secret\n", certs.certFile, certs.keyFile);
    }
    Certificates certs;
};

TEST_F(OverTls, VerifiedCertificateCarriesTheExchange)
{
    // OpenSSL takes its default trusted certificates from this file, so the test authority is
    // accepted without changing the system.
    setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
    ConnectUp(true);
    SendEntry("IN TLS");
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("IN TLS")));
    // The event ends with the letter the host answered, 6 for a good sign-in.
    EXPECT_TRUE(WaitHost("signin AGENT1 6"));
}

TEST_F(OverTls, ThroughSocksProxy)
{
    setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
    uint16_t port = testsupport::FreeLoopbackPort();
    Child socks({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)});
    ASSERT_TRUE(WaitListening(port));
    // TLS runs inside the SOCKS connection, so the certificate is still checked against the host
    // and not the proxy.
    term.SetProxy(3, "127.0.0.1", port);
    ConnectUp(true);
    SendEntry("TLS IN SOCKS");
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("TLS IN SOCKS")));
}

TEST_F(OverTls, UntrustedOrWrongNameIsRefused)
{
    std::string other = testsupport::MakeTempFolder("other");
    Certificates stranger = MakeCertificates(other);
    // The host's certificate comes from another authority than the one trusted here, so the first
    // attempt fails on trust.
    setenv("SSL_CERT_FILE", stranger.caFile.c_str(), 1);
    term.Connect(host->Port(), true);
    EXPECT_TRUE(term.WaitMessage("1074 H"));

    setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
    // Now the authority is right and just the name differs.
    term.Connect(host->Port(), true, "localhost"); // the certificate names 127.0.0.1 only
    // Counts messages, because waiting for "1074 H" would be satisfied by the one from the first
    // attempt.
    EXPECT_TRUE(WaitUntil([&] { return term.Messages().size() == 2; }));
    EXPECT_EQ(term.Messages().back(), "1074 H");
    EXPECT_FALSE(Contains(host->Events(), "signin AGENT1 6")) << "no password before the peer is verified";
}

TEST(HostSimProgram, ServesTheDefaultScriptAndStopsOnSignal)
{
    std::string ready = testsupport::TempRoot() + "/ready";
    Child sim({testsupport::BinDir() + "/KavloHostSim", "--listen", "127.0.0.1:0", "--ready-file", ready, "--script",
               testsupport::SourceDir() + "/tests/peers/hostsim/default"});
    // The program was given port 0 and chooses one itself; the ready file tells which.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }));
    uint16_t port = static_cast<uint16_t>(std::stoi(testsupport::ReadFile(ready)));
    ASSERT_GT(port, 0);
    Terminal term;
    term.Connect(port);
    ASSERT_TRUE(term.WaitLinkUp());
    EXPECT_EQ(term.Blocks()[0], "00 0D 00 00 00 00 1A 03 00 00 00 1A 04");
    std::string frame = Entry("SIGN");
    term.api.Send(frame.data(), static_cast<int>(frame.size()), 0, 1);
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("SIGNED IN       AGENT 1A 03")));
    // A stop by signal must end with exit status 0, and the terminal sees the host going away as a
    // drop.
    EXPECT_EQ(sim.Stop(), 0);
    EXPECT_TRUE(term.WaitMessage("1074 ="));
}

TEST_F(OverTls, TheProgramServesTlsToo)
{
    setenv("SSL_CERT_FILE", certs.caFile.c_str(), 1);
    std::string ready = testsupport::TempRoot() + "/ready-tls";
    // Uses the certificates of the fixture but not its host: the terminal connects to the port
    // from the ready file. No script is given, and the entry below is expected back as an echo.
    Child sim({testsupport::BinDir() + "/KavloHostSim", "--listen", "127.0.0.1:0", "--ready-file", ready, "--tls",
               certs.certFile, certs.keyFile});
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(ready); }));
    term.Connect(static_cast<uint16_t>(std::stoi(testsupport::ReadFile(ready))), true);
    ASSERT_TRUE(term.WaitLinkUp());
    SendEntry("PROGRAM TLS");
    EXPECT_TRUE(term.WaitBlock(ReplyBlock("PROGRAM TLS")));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(HostSimProgram, RefusesBadOptions)
{
    // The cases are an address without a port, a port above 65535, an option without its value,
    // and a ready file given alone.
    for (std::vector<std::string> args : {std::vector<std::string>{"--listen", "127.0.0.1"},
                                          std::vector<std::string>{"--listen", "127.0.0.1:70000"},
                                          std::vector<std::string>{"--script"},
                                          std::vector<std::string>{"--ready-file", "x"}}) {
        // The vector is a copy, so the program path can be put in front; args[1] is then the
        // option named in a failure.
        args.insert(args.begin(), testsupport::BinDir() + "/KavloHostSim");
        Child sim(args);
        // Bad options end with status 2, a script that cannot be loaded with status 1 below.
        EXPECT_EQ(sim.Wait(), 2) << args[1];
    }
    // A session entry has five bytes and this table has two.
    std::string folder = ScriptFolder("sessions 00 01\n");
    Child bad({testsupport::BinDir() + "/KavloHostSim", "--listen", "127.0.0.1:0", "--script", folder});
    EXPECT_EQ(bad.Wait(), 1) << "a session table that is not whole entries is refused";
}

} // namespace
