// The printing program's link against the real terminal program, signed in to the host
// simulator with one session of address word 12.
#include "CombrelTestSupport.h"

#include "combrel/app/ConnManager.h"
#include "combrel/app/MainFrame.h"
#include "peers/HostSim.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

#include <QDBusConnectionInterface>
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
    bool HostSaw(const std::string& event)
    {
        return testsupport::WaitUntil([&] {
            const auto events = m_host->Events();
            return std::find(events.begin(), events.end(), event) != events.end();
        });
    }
    bool WaitForLaterCall(const std::string& call)
    {
        return testsupport::WaitUntil([&] {
            const auto calls = m_frame->LaterCalls();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        }, std::chrono::seconds(20));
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
    const auto app = [&](const char* method, const QVariantList& args = {}) {
        return m_agent.Call(kName, "/Application", kApplication, method, args);
    };
    // The printing program attaches only to a signed-in terminal: its own request carries no server.
    const QDBusMessage signIn = app("Connect", {Word(0), QByteArray("127.0.0.1:" + QByteArray::number(m_host->Port())),
                                               QByteArray("AGENT1"), QByteArray("secret")});
    ASSERT_EQ(signIn.type(), QDBusMessage::ReplyMessage) << signIn.errorMessage().toStdString();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return app("get_Connected").arguments().value(0).value<short>() == 1; },
                                       std::chrono::seconds(20)));

    CConnManager& link = m_frame->ConnManager();
    m_frame->OnConnectTerminal();
    ASSERT_EQ(link.IsAttached(), 1) << (m_boxes.Shown().empty() ? "" : m_boxes.Shown().front().text);
    EXPECT_FALSE(Action(CMainFrame::kCmdConnect)->isEnabled());
    // The terminal's status word picks the session of word 12, the second of its two.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return link.GetCurrentSession() != nullptr; }, std::chrono::seconds(20)));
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
