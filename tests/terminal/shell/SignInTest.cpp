// The sign-in road and what the link reports about itself: the server list, the blocks the
// transport's connect takes, status letters, link states and redirects in the real frame, and
// sign-ins against the host simulator (directly, through real proxies, and on the retry).
#include "HostLinkFixture.h"
#include "ShellTestSupport.h"

#include "platform/Registry.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "peers/HttpServer.h"
#include "support/Peers.h"
#include "support/UrlOpenerRecorder.h"
#include "terminal/common/Deployment.h"
#include "terminal/common/MainIniFile.h"
#include "platform/Profile.h"
#include "terminal/session/core/SessionCipher.h"
#include "terminal/shell/CnnDlg.h"
#include "terminal/shell/ErrorMessage.h"
#include "terminal/shell/LogIn.h"
#include "terminal/shell/SignInRoad.h"
#include "terminal/web/BtnCountEx.h"
#include "terminal/web/PelvoraDelivery.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace hostlinktest;

// The record starts zeroed and each name is copied with one byte less than its slot, so the copied
// names stay zero terminated and the slots after the list stay empty. The list must not hold more
// names than the record has slots.
MUL_KAVLO_INFO RecordWith(const std::vector<std::string>& servers, int serverNo)
{
    MUL_KAVLO_INFO record{};
    for (size_t i = 0; i < servers.size(); ++i)
        std::strncpy(record.ServerName[i], servers[i].c_str(), sizeof record.ServerName[i] - 1);
    record.ServerNo = serverNo;
    return record;
}

// Reads a fixed-size field up to its first zero byte, or up to the capacity when there is none, so
// a field filled to its last byte can be compared too.
std::string Field(const char* field, size_t capacity) { return std::string(field, strnlen(field, capacity)); }

// Matches identifier and period together. The periods tell the retries apart: 500 after a failed
// connection or a gateway redirect, 1000 after a redirect to another server.
bool TimerRuns(const CMainFrame& frame, int id, int period)
{
    const auto timers = frame.RunningTimers();
    return std::find(timers.begin(), timers.end(), std::make_pair(id, period)) != timers.end();
}

// Ignores the period, which makes this the overload for checking that a timer is not running: the
// one above would also say no for a timer that runs with another period.
bool TimerRuns(const CMainFrame& frame, int id)
{
    const auto timers = frame.RunningTimers();
    return std::any_of(timers.begin(), timers.end(), [&](auto t) { return t.first == id; });
}

// --- pieces without a window ---

TEST(SignInServerList, KeepsTheOrderButMovesTheSelectedEntryFirst)
{
    struct Case {
        const char* name;
        std::vector<std::string> servers;
        int serverNo;
        std::vector<std::string> expected;
    };
    const std::string fallback = "127.0.0.1";
    // The selection counts the entries left once the empty ones are dropped. In the second row the
    // names close up to a.example at 0 and b.example at 1, so selection 1 picks b.example although
    // it sits in slot 3 of the record. In the first row selection 2 takes c.example to the front
    // and the other three keep their order.
    const std::vector<Case> cases = {
        {"third of four", {"a.example", "b.example", "c.example", "d.example"}, 2,
         {"c.example", "a.example", "b.example", "d.example"}},
        {"empty entries take no position", {"", "a.example", "", "b.example"}, 1, {"b.example", "a.example"}},
        {"a name without a dot is the default server", {"localhost", "b.example"}, 0, {fallback, "b.example"}},
        {"a selection past the list keeps the order", {"a.example", "b.example"}, 5, {"a.example", "b.example"}},
        {"nothing configured", {}, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signin::BuildServerList(RecordWith(c.servers, c.serverNo), fallback), c.expected) << c.name;
}

TEST(SignInEncryption, OnlyThePrivateRangesGoPlain)
{
    struct Case {
        const char* host;
        bool plain;
    };
    // The rows sit on both sides of the range edges: 172.16 and 172.31 are inside, 172.15 and
    // 172.32 are outside. The last five look like private addresses at the start or nearly so, but
    // are no valid dotted address: a host name beginning with "10.", a first part of four digits,
    // three parts, a part above 255 and a trailing space.
    for (const Case& c : {Case{"10.0.0.1", true}, Case{"10.255.255.255", true}, Case{"172.16.0.1", true},
                          Case{"172.31.255.1", true}, Case{"192.168.1.20", true}, Case{"172.15.0.1", false},
                          Case{"172.32.0.1", false}, Case{"192.169.0.1", false}, Case{"192.0.2.1", false},
                          Case{"100.1.1.1", false}, Case{"10.example.com", false}, Case{"1721.16.0.1", false},
                          Case{"10.0.0", false}, Case{"10.0.0.256", false}, Case{"10.0.0.1 ", false}})
        EXPECT_EQ(signin::IsPrivateAddress(c.host), c.plain) << c.host;
}

TEST(SignInBlocks, TheClientInformationBlockByteForByte)
{
    uint8_t block[signin::kClientInfoSize];
    // The filler differs from every expected byte, so a position that FillClientInfo leaves
    // unwritten shows up as a mismatch.
    std::memset(block, 0xEE, sizeof block);
    signin::FillClientInfo(block, "secret", "10.1.2.3", "3.9.8.10(build20240101)", 0, '1', false);
    // The comparison covers the whole block, so the expected length of 100 has to equal
    // kClientInfoSize. Positions not set below must come out as zero.
    std::string expected(100, '\0');
    expected.replace(0, 6, "secret");
    // The address is padded with spaces to 15 characters, not with zeros, and the version field
    // follows directly at 31.
    expected.replace(16, 15, "10.1.2.3       ");
    expected.replace(31, 4, "3981");
    expected[35] = '0';
    // This byte repeats the character argument, '1' in this call and '2' in the next one.
    expected[36] = '1';
    expected[37] = '0';
    expected.replace(39, 6, "000000");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), sizeof block), expected);

    // Under a redirect override: "01" and the version again; no version gives zero bytes.
    signin::FillClientInfo(block, "a-password-of-20-chr", "10.1.2.3", "3.9.8.10(build20240101)", 0, '2', true);
    // The password field has 16 bytes and the last stays zero, so 15 of the 20 characters survive.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 16), std::string("a-password-of-2") + '\0');
    // The literal is split because "\0" followed directly by "01" would be read as one octal
    // escape. The explicit length of 11 keeps the embedded zeros: three bytes from 36 on, then
    // "01", "3981" and two zeros from 39 on.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 36, 11), std::string("20\0" "013981\0\0", 11));
    signin::FillClientInfo(block, "pw", "10.1.2.3", "", 0, '1', true);
    // With an empty version both places that carry it are zero, while the "01" mark of the
    // override at 39 is still written.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 31, 4), std::string(4, '\0'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 39, 8), std::string("01\0\0\0\0\0\0", 8));
}

