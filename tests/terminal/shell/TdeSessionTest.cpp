// TDE sessions in the real frame: a service user signed in through the web-terminal service
// against the test HTTP server, its session window opened by the template, entries typed
// into the real screen control and sent as command nodes, replies shown by the view.
#include "HostLinkFixture.h"
#include "ShellTestSupport.h"

#include "peers/HttpServer.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/Resources.h"
#include "platform/Text.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/assistants/DlgRtkt.h"
#include "terminal/assistants/DlgTrfdChoose.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/shell/controls/MDITabs.h"
#include "terminal/colorscreen/KavloTDEDoc.h"
#include "terminal/colorscreen/KavloTDEView.h"
#include "terminal/colorscreen/TdeControl.h"
#include "terminal/colorscreen/TdeDocTemplate.h"
#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/colorscreen/core/PnrCollect.h"
#include "terminal/colorscreen/core/TdeMessage.h"
#include "terminal/colorscreen/core/UrlCoding.h"
#include "terminal/colorscreen/tdecontrol/TdeScreenControl.h"
#include "terminal/common/MainIniFile.h"
#include "terminal/fares/AirlineQueDlg.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/session/KeyIndexMap.h"
#include "settings/SetupStore.h"
#include "terminal/web/EmdDelivery.h"
#include "terminal/web/QxWebService.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMdiArea>
#include <QMenu>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <set>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

