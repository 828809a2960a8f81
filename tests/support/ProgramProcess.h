#pragma once
// A program of the build started by a test as its own process: this process's environment,
// offscreen, its message boxes answered from a list and each one logged, extra variables on
// top. The shell, itinerary and print-console tests wrap it with what their program needs.

#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// One box from the log: the answer given, the style flags, the caption and the text (UTF-8,
// line breaks escaped as the log writes them).
struct BoxRecord {
    std::string answer;
    std::string flags;
    std::string caption;
    std::string text;
};

struct ProgramStart {
    std::string program;                    // a path, or a name looked up in PATH
    std::vector<std::string> args{};
    std::vector<std::string> wrapper{};     // a program (and its arguments) that runs `program`
    std::vector<int> answers{};             // message-box answers, in order
    std::map<std::string, std::string> env{}; // set last, over everything else
    std::string boxLogName = "boxes";       // the box log's name in the test's folder
};

class ProgramProcess {
public:
    explicit ProgramProcess(const ProgramStart& run);
    ~ProgramProcess(); // kills it if it still runs
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool IsRunning();
    // True once it has ended within `timeout`; it is left running otherwise.
    bool WaitEnded(std::chrono::milliseconds timeout);
    // The exit code, or -1 when it did not end in time (it is then killed) or died by a signal.
    int Wait(std::chrono::milliseconds timeout);
    int ExitCode() const { return m_exitCode; }
    void Signal(int signal);
    void Kill();
    std::vector<BoxRecord> BoxRecords() const;
    const std::string& BoxLog() const { return m_boxLog; }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
    int m_exitCode = -1;
    std::string m_boxLog;
};

} // namespace testsupport