TEST(SignInBlocks, TheProxyRecordTakesThePortAndKindOfItsType)
{
    PROXY_INFO proxy{};
    std::strcpy(proxy.ProxyName, "proxy.example");
    // The port array is indexed by the proxy type, so the two entries differ to show which one was
    // taken.
    proxy.ServerPort[0] = 1080;
    proxy.ServerPort[1] = 8080;
    std::strcpy(proxy.UserName, "puser");
    std::strcpy(proxy.Password, "ppass");
    proxy.NeedCerti = 1;
    struct Case {
        int useProxy, type;
        int32_t port, kind;
    };
    // Type 0 takes port 1080 and kind 3, type 1 takes port 8080 and kind 4. With the proxy
    // switched off the kind becomes 0, but the port of the type is still written.
    for (const Case& c : {Case{1, 0, 1080, 3}, Case{1, 1, 8080, 4}, Case{0, 1, 8080, 0}}) {
        MUL_KAVLO_INFO terminal{};
        terminal.UseProxy = c.useProxy;
        proxy.Type = c.type;
        uint8_t record[airtunnel::kProxyRecordSize];
        // As in the client information test, the filler exposes bytes that the call does not
        // write, among them the zero expected at 255.
        std::memset(record, 0xEE, sizeof record);
        signin::FillProxyRecord(record, terminal, proxy);
        int32_t port, kind, auth;
        // The numbers are copied out of the byte buffer, which avoids reading them through a
        // pointer that may not be aligned for a 32-bit integer.
        std::memcpy(&port, record + airtunnel::kProxyPortOffset, 4);
        std::memcpy(&kind, record + airtunnel::kProxyKindOffset, 4);
        std::memcpy(&auth, record + airtunnel::kProxyAuthOffset, 4);
        EXPECT_EQ(port, c.port) << c.type;
        EXPECT_EQ(kind, c.kind) << c.type;
        EXPECT_EQ(auth, 1);
        EXPECT_EQ(Field(reinterpret_cast<char*>(record), 255), "proxy.example");
        EXPECT_EQ(record[255], 0);
        EXPECT_EQ(Field(reinterpret_cast<char*>(record) + airtunnel::kProxyUserOffset, 255), "puser");
        EXPECT_EQ(Field(reinterpret_cast<char*>(record) + airtunnel::kProxyPasswordOffset, 255), "ppass");
    }
}

// Builds the fixed part of a gateway redirect: a code of 5 characters, an address padded to 15, a
// port of 5, one kept character, then user and password of 16 bytes each. That makes 58 bytes, and
// the message takes the rest. The port argument must have 5 characters or the later fields shift.
std::string Gateway(const std::string& port, const std::string& message = "GO THERE")
{
    std::string text = "20000";
    text += "127.0.0.9      ";
    text += port;
    text += "X";
    // The length is given because the text contains zero bytes. Built from the literal alone, the
    // string would end after "gwuser" and the following fields would move forward.
    text += std::string("gwuser\0\0\0\0\0\0\0\0\0\0", 16);
    text += std::string("gwpass\0\0\0\0\0\0\0\0\0\0", 16);
    return text + message;
}

TEST(SignInRedirectText, TheGatewayLayoutIsReadOnlyWhenWhole)
{
    const auto gateway = signin::ParseGatewayRedirect(Gateway("00443"));
    ASSERT_TRUE(gateway);
    EXPECT_EQ(gateway->host, "127.0.0.9");
    // The five digits "00443" are read as a decimal number, so the leading zeros disappear.
    EXPECT_EQ(gateway->port, 443);
    EXPECT_EQ(gateway->kept, 'X');
    EXPECT_EQ(gateway->user, "gwuser");
    EXPECT_EQ(gateway->password, "gwpass");
    EXPECT_EQ(gateway->message, "GO THERE");
    // 57 bytes is one less than the fixed part, so the password field is incomplete and the text
    // is refused as a whole.
    EXPECT_FALSE(signin::ParseGatewayRedirect(Gateway("00443").substr(0, 57)));
    EXPECT_FALSE(signin::ParseGatewayRedirect(Gateway("0044x")));
    // The port must be five digits: spaces around a number are refused just like the letter in the
    // line before.
    EXPECT_FALSE(signin::ParseGatewayRedirect(Gateway(" 443 ")));

    struct Case {
        const char* text;
        const char* address;
    };
    // An address runs up to the next space, as in the first row. One with a fault in it gives an
    // empty result instead of a shortened address: a missing host, a host beginning with a hyphen,
    // a quotation mark, a port above 65535 or an "@" in the host part.
    for (const Case& c : {Case{"see http://help.example/a?b=1 for more", "http://help.example/a?b=1"},
                          Case{"http://help.example:8080", "http://help.example:8080"},
                          Case{"only http:// here", ""}, Case{"http://-bad.example/", ""},
                          Case{"http://a.example/\"onclick", ""}, Case{"http://a.example:99999/", ""},
                          Case{"http://a.example@b.example/", ""}, Case{"no address", ""}})
        EXPECT_EQ(signin::FindShownAddress(c.text), c.address) << c.text;
}

// --- the frame's handlers ---

