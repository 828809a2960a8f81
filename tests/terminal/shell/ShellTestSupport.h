#pragma once
// Running the real Kavlo3 from a test: a program folder of the test's own (KAVLO_HOME)
// with the stand-ins a case needs, the process started with extra environment (its boxes
// answered and logged, an offscreen screen of a given size), and what it left behind.

#include "support/ProgramProcess.h"
#include "support/TestSupport.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace shelltest {

// The program folder of the running test (made on first use).
std::string ProgramFolder();

// Writes PWD\path so a start passes the first-run check.
void SeedRegisteredPath(const std::string& path = ProgramFolder());

// A launcher script in the program folder that appends "cwd=<folder>" and one
// "arg=<argument>" line per argument to Launches().
void InstallRecordingLauncher();
std::string Launches();

// Copies a test module into the program folder as lib<name>.so.
void PlaceModule(const std::string& builtFile, const std::string& name);

struct Run {
    std::vector<std::string> args{};
    std::vector<int> answers{};        // message-box answers
    std::string screen{};              // "WxH" for an offscreen screen of that size
    std::map<std::string, std::string> env{};
    std::vector<std::string> wrapper{};  // a program (and its arguments) that runs Kavlo3
    bool firstRunWizard = false;       // false: the user ticked "don't show" before
};

class Kavlo3Process {
public:
    explicit Kavlo3Process(const Run& run);
    Kavlo3Process(const Kavlo3Process&) = delete;
    Kavlo3Process& operator=(const Kavlo3Process&) = delete;

    // The exit code, or -1 when it did not end in time (it is then killed).
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool IsRunning();
    // Each box as "<answer> <caption>: <text>" (UTF-8, "\n" kept escaped).
    std::vector<std::string> Boxes() const;

private:
    testsupport::ProgramProcess m_process;
};

// Waits until a main window answers on the instance pipe.
bool WaitForMainWindow(std::chrono::milliseconds timeout = std::chrono::seconds(20));
// Asks the running window to quit (message 1076) and waits for `process` to end.
int QuitAndWait(Kavlo3Process& process);

// A box line as Boxes() gives it for string text in UTF-8.
std::string BoxLine(int answer, const std::string& caption, const std::string& utf8Text);

} // namespace shelltest