namespace {

using namespace hostlinktest;
using colorscreen::CKavloTDEDoc;
using colorscreen::CKavloTDEView;
using testpeers::HttpRequest;
using testpeers::HttpResponse;

const std::string kSignedIn = R"({"code":"EC_NONE","msg":"Success","data":{"functions":["1029","1003"]}})";
std::string Api(const char* path) { return std::string("/zavivorizaza/api/") + path; }

std::string ReadFile(const std::string& path)
{
    // Binary mode keeps CR LF and GBK bytes as they are. A file that can't be opened gives an
    // empty string, so a test can poll a file that does not exist yet.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A JSON string of GBK text, the control bytes written as the service writes them.
std::string JsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        // Only the quote, the backslash, CR, LF and 0x10 are escaped; the other bytes are copied
        // unchanged.
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\x10': out += "\\u0010"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// commonResult is an array in the service's JSON; here the whole text is its single element.
std::string Common(const std::string& text) { return R"({"code":"EC_NONE","msg":"Success","data":{"commonResult":[)" + JsonText(text) + "]}}"; }

// The cmd of a host/send body.
std::string CommandOf(const std::string& body)
{
    // Everything after the mark is taken, so cmd has to be the last field of the body. The value
    // stays URL-encoded: "functionKey=false&fullScreen=false&cmd=RT+ABC" gives "RT+ABC". A body
    // without the field gives an empty string.
    const size_t at = body.find("&cmd=");
    return at == std::string::npos ? std::string() : body.substr(at + 5);
}

// A scripted host behind the real frame. Answer() and Hold() are called on the test's thread,
// while the host/send handler reads what they stored on the server's side, so m_mutex guards the
// replies, the held commands and the list of seen commands. Replies and holds are keyed by the
// URL-encoded command, exactly as it stands in the request body.
class TdeSession : public HostLinkFrame {
protected:
    void SetUp() override
    {
        HostLinkFrame::SetUp();
        shelltest::ProgramFolder();
        // This address carries no port; Open() passes the test server's port with the account.
        testsupport::WriteFile(platform::ProgramFile("Kavlo3.ini"), "[QXHttpServer]\r\nUrl=http://127.0.0.1\r\n");
        m_server.Route("POST", Api("user/login"), HttpResponse{200, "application/json", kSignedIn, {}});
        m_server.Route("POST", Api("order/queryOrderList"), HttpResponse{200, "application/json", R"({"msg":"Success","data":{}})", {}});
        m_server.Route("POST", Api("host/setStructCmd"), HttpResponse{200, "application/json", R"({"msg":"success"})", {}});
        m_server.Route("POST", Api("host/send"), [this](const HttpRequest& request) {
            std::unique_lock lock(m_mutex);
            const std::string cmd = CommandOf(request.body);
            // Recorded before the wait below, so WaitSent() also returns for a command whose reply
            // is held back.
            m_seen.push_back(colorscreen::UrlDecode(cmd));
            // The wait gives up the mutex, so the test can still call Sent(), Answer() and
            // Release() while this reply is held.
            m_held.wait(lock, [&] { return m_hold.count(cmd) == 0; });
            auto reply = m_replies.find(cmd);
            // A command without a scripted reply is answered with OK, so a test needs to script
            // only the replies that matter to it.
            if (reply == m_replies.end() || reply->second.empty())
                return HttpResponse{200, "application/json", Common("OK\r\n"), {}};
            // Replies of one command in turn; the last one stays.
            const std::string json = reply->second.front();
            // With replies A and B queued, the first request gets A, and the second and each later
            // one get B.
            if (reply->second.size() > 1)
                reply->second.pop_front();
            return HttpResponse{200, "application/json", json, {}};
        });
    }
    void TearDown() override
    {
        // Has to come first: a handler waiting on a held command has no time limit and would never
        // return without this.
        Release("");
        // Null when a test ended before the application or its frame was made.
        if (m_app && m_app->MainFrame())
            m_app->MainFrame()->CloseTdeDocuments();
        // The service instance is shared by the tests in this process, so it is shut down here
        // rather than left to the next test.
        CQxWebService::GetInstance()->Shutdown();
        HostLinkFrame::TearDown();
    }

    // The service user signed in and the session window open, as after the first sign-in.
    CMainFrame& Open()
    {
        CMainFrame& frame = Create();
        CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "127.0.0.1", m_server.Port());
        frame.ConnectUser(&account);
        CQxWebService& service = *CQxWebService::GetInstance();
        // The first answer after the sign-in opens the session window.
        EXPECT_TRUE(WaitUntil([&] { return service.IsReady() && !frame.TdeTemplate().Documents().empty(); }));
        // The sign-in opens exactly one session window, which is why Doc() and View() can default
        // to index 0.
        EXPECT_EQ(frame.TdeTemplate().Documents().size(), 1u);
        EXPECT_FALSE(service.NeedsReLogin());
        frame.show();
        return frame;
    }
    // The reference is valid only while that document is open, and at() throws when the index is
    // out of range.
    CKavloTDEDoc& Doc(size_t index = 0) { return *m_app->MainFrame()->TdeTemplate().Documents().at(index); }
    CKavloTDEView& View(size_t doc = 0, int index = 0) { return *Doc(doc).View(index); }
    colorscreen::TdeScreenControl& Screen(CKavloTDEView& view) { return *view.ControlHost()->ScreenControl(); }
    std::string ScreenText(CKavloTDEView& view) { return view.ControlHost()->GetScreenText(); }

    // The next reply to `cmd`: queued behind those not yet given, the last one given again.
    void Answer(const std::string& cmd, const std::string& json)
    {
        std::lock_guard lock(m_mutex);
        m_replies[colorscreen::UrlEncode(cmd)].push_back(json);
    }
    // The reply to `cmd` waits until released.
    void Hold(const std::string& cmd)
    {
        std::lock_guard lock(m_mutex);
        m_hold.insert(colorscreen::UrlEncode(cmd));
    }
    // An empty command releases all held replies at once.
    void Release(const std::string& cmd)
    {
        {
            std::lock_guard lock(m_mutex);
            if (cmd.empty())
                m_hold.clear();
            else
                m_hold.erase(colorscreen::UrlEncode(cmd));
        }
        // Several handlers may be waiting, each for its own command, so all are woken and test
        // their condition again. The mutex is already free here, so they can take it right away.
        m_held.notify_all();
    }
    // The commands the service was sent, in order.
    std::vector<std::string> Sent()
    {
        // Returns a copy made under the lock, because the server may add to the list while the
        // test compares it.
        std::lock_guard lock(m_mutex);
        return m_seen;
    }
    // True once at least this many have arrived; the tests then compare the list itself to find
    // surplus ones.
    bool WaitSent(size_t count) { return WaitUntil([&] { return Sent().size() >= count; }); }
    // Every sent entry answered and shown.
    bool WaitIdle(CKavloTDEDoc& doc)
    {
        // All three conditions are needed. The queue may be empty while the worker still has a
        // request out, and the worker may be done while the document has yet to take the reply.
        // Events are processed in the loop so that replies can reach the document on this thread.
        return WaitUntil([&] {
            QApplication::processEvents();
            CQxWebService& service = *CQxWebService::GetInstance();
            return !doc.IsWaitingReply() && service.IsQueueEmpty(1) && !service.IsWorkerRunning(1);
        });
    }
    // An entry typed after the entry mark and transmitted in the control.
    void Transmit(CKavloTDEDoc& doc, const std::string& entry)
    {
        // 331 sets the entry mark and 381 transmits. This route goes through the screen control,
        // unlike tests that call SendCommand on the document directly.
        doc.InputFunctionKey(331);
        doc.AppendInput(entry);
        doc.InputFunctionKey(381);
    }
    // The payload is a prefix, a colon and the text to act on, as in "AvStruct:SD 3Y1".
    static colorscreen::CTdeEvent Click(const std::string& payload, const std::string& type = "Click")
    {
        colorscreen::CTdeEvent event;
        event.SetEventType(type);
        event.SetContent(payload);
        return event;
    }

    testpeers::HttpServer m_server;
    platform::MessageBoxScript m_boxes;
    // Guards m_replies, m_hold and m_seen.
    std::mutex m_mutex;
    std::condition_variable m_held;
    // A key is an encoded command, and its deque holds the replies still to be given, the next one
    // in front.
    std::map<std::string, std::deque<std::string>> m_replies;
    std::set<std::string> m_hold;
    std::vector<std::string> m_seen;  // the commands the server was sent, held ones too
};

TEST_F(TdeSession, AnAvailabilityEntryShowsItsFlightsAndAClassClickSellsForThePanelsPassengers)
{
    CMainFrame& frame = Open();
    CKavloTDEDoc& doc = Doc();
    CKavloTDEView& view = View();
    ASSERT_TRUE(WaitIdle(doc));
    const std::string flights = ReadFile(testsupport::SourceDir() + "/tests/peers/tde/colouring/av_eleven_classes.json");
    // The flights go in unquoted, without JsonText, because the file is JSON already. The common
    // text is just "AV", so a flight number on the screen can only come from the structured part.
    Answer("AV PEKSHA/20DEC", R"({"code":"EC_NONE","msg":"Success","data":{"commonResult":["AV"],"avStructResult":)" + flights + "}}");
    Transmit(doc, "AV PEKSHA/20DEC");
    // The waiting flag is set within the transmit itself, before any reply is handled.
    EXPECT_TRUE(doc.IsWaitingReply());
    ASSERT_TRUE(WaitIdle(doc));
    const auto requests = m_server.RequestsTo(Api("host/send"));
    ASSERT_EQ(requests.size(), 1u);
    // Blanks are sent as plus signs and the slash as %2F.
    EXPECT_EQ(requests.back().body, "functionKey=false&fullScreen=false&cmd=AV+PEKSHA%2F20DEC");
    EXPECT_NE(ScreenText(view).find("CA1501"), std::string::npos) << ScreenText(view);
    // Once the reply has been shown, no parsed flights are left in the document.
    EXPECT_TRUE(doc.AvReply().flights.empty());

    // Two adults and a child in the search panel: class Y of route 3 is sold for three.
    QWidget holder;
    auto* panel = new CAirlineQueDlg;
    ASSERT_TRUE(panel->Create(&holder));
    // The adults' list starts at one and the children's at none, so index 1 means two adults here
    // and one child on the next line. The three seats turn the clicked "SD 3Y1" into "SD 3Y3".
    qobject_cast<QComboBox*>(platform::GetDlgItem(panel, CAirlineQueDlg::IDC_ADULTS))->setCurrentIndex(1);
    qobject_cast<QComboBox*>(platform::GetDlgItem(panel, CAirlineQueDlg::IDC_CHILDREN))->setCurrentIndex(1);
    frame.SetAvailabilityPanel(panel);
    view.ControlHost()->DispatchObjectEvent(Click("AvStruct:SD 3Y1"));
    // A double click and a mouse-over act alike; a lower-case prefix does nothing.
    view.ControlHost()->DispatchObjectEvent(Click("PgStruct:pn", "DblClick"));
    view.ControlHost()->DispatchObjectEvent(Click("avstruct:SD 3Y1"));
    // Only the first colon separates the prefix, so the command keeps its own and is sent as
    // "REB:".
    view.ControlHost()->DispatchObjectEvent(Click("QtStruct:REB:", "MouseOver"));
    // A KeyDown event is not acted on, so this command must be missing from the list below.
    view.ControlHost()->DispatchObjectEvent(Click("XsfsqStruct:XS FSQ01", "KeyDown"));
    // Four are expected: the availability entry and three of the five events.
    ASSERT_TRUE(WaitSent(4));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AV PEKSHA/20DEC", "SD 3Y3", "pn", "REB:"}));
    // The panel was made for this test alone, so the frame must let go of it before the test ends.
    frame.SetAvailabilityPanel(nullptr);
    ASSERT_TRUE(WaitIdle(doc));

    // With the colour screen off a reply shows as its raw text.
    frame.SetEraseMode(false);
    // Scripted before the entry is sent, since otherwise the default OK would be the answer.
    Answer("RT ABC123", Common("1.ZHANG/SAN ABC123\r\n"));
    Transmit(doc, "RT ABC123");
    ASSERT_TRUE(WaitIdle(doc));
    EXPECT_NE(ScreenText(view).find("1.ZHANG/SAN ABC123"), std::string::npos);
}

// What the document makes of the service's JSON, node by node.
TEST_F(TdeSession, RepliesBecomeTheTextToShow)
{
    Open();
    CKavloTDEDoc& doc = Doc();
    ASSERT_TRUE(WaitIdle(doc));
    struct Case {
        const char* name;
        std::string reply;
        std::string shown;
    };
    // The order of choice is an error result that isn't blank, trimmed, then the joined common
    // results, then msg followed by CR LF and 0x10. Without a data object msg is ignored and
    // nothing is shown. In the first case the JSON holds a written-out backslash and r, which must
    // become a real CR. The expected literal is split because C and D are hex digits and would
    // otherwise be read as part of the escape before them.
    const Case cases[] = {
        {"blank error gives the common result, escapes undone",
         R"({"data":{"errorResult":"   ","commonResult":["A\\r\\nB","\\u0010C\\u001CD\\u001D"]}})",
         std::string("A\r\nB\x10" "C\x1C" "D\x1D")},
        {"an error result wins", R"({"data":{"errorResult":" NO PNR ","commonResult":["X"]}})", "NO PNR"},
        {"only a message", R"({"msg":"Busy","data":{}})", std::string("Busy\r\n\x10")},
        {"no data", R"({"msg":"Busy"})", ""},
        {"not JSON", "<html>", ""},
        {"a form without fields keeps the common text", R"({"data":{"commonResult":["T"],"fullScreenResult":[{}]}})", "T"},
    };
    for (const Case& c : cases) {
        colorscreen::CommandNode node("RT ABC", colorscreen::kNodeHostEntry);
        node.SetReply(c.reply);
        EXPECT_EQ(doc.GetReplyText(&node), c.shown) << c.name;
    }
    // The locator capture reads no further than the text, whatever its length.
    for (const size_t length : {0u, 79u, 81u, 120u, 163u}) {
        // Cleared in each round, or a locator found at one length would hide a miss at the next.
        doc.RecordLocator().clear();
        // The full text has 206 characters, enough for the longest cut. 79 is just short of one
        // 80-cell screen line and must give no locator, while 81 is just past it and must give
        // ABC123.
        doc.ExtractPnrCode(("ABC123" + std::string(200, ' ')).substr(0, length));
        EXPECT_EQ(doc.RecordLocator(), length >= 80 ? "ABC123" : "") << length;
    }
    // The panes count rows and columns from 1.
    View().ReportCursor(4, 9);
    CKavloTDEChildFrame& window = *View().ChildFrame();
    EXPECT_EQ(window.PaneText(3), platform::LoadString(15));
    EXPECT_EQ(window.PaneText(4), platform::Utf8ToGbk(" 行：5  "));
    EXPECT_EQ(window.PaneText(5), platform::Utf8ToGbk(" 列：10   "));
    EXPECT_EQ(window.PaneText(6), platform::Utf8ToGbk("改写"));
}

TEST_F(TdeSession, ASignInEntrySetsTheEraseModeByItsSuffix)
{
    CMainFrame& frame = Open();
    CKavloTDEDoc& doc = Doc();
    ASSERT_TRUE(WaitIdle(doc));
    // Reads the mode from the ini file, so the checks cover the stored setting and not just the
    // frame's state. A missing key reads as an empty string.
    const auto erase = [] {
        char value[16] = {};
        platform::GetPrivateProfileString("SCREEN", "Erase", "", value, sizeof value, MainIniFilePath().c_str());
        return std::string(value);
    };
    Answer("SI 1234/5678/R", Common("SIGNED IN\r\n"));
    Answer("SI 1234/5678/F", Common("SIGNED IN\r\n"));
    Answer("SI 1234/R/5678", Common("SIGNED IN\r\n"));
    // Starts from the opposite mode, so the first "Yes" can only come from the /R entry.
    frame.SetEraseMode(false);
    doc.SendCommand("SI 1234/5678/R", false, false);
    ASSERT_TRUE(WaitIdle(doc));
    EXPECT_EQ(erase(), "Yes");
    doc.SendCommand("SI 1234/5678/F", false, false);
    ASSERT_TRUE(WaitIdle(doc));
    EXPECT_EQ(erase(), "No");
    // A reply without the words changes nothing, and the kind is spent.
    doc.SendCommand("SI 9999/5678/R", false, false);
    // No reply is scripted for this entry, so the default OK comes back. It does not contain
    // SIGNED IN, and the mode stays at No in spite of the /R suffix.
    ASSERT_TRUE(WaitIdle(doc));
    EXPECT_EQ(erase(), "No");
    EXPECT_EQ(doc.SignInSuffixKind(), CKavloTDEDoc::kSuffixNone);
    // Only the last three characters count.
    EXPECT_EQ(CKavloTDEDoc::GetSignInSuffixKind("si 1234/r/5678"), CKavloTDEDoc::kSuffixNone);
    // Case does not matter, and trailing blanks are dropped before the suffix is looked at.
    EXPECT_EQ(CKavloTDEDoc::GetSignInSuffixKind("si 1234/5678/r  "), CKavloTDEDoc::kSuffixR);
}

TEST_F(TdeSession, ThePnrCollectionAndTheTicketAndEmdChecksTakeTheirReplies)
{
    Open();
    CKavloTDEDoc& doc = Doc();
    CKavloTDEView& view = View();
    ASSERT_TRUE(WaitIdle(doc));
    const std::string pnr = testsupport::SourceDir() + "/tests/peers/pnr/";
    // PF fetches the first page and each PN the next, so the two PN replies are given in the order
    // in which they are queued.
    Answer("PF", Common(ReadFile(pnr + "three_pages.1.page")));
    Answer("PN", Common(ReadFile(pnr + "three_pages.2.page")));
    Answer("PN", Common(ReadFile(pnr + "three_pages.3.page")));
    colorscreen::PnrCollect& collect = colorscreen::ThePnrCollect();
    // Puts the collection under way by hand. With the first page pending, the reply to the RT
    // entry makes it ask for PF, and PN follows until the last page is in.
    collect.PnrCollectState = colorscreen::kPnrCollectCollecting;
    collect.PnrCollectFirstPagePending = true;
    Transmit(doc, "RT JX1ABC");
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return collect.PnrCollectState == colorscreen::kPnrCollectComplete;
    }));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"RT JX1ABC", "PF", "PN", "PN"}));
    // Each page answers with a lone mark, the pages themselves are not shown.
    EXPECT_EQ(ScreenText(view).find("ZHANG/SAN"), std::string::npos);
    // The carriers are listed in the order of the flights with repeats kept, so CA appears twice.
    EXPECT_EQ(collect.PnrCarrierList, "CA|MU|CA");
    // The collection state is shared, and left as it is it could affect the replies that follow;
    // they are meant to be shown or checked, not collected.
    collect.PnrCollectState = colorscreen::kPnrCollectIdle;
    ASSERT_TRUE(WaitIdle(doc));

    // Pre-paid seat on a PNR over CA and MU: the check asks for its pages and refuses.
    Answer("RT KX6PQR", Common("**ELECTRONIC TICKET PNR**\r" + ReadFile(pnr + "emd_arnk_and_open.1.page")));
    {
        std::lock_guard lock(m_mutex);
        // Assigned rather than queued with Answer(). The third page of the collection above is
        // still in the deque, because the last reply stays, and it would be given before the new
        // one.
        m_replies[colorscreen::UrlEncode("PN")] = {Common(ReadFile(pnr + "emd_arnk_and_open.2.page"))};
    }
    // The answer is set before the command, since the box opens while the replies are being
    // handled.
    m_boxes.Answer({platform::IDOK});
    view.SetSelectedLocator("KX6PQR");
    view.OnCommand(CKavloTDEView::kCmdPnrSeat);
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.Shown().empty(); }));
    EXPECT_EQ(m_boxes.Shown()[0].text, "Please use GUI EMD to operate");
    // The check has finished and no page request of its own is left open.
    EXPECT_TRUE(CEmdDelivery::GetInstance()->PageRequests().empty());
    ASSERT_TRUE(WaitIdle(doc));

    // A check answered after its 3000 ms shows the reply as output.
    Hold("RT LATE01");
    Answer("RT LATE01", Common("LATE REPLY\r\n"));
    view.SetSelectedLocator("LATE01");
    view.OnCommand(CKavloTDEView::kCmdPnrBaggage);
    EXPECT_TRUE(view.IsTicketTimerRunning());
    // The reply stays held until the check has given up; released sooner, it would be taken as the
    // check's answer. The 20 seconds are only an upper limit for the test.
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return !doc.IsTicketCheckPending();
    }, std::chrono::seconds(20)));
    Release("RT LATE01");
    ASSERT_TRUE(WaitIdle(doc));
    EXPECT_NE(ScreenText(view).find("LATE REPLY"), std::string::npos);
    // Still the one box from the seat check: the late reply opened none.
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
}

