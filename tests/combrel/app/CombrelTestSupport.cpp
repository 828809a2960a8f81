#include "CombrelTestSupport.h"

#include "combrel/core/Statement.h"

#include "combrel/app/ItineraryApp.h"
#include "combrel/app/MainFrame.h"
#include "platform/Resources.h"
#include "platform/InstanceGuard.h"

#include <QAction>
#include <QDBusConnectionInterface>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <signal.h>
#include <unistd.h>

namespace combreltest {

std::string ProgramFolder()
{
    static std::string folder;
    static std::string root;
    if (root != testsupport::TempRoot() || !std::filesystem::exists(folder)) {
        root = testsupport::TempRoot();
        folder = testsupport::UseTempProgramFolder();
    }
    return folder;
}

void PlaceLanguageModules()
{
    for (const char* name : {"libJourneyCn.so", "libJourneyEn.so", "libJourneyTraCn.so"}) {
        std::filesystem::copy_file(testsupport::BinDir() + "/" + name, ProgramFolder() + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

void WriteIni(const std::string& text)
{
    testsupport::WriteFile(ProgramFolder() + "/Itinerary.ini", text);
}

CombrelProcess::CombrelProcess(std::vector<int> answers)
    : m_process({testsupport::BinDir() + "/Combrel", {}, {}, std::move(answers), {{"KAVLO_HOME", ProgramFolder()}},
                 "combrel-boxes"})
{
}

int CombrelProcess::Wait(std::chrono::milliseconds timeout)
{
    return m_process.Wait(timeout);
}

bool CombrelProcess::IsRunning()
{
    return m_process.IsRunning();
}

void CombrelProcess::Terminate()
{
    if (IsRunning()) {
        m_process.Signal(SIGTERM);
        Wait();
    }
}

std::vector<std::string> CombrelProcess::Boxes() const
{
    std::vector<std::string> lines;
    for (const testsupport::BoxRecord& box : m_process.BoxRecords()) {
        lines.push_back(box.answer + "\t" + box.flags + "\t" + box.caption + "\t" + box.text);
    }
    return lines;
}

FakeTerminal::FakeTerminal(const QString& address, bool start) : m_control("fake-control", address)
{
    if (!start) {
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!address.isEmpty()) {
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QString::fromStdString(testsupport::BinDir() + "/FakeKavlo3"), {});
    m_started = m_process.waitForStarted() && testsupport::WaitUntil([&] { return NameOwned(); });
}

FakeTerminal::~FakeTerminal()
{
    if (m_process.state() != QProcess::NotRunning) {
        Control("Quit");
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

bool FakeTerminal::NameOwned()
{
    QDBusConnectionInterface* bus = m_control.Bus().interface();
    return bus && bus->isServiceRegistered(QString::fromLatin1(kName)).value();
}

QDBusMessage FakeTerminal::Control(const char* method, const QVariantList& args)
{
    return m_control.Call(QString::fromLatin1(kName), "/Control", "Kavlo3Fake.IControl", method, args);
}

void FakeTerminal::Fail(const char* path, const char* method, const QString& text)
{
    Control("Fail", {QString::fromLatin1(path), QString::fromLatin1(method), "Kavlo3.Error.Scripted", text});
}

void FakeTerminal::AddSession(int address1, int index)
{
    Control("AddSession", {QVariant::fromValue<short>(static_cast<short>(address1)), index});
}

int FakeTerminal::Status(int word)
{
    return Control("Status", {word, QByteArray("No Detail Infomation")}).arguments().value(0).toInt();
}

int FakeTerminal::Reply(int position, int first, const QByteArray& text)
{
    const auto w = [](int v) { return QVariant::fromValue<short>(static_cast<short>(v)); };
    return Control("Reply", {position, w(first), w(0), w(1), w(2), w(3), text}).arguments().value(0).toInt();
}

FakeTerminal::Calls FakeTerminal::CallLog()
{
    Calls out;
    for (const QString& line : Control("Calls").arguments().value(0).toStringList()) {
        out.push_back(line.toStdString());
    }
    return out;
}

FakeTerminal::Calls FakeTerminal::CallsSince(size_t mark)
{
    const Calls all = CallLog();
    return mark < all.size() ? Calls(all.begin() + static_cast<long>(mark), all.end()) : Calls{};
}

QStringList FakeTerminal::Sinks(const char* path)
{
    return Control("Sinks", {QString::fromLatin1(path)}).arguments().value(0).toStringList();
}

void FrameTest::SetUp()
{
    PlaceLanguageModules();
    platform::LoadLanguageModule("JourneyCn");
    m_frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(m_frame->LoadFrame());
    m_startTimers = m_frame->RunningTimers();
    m_frame->KillTimer(CMainFrame::kTimerConnect);
}

void FrameTest::TearDown() { m_frame.reset(); }

QAction* FrameTest::Action(uint32_t id) const
{
    for (QAction* a : m_frame->menuBar()->findChildren<QAction*>()) {
        if (a->data().isValid() && a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}

std::vector<std::string> SentCommands(FakeTerminal& terminal, size_t& mark)
{
    std::vector<std::string> out;
    const std::string marker = "/Sessions/0 SendText 0 0 0 ";
    // One read of the log: what arrives while it is read is taken on the next call.
    const std::vector<std::string> log = terminal.CallLog();
    for (size_t at = mark; at < log.size(); ++at) {
        const std::string& line = log[at];
        if (line.rfind(marker, 0) != 0) {
            continue;
        }
        std::string id, scrambled;
        EXPECT_TRUE(combrel::ParseStatement(line.substr(marker.size()), id, scrambled)) << line;
        std::string command = combrel::DecryptStatementCommand(id, scrambled);
        // The time stamp changes from run to run; the id carries the same one.
        const size_t time = command.find("||TIME=");
        EXPECT_NE(time, std::string::npos) << command;
        if (time != std::string::npos) {
            EXPECT_EQ(id.substr(id.size() - 6), command.substr(time + 7)) << "the id ends with the command's time";
            command.resize(time);
        }
        out.push_back(command);
    }
    mark = std::max(mark, log.size());
    return out;
}

bool WaitForFrame(std::chrono::milliseconds timeout)
{
    return testsupport::WaitUntil(
        [] { return FindRunningInstance(CItineraryApp::kMainWindowClass) != RunningInstance::None; }, timeout);
}

} // namespace combreltest