class SignInFrame : public HostLinkFrame {
protected:
    // Wraps the payload as a host packet and hands it straight to the frame, so a handler can be
    // tested without a host or a connection. The handler has run by the time this returns.
    void Dispatch(CMainFrame& frame, uint8_t type, const std::string& payload)
    {
        const std::string packet = HostPacket(type, payload);
        frame.DispatchHostPacket(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
    }
    QLabel* LinkText(CMainFrame& frame) { return frame.Pane(CMainFrame::kPaneLinkText); }
    // The icon is identified by a property on the pane. A pane without that property reads as 0.
    int LinkIcon(CMainFrame& frame) { return frame.Pane(CMainFrame::kPaneLinkIcon)->property("iconId").toInt(); }
    // Collects the texts in the order in which the boxes were recorded, so tests can compare order
    // and number in one step.
    std::vector<std::string> BoxTexts()
    {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes.Shown())
            texts.push_back(box.text);
        return texts;
    }
};

TEST_F(SignInFrame, LetterSevenLogsTheServerTheTextAndItsCodeAndLeavesTheLinkDown)
{
    CMainFrame& frame = Create();
    std::strcpy(m_app->Settings().mulKavlo.ServerName[0], "127.0.0.1");
    // Brings the link up first. Otherwise the check after letter "7" would also pass on a frame
    // whose link had never been up.
    Dispatch(frame, 2, "6");
    EXPECT_TRUE(frame.IsLinkUp());
    Dispatch(frame, 2, "7");
    EXPECT_FALSE(frame.IsLinkUp());
    // The error code is the character code of the letter: '7' is 55.
    const std::string line = "Server(IP:127.0.0.1) : " + platform::LoadString(104) + " (Error Code: 55)  (Direct)";
    EXPECT_TRUE(LogHas(frame, line)) << frame.ConnectionLog();
    EXPECT_EQ(frame.LastLinkMessage(), line);
    EXPECT_EQ(platform::QStringToGbk(LinkText(frame)->text()), platform::LoadString(22));
    EXPECT_EQ(LinkIcon(frame), 171);
    // This letter ends the attempt for good, so no retry may be waiting.
    EXPECT_FALSE(TimerRuns(frame, CMainFrame::kTimerRetry));

    // A letter without a text leaves the link down and says nothing.
    const size_t lines = frame.ConnectionLogLines();
    Dispatch(frame, 2, "6");
    Dispatch(frame, 2, "P");
    EXPECT_FALSE(frame.IsLinkUp());
    // The one new line comes from "6", which brings the link up again. "P" has taken it down
    // without adding another.
    EXPECT_EQ(frame.ConnectionLogLines(), lines + 1);
}

TEST_F(SignInFrame, AFailedConnectionRetriesWhileRetriesAreLeft)
{
    CMainFrame& frame = Create();
    struct Case {
        const char* letter;
        int retries;
        bool redirect;
        bool timer;
    };
    // A letter of another failure first: no retry is pending yet.
    for (const Case& c : {Case{"=", 0, false, false}, Case{";", 4, false, true}, Case{";", 6, false, true},
                          Case{";", 7, false, false}, Case{"@", 0, false, true}, Case{"K", 0, false, true},
                          Case{"K", 0, true, false}}) {
        // The timer of the previous row would otherwise still be running and satisfy the check of
        // this one.
        frame.KillTimer(CMainFrame::kTimerRetry);
        frame.SetRetryCount(c.retries);
        frame.Redirect().on = c.redirect;
        Dispatch(frame, 2, c.letter);
        EXPECT_EQ(TimerRuns(frame, CMainFrame::kTimerRetry, 500), c.timer) << c.letter << " after " << c.retries;
    }
}

TEST_F(SignInFrame, LetterNineEndsTheLinkAndShowsItsNoticeOnlyToTheUser)
{
    CMainFrame& frame = Create();
    // Set beforehand so that the check below can see the letter clearing it.
    frame.SetClosedByRequest(true);
    // While the notice is open the host repeats the letter: no second notice opens.
    int notices = 0;
    // The notice is modal, so the dispatch further down does not return until it closes. This call
    // is queued first and runs inside the notice's own event loop.
    QTimer::singleShot(0, [&] {
        auto* notice = dynamic_cast<CErrorMessage*>(QApplication::activeModalWidget());
        if (!notice) {
            ADD_FAILURE() << "no notice";
            // Closes whatever other dialog is open, so that the failure is reported and the test
            // does not hang in a modal loop.
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        ++notices;
        EXPECT_TRUE(CErrorMessage::IsShowing());
        // Runs while the outer dispatch is still waiting in the notice. A second modal notice
        // would stop here, before the accept below is reached.
        Dispatch(frame, 2, "9");
        // Ends the modal loop and lets the outer dispatch continue.
        notice->accept();
    });
    Dispatch(frame, 2, "9");
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(CErrorMessage::IsShowing());
    EXPECT_TRUE(frame.IsLinkEnded());
    EXPECT_FALSE(frame.IsClosedByRequest());

    // An automation client's link shows none.
    frame.AutomationConnectRequest().flag = 1;
    // Closes a dialog that should not appear. Counting it makes the check below fail, and closing
    // it keeps the test from hanging.
    QTimer::singleShot(0, [&] {
        if (auto* open = QApplication::activeModalWidget()) {
            ++notices;
            open->close();
        }
    });
    Dispatch(frame, 2, "9");
    // When no dialog opens, nothing has run the queued call yet. It has to run here, because it
    // refers to local variables of this test.
    QApplication::processEvents();
    EXPECT_EQ(notices, 1);
}

TEST_F(SignInFrame, ARedirectToAnotherServerSelectsItAndTriesItNext)
{
    CMainFrame& frame = Create();
    CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "127.0.0.1", 350);
    std::strcpy(account.Records().KavloInfo.ServerName[1], "other.example");
    // The frame works on a list of its own, built from the record, so it has to be rebuilt after a
    // server was added by hand.
    frame.BuildServerList(&account);
    ASSERT_EQ(frame.ServerList().size(), 2u);

    // The length of 23 counts the 22 characters and the closing zero byte, so the handler gets the
    // text with its terminator.
    Dispatch(frame, 4, std::string("10004 GO [NEW.example]\0", 23));
    const MUL_KAVLO_INFO& record = account.Records().KavloInfo;
    // The new name goes into the first free slot, here 2, in lower case. The frame's list and the
    // log keep it as the host sent it.
    EXPECT_EQ(Field(record.ServerName[2], kTextLen), "new.example");
    EXPECT_EQ(record.ServerNo, 2);
    EXPECT_EQ(record.ServerPort, 350);
    EXPECT_EQ(record.Encrypted, 0);
    // The new server stands directly behind the first entry and ahead of other.example, so it is
    // the next one tried.
    EXPECT_EQ(frame.ServerList(), (std::vector<std::string>{"127.0.0.1", "NEW.example", "other.example"}));
    EXPECT_TRUE(TimerRuns(frame, CMainFrame::kTimerRetry, 1000));
    EXPECT_TRUE(LogHas(frame, "Redirect to server : NEW.example"));

    // Already listed: selected again; a secure gateway takes 443 with encryption.
    const std::string gateway(deployment::SecureGateways()[1]);
    std::strcpy(account.Records().KavloInfo.ServerName[3], gateway.c_str());
    Dispatch(frame, 4, "10004 [" + gateway + "]");
    // The gateway was already in slot 3, so that slot is selected.
    EXPECT_EQ(record.ServerNo, 3);
    EXPECT_EQ(record.ServerPort, 443);
    EXPECT_EQ(record.Encrypted, 1);

    // With the retries used up the redirect does not start the timer.
    frame.KillTimer(CMainFrame::kTimerRetry);
    // 7 is the count at which a failed connection stops retrying too. The timer is killed above,
    // so a timer found afterwards could only come from this redirect.
    frame.SetRetryCount(7);
    Dispatch(frame, 4, "10004 [third.example]");
    EXPECT_FALSE(TimerRuns(frame, CMainFrame::kTimerRetry));
    EXPECT_FALSE(frame.IsRetryPending());
}