// A text cut or padded to one screen line of 80 cells.
std::string Line(const std::string& text) { return (text + std::string(80, ' ')).substr(0, 80); }

TEST_F(TdeSession, BatchesPlayOneEntryPerReplyAndCtrlKeysStartThem)
{
    // An entry runs from its <SOE> to its <XMIT>. The text before the first <SOE> in batch 0 must
    // not be sent, so that batch gives just "AV PEK" and "RT ABC".
    static char empty[] = "", first[] = "X<TAB>Y<SOE>AV PEK<XMIT><SOE>RT ABC<XMIT>", tenth[] = "<SOE>PN<XMIT>";
    BATCH_INFO records[kBatchCount];
    std::memset(records, 0, sizeof records);
    for (int p = 0; p < kBatchCount; ++p) {
        std::snprintf(records[p].Name, sizeof records[p].Name, "Batch%02d", p);
        // Only batches 0 and 10 have something to play, so whatever is sent shows which of them
        // ran.
        records[p].Command = p == 0 ? first : p == 10 ? tenth : empty;
        records[p].Session = empty;
        records[p].Time = empty;
    }
    // Stored before the frame is opened; the application takes the records over in
    // ReloadBatchJobs().
    ASSERT_TRUE(SetBatchInfo(records));
    CMainFrame& frame = Open();
    m_app->ReloadBatchJobs();
    CKavloTDEDoc& doc = Doc();
    CKavloTDEView& view = View();
    ASSERT_TRUE(WaitIdle(doc));
    for (const char* key : {"Ctrl+F1", "Ctrl+0", "Ctrl+F10"}) {
        KEY_MAP_ITEM& item = frame.KeyMap()[KeyMapEntryOf(key)];
        std::snprintf(item.Name, sizeof item.Name, "%s", key);
        // The key is given a text action, so that what it plays comes from the batches.
        item.ActionKind = kActionText;
        item.HasText = 1;
    }
    // The text that marks the title while a batch is running.
    const std::string running = platform::LoadString(42);
    // Keeps the batch running at its second entry, so the title and the deferred commands can be
    // checked in the middle of it.
    Hold("RT ABC");
    // The hot key is named without the plus sign that the key map's entry has; letter case may
    // differ too, as further down.
    doc.OnHotKey("CtrlF1");
    ASSERT_TRUE(WaitSent(2));
    // The default OK to "AV PEK" let the second entry out.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AV PEK", "RT ABC"}));
    EXPECT_NE(doc.Title().find(running), std::string::npos);
    // Two commands within 300 ms while the batch runs: only the second, after the wait.
    const size_t listed = view.SentCommands().size();
    view.SendCommand("DEFER 1", false, false);
    view.SendCommand("DEFER 2", false, false);
    // Neither command is listed at once; both calls only left something to be done later.
    EXPECT_EQ(view.SentCommands().size(), listed);
    ASSERT_TRUE(WaitUntil([&] { return view.SentCommands().size() > listed; }));
    EXPECT_EQ(view.SentCommands().back(), "DEFER 2");
    // Exactly one entry was added, so the second command replaced the first instead of queueing
    // behind it.
    EXPECT_EQ(view.SentCommands().size(), listed + 1);
    Release("RT ABC");
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return !doc.IsRunningBatch();
    }));
    EXPECT_EQ(doc.Title().find(running), std::string::npos);
    ASSERT_TRUE(WaitIdle(doc));

    // Ctrl+0 plays batch 10; Ctrl+F10 has no name in the key list and plays nothing.
    doc.OnHotKey("CTRLF10");
    doc.OnHotKey("Ctrl0");
    // The four are the two batch entries, the deferred command and the PN of batch 10. The key
    // that plays nothing was pressed first, so anything it did send would show up in the list
    // before PN.
    ASSERT_TRUE(WaitSent(4));
    ASSERT_TRUE(WaitIdle(doc));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"AV PEK", "RT ABC", "DEFER 2", "PN"}));
    EXPECT_FALSE(doc.IsRunningBatch());
}

