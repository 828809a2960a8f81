#pragma once
// The printing program in tests: a program folder of the test's own with the language
// modules a case wants, the real program started as a process, and the frame in-process.

#include "ConsoleStandIn.h"
#include "support/BusClient.h"
#include "support/ProgramProcess.h"
#include "support/TestSupport.h"

#include <QDBusMessage>
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CItineraryApp;
class CMainFrame;
class QAction;

namespace combreltest {

// The test's program folder (KAVLO_HOME), made on first use.
std::string ProgramFolder();
// Copies the built language modules into it.
void PlaceLanguageModules();
// Writes "Itinerary.ini" in it.
void WriteIni(const std::string& text);

// Combrel run as a process of its own, offscreen, its boxes answered and logged.
class CombrelProcess {
public:
    explicit CombrelProcess(std::vector<int> answers = {});
    CombrelProcess(const CombrelProcess&) = delete;
    CombrelProcess& operator=(const CombrelProcess&) = delete;
    // The exit code, or -1 when it did not end in time (it is then killed).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool IsRunning();
    // "<answer>\t<flags>\t<caption>\t<text>" lines.
    std::vector<std::string> Boxes() const;
    void Terminate();

private:
    testsupport::ProgramProcess m_process;
};

// FakeKavlo3 (tests/peers/combrel) on this process's bus, or on the bus at `address`, driven
// through its /Control object; `start` false only makes the control client (a terminal the
// bus starts by activation). Quit when it goes.
class FakeTerminal {
public:
    using Calls = std::vector<std::string>;
    static constexpr const char* kName = "Kavlo3.Application";

    explicit FakeTerminal(const QString& address = {}, bool start = true);
    ~FakeTerminal();
    FakeTerminal(const FakeTerminal&) = delete;
    FakeTerminal& operator=(const FakeTerminal&) = delete;

    bool Started() const { return m_started; }
    bool NameOwned();
    QDBusMessage Control(const char* method, const QVariantList& args = {});
    // The next calls of `path`'s `method` fail with that text.
    void Fail(const char* path, const char* method, const QString& text);
    void AddSession(int address1, int index);
    // StatusChange to the advised clients; how many got it.
    int Status(int word);
    // CPReceive of the session at `position` (first value `first`); how many got it.
    int Reply(int position, int first, const QByteArray& text);
    // "<path> <method>[ <argument>]..." per call, zero bytes of texts shown as "\0".
    Calls CallLog();
    Calls CallsSince(size_t mark);
    QStringList Sinks(const char* path);

private:
    testsupport::BusClient m_control;
    QProcess m_process;
    bool m_started = false;
};

// The host commands typed into session 0 from the terminal's call `mark` on, read as the host
// reads the statements, each without its time stamp; `mark` moves to the end of the log.
std::vector<std::string> SentCommands(FakeTerminal& terminal, size_t& mark);

// A frame of the program in-process, in simplified Chinese, made for each case. Its start-up
// attach (timer 1) is stopped: with no terminal on the bus it would show its boxes while a
// case waits; the timers it started with are kept in m_startTimers.
class FrameTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The menu action of a command.
    QAction* Action(uint32_t id) const;

    std::unique_ptr<CMainFrame> m_frame;
    std::vector<std::pair<int, int>> m_startTimers;
};

// Until a frame answers on the instance pipe.
bool WaitForFrame(std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace combreltest