TEST_F(SignInFrame, TextsOfTheRedirectPacket)
{
    CMainFrame& frame = Create();
    testsupport::UrlOpenerRecorder opener({"http", "https"});
    // One answer for each of the four message boxes that the texts below open. The gateway
    // redirect uses none.
    m_boxes.Answer({platform::IDOK, platform::IDOK, platform::IDOK, platform::IDOK});

    // A whole gateway redirect fills the override and retries there.
    Dispatch(frame, 4, Gateway("00443") + '\0');
    EXPECT_TRUE(frame.Redirect().on);
    EXPECT_EQ(frame.Redirect().host, "127.0.0.9");
    // The override keeps the port as text, without the leading zeros of "00443".
    EXPECT_EQ(frame.Redirect().port, "443");
    EXPECT_EQ(frame.Redirect().user, "gwuser");
    EXPECT_EQ(frame.Redirect().password, "gwpass");
    EXPECT_EQ(frame.Redirect().message, "GO THERE");
    EXPECT_TRUE(TimerRuns(frame, CMainFrame::kTimerRetry, 500));
    // The message of a whole gateway redirect is stored in the override and not shown.
    EXPECT_TRUE(m_boxes.Shown().empty());

    // A short one is only shown, like a text that begins with a Chinese character.
    frame.Redirect() = {};
    Dispatch(frame, 4, "20000 too short");
    // Even a text that cannot be read as a gateway turns the override on, but its port stays
    // empty. The override is reset before each of these texts so that the check sees this packet's
    // effect.
    EXPECT_TRUE(frame.Redirect().on);
    EXPECT_EQ(frame.Redirect().port, "");
    frame.Redirect() = {};
    const std::string chinese = "\xD6\xD0\xCE\xC4 notice";
    Dispatch(frame, 4, chinese);
    EXPECT_TRUE(frame.Redirect().on);

    // An error text: " (Direct)" follows it; 10018 ends the link.
    frame.SetClosedByRequest(true);
    // 10018 clears the request mark set just above, as letter "9" does.
    Dispatch(frame, 4, "10018 session ended");
    EXPECT_TRUE(frame.IsLinkEnded());
    EXPECT_FALSE(frame.IsClosedByRequest());
    Dispatch(frame, 4, "10011 see http://help.example/faq now");
    // The first two texts appear unchanged; the two with an error code get the ending.
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"20000 too short", chinese, "10018 session ended (Direct)",
                                                    "10011 see http://help.example/faq now (Direct)"}));
    // The second address comes from the 10011 text and stops at the space before "now".
    EXPECT_EQ(opener.Opened(), (std::vector<QString>{QString::fromUtf8(deployment::MakerWebSite().data()),
                                                     QStringLiteral("http://help.example/faq")}));
    EXPECT_FALSE(frame.IsLinkUp());
}

TEST_F(SignInFrame, TheTransportsLetterAndNoticeMessagesReachTheHandlers)
{
    CMainFrame& frame = Create();
    m_boxes.Answer({platform::IDOK});
    // Builds a message as the transport sends it: three zero bytes, then the text with its
    // terminator from offset 3 on. The block travels as the message parameter and is not used here
    // after sending.
    const auto block = [](const std::string& text) {
        auto* bytes = static_cast<char*>(platform::AllocMessageBlock(3 + text.size() + 1));
        std::memset(bytes, 0, 3);
        std::memcpy(bytes + 3, text.c_str(), text.size() + 1);
        return reinterpret_cast<platform::LParam>(bytes);
    };
    // A message that was handled returns 0. A missing block and an empty notice, checked at the
    // end, return 1.
    EXPECT_EQ(platform::SendMessage(frame.Target(), airtunnel::kMsgStatusLetter, 0, block("7")), 0);
    EXPECT_TRUE(LogHas(frame, "(Error Code: 55)"));
    EXPECT_EQ(platform::SendMessage(frame.Target(), airtunnel::kMsgNotice, 0, block("10018 ended")), 0);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"10018 ended (Direct)"});
    EXPECT_EQ(platform::SendMessage(frame.Target(), airtunnel::kMsgStatusLetter, 0, 0), 1);
    EXPECT_EQ(platform::SendMessage(frame.Target(), airtunnel::kMsgNotice, 0, block("")), 1);
}