TEST_F(TdeSession, RtktPagesGoToTheDialogAndSealRecallShowsTheLocator)
{
    CMainFrame& frame = Open();
    CKavloTDEDoc& doc = Doc();
    CKavloTDEView& view = View();
    ASSERT_TRUE(WaitIdle(doc));
    // A plus sign at the start of the last line says that another page follows. Pages 1 and 2 have
    // it and page 3 does not, which is what ends the paging.
    const std::string page1 = Line("RTKT 7812345678901") + "\r\n" + Line("FIRST PAGE") + "\r\n" + Line("+");
    const std::string page2 = Line("HEAD 2") + "\r\n" + Line("SECOND PAGE") + "\r\n" + Line("+");
    const std::string page3 = Line("HEAD 3") + "\r\n" + Line("THIRD PAGE");
    Answer("RTKT:7812345678901", Common(page1));
    // In lower case, because replies are looked up by the exact text sent and the paging sends
    // "pn".
    Answer("pn", Common(page2));
    Answer("pn", Common(page3));
    view.SetSelectedTicket("7812345678901");
    view.OnCommand(CKavloTDEView::kCmdTicketRtkt);
    CDlgRtkt& dialog = *frame.RtktDialog();
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return dialog.isVisible();
    }));
    EXPECT_EQ(Sent(), (std::vector<std::string>{"RTKT:7812345678901", "pn", "pn"}));
    std::string shown = page1;
    // The dialog shows the page marks as blanks, so they are blanked in the expected text as well.
    std::replace(shown.begin(), shown.end(), '+', ' ');
    std::string second = page2;
    std::replace(second.begin(), second.end(), '+', ' ');
    // A line is 80 cells plus CR LF, 82 characters. Cutting at 81 removes the heading line and its
    // CR but keeps the LF, which then separates the page from the one before it.
    EXPECT_EQ(dialog.ReplyText(), shown + second.substr(81) + page3.substr(81));
    EXPECT_EQ(dialog.RequestedTicket(), "7812345678901");
    EXPECT_FALSE(view.IsRtktPaging());
    ASSERT_TRUE(WaitIdle(doc));

    // Seal recall: the locator of an ended transaction is displayed again, its row first.
    m_app->Settings().others.Value[7] = 1;
    // The locator stands at the start of the line that reports the end of the transaction; the
    // session then sends "RT NXY789" by itself.
    Answer("@", Common(Line("NXY789 -EOT SUCCESSFUL") + "\r\n" + Line("") + "\r\n"));
    Answer("RT NXY789", Common("1.WANG/WU NXY789\r\n"));
    doc.SendCommand("@", false, false);
    // Three entries from the ticket pages, the "@", and the RT that follows it on its own.
    ASSERT_TRUE(WaitSent(5));
    EXPECT_EQ(Sent().back(), "RT NXY789");
    ASSERT_TRUE(WaitIdle(doc));
    EXPECT_FALSE(view.IsPendingFlag());
    const std::string screen = ScreenText(view);
    // The locator's row, then the reply.
    ASSERT_NE(screen.find("RT:"), std::string::npos) << screen;
    EXPECT_LT(screen.find("RT:"), screen.find("1.WANG/WU NXY789")) << screen;
    // The captured locator is used up, so a later reply can't display it a second time.
    EXPECT_TRUE(doc.RecordLocator().empty());

    // A new font shows again what the last entries displayed, a ticket query after them too.
    for (const char* entry : {"AV PEKSHA", "DETR:TN/7812345678901"}) {
        doc.SendCommand(entry, false, false);
        ASSERT_TRUE(WaitIdle(doc));
    }
    // The number sent so far; what comes after this position is what the new settings caused.
    size_t before = Sent().size();
    view.ApplySessionSettings();
    // Both are sent again: the ticket query was added to the availability entry and did not
    // replace it.
    ASSERT_TRUE(WaitSent(before + 2));
    ASSERT_TRUE(WaitIdle(doc));
    std::vector<std::string> all = Sent();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
              (std::vector<std::string>{"AV PEKSHA", "DETR:TN/7812345678901"}));
    // A sale is never sent twice.
    doc.SendCommand("SD 1Y1", false, false);
    ASSERT_TRUE(WaitIdle(doc));
    before = Sent().size();
    view.ApplySessionSettings();
    // That nothing is sent can't be waited for, so this entry serves as an end mark. Had the sale
    // been repeated, it would stand before PN in the list.
    doc.SendCommand("PN", false, false);
    ASSERT_TRUE(WaitIdle(doc));
    all = Sent();
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), (std::vector<std::string>{"PN"}));
}

