// The printing program's link against the real terminal program, signed in to the host
// simulator with one session of address word 12: an entry and its reply, and print jobs whose
// statements the simulator reads as a host and answers with envelopes in every form.
#include "CombrelTestSupport.h"

#include "combrel/app/ConnManager.h"
#include "combrel/app/MainFrame.h"
#include "combrel/app/Panes.h"
#include "combrel/core/ItinProcess.h"
#include "peers/HostSim.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

using namespace combreltest;

namespace {

const QString kName = QStringLiteral("Kavlo3.Application");
const char* const kApplication = "Kavlo3.IApplication";

QVariant Word(int value) { return QVariant::fromValue<short>(static_cast<short>(value)); }

class RealTerminal : public FrameTest {
protected:
    void TearDown() override
    {
        FrameTest::TearDown();
        if (m_kavlo.state() != QProcess::NotRunning) {
            m_kavlo.kill();
            m_kavlo.waitForFinished(5000);
        }
        if (m_host) {
            m_host->Stop();
        }
    }
    void StartHost(const std::string& reply)
    {
        const std::string folder = testsupport::MakeTempFolder("hostsim");
        testsupport::WriteFile(folder + "/host.txt", "sessions 00 00 00 21 05 0C 00 00 22 86\n");
        testsupport::WriteFile(folder + "/replies.txt", "DETR:TN/999-1234567890 => detr.txt\n");
        testsupport::WriteFile(folder + "/detr.txt", reply);
        StartHostIn(folder);
    }
    void StartHostIn(const std::string& folder)
    {
        hostsim::Options options;
        options.scriptFolder = folder;
        m_host = std::make_unique<hostsim::HostSim>(options);
        std::string error;
        ASSERT_TRUE(m_host->Start(&error)) << error;
    }
    // Kavlo3 from the build, started for automation in this test's program folder, on this bus.
    void StartTerminal()
    {
        ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD", "path",
                                           ProgramFolder()));
        ASSERT_TRUE(platform::RegSetDWord(platform::Hive::CurrentUser,
                                          "SOFTWARE\\Brimquell\\Kavlo3\\Settings\\DontshowWizard", "DontshowWizard", 1));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("KAVLO_HOME", QString::fromStdString(ProgramFolder()));
        environment.insert("KAVLO_MESSAGEBOX_ANSWERS", "");
        environment.insert("KAVLO_MESSAGEBOX_LOG", QString::fromStdString(testsupport::TempRoot() + "/kavlo3-boxes.log"));
        m_kavlo.setProcessEnvironment(environment);
        m_kavlo.setProcessChannelMode(QProcess::ForwardedChannels);
        m_kavlo.start(QString::fromStdString(testsupport::BinDir() + "/Kavlo3"), {"-KavloStartOuter", "-Automation"});
        ASSERT_TRUE(m_kavlo.waitForStarted());
        ASSERT_TRUE(testsupport::WaitUntil([&] { QDBusConnectionInterface* bus = m_agent.Bus().interface();
            return bus && bus->isServiceRegistered(kName).value(); },
                                           std::chrono::seconds(30)));
    }
    // The agent signs the terminal in (the printing program attaches only to a signed-in
    // terminal: its own request carries no server); the frame attaches and takes the session
    // of word 12, the second of the two.
    void SignInAndAttach()
    {
        const auto app = [&](const char* method, const QVariantList& args = {}) {
            return m_agent.Call(kName, "/Application", kApplication, method, args);
        };
        // Held by the agent's client, the terminal lists the sessions its link opens.
        ASSERT_EQ(app("Advise").type(), QDBusMessage::ReplyMessage);
        const QDBusMessage signIn = app("Connect", {Word(0), QByteArray("127.0.0.1:" + QByteArray::number(m_host->Port())),
                                                   QByteArray("AGENT1"), QByteArray("secret")});
        ASSERT_EQ(signIn.type(), QDBusMessage::ReplyMessage) << signIn.errorMessage().toStdString();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return app("get_Connected").arguments().value(0).value<short>() == 1; },
                                           std::chrono::seconds(20)));
        // The link is up before the host's session table has opened the sessions, and the
        // frame lists them once, at its first status change: wait for both.
        const QString sessions = app("get_Sessions").arguments().value(0).value<QDBusObjectPath>().path();
        ASSERT_FALSE(sessions.isEmpty());
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            return m_agent.Call(kName, sessions, "Kavlo3.ISessions", "get_Count").arguments().value(0).toInt() == 2;
        }, std::chrono::seconds(20)));
        CConnManager& link = m_frame->ConnManager();
        m_frame->OnConnectTerminal();
        ASSERT_EQ(link.IsAttached(), 1) << (m_boxes.Shown().empty() ? "" : m_boxes.Shown().front().text);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return link.GetCurrentSession() != nullptr; }, std::chrono::seconds(20)));
    }
    bool HostSaw(const std::string& event)
    {
        return testsupport::WaitUntil([&] {
            const auto events = m_host->Events();
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    }

    std::unique_ptr<hostsim::HostSim> m_host;
    QProcess m_kavlo;
    // The agent's own automation client, which signs the terminal in.
    testsupport::BusClient m_agent{"agent"};
    platform::MessageBoxScript m_boxes;
};

TEST_F(RealTerminal, AttachesSendsAnEntryAndTakesItsWholeReply)
{
    std::string reply;
    for (int line = 1; line <= 30; ++line) {
        reply += "LINE " + std::to_string(line) + " \xC4\xE3\xBA\xC3\r\n";
    }
    reply += "END";
    StartHost(reply);
    StartTerminal();
    ASSERT_NO_FATAL_FAILURE(SignInAndAttach());
    CConnManager& link = m_frame->ConnManager();
    EXPECT_FALSE(Action(CMainFrame::kCmdConnect)->isEnabled());
    EXPECT_EQ(link.Sessions().size(), 2u);
    EXPECT_EQ(link.GetCurrentSessionIndex(), 1);

    const size_t entriesBefore = m_host->Events().size();
    ASSERT_EQ(link.SendHostCommand("DETR:TN/999-1234567890"), 1);
    EXPECT_TRUE(HostSaw("entry DETR:TN/999-1234567890"));
    EXPECT_GT(m_host->Events().size(), entriesBefore);
    // The frame hands the reply, whole, to the engine and ends the busy state.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return m_frame->ItinProcess().LastReply() == reply; },
                                       std::chrono::seconds(20)))
        << m_frame->ItinProcess().LastReply();
    EXPECT_EQ(link.IsBusy(), 0);

    // The release unlocks the session the entry locked.
    link.ReleaseSession();
    EXPECT_EQ(link.IsBusy(), 0);
    EXPECT_EQ(link.IsAttached(), 1);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

} // namespace