TEST_F(SignInFrame, TheLinkStateSetsThePanesAndTheDefaultServer)
{
    CMainFrame& frame = Create();
    CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "a.example", 443);
    // The terminal record and the account start with values other than the defaults, encryption
    // here and port 443 above, so the change to the plain port is visible.
    m_app->Settings().mulKavlo.Encrypted = 1;
    // Packet type 3 carries the link state in one byte, 1 for up and 0 for down.
    Dispatch(frame, 3, "\x01");
    EXPECT_TRUE(frame.IsLinkUp());
    EXPECT_EQ(platform::QStringToGbk(LinkText(frame)->text()), platform::LoadString(21));
    EXPECT_EQ(LinkIcon(frame), 170);
    // Nothing selected anywhere: the default server becomes the user's, plain on 350.
    const MUL_KAVLO_INFO& record = account.Records().KavloInfo;
    // Slot 0 holds a.example, so the default server goes into slot 1 and is selected there. The
    // port changes from 443 to 350 with it.
    EXPECT_EQ(Field(record.ServerName[1], kTextLen), platform::LoadString(46));
    EXPECT_EQ(record.ServerNo, 1);
    EXPECT_EQ(record.ServerPort, 350);
    // The status word may follow later than the packet, so it is waited for and not read at once.
    EXPECT_TRUE(WaitUntil([&] { return (frame.StatusWord() & CMainFrame::kStatusConnected) != 0; }));

    // Cleared by hand so that the link going down can be seen to set it again.
    SessionEncryption().verificationKeyPending = false;
    // Built with a count because a string made from the literal "\0" would be empty and the state
    // byte would be lost.
    Dispatch(frame, 3, std::string(1, '\0'));
    EXPECT_FALSE(frame.IsLinkUp());
    EXPECT_TRUE(SessionEncryption().verificationKeyPending);
    EXPECT_EQ(platform::QStringToGbk(LinkText(frame)->text()), platform::LoadString(22));
    EXPECT_EQ(LinkIcon(frame), 171);
    EXPECT_TRUE(WaitUntil([&] { return (frame.StatusWord() & CMainFrame::kStatusConnected) == 0; }));
}

// --- signing in to the simulator ---

TEST_F(SignInFrame, TimerOneHundredEighteenSignsInOpensTheSessionsAndAnEntryGetsItsReply)
{
    testsupport::WriteFile(shelltest::ProgramFolder() + "/UpdateCache.ini",
                           "[Version]\nClientVersion=3.9.8.10\nBuildDate=20240101\n");
    // The script lists two sessions of five bytes each, which is why two documents are awaited
    // below, and one reply for the entry typed at the end.
    StartHost("user AGENT1 secret\nsessions 00 00 00 21 05 00 00 00 21 06\n",
              {{"replies.txt", "AV PEKSHA => av.txt\n"}, {"av.txt", "1. CA1501 PEKSHA"}});
    // The instance has to exist before the sign-in so that its login clear can be counted.
    CPelvoraDelivery::CreateForTests();
    CMainFrame& frame = Create();
    GiveAccount(frame);
    // The sign-in is started by the timer alone; no connect method is called in this test.
    frame.SetTimer(118, 400);
    ASSERT_TRUE(WaitUntil([&] { return frame.IsLinkUp() && Documents().size() == 2; }));
    EXPECT_TRUE(Contains(m_host->Events(), "signin AGENT1 6"));
    // The connecting dialog was made for the attempt and went with the link-up.
    ASSERT_NE(frame.ConnectingDialog(), nullptr);
    EXPECT_TRUE(WaitUntil([&] { return !frame.ConnectingDialog()->isVisible(); }));
    EXPECT_EQ(CPelvoraDelivery::Existing()->LoginClears(), 1);
    EXPECT_EQ(m_app->SignInUserText(), "AGENT1");
    EXPECT_EQ(m_app->ServerAddressText(), "127.0.0.1");

    // The sign-in block carries the client information as the frame built it.
    const auto blocks = m_host->SignInBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    uint8_t expected[signin::kClientInfoSize];
    signin::FillClientInfo(expected, "secret", frame.LocalAddress(), "3.9.8.10(build20240101)", 0,
                           platform::LoadString(47)[0], false);
    // The client information travels in two parts: its first 16 bytes, the password, at offset 18
    // of the sign-in block, and the next 31 bytes at 62.
    EXPECT_EQ(blocks[0].substr(18, 16), std::string(reinterpret_cast<char*>(expected), 16));
    EXPECT_EQ(blocks[0].substr(62, 31), std::string(reinterpret_cast<char*>(expected) + 16, 31));
    // Offset 15 of the second part is offset 31 of the client information. The expected bytes are
    // written out here, so this check does not depend on FillClientInfo being right.
    EXPECT_EQ(blocks[0].substr(62 + 15, 8), std::string("39810" "1" "0", 7) + '\0');

    CKavloDoc* doc = Documents()[0];
    // The literal is split because the "A" of the entry would otherwise be read as another digit
    // of the hexadecimal escape.
    doc->InputText("\x10" "AV PEKSHA\x01");
    EXPECT_TRUE(WaitUntil([&] { return doc->ScreenLines().find("1. CA1501 PEKSHA") != std::string::npos; }));
}

TEST_F(SignInFrame, TheSettingsRoadSignsInFromTheTerminalRecordAndLeavesTheSlotsAlone)
{
    StartHost("");
    CMainFrame& frame = Create();
    CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "127.0.0.1", -1, 0);
    MUL_KAVLO_INFO& terminal = m_app->Settings().mulKavlo;
    std::strcpy(terminal.ServerName[0], "127.0.0.1");
    // The simulator listens on a port of its own, which the terminal record must name.
    terminal.ServerPort = m_host->Port();
    frame.BuildServerListFromSettings();
    frame.ConnectWithSettings();
    EXPECT_TRUE(WaitUntil([&] { return LogHas(frame, "Connecting to server : 127.0.0.1:" + std::to_string(m_host->Port())); }));
    // ConnectUser empties the password of an account that does not keep it, as the retry test
    // shows. This road must leave the account's slot as it was.
    EXPECT_STREQ(account.Records().KavloInfo.Password, "secret");
    EXPECT_EQ(frame.CurrentServer(), "");
}

TEST_F(SignInFrame, AnUnusableAccountOrAnUnknownModeSignsNothingIn)
{
    StartHost("");
    CMainFrame& frame = Create();
    // An account with an empty password counts as unusable, and the attempt ends without a message
    // or a log line.
    CUserAccount& account = GiveAccount(frame, "AGENT1", "");
    frame.ConnectUser(&account);
    EXPECT_FALSE(LogHas(frame, "Connecting to server"));
    GiveAccount(frame);
    // With a usable account, the mode alone stops the attempt, this time with a message box.
    m_app->Settings().mulKavlo.CertiMode = 2;
    m_boxes.Answer({platform::IDOK});
    frame.ConnectUser(&account);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Certification mode Error"});
    EXPECT_FALSE(LogHas(frame, "Connecting to server"));
}