TEST_F(TdeSession, ASessionHasAtMostFourWindowsAndItsFirstOnlyMinimises)
{
    CMainFrame& frame = Open();
    CKavloTDEDoc& doc = Doc();
    ASSERT_TRUE(WaitIdle(doc));
    frame.OnCommand(CMainFrame::kCmdNewWindow);  // the active session's window takes it
    View().OnCommand(CKavloTDEView::kCmdNewWindow);
    View().OnCommand(CKavloTDEView::kCmdNewWindow);
    // One window from the sign-in, one opened through the frame and two through the view.
    EXPECT_EQ(doc.ViewCount(), 4);
    // The next command opens a message box, so its answer is set beforehand.
    m_boxes.Answer({platform::IDOK});
    View().OnCommand(CKavloTDEView::kCmdNewWindow);
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, platform::LoadString(41466));
    EXPECT_EQ(doc.ViewCount(), 4);
    // Windows are numbered from 0 in the order in which they were opened.
    EXPECT_EQ(View(0, 2).ViewIndex(), 2);
    // The window whose screen takes the focus gets the session's output.
    EXPECT_EQ(doc.CurrentView(), &View(0, 3));
    View(0, 2).ChildFrame()->activateWindow();
    // The window is made the active one before its screen takes the focus, and it is the focus
    // that changes the current view.
    frame.MdiClient()->setActiveSubWindow(View(0, 2).ChildFrame());
    View(0, 2).ControlHost()->FocusScreen();
    EXPECT_TRUE(WaitUntil([&] { return doc.CurrentView() == &View(0, 2); }));

    // Side by side (the area keeps every window maximised while one is).
    for (CKavloTDEChildFrame* window : frame.TdeTemplate().Frames(doc))
        window->showNormal();
    CKavloTDEChildFrame* first = View(0, 0).ChildFrame();
    // The session's first window does not go away on close. It is minimised and still counts as a
    // view.
    first->close();
    EXPECT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return first->isMinimized();
    }));
    EXPECT_EQ(doc.ViewCount(), 4);
    // Any other window really closes, and the session goes on with those that are left.
    View(0, 1).ChildFrame()->close();
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return doc.ViewCount() == 3;
    }));
    // The windows after the closed one move up, so the former index 2 is now 1.
    EXPECT_EQ(View(0, 1).ViewIndex(), 1);
    EXPECT_EQ(frame.TdeDocuments().size(), 1u);
}

