#pragma once
// The printing program in tests: a program folder of the test's own with the language
// modules a case wants, the real program started as a process, and the frame in-process.

#include "support/TestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CItineraryApp;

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
    ~CombrelProcess();
    CombrelProcess(const CombrelProcess&) = delete;
    CombrelProcess& operator=(const CombrelProcess&) = delete;
    // The exit code, or -1 when it did not end in time (it is then killed).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool IsRunning();
    // "<answer>\t<flags>\t<caption>\t<text>" lines.
    std::vector<std::string> Boxes() const;
    void Terminate();

private:
    int m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;
    std::string m_boxLog;
};

// Until a frame answers on the instance pipe.
bool WaitForFrame(std::chrono::milliseconds timeout = std::chrono::seconds(20));

} // namespace combreltest