namespace {

const std::string kScripts = testsupport::SourceDir() + "/tests/peers/hostsim/combrel";

// A fixture envelope as the host means it (no last line end).
std::string Fixture(const std::string& name)
{
    std::string text = testsupport::ReadFile(kScripts + "/" + name);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// The document the engine makes of a fixture: its payload element inside a bare Response,
// under the declaration and stylesheet link of its kind.
std::string Built(const std::string& name, const std::string& type)
{
    const std::string text = Fixture(name);
    const size_t start = text.find("<" + type + ">");
    const size_t end = text.find("</" + type + ">", start);
    const std::string header = type == "RECEIPT"
        ? "<?xml version=\"1.0\" encoding=\"GB2312\"?><?xml-stylesheet type=\"text/xsl\" href=\"INV.xsl\"?>"
        : "<?xml version=\"1.0\" encoding=\"gb2312\"?><?xml-stylesheet type=\"text/xsl\" href=\"STD/ITINbspCHS.xsl\"?>";
    return header + "<Response>" + text.substr(start, end + type.size() + 3 - start) + "</Response>";
}

class RealTerminalRun : public RealTerminal {
protected:
    void SetUp() override
    {
        RealTerminal::SetUp();
        WriteIni("[RECEIPT]\r\nRECEIPTNOSTART=1\r\nRECEIPTNOEND=200\r\nRECEIPTNONEXT=5\r\n");
        platform::ResetProfileCacheForTests();
        m_frame->ItinProcess().LoadSettings();
        m_frame->ItinProcess().UpdateReceiptNumbers(0);
        StartHostIn(kScripts);
        StartTerminal();
        SignInAndAttach();
    }
    // The commands the host read from the statements so far, without their time.
    std::vector<std::string> Statements()
    {
        std::vector<std::string> out;
        for (const std::string& event : m_host->Events()) {
            if (event.rfind("statement ", 0) == 0) {
                out.push_back(event.substr(10, event.find("||TIME=") - 10));
            }
        }
        return out;
    }
    bool WaitForShown(size_t count)
    {
        return testsupport::WaitUntil([&] { return m_frame->ShownDocuments().size() >= count; },
                                      std::chrono::seconds(20));
    }
    void Create(int function, const std::string& entry)
    {
        m_frame->GetLeftView()->SelectFunction(function);
        m_frame->GetLeftView()->SetEntryText(entry);
        ASSERT_TRUE(m_frame->GetLeftView()->OnCreateJob());
    }
};

TEST_F(RealTerminalRun, StatementsGoOutThroughTheTerminalAndEnvelopesOfEveryFormComeBackWhole)
{
    // A PNR's ticket list (compressed), then an itinerary per ticket: one encrypted and
    // compressed, one plain of about 5 KB with Chinese, longer than a screen and on one line.
    Create(61211, "ABC123");
    ASSERT_TRUE(WaitForShown(2)) << testing::PrintToString(m_host->Events());
    EXPECT_EQ(Statements(), (std::vector<std::string>{"BRIMQUELL-ITIN:TNLIST/ABC123,{system=tipB}",
                                                      "BRIMQUELL-ITIN:TN/7812345678901,{system=tipB;language=CN;ET=Y}",
                                                      "BRIMQUELL-ITIN:TN/7812345678902,{system=tipB;language=CN;ET=Y}"}));
    const std::string longReply = Fixture("itinerary-long.xml");
    ASSERT_GT(longReply.size(), 5000u);
    ASSERT_EQ(longReply.find('\n'), std::string::npos);
    EXPECT_EQ(m_frame->ShownDocuments(), (std::vector<std::string>{Built("itinerary-short.xml", "ITINERARY"),
                                                                   Built("itinerary-long.xml", "ITINERARY")}));
    EXPECT_EQ(m_frame->ItinProcess().LastReply(), longReply) << "the reply whole, as the host meant it";
    EXPECT_EQ(m_frame->ConnManager().IsBusy(), 0);

    // A receipt (encrypted), then one the host refuses with a Chinese reason, which becomes
    // the error document as it stands.
    Create(61208, "7812345678901");
    ASSERT_TRUE(WaitForShown(3));
    EXPECT_EQ(m_frame->ShownDocuments()[2], Built("receipt.xml", "RECEIPT"));
    Create(61208, "7812345678903");
    ASSERT_TRUE(WaitForShown(4));
    EXPECT_EQ(m_frame->ShownDocuments()[3],
              CItinProcess::ErrorDocument("\xD0\xD0\xB3\xCC\xB5\xA5\xBA\xC5 0000000006 \xD2\xD1\xCA\xB9\xD3\xC3 FOR 7812345678903"));
    const auto statements = Statements();
    ASSERT_EQ(statements.size(), 5u);
    EXPECT_EQ(statements[3], "BRIMQUELL-PRINV 7812345678901,{ITTN=0000000005}");
    EXPECT_EQ(statements[4], "BRIMQUELL-PRINV 7812345678903,{ITTN=0000000006}");
    const auto events = m_host->Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "bad-statement"), 0);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

} // namespace