TEST_F(SignInFrame, TheRememberedPasswordPlaceholderSendsTheTerminalRecordsPassword)
{
    StartHost("user AGENT1 kept-secret\n");
    CMainFrame& frame = Create();
    std::strcpy(m_app->Settings().mulKavlo.Password, "kept-secret");
    // The account carries the placeholder and the terminal record the real password. The host
    // knows just the real one, so the answer "6" proves that it was put in place before sending.
    CUserAccount& account = GiveAccount(frame, "AGENT1", "7A3E8B6F4D21E9C");
    frame.ConnectUser(&account);
    EXPECT_TRUE(WaitHost("signin AGENT1 6"));
}

TEST_F(SignInFrame, UsbKeyModeSendsTheFillerAsUserAndPassword)
{
    const std::string filler(deployment::UsbKeyFiller());
    ASSERT_EQ(filler.size(), 8u);
    // Together with the size check this shows that the filler is one character repeated eight
    // times, so it can stand in the host script as a single word.
    ASSERT_EQ(filler.find_first_not_of(filler[0]), std::string::npos);
    StartHost("user " + filler + " " + filler + "\n");
    CMainFrame& frame = Create();
    m_app->Settings().mulKavlo.CertiMode = 1;
    // The account's own name and password must not be sent. If they were, the host would not find
    // its user.
    CUserAccount& account = GiveAccount(frame, "AGENT1", "typed");
    frame.ConnectUser(&account);
    EXPECT_TRUE(WaitHost("signin " + filler + " 6"));
}

// The USB-key login: its flag read before the frame binds its transport.
class KeyFrame : public SignInFrame {
protected:
    void Configure(AppSettings&) override
    {
        // The flag is taken from the registry by the read that follows, so the value has to be
        // written first.
        ASSERT_TRUE(platform::RegSetDWord(platform::Hive::CurrentUser,
                                          "Software\\Brimquell\\Kavlo3\\Settings\\UKey", "enable", 1));
        m_app->ReadUKeyFlag();
        ASSERT_TRUE(m_app->IsUKeyLogin());
    }
};

TEST_F(KeyFrame, TheKeyTransportCarriesTheTokenInTheSignInBlock)
{
    const std::string token = "0123456789abcdefghijklmnopqrstuv";
    StartHost("token " + token + "\n");
    CMainFrame& frame = Create();
    ASSERT_TRUE(frame.BindHostLink());
    // The connect function for the key login is bound separately, and calling a null pointer would
    // end the whole test program.
    ASSERT_NE(frame.HostLink().connectKey, nullptr);
    uint8_t info[signin::kClientInfoSize] = {};
    uint8_t proxy[airtunnel::kProxyRecordSize] = {};
    const std::string server = "127.0.0.1:" + std::to_string(m_host->Port());
    // This token differs from the right one in its last character, the 32nd. The host refuses it
    // with "A", so the token reaches it in full length.
    frame.HostLink().connectKey(server.c_str(), "********", info, "0123456789abcdefghijklmnopqrstuX", proxy, 0);
    EXPECT_TRUE(WaitHost("signin ******** A"));
    frame.HostLink().connectKey(server.c_str(), "********", info, token.c_str(), proxy, 0);
    EXPECT_TRUE(WaitHost("signin ******** 6"));
    const auto blocks = m_host->SignInBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The token starts at 93, directly behind the 31 bytes of client information that begin at 62.
    EXPECT_EQ(blocks[1].substr(93, 32), token);
    EXPECT_EQ(blocks[1].substr(125), std::string(blocks[1].size() - 125, '\0'));
}

// The token server of the ini file names the host and the token the key login signs in with;
// a host outside the private ranges is signed in to over TLS.
TEST_F(KeyFrame, TheTokenServersAnswerSignsInToTheHostItNames)
{
    const std::string token = "0123456789abcdefghijklmnopqrstuv";
    const testsupport::Certificates certificates = testsupport::MakeCertificates(testsupport::MakeTempFolder("ca"));
    // OpenSSL takes its trusted certificates from this variable. It is set before the link makes
    // its TLS connection, so that the host's certificate, signed by the test's own authority, is
    // accepted.
    setenv("SSL_CERT_FILE", certificates.caFile.c_str(), 1);
    StartHost("token " + token + "\n", {}, &certificates);
    testpeers::HttpServer tokens;
    tokens.Route("POST", "/kavlo",
                 testpeers::HttpResponse{200, "text/plain",
                                         "token:" + token + "\r\nip:127.0.0.1:" + std::to_string(m_host->Port()), {}});
    // The address has to be in the ini file before ConnectUser runs, because that is when the
    // token is asked for.
    ASSERT_TRUE(platform::WritePrivateProfileString("KRN", "KRNServer", tokens.Origin().c_str(), MainIniFilePath().c_str()));
    CMainFrame& frame = Create();
    m_app->Settings().mulKavlo.CertiMode = 1;
    frame.ConnectUser(&GiveAccount(frame));
    EXPECT_TRUE(WaitHost("signin ******** 6"));
    const auto posts = tokens.RequestsTo("/kavlo");
    ASSERT_EQ(posts.size(), 1u);
    // The first form field is the user name, and it carries the filler, not the account's name.
    EXPECT_EQ(posts[0].Form().at(0), (std::pair<std::string, std::string>("username", deployment::UsbKeyFiller())));
    const auto blocks = m_host->SignInBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].substr(93, 32), token);
}

