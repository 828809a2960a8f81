#include "support/ProgramProcess.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace testsupport {

ProgramProcess::ProgramProcess(const ProgramStart& run)
{
    static int serial = 0;
    m_boxLog = TempRoot() + "/" + run.boxLogName + "-" + std::to_string(serial++) + ".log";
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const size_t eq = entry.find('=');
        env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    std::string answers;
    for (int answer : run.answers) {
        answers += (answers.empty() ? "" : ",") + std::to_string(answer);
    }
    env["KAVLO_MESSAGEBOX_ANSWERS"] = answers;
    env["KAVLO_MESSAGEBOX_LOG"] = m_boxLog;
    env["QT_QPA_PLATFORM"] = "offscreen";
    for (const auto& [key, value] : run.env) {
        env[key] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : env) {
        envText.push_back(key + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& entry : envText) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> words = run.wrapper;
    words.push_back(run.program);
    words.insert(words.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0) << argv[0];
}

ProgramProcess::~ProgramProcess()
{
    Kill();
}

bool ProgramProcess::IsRunning()
{
    if (m_ended || m_pid <= 0) {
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

bool ProgramProcess::WaitEnded(std::chrono::milliseconds timeout)
{
    return WaitUntil([&] { return !IsRunning(); }, timeout);
}

int ProgramProcess::Wait(std::chrono::milliseconds timeout)
{
    if (!WaitEnded(timeout)) {
        Kill();
        return -1;
    }
    return m_exitCode;
}

void ProgramProcess::Signal(int signal)
{
    if (IsRunning()) {
        kill(m_pid, signal);
    }
}

void ProgramProcess::Kill()
{
    if (IsRunning()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_ended = true;
        m_exitCode = -1;
    }
}

std::vector<BoxRecord> ProgramProcess::BoxRecords() const
{
    std::vector<BoxRecord> boxes;
    if (!std::filesystem::exists(m_boxLog)) {
        return boxes;
    }
    std::istringstream lines(ReadFile(m_boxLog));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        BoxRecord box;
        std::getline(fields, box.answer, '\t');
        std::getline(fields, box.flags, '\t');
        std::getline(fields, box.caption, '\t');
        std::getline(fields, box.text);
        boxes.push_back(std::move(box));
    }
    return boxes;
}

} // namespace testsupport