TEST_F(TdeSession, TheWorkLogFollowsTheSettings)
{
    // Meant for the box that the missing folder brings up in the last part.
    m_boxes.Answer({platform::IDOK});
    CMainFrame& frame = Open();
    CKavloTDEDoc& doc = Doc();
    ASSERT_TRUE(WaitIdle(doc));
    // With both switches on, session 0 logs by its own record, the one stored below with
    // SetSWorkLog(0, ...).
    frame.App().Settings().workLog.Enable = 1;
    frame.App().Settings().workLog.PerSession = 1;
    const std::string folder = testsupport::MakeTempFolder("tdelog");
    SESSION_LOG_INFO log{};
    log.Enabled = 1;
    std::snprintf(log.Folder, sizeof log.Folder, "%s", folder.c_str());
    std::snprintf(log.FileName, sizeof log.FileName, "session1.log");
    SetSWorkLog(0, &log);
    // Storing the record does not open the log; the document applies it in this call.
    doc.LoadSessionSettings();
    EXPECT_TRUE(doc.IsWorkLogOpen());
    EXPECT_TRUE(std::filesystem::exists(folder + "/session1.log"));
    // The same settings again neither close nor reopen it.
    doc.LoadSessionSettings();
    EXPECT_EQ(doc.WorkLogOpenings(), 1);
    EXPECT_EQ(doc.WorkLogClosings(), 0);

    // A folder that is not there: string 30 with the path, and this session's log is off.
    std::snprintf(log.Folder, sizeof log.Folder, "%s/missing", folder.c_str());
    // The document still has the old log open at this point; the change reaches it with the next
    // load.
    SetSWorkLog(0, &log);
    doc.LoadSessionSettings();
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_NE(m_boxes.Shown()[0].text.find(folder + "/missing/session1.log"), std::string::npos);
    // The old log is closed even though the new one could not be opened.
    EXPECT_EQ(doc.WorkLogClosings(), 1);
    EXPECT_FALSE(doc.IsWorkLogOpen());
    // The document turns Enabled off in its own copy of the settings.
    EXPECT_EQ(doc.LogInfo().Enabled, 0);
}