TEST_F(KeyFrame, AnAnswerWithoutATokenIsAskedForOnceMoreThenTheAttemptStopsSilently)
{
    StartHost("");
    testpeers::HttpServer tokens;
    tokens.Route("POST", "/kavlo", testpeers::HttpResponse{200, "text/plain", "busy, try later", {}});
    ASSERT_TRUE(platform::WritePrivateProfileString("KRN", "KRNServer", tokens.Origin().c_str(), MainIniFilePath().c_str()));
    CMainFrame& frame = Create();
    m_app->Settings().mulKavlo.CertiMode = 1;
    frame.ConnectUser(&GiveAccount(frame));
    // Both requests have been made by the time ConnectUser returns, so nothing is waited for here.
    EXPECT_EQ(tokens.RequestsTo("/kavlo").size(), 2u);
    EXPECT_TRUE(m_boxes.Shown().empty());
    ASSERT_NE(frame.ConnectingDialog(), nullptr);
    // The dialog was created for the attempt and must be hidden again when it stops.
    EXPECT_FALSE(frame.ConnectingDialog()->isVisible());
    // The wait is expected to run out. It gives a sign-in that should not happen half a second to
    // arrive.
    EXPECT_FALSE(WaitUntil([&] { return !m_host->SignInBlocks().empty(); }, std::chrono::milliseconds(500)));
}

TEST_F(SignInFrame, ACancelledConnectingDialogStopsTheRetry)
{
    CMainFrame& frame = Create();
    // Nothing listens on this port, so the connection fails quickly and leads to the retry timer.
    const uint16_t closed = testsupport::FreeLoopbackPort();
    CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "127.0.0.1", closed);
    // A second server leaves the retry something to try, so that it is the cancel which stops it.
    std::strcpy(account.Records().KavloInfo.ServerName[1], "127.0.0.2");
    frame.ConnectUser(&account);
    ASSERT_NE(frame.ConnectingDialog(), nullptr);
    EXPECT_TRUE(frame.ConnectingDialog()->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return TimerRuns(frame, CMainFrame::kTimerRetry, 500); })) << frame.ConnectionLog();
    // Goes through the base class, where the method is public. It is virtual, so an override in
    // the dialog is still the one that runs.
    static_cast<QDialog*>(frame.ConnectingDialog())->reject();
    EXPECT_TRUE(frame.ConnectingDialog()->Cancelled());
    // Fires the retry by hand instead of waiting for its period.
    frame.OnTimer(CMainFrame::kTimerRetry);
    EXPECT_FALSE(TimerRuns(frame, CMainFrame::kTimerRetry));
    // The cancelled retry neither drops the failed server from the list nor counts as a retry.
    EXPECT_EQ(frame.ServerList().size(), 2u);
    EXPECT_EQ(frame.RetryCount(), 0);
}

TEST_F(SignInFrame, TheConnectCommandSignsInAsTheLoginDialogWasAnswered)
{
    StartHost("user TYPED pw-typed\n");
    CMainFrame& frame = Create();
    CUserAccount& account = GiveAccount(frame, "AGENT1", "secret");
    MUL_KAVLO_INFO& terminal = m_app->Settings().mulKavlo;
    terminal = account.Records().KavloInfo;
    // The connect command opens the login dialog modally and does not return until it closes, so
    // the answers are queued beforehand and given from inside its event loop.
    QTimer::singleShot(0, [&] {
        auto* login = dynamic_cast<CLogIn*>(QApplication::activeModalWidget());
        if (!login) {
            ADD_FAILURE() << "no login dialog";
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
            return;
        }
        // The kept password shows as its placeholder; the user types another user.
        auto* user = qobject_cast<QLineEdit*>(platform::GetDlgItem(login, CLogIn::kIdUserName));
        auto* password = qobject_cast<QLineEdit*>(platform::GetDlgItem(login, CLogIn::kIdPassword));
        if (!user || !password) {
            ADD_FAILURE() << "the login dialog has no user or password edit";
            // Without this the dialog would stay open and the command would never return.
            static_cast<QDialog*>(login)->reject();
            return;
        }
        EXPECT_EQ(password->text().toStdString(), CLogIn::kRememberedPassword);
        user->setText("TYPED");
        password->setText("pw-typed");
        static_cast<QDialog*>(login)->accept();
    });
    frame.OnCommand(CMainFrame::kCmdConnect);
    EXPECT_TRUE(WaitHost("signin TYPED 6")) << frame.ConnectionLog();
    // The variable is a reference to the settings, so this reads what the dialog stored there, not
    // the copy made above.
    EXPECT_STREQ(terminal.UserName, "TYPED");
    EXPECT_STREQ(terminal.Password, "pw-typed");

    // Cancel connects nothing.
    const size_t blocks = m_host->SignInBlocks().size();
    // Closing the dialog instead of accepting it counts as cancelling.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    frame.OnCommand(CMainFrame::kCmdConnect);
    QApplication::processEvents();
    EXPECT_EQ(m_host->SignInBlocks().size(), blocks);
}

// Servers on port 350 of addresses of their own, so the retry's own port choice is dialled.
class RetryFrame : public SignInFrame {
protected:
    // Starts the simulator on one address and always on the plain port, since a retry chooses the
    // port itself. Call it from the test body before connecting.
    void StartOn(const std::string& address)
    {
        hostsim::Options options;
        options.address = address;
        options.port = signin::kPlainPort;
        // The same case also runs in its program's whole run, and in other suites on this
        // machine: one listener on the port at a time.
        testsupport::HoldFixedPort(signin::kPlainPort);
        m_host = std::make_unique<hostsim::HostSim>(options);
        std::string error;
        ASSERT_TRUE(m_host->Start(&error)) << error;
    }
};

TEST_F(RetryFrame, AFailedServerGivesWayToTheNextOneWhichBecomesTheSelectedServer)
{
    // Ports below 1024 are reserved for privileged users on Unix systems, so the test is skipped
    // for others.
    if (getuid() != 0)
        GTEST_SKIP() << "port 350 needs root";
    StartOn("127.0.0.151");
    CMainFrame& frame = Create();
    // Nothing answers on the first server; the password is not kept, yet the retry signs in.
    CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "127.0.0.150", 350, 0);
    std::strcpy(account.Records().KavloInfo.ServerName[1], "127.0.0.151");
    frame.ConnectUser(&account);
    // The record's password is already gone when the retry runs, so the later sign-in shows that
    // the retry does not depend on it.
    EXPECT_EQ(account.Records().KavloInfo.Password[0], '\0');
    ASSERT_TRUE(WaitUntil([&] { return frame.IsLinkUp(); })) << frame.ConnectionLog();
    // 75 is the character code of "K", one of the letters after which a failed connection is
    // retried.
    EXPECT_TRUE(LogHas(frame, "Server(IP:127.0.0.150) : " + platform::LoadString(41489) + " (Error Code: 75)"));
    EXPECT_TRUE(LogHas(frame, "Connecting to server : 127.0.0.151:350"));
    EXPECT_TRUE(Contains(m_host->Events(), "signin AGENT1 6"));
    EXPECT_EQ(frame.RetryCount(), 1);
    // The selection in the record may change later than the link comes up, so it is waited for.
    EXPECT_TRUE(WaitUntil([&] { return account.Records().KavloInfo.ServerNo == 1; }));
    EXPECT_FALSE(frame.RetryMark());
}

