// What panels, services and the printing program report to the real frame: RTKT and caller
// entries reaching the host simulator, answered web-terminal nodes finding the document that
// sent them, the archive query against the test HTTP server, the receipt dialog's results
// over the session bus from gdbus, and the frame's moves and sizes.
#include "HostLinkFixture.h"
#include "ShellTestSupport.h"
#include "TdeRecorder.h"

#include "peers/HttpServer.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "platform/qt/TextQt.h"
#include "terminal/assistants/DlgTrfdShow.h"
#include "terminal/assistants/ReceiptPrint.h"
#include "terminal/ciphers/Base64.h"
#include "terminal/ciphers/ItemKey.h"
#include "terminal/common/qt/Fonts.h"
#include "terminal/colorscreen/core/CommandNodeManager.h"
#include "terminal/fares/ToolDlg.h"
#include "terminal/session/ChildFrame.h"
#include "terminal/shell/ComServer.h"
#include "terminal/shell/controls/HideBar.h"
#include "terminal/shell/controls/MDITabs.h"
#include "terminal/shell/controls/MyBar.h"
#include "terminal/web/CallCenterDlg.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/QxWebService.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QAction>
#include <QMdiSubWindow>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace hostlinktest;

// A message block holding `text` and its terminating zero, as senders hand texts over.
platform::LParam TextBlock(const std::string& text)
{
    auto* block = static_cast<char*>(platform::AllocMessageBlock(text.size() + 1));
    std::memcpy(block, text.c_str(), text.size() + 1);
    return reinterpret_cast<platform::LParam>(block);
}

std::string PaneText(CMainFrame& frame, int id)
{
    QLabel* pane = frame.Pane(id);
    return pane ? platform::QStringToGbk(pane->text()) : std::string();
}

class FrameNotices : public HostLinkFrame {
protected:
    void SetUp() override
    {
        HostLinkFrame::SetUp();
        shelltest::ProgramFolder();
    }

    // A signed-in frame with one host session, its window active.
    CKavloDoc* ConnectOneSession(CMainFrame& frame)
    {
        ConnectFrame(frame);
        EXPECT_TRUE(WaitUntil([&] { return frame.CanSendToHost() && Documents().size() == 1; }));
        if (Documents().empty())
            return nullptr;
        CKavloDoc* doc = Documents()[0];
        frame.MdiClient()->setActiveSubWindow(frame.SessionTemplate().Frame(doc));
        return doc;
    }

    // A window of the MDI area standing for a TDE session's frame, `doc` registered with it.
    QMdiSubWindow* OpenTde(CMainFrame& frame, TdeRecorder& doc)
    {
        QMdiSubWindow* window = frame.MdiClient()->addSubWindow(new QWidget);
        window->show();
        frame.AddTdeDocument(&doc, window);
        m_tdeWindows.push_back(&doc);
        return window;
    }
    void TearDown() override
    {
        if (m_app && m_app->MainFrame())
            for (TdeRecorder* doc : m_tdeWindows)
                m_app->MainFrame()->RemoveTdeDocument(doc);
        HostLinkFrame::TearDown();
    }

    std::vector<TdeRecorder*> m_tdeWindows;
};

TEST_F(FrameNotices, RtktEntersTheTicketNumberInTheHostSessionOrSendsItThroughTheTdeDocument)
{
    StartHost("sessions 00 00 00 21 05\n");
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    // No text: nothing.
    EXPECT_EQ(platform::SendMessage(frame.Target(), CMainFrame::kMsgRtktEntry, 0, 0), 0);
    const size_t blocks = platform::LiveMessageBlocks();
    platform::SendMessage(frame.Target(), CMainFrame::kMsgRtktEntry, 0, TextBlock("7812345678901"));
    EXPECT_EQ(platform::LiveMessageBlocks(), blocks);
    EXPECT_TRUE(doc->IsWaitingRtkt());
    EXPECT_TRUE(WaitHost("entry RTKT:7812345678901")) << testing::PrintToString(m_host->Events());

    // A user of the web-terminal service: the entry goes to the active TDE document.
    CUserAccount& account = GiveAccount(frame, " AGENT1 ");
    (void)account;
    CQxWebService::SetServiceUserForTests("AGENT1");
    TdeRecorder tde(7);
    frame.MdiClient()->setActiveSubWindow(OpenTde(frame, tde));
    platform::SendMessage(frame.Target(), CMainFrame::kMsgRtktEntry, 0, TextBlock("7812345678902"));
    EXPECT_EQ(tde.events, (std::vector<std::string>{"waiting on", "send RTKT:7812345678902"}));
    EXPECT_FALSE(Contains(m_host->Events(), "entry RTKT:7812345678902"));
}

