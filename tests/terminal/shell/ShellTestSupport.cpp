#include "ShellTestSupport.h"

#include "platform/InstanceGuard.h"
#include "terminal/shell/KavloApp.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace shelltest {

std::string ProgramFolder()
{
    return testsupport::UseTempProgramFolder();
}

void SeedRegisteredPath(const std::string& path)
{
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD",
                                       "path", path));
}

// Each launch ends its lines with this one, so a reader never takes a launch half written.
constexpr const char* kLaunchEnd = "end-of-launch\n";

void InstallRecordingLauncher()
{
    const std::string script = ProgramFolder() + "/KavloStart";
    testsupport::WriteFile(script, "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo end-of-launch; } >> \"" +
                                       ProgramFolder() + "/launches.txt\"\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::string Launches()
{
    const std::string path = ProgramFolder() + "/launches.txt";
    const auto read = [&] { return std::filesystem::exists(path) ? testsupport::ReadFile(path) : std::string(); };
    // The launcher runs detached: give it time to write what it got.
    testsupport::WaitUntil([&] { return read().ends_with(kLaunchEnd); }, std::chrono::seconds(5));
    std::string text = read();
    for (size_t at = text.find(kLaunchEnd); at != std::string::npos; at = text.find(kLaunchEnd, at)) {
        text.erase(at, std::strlen(kLaunchEnd));
    }
    return text;
}

void PlaceModule(const std::string& builtFile, const std::string& name)
{
    std::filesystem::copy_file(builtFile, ProgramFolder() + "/lib" + name + ".so",
                               std::filesystem::copy_options::overwrite_existing);
}

Kavlo3Process::Kavlo3Process(const Run& run)
{
    static int serial = 0;
    if (!run.firstRunWizard) {
        platform::RegSetDWord(platform::Hive::CurrentUser,
                              "SOFTWARE\\Brimquell\\Kavlo3\\Settings\\DontshowWizard", "DontshowWizard", 1);
    }
    m_boxLog = testsupport::TempRoot() + "/boxes-" + std::to_string(serial++) + ".log";
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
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
    if (!run.screen.empty()) {
        const size_t x = run.screen.find('x');
        const std::string config = testsupport::TempRoot() + "/screen-" + run.screen + ".json";
        testsupport::WriteFile(config, "{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":" +
                                           run.screen.substr(0, x) + ",\"height\":" + run.screen.substr(x + 1) +
                                           ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}");
        env["QT_QPA_PLATFORM"] = "offscreen:configfile=" + config;
    }
    for (const auto& [key, value] : run.env) {
        env[key] = value;
    }
    std::vector<std::string> envText;
    for (const auto& [key, value] : env) {
        envText.push_back(key + "=" + value);
    }
    const std::string program = testsupport::BinDir() + "/Kavlo3";
    std::vector<char*> argv;
    for (const std::string& part : run.wrapper) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : run.args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : envText) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    m_pid = pid;
}

Kavlo3Process::~Kavlo3Process()
{
    if (!m_ended && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool Kavlo3Process::IsRunning()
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

int Kavlo3Process::Wait(std::chrono::milliseconds timeout)
{
    if (!testsupport::WaitUntil([&] { return !IsRunning(); }, timeout)) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_ended = true;
        ADD_FAILURE() << "Kavlo3 did not end in time";
        return -1;
    }
    return m_exitCode;
}

std::vector<std::string> Kavlo3Process::Boxes() const
{
    std::vector<std::string> boxes;
    if (!std::filesystem::exists(m_boxLog)) {
        return boxes;
    }
    std::istringstream lines(testsupport::ReadFile(m_boxLog));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string answer, flags, caption, text;
        std::getline(fields, answer, '\t');
        std::getline(fields, flags, '\t');
        std::getline(fields, caption, '\t');
        std::getline(fields, text);
        boxes.push_back(answer + " " + caption + ": " + text);
    }
    return boxes;
}

bool WaitForMainWindow(std::chrono::milliseconds timeout)
{
    return testsupport::WaitUntil(
        [] { return FindRunningInstance(CKavloApp::kMainWindowClass) != RunningInstance::None; }, timeout);
}

int QuitAndWait(Kavlo3Process& process)
{
    EXPECT_TRUE(QuitRunningInstance(CKavloApp::kMainWindowClass));
    return process.Wait();
}

std::string BoxLine(int answer, const std::string& caption, const std::string& utf8Text)
{
    return std::to_string(answer) + " " + caption + ": " + utf8Text;
}

} // namespace shelltest