TEST_F(RetryFrame, WhenEveryServerFailedTheLogSaysSo)
{
    CMainFrame& frame = Create();
    const uint16_t closed = testsupport::FreeLoopbackPort();
    // The port is part of the server name, so the attempt goes to the closed port and not to 350.
    // With a single server in the list, its failure leaves none to try.
    CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "127.0.0.1:" + std::to_string(closed), 350);
    frame.ConnectUser(&account);
    EXPECT_TRUE(WaitUntil([&] { return LogHas(frame, "Failed to connect all servers!"); })) << frame.ConnectionLog();
    // Once the list is used up the count is back at 0, ready for a new attempt.
    EXPECT_EQ(frame.RetryCount(), 0);
}

// The link through real proxies on the proxy record's port, which want credentials: a wrong
// password fails at the proxy, so a sign-in proves the road ran through it.
struct ProxyRoadCase {
    const char* name;
    // The value is also the index of this proxy's port in the record.
    int type;  // 0 SOCKS5 (microsocks), 1 HTTP (tinyproxy)
};

class ProxyRoad : public SignInFrame, public testing::WithParamInterface<ProxyRoadCase> {
protected:
    void StartProxy(uint16_t port)
    {
        const std::string text = std::to_string(port);
        if (GetParam().type == 1) {
            const std::string folder = testsupport::MakeTempFolder("tinyproxy");
            std::string conf = "Port " + text + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nLogLevel Warning\n"
                               "Allow 127.0.0.1\nBasicAuth proxyuser pw\n";
            // When started as root, the proxy is told to go on as an unprivileged user and group.
            if (getuid() == 0)
                conf += "User nobody\nGroup nogroup\n";
            testsupport::WriteFile(folder + "/tinyproxy.conf", conf);
            // The option "-d" keeps tinyproxy in the foreground, so the child process held here is
            // the proxy itself.
            m_proxy = std::make_unique<testsupport::Child>(
                std::vector<std::string>{"tinyproxy", "-d", "-c", folder + "/tinyproxy.conf"});
        } else {
            m_proxy = std::make_unique<testsupport::Child>(
                std::vector<std::string>{"microsocks", "-i", "127.0.0.1", "-p", text, "-u", "proxyuser", "-P", "pw"});
        }
        // A connection made before the proxy listens would fail as well and could be mistaken for
        // the refused password.
        ASSERT_TRUE(testsupport::WaitListening(port));
    }
    // Held by the fixture, so the proxy outlives StartProxy and is there for both attempts of the
    // test.
    std::unique_ptr<testsupport::Child> m_proxy;
};

TEST_P(ProxyRoad, TheLinkRunsThroughTheProxyOfTheRecord)
{
    StartHost("user AGENT1 secret\n");
    const uint16_t port = testsupport::FreeLoopbackPort();
    StartProxy(port);
    CMainFrame& frame = Create();
    CUserAccount& account = GiveAccount(frame);
    account.Records().KavloInfo.UseProxy = 1;
    PROXY_INFO& proxy = account.Records().ProxyInfo;
    std::strcpy(proxy.ProxyName, "127.0.0.1");
    proxy.ServerPort[GetParam().type] = port;
    // The port of the other type points to a place where nothing listens, so taking the wrong
    // entry cannot succeed.
    proxy.ServerPort[1 - GetParam().type] = testsupport::FreeLoopbackPort();
    proxy.Type = GetParam().type;
    std::strcpy(proxy.UserName, "proxyuser");
    std::strcpy(proxy.Password, "wrong");
    proxy.NeedCerti = 1;
    frame.ConnectUser(&account);
    EXPECT_TRUE(WaitUntil([&] { return LogHas(frame, "(Error Code:"); })) << frame.ConnectionLog();
    EXPECT_FALSE(frame.IsLinkUp());
    // The failure happened at the proxy: no sign-in block reached the host.
    EXPECT_TRUE(m_host->SignInBlocks().empty());

    // The password is the one thing that changes between the two attempts, so the success below
    // shows that the proxy checked it.
    std::strcpy(proxy.Password, "pw");
    frame.ConnectUser(&account);
    EXPECT_TRUE(WaitHost("signin AGENT1 6")) << frame.ConnectionLog();
}

// The names become part of the test names, so they may hold letters and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(Proxies, ProxyRoad, testing::Values(ProxyRoadCase{"Socks", 0}, ProxyRoadCase{"Http", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInFrame, AnAutomationConnectLeavesALiveLinksEncryptionAlone)
{
    StartHost("user AUTO1 autopw\n");
    CMainFrame& frame = Create();
    // The first value is the flag that marks the request as coming from an automation client.
    // Server, user and password come from the request, so no account is set up.
    frame.AutomationConnectRequest() = {1, 0, "127.0.0.1:" + std::to_string(m_host->Port()), "AUTO1", "autopw"};
    frame.Connect();
    EXPECT_TRUE(WaitHost("signin AUTO1 6"));
    ASSERT_TRUE(WaitUntil([&] { return frame.IsLinkUp(); }));
    // The port given with the address is not part of the entry in the server list.
    EXPECT_EQ(frame.ServerList(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(frame.IsLinkRequested());

    // Set by hand while the link is up. A second connect that started over would be seen by this
    // flag changing or by a second sign-in block at the host.
    SessionEncryption().on = true;
    frame.Connect();
    EXPECT_TRUE(SessionEncryption().on);
    EXPECT_EQ(m_host->SignInBlocks().size(), 1u);
}

} // namespace