TEST_F(FrameNotices, CallerInformationEntersTheIdOrOpensTheCallerPageWithEveryValueEncoded)
{
    StartHost("sessions 00 00 00 21 05\n");
    CMainFrame& frame = Create();
    CKavloDoc* doc = ConnectOneSession(frame);
    ASSERT_NE(doc, nullptr);
    // Without a back-office address nothing happens, and the text is freed.
    const size_t blocks = platform::LiveMessageBlocks();
    platform::SendMessage(frame.Target(), CMainFrame::kMsgCallerInfo, 1, TextBlock("XYZ"));
    EXPECT_EQ(platform::LiveMessageBlocks(), blocks);

    CLoginMidBack::GetInstance()->SetBaseUrl("http://bo.example:8080");
    CLoginMidBack::SetLoginForTests("A&B 1", "S/N=2");
    platform::SendMessage(frame.Target(), CMainFrame::kMsgCallerInfo, 1, TextBlock("ABC"));
    EXPECT_TRUE(WaitHost("entry IDABC")) << testing::PrintToString(m_host->Events());
    EXPECT_FALSE(Contains(m_host->Events(), "entry IDXYZ"));

    frame.FunctionBar()->BuildTabs(2);
    platform::SendMessage(frame.Target(), CMainFrame::kMsgCallerInfo, 0, TextBlock("13800&x=1 \xD5\xC5"));
    EXPECT_EQ(platform::LiveMessageBlocks(), blocks);
    auto* page = dynamic_cast<CCallCenterDlg*>(frame.FunctionBar()->Tabs()->GetTabWindow(
        frame.FunctionBar()->Tabs()->GetCurSel()));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Addresses(),
              (std::vector<std::string>{"http://bo.example:8080/cgishell/mosswood/admin/airline/res/caller_info1.pl"
                                        "?User_ID=A%26B+1&Serial_no=S%2FN%3D2&s_query=13800%26x%3D1+%D5%C5&s_tj=T"}));
}