TEST_F(TdeSession, RepliesReachTheSessionThatSentThemAndAClosingSessionCancelsOnlyItsOwn)
{
    CMainFrame& frame = Open();
    CKavloTDEDoc& first = Doc();
    ASSERT_TRUE(WaitIdle(first));
    // Opens a session beside the one from the sign-in; the argument picks which.
    CKavloTDEDoc* second = frame.TdeTemplate().OpenDocument(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(frame.TdeDocuments().size(), 2u);
    // Held before it is sent, so the first session is still waiting when the second one is used
    // and closed.
    Hold("RT ONE");
    Answer("RT ONE", Common("ANSWER FOR ONE\r\n"));
    Transmit(first, "RT ONE");
    // "RT ONE" must have reached the server before the second session sends, or it would not be
    // certain which of the two waits.
    ASSERT_TRUE(WaitSent(1));
    // The user is in the other session when the answer comes.
    frame.MdiClient()->setActiveSubWindow(second->View(0)->ChildFrame());
    // The other session's entry waits behind it; that session closes meanwhile.
    Transmit(*second, "RT TWO");
    EXPECT_TRUE(second->IsWaitingReply());
    // Closing has to drop this session's queued entry without touching the first session's
    // request, which is still out.
    frame.TdeTemplate().CloseDocument(second);
    Release("");
    ASSERT_TRUE(WaitIdle(first));
    // The answer is in the first session's window although the other session's window was active.
    EXPECT_NE(ScreenText(View()).find("ANSWER FOR ONE"), std::string::npos);
    // "RT TWO" never reached the server.
    EXPECT_EQ(Sent(), (std::vector<std::string>{"RT ONE"}));
    EXPECT_EQ(frame.TdeDocuments().size(), 1u);
}

TEST_F(TdeSession, TheTicketAndLocatorMenusCarryOutTheirCommands)
{
    CMainFrame& frame = Open();
    CKavloTDEDoc& doc = Doc();
    CKavloTDEView& view = View();
    ASSERT_TRUE(WaitIdle(doc));
    // A ticket number opens a menu instead of sending something to the host.
    view.ControlHost()->DispatchObjectEvent(Click("TicketNo:7812345678901"));
    // The menu is a child of the control's host and is found by its object name.
    const auto menus = view.ControlHost()->findChildren<QMenu*>(QStringLiteral("304"));
    ASSERT_EQ(menus.size(), 1);
    // The command ids are kept as the actions' data; comparing them checks both the items and
    // their order.
    std::vector<uint32_t> items;
    for (QAction* action : menus.front()->actions())
        items.push_back(action->data().toUInt());
    EXPECT_EQ(items, (std::vector<uint32_t>{32901, 32888, 32890, 32891, 32906, 32907}));
    EXPECT_EQ(view.SelectedTicket(), "7812345678901");
    // The first item copies the ticket number to the clipboard.
    menus.front()->actions().front()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("7812345678901"));

    // The refund opens the refund entry dialog on the ticket, as an international one.
    InstallChineseFaceSubstitutes();
    view.OnCommand(CKavloTDEView::kCmdTicketRefund);
    // The dialog is reached through a global accessor, so it is destroyed below instead of staying
    // open for later tests.
    CDlgTrfdChoose& refund = *GetTrfdChooseDlg();
    ASSERT_TRUE(refund.HasWindow());
    EXPECT_EQ(refund.GetTicketNo(), "7812345678901");
    EXPECT_TRUE(refund.IsInternational());
    refund.DestroyWindow();

    // The itinerary print goes to the printing program's pipe.
    CMainFrame::SetCombrelPipeWait(60000);
    m_boxes.Answer({platform::IDOK});
    // The command is given before anything reads the pipe. The long wait set above leaves time for
    // the reader to start.
    view.OnCommand(CKavloTDEView::kCmdTicketItinerary);
    // The reader runs on its own thread, so this one can poll the result with a zero timeout and
    // fail the check after 20 seconds rather than block in get().
    auto reader = std::async(std::launch::async, [] {
        return testsupport::RunProgram({"/usr/bin/python3", testsupport::SourceDir() + "/tests/peers/combrel/pipe_reader.py",
                                        platform::RuntimeFolder() + "/CombrelPipe"});
    });
    ASSERT_TRUE(WaitUntil([&] { return reader.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          std::chrono::seconds(20)));
    const std::string out = reader.get().out;
    // Only the start of the reader's output is checked.
    EXPECT_EQ(out.rfind("message 16 ", 0), 0u) << out;

    // The locator menu: RT through the typed entry, a GBK text copied as the same characters.
    view.ControlHost()->DispatchObjectEvent(Click("RtStruct:NXY789"));
    ASSERT_EQ(view.ControlHost()->findChildren<QMenu*>(QStringLiteral("343")).size(), 1);
    view.OnCommand(CKavloTDEView::kCmdPnrRt);
    // The ticket commands above sent nothing to the host, so this is the first entry the server
    // sees.
    ASSERT_TRUE(WaitSent(1));
    EXPECT_EQ(Sent().back(), "RT:NXY789");
    // The locator is held as GBK bytes while the clipboard takes Unicode, so the copy has to
    // convert it.
    view.SetSelectedLocator(platform::Utf8ToGbk("旅客"));
    view.OnCommand(CKavloTDEView::kCmdPnrCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("旅客"));
    (void)frame;
}

TEST_F(TdeSession, ThePrinterPortIsWatchedWhileTheSessionLasts)
{
    // The module and the printer record have to be in place before Open(), since the port is
    // registered while the session window opens.
    shelltest::PlaceModule(KAVLO_TEST_SPOOLWATCH, "SpoolWatch");
    SESSION_PRINT_INFO print{};
    // Port 4 reaches the module as LPT1, as the call log shows.
    print.Port = 4;
    SetSessionPrint(0, &print);
    CMainFrame& frame = Open();
    CKavloTDEDoc& doc = Doc();
    const std::string calls = platform::ProgramFile("spoolwatch.calls");
    // The log may not exist yet during the first rounds; ReadFile() then returns an empty string
    // and the wait goes on.
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(calls).find("SV_AddTask LPT1") != std::string::npos; }));
    // The id the module returned for the task; the same 7 must be passed back when the session
    // ends.
    EXPECT_EQ(doc.PrintTaskId(), 7);
    // The watcher's thread reports the port free; the frame shows it on the UI thread.
    CKavloTDEChildFrame* window = View().ChildFrame();
    // The report comes from another thread and is shown only when this thread processes its
    // events, hence the call inside the loop.
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return window->PaneText(1).find(platform::LoadString(41497)) != std::string::npos;
    })) << window->PaneText(1) << "|" << ReadFile(calls);
    // Closed here rather than in TearDown(), so that the end of the watch can be checked.
    frame.CloseTdeDocuments();
    // Read without waiting: the task must already be deleted when the documents have been closed.
    EXPECT_NE(ReadFile(calls).find("SV_DeleteTask 7"), std::string::npos);
}

} // namespace
