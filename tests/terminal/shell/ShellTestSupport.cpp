/*
 * Prepares a program folder, starts the real Kavlo3 as a separate process and collects what it
 * did. A test first places what the program will find at its start, such as the registered path,
 * the launcher script or a module, and then constructs a Kavlo3Process from a Run. Launcher calls
 * come back through launches.txt in the program folder, which the script writes and Launches()
 * reads. A test that ends the program through its window waits for that window before it asks the
 * program to quit.
 */
#include "ShellTestSupport.h"

#include "platform/InstanceGuard.h"
#include "terminal/shell/KavloApp.h"
#include "platform/Registry.h"
#include "terminal/common/qt/Fonts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// As the program does before its first window: Qt keeps the first font it resolves for a face,
// and every frame makes dialogs in Chinese faces, so the substitutes go in before any case.
class ChineseFacesFirst : public testing::Environment {
public:
    void SetUp() override { InstallChineseFaceSubstitutes(); }
};
// The variable exists for its initialiser, which registers the environment before main() runs. The
// test framework takes ownership of the object and deletes it.
const testing::Environment* const kChineseFacesFirst = testing::AddGlobalTestEnvironment(new ChineseFacesFirst);

} // namespace

namespace shelltest {

std::string ProgramFolder()
{
    return testsupport::UseTempProgramFolder();
}

void SeedRegisteredPath(const std::string& path)
{
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_TRUE(platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD",
                                       "path", path));
}

// Each launch ends its lines with this one, so a reader never takes a launch half written.
constexpr const char* kLaunchEnd = "end-of-launch\n";

void InstallRecordingLauncher()
{
    const std::string script = ProgramFolder() + "/KavloStart";
    // The braces send all lines of a launch through one append, and "$@" in quotes keeps an
    // argument with spaces on one line. The last echo has to write the same text as kLaunchEnd, or
    // Launches() would wait until its time runs out.
    testsupport::WriteFile(script, "#!/bin/sh\n{ echo \"cwd=$(pwd)\"; for a in \"$@\"; do echo \"arg=$a\"; done; echo end-of-launch; } >> \"" +
                                       ProgramFolder() + "/launches.txt\"\n");
    // The file is written as plain text and needs the execute permission before it can be started
    // as a program.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::string Launches()
{
    const std::string path = ProgramFolder() + "/launches.txt";
    // A file that doesn't exist yet reads as empty text. If nothing is launched at all, the caller
    // gets an empty string after the full five seconds.
    const auto read = [&] { return std::filesystem::exists(path) ? testsupport::ReadFile(path) : std::string(); };
    // The launcher runs detached: give it time to write what it got.
    testsupport::WaitUntil([&] { return read().ends_with(kLaunchEnd); }, std::chrono::seconds(5));
    std::string text = read();
    // The search resumes at the position of the erased marker, since the next launch has moved up
    // to it. "cwd=/a\narg=-x\nend-of-launch\n" becomes "cwd=/a\narg=-x\n".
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

namespace {

testsupport::ProgramStart Kavlo3Run(const Run& run)
{
    // The value is written only to suppress the wizard. With firstRunWizard set, the registry is
    // left as it is.
    if (!run.firstRunWizard) {
        platform::RegSetDWord(platform::Hive::CurrentUser,
                              "SOFTWARE\\Brimquell\\Kavlo3\\Settings\\DontshowWizard", "DontshowWizard", 1);
    }
    testsupport::ProgramStart program{testsupport::BinDir() + "/Kavlo3", run.args, run.wrapper, run.answers};
    if (!run.screen.empty()) {
        // For "800x600" the x is at 3, which gives width 800 and height 600. Both go into the JSON
        // as bare numbers, so the text has to be digits on both sides of the x.
        const size_t x = run.screen.find('x');
        const std::string config = testsupport::TempRoot() + "/screen-" + run.screen + ".json";
        testsupport::WriteFile(config, "{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":" +
                                           run.screen.substr(0, x) + ",\"height\":" + run.screen.substr(x + 1) +
                                           ",\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}");
        program.env["QT_QPA_PLATFORM"] = "offscreen:configfile=" + config;
    }
    // The case's own variables are applied last and can replace the QT_QPA_PLATFORM set above.
    for (const auto& [key, value] : run.env) {
        program.env[key] = value;
    }
    return program;
}

} // namespace

Kavlo3Process::Kavlo3Process(const Run& run) : m_process(Kavlo3Run(run)) {}

bool Kavlo3Process::IsRunning()
{
    return m_process.IsRunning();
}

int Kavlo3Process::Wait(std::chrono::milliseconds timeout)
{
    if (!m_process.WaitEnded(timeout)) {
        // The process is killed so that it can't outlive the case. The failure is not fatal, so
        // the test goes on with -1 as the exit code.
        m_process.Kill();
        ADD_FAILURE() << "Kavlo3 did not end in time";
        return -1;
    }
    return m_process.ExitCode();
}

std::vector<std::string> Kavlo3Process::Boxes() const
{
    std::vector<std::string> boxes;
    for (const testsupport::BoxRecord& box : m_process.BoxRecords()) {
        // This has to stay the same format as BoxLine(), because tests compare the two as text.
        boxes.push_back(box.answer + " " + box.caption + ": " + box.text);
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
    // A failed request doesn't stop here: Wait() still runs, and it kills the process if it hasn't
    // ended in time.
    EXPECT_TRUE(QuitRunningInstance(CKavloApp::kMainWindowClass));
    return process.Wait();
}

std::string BoxLine(int answer, const std::string& caption, const std::string& utf8Text)
{
    // BoxLine(1, "Kavlo 3", "Done") gives "1 Kavlo 3: Done".
    return std::to_string(answer) + " " + caption + ": " + utf8Text;
}

} // namespace shelltest