TEST_F(FrameNotices, AnsweredEntriesReachTheViewOfTheDocumentThatSentThem)
{
    CMainFrame& frame = Create();
    TdeRecorder first(1), second(2);
    OpenTde(frame, first);
    QMdiSubWindow* secondWindow = OpenTde(frame, second);
    // The user went on to the second document before the first one's reply came.
    frame.MdiClient()->setActiveSubWindow(secondWindow);
    const auto post = [&](const std::string& command, uint64_t origin) {
        auto node = colorscreen::CreateCommandNode(command, colorscreen::kNodeHostEntry);
        node->SetOrigin(origin);
        ASSERT_TRUE(colorscreen::PostCommandNode(frame.Target(), CQxWebService::kMsgRequestDone, 0, node));
    };
    post("RT FIRST", 1);
    post("RT GONE", 9);  // its document has closed
    post("RT NOBODY", colorscreen::kNoOrigin);
    ASSERT_TRUE(WaitUntil([&] { return first.events.size() + second.events.size() >= 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(first.events, (std::vector<std::string>{"node RT FIRST"}));
    EXPECT_EQ(second.events, (std::vector<std::string>{"node RT NOBODY"}));

    // No node: 1. No active window for a node of no sender: the batch menu, 1.
    EXPECT_EQ(platform::SendMessage(frame.Target(), CQxWebService::kMsgRequestDone, 0, 0), 1);
    frame.MdiClient()->setActiveSubWindow(nullptr);
    ASSERT_EQ(frame.MdiClient()->activeSubWindow(), nullptr);
    const auto batchMenus = [&] {
        int found = 0;
        for (QAction* action : frame.GetSettingsMenu()->actions())
            found += action->menu() && platform::QStringToGbk(action->text()) == platform::LoadString(40);
        return found;
    };
    ASSERT_NE(frame.GetSettingsMenu(), nullptr);
    EXPECT_EQ(batchMenus(), 0);
    EXPECT_EQ(frame.OnCommandNodeReply(0, colorscreen::CreateCommandNode("RT", colorscreen::kNodeHostEntry)), 1);
    EXPECT_EQ(batchMenus(), 1);

    // 1628 and 1629 go to the active TDE view.
    secondWindow->show();
    frame.MdiClient()->setActiveSubWindow(secondWindow);
    second.events.clear();
    platform::SendMessage(frame.Target(), CMainFrame::kMsgTdePendingOff, 0, 0);
    platform::SendMessage(frame.Target(), CMainFrame::kMsgTdeFocus, 0, 0);
    EXPECT_EQ(second.events, (std::vector<std::string>{"pending off", "focus"}));
    EXPECT_TRUE(first.events.size() == 1u);
}

TEST_F(FrameNotices, TheStructuredSwitchIsLoggedAndTurnedBackWhenItFailed)
{
    CMainFrame& frame = Create();
    const auto answer = [&](const std::string& reply) {
        auto node = colorscreen::CreateCommandNode("avStruct", colorscreen::kNodeAvStructSwitch);
        node->SetReply(reply);
        EXPECT_EQ(frame.OnCommandNodeReply(0, node), 0);
    };
    frame.SetEraseMode(true);
    answer(R"({"msg":"success"})");
    EXPECT_TRUE(LogHas(frame, "avStruct:success.open"));
    EXPECT_TRUE(frame.IsEraseMode());
    answer(R"({"msg":"refused"})");
    EXPECT_TRUE(LogHas(frame, "avStruct:failed.close"));
    EXPECT_FALSE(frame.IsEraseMode());

    // 1625 queues a node only for a user of the service.
    platform::SendMessage(frame.Target(), CMainFrame::kMsgAvStructRequest, 0, 0);
    EXPECT_TRUE(CQxWebService::GetInstance()->IsQueueEmpty(1));
}

TEST_F(FrameNotices, ReceiptDialogAndItsCloseAndTheFrameMovesAndSizes)
{
    // As the program does before its first window: the refund form's face resolves to a CJK font.
    InstallChineseFaceSubstitutes();
    CMainFrame& frame = Create();
    EXPECT_EQ(frame.ReceiptPrintDialog(), nullptr);
    frame.CloseReceiptPrintDialog();  // none: nothing
    platform::SendMessage(frame.Target(), CMainFrame::kMsgReceiptPrint, 1, 0);
    CReceiptPrint* dialog = frame.ReceiptPrintDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->parentWidget(), &frame);
    frame.CloseReceiptPrintDialog();
    EXPECT_FALSE(dialog->isVisible());
    platform::SendMessage(frame.Target(), CMainFrame::kMsgReceiptPrint, 1, 0);
    EXPECT_EQ(frame.ReceiptPrintDialog(), dialog);

    // The hide bar takes the frame's height; the tool dialog lays out for its own size; the
    // refund form is told to follow.
    frame.show();
    ReopenTrfdShowDlg();
    CDlgTrfdShow* form = GetTrfdShowDlg();
    frame.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.HideBar()->BarHeight(), frame.height());
    const int afterResize = form->LayoutRequests();
    EXPECT_GE(afterResize, 1);
    frame.move(frame.x() + 37, frame.y() + 23);
    ASSERT_TRUE(WaitUntil([&] { return form->LayoutRequests() > afterResize; }));
    CToolDlg* tool = frame.FunctionBar()->ToolDlg();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->LastLayout(), std::make_pair(tool->width(), tool->height()));
    const int afterMove = form->LayoutRequests();
    EXPECT_EQ(platform::SendMessage(frame.Target(), CMainFrame::kMsgToggleFunctionBar, 0, 0), 1);
    ASSERT_TRUE(WaitUntil([&] { return form->LayoutRequests() > afterMove; }));
}

