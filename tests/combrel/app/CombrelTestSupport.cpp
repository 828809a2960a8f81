#include "CombrelTestSupport.h"

#include "combrel/app/ItineraryApp.h"
#include "platform/InstanceGuard.h"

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

bool WaitForFrame(std::chrono::milliseconds timeout)
{
    return testsupport::WaitUntil(
        [] { return FindRunningInstance(CItineraryApp::kMainWindowClass) != RunningInstance::None; }, timeout);
}

} // namespace combreltest
