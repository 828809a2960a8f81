#include "CombrelTestSupport.h"

#include "combrel/app/ItineraryApp.h"
#include "combrel/app/MainFrame.h"
#include "platform/Resources.h"
#include "platform/InstanceGuard.h"

#include <QAction>
#include <QDBusConnectionInterface>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
{
    static int serial = 0;
    m_boxLog = testsupport::TempRoot() + "/combrel-boxes-" + std::to_string(serial++) + ".log";
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        const size_t eq = entry.find('=');
        env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    std::string list;
    for (int a : answers) {
        list += (list.empty() ? "" : ",") + std::to_string(a);
    }
    env["KAVLO_MESSAGEBOX_ANSWERS"] = list;
    env["KAVLO_MESSAGEBOX_LOG"] = m_boxLog;
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["KAVLO_HOME"] = ProgramFolder();
    std::vector<std::string> envText;
    for (const auto& [key, value] : env) {
        envText.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : envText) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string program = testsupport::BinDir() + "/Combrel";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    m_pid = pid;
}

CombrelProcess::~CombrelProcess()
{
    if (!m_ended && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int CombrelProcess::Wait(std::chrono::milliseconds timeout)
{
    if (m_ended) {
        return m_exitCode;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_ended = true;
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return m_exitCode;
        }
        usleep(20000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_ended = true;
    return -1;
}

bool CombrelProcess::IsRunning()
{
    if (m_ended) {
        return false;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_ended = true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

void CombrelProcess::Terminate()
{
    if (IsRunning()) {
        kill(m_pid, SIGTERM);
        Wait();
    }
}

std::vector<std::string> CombrelProcess::Boxes() const
{
    std::vector<std::string> lines;
    if (!std::filesystem::exists(m_boxLog)) {
        return lines;
    }
    const std::string text = testsupport::ReadFile(m_boxLog);
    size_t start = 0;
    for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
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

std::vector<std::string> FrameTest::CallsSince(size_t mark) const
{
    const std::vector<std::string>& all = m_frame->LaterCalls();
    return mark < all.size() ? std::vector<std::string>(all.begin() + static_cast<long>(mark), all.end())
                             : std::vector<std::string>{};
}

QAction* FrameTest::Action(uint32_t id) const
{
    for (QAction* a : m_frame->menuBar()->findChildren<QAction*>()) {
        if (a->data().isValid() && a->data().toUInt() == id) {
            return a;
        }
    }
    return nullptr;
}

bool WaitForFrame(std::chrono::milliseconds timeout)
{
    return testsupport::WaitUntil(
        [] { return FindRunningInstance(CItineraryApp::kMainWindowClass) != RunningInstance::None; }, timeout);
}

} // namespace combreltest