// The printing program's results over the session bus, as another process sends them.
class PrintResultsBus : public FrameNotices {
protected:
    // gdbus's answer to PrintResults with `text` as a byte string (gdbus adds its zero).
    std::string CallPrintResults(const std::string& text)
    {
        QProcess gdbus;
        gdbus.start("gdbus", {"call", "--session", "--dest", ComServer::kBusName, "--object-path", "/MainFrame",
                              "--method", "Kavlo3.IMainFrame.PrintResults", QString::fromStdString("b'" + text + "'")});
        EXPECT_TRUE(WaitUntil([&] { return gdbus.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
        const std::string out = gdbus.readAllStandardOutput().trimmed().toStdString();
        return out.empty() ? "error: " + gdbus.readAllStandardError().trimmed().toStdString() : out;
    }
    // The item as the printing program makes it: openssl's AES-128-CBC under the shared item key.
    static std::string Encrypt(const std::string& plain)
    {
        const std::string key = Base64Decode(ItemKeyText());
        EXPECT_EQ(key.size(), 32u);
        const auto hex = [](const std::string& bytes) {
            return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex();
        };
        QProcess openssl;
        openssl.start("openssl", {"enc", "-aes-128-cbc", "-base64", "-A", "-K", hex(key.substr(0, 16)), "-iv",
                                  hex(key.substr(16, 16))});
        openssl.write(plain.data(), static_cast<qint64>(plain.size()));
        openssl.closeWriteChannel();
        EXPECT_TRUE(openssl.waitForFinished(30000));
        return openssl.readAllStandardOutput().trimmed().toStdString();
    }
};

TEST_F(PrintResultsBus, TheReceiptDialogGetsThePlainResultsAndTooLargeBlocksAreRefused)
{
    CMainFrame& frame = Create();
    ComServer names;
    ASSERT_TRUE(names.Start());
    ASSERT_TRUE(frame.StartAutomationObjects());
    const std::string first = Encrypt("3301234567890,OK"), second = Encrypt("3301234567891,\xCA\xA7\xB0\xDC");
    ASSERT_FALSE(first.empty());
    const std::string block = first + "; " + second + " ;";

    // Without the dialog the results are dropped.
    EXPECT_EQ(CallPrintResults(block), "(1,)");
    platform::SendMessage(frame.Target(), CMainFrame::kMsgReceiptPrint, 1, 0);
    ASSERT_NE(frame.ReceiptPrintDialog(), nullptr);
    ASSERT_NE(frame.ReceiptPrintDialog()->Cipher(), nullptr);
    EXPECT_EQ(CallPrintResults(block), "(0,)");
    ASSERT_EQ(frame.ReceiptPrintDialog()->ResultLists().size(), 1u);
    EXPECT_EQ(frame.ReceiptPrintDialog()->ResultLists()[0],
              (std::vector<std::string>{"3301234567890,OK", "3301234567891,\xCA\xA7\xB0\xDC"}));

    // The text ends at the block's first zero byte; more than 51200 bytes are refused.
    EXPECT_EQ(frame.OnPrintResults(first + std::string(1, '\0') + second), 0);
    EXPECT_EQ(frame.ReceiptPrintDialog()->ResultLists().back(), (std::vector<std::string>{"3301234567890,OK"}));
    const std::string refused = CallPrintResults(std::string(51200, 'A'));
    EXPECT_NE(refused.find("InvalidArgs"), std::string::npos) << refused;
    EXPECT_EQ(frame.ReceiptPrintDialog()->ResultLists().size(), 2u);
}

// The archive query against the service's test HTTP server.
class ArchiveQuery : public FrameNotices {
protected:
    void SetUp() override
    {
        FrameNotices::SetUp();
        testsupport::WriteFile(platform::ProgramFile("Kavlo3.ini"), "[QXHttpServer]\r\nUrl=http://127.0.0.1\r\n");
        m_server.Route("POST", "/zavivorizaza/api/routelet/editArchives",
                       testpeers::HttpResponse{200, "application/json", R"({"msg":"Success","data":{}})", {}});
    }
    void TearDown() override
    {
        CQxWebService::GetInstance()->Shutdown();
        FrameNotices::TearDown();
    }
    testpeers::HttpServer m_server;
};

TEST_F(ArchiveQuery, IsAskedOnceWithTheSalesmanWhileTheServiceIsReady)
{
    CMainFrame& frame = Create();
    CUserAccount& account = GiveAccount(frame, "AGENT1", "secret", "127.0.0.1", m_server.Port());
    MUL_KAVLO_INFO& record = account.Records().KavloInfo;
    std::strcpy(record.SalesmanName, "\xD5\xC5\xC8\xFD");
    std::strcpy(record.SalesmanPhone, "13800138000");
    CQxWebService& service = *CQxWebService::GetInstance();
    service.SetAccount(QxAccount{true, "AGENT1", "secret", "127.0.0.1", "127.0.0.1", m_server.Port(), {}});

    // No re-login is pending: the answer opens no service windows.
    service.SetReLogin(false);
    // Not ready: the flag goes, nothing is asked.
    ASSERT_TRUE(frame.IsArchiveQueryPending());
    platform::SendMessage(frame.Target(), CMainFrame::kMsgArchiveQuery, 0, 0);
    EXPECT_FALSE(frame.IsArchiveQueryPending());
    service.SetReady(true);
    frame.SetArchiveQueryPending(true);
    platform::SendMessage(frame.Target(), CMainFrame::kMsgArchiveQuery, 0, 0);
    platform::SendMessage(frame.Target(), CMainFrame::kMsgArchiveQuery, 0, 0);
    EXPECT_FALSE(frame.IsArchiveQueryPending());
    ASSERT_TRUE(WaitUntil([&] { return !m_server.RequestsTo("/zavivorizaza/api/routelet/editArchives").empty(); }));
    QCoreApplication::processEvents();
    const auto asked = m_server.RequestsTo("/zavivorizaza/api/routelet/editArchives");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].body.find("phoneNumber=13800138000"), std::string::npos) << asked[0].body;
    EXPECT_NE(asked[0].body.find("name=%E5%BC%A0%E4%B8%89"), std::string::npos) << asked[0].body;
}

} // namespace
