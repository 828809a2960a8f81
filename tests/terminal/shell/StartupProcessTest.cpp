// Kavlo3 started as a process of its own, as a user or a launcher would start it.
#include "ShellTestSupport.h"

#include "support/BusClient.h"
#include "terminal/records/FileOpertor.h"
#include "terminal/shell/ComServer.h"
#include "platform/InstanceGuard.h"
#include "terminal/shell/KavloApp.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include <filesystem>

using namespace shelltest;

namespace {

// Runs the program as a child process and judges it by what it leaves outside: exit code, recorded
// boxes, the launcher's record, the registry path, the D-Bus service file and its bus names. A
// test prepares registry, files and launcher first, because constructing Kavlo3Process starts the
// run with its arguments, box answers, screen size and environment. Runs that end by themselves
// are awaited with Wait. Those that stay open go through WaitForMainWindow and QuitAndWait, and
// the boxes are compared after that. Later tests add a private bus, a held instance lock and
// settings folders that cannot be written.
const char* const kFirstRun =
    "这是该Windows用户第一次使用Kavlo3，Kavlo3需要作一些必要配置，完成后将自动退出。\\n"
    "下次启动将不会出现这个对话框。";

// A missing value reads as "(none)", so a failed comparison shows plainly that nothing was
// recorded.
std::string RegisteredPath()
{
    return platform::RegGetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD", "path")
        .value_or("(none)");
}

std::string ConfigFile()
{
    std::string folder;
    // EXPECT, because ASSERT returns without a value and does not compile in a function that
    // returns a string.
    EXPECT_TRUE(GetDataFolder(folder));
    return folder + "/kavlo.cfg";
}

struct HandOffCase {
    const char* name;
    std::vector<std::string> args;
};

class LauncherHandOff : public testing::TestWithParam<HandOffCase> {};

// Without "-KavloStartOuter" the launcher gets the same arguments from the program folder.
TEST_P(LauncherHandOff, SameArgumentsFromTheProgramFolder)
{
    // A start that finds no recorded path goes into the first-run setup instead, as the FirstRun
    // tests show.
    SeedRegisteredPath();
    InstallRecordingLauncher();
    testsupport::WriteFile(ConfigFile(), "{{VERSION,7}}\r\n3.9.0.0");
    Kavlo3Process kavlo({GetParam().args});
    EXPECT_EQ(kavlo.Wait(), 0);
    // One line for the folder, then one for each argument. With "-Hide" and "two words" the record
    // has three lines; an argument split at its blank would make four.
    std::string expected = "cwd=" + ProgramFolder() + "\n";
    for (const std::string& arg : GetParam().args) {
        expected += "arg=" + arg + "\n";
    }
    EXPECT_EQ(Launches(), expected);
    EXPECT_TRUE(kavlo.Boxes().empty());
    EXPECT_TRUE(std::filesystem::exists(ConfigFile()));  // "-rmcfg" alone deletes nothing
}

// The last row differs from the real switch in letter case alone and is still handed over, so that
// comparison is exact. The registration words further down are matched in either case.
INSTANTIATE_TEST_SUITE_P(Startup, LauncherHandOff,
    testing::Values(HandOffCase{"NoArguments", {}},
                    HandOffCase{"ArgumentsKeptWhole", {"-Hide", "two words"}},
                    HandOffCase{"RmcfgAlone", {"-rmcfg"}},
                    HandOffCase{"SwitchIsCaseSensitive", {"-kavlostartouter"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, RmcfgThroughTheLauncherDeletesTheRecordFileAndEnds)
{
    SeedRegisteredPath();
    // The launcher is installed although none should be started: if the program did hand over,
    // launches.txt would appear and the check below would fail.
    InstallRecordingLauncher();
    testsupport::WriteFile(ConfigFile(), "{{VERSION,7}}\r\n3.9.0.0");
    Kavlo3Process kavlo({{"-KavloStartOuter", "-rmcfg"}});
    EXPECT_EQ(kavlo.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(ConfigFile()));
    EXPECT_FALSE(std::filesystem::exists(ProgramFolder() + "/launches.txt"));
    EXPECT_TRUE(kavlo.Boxes().empty());
}

// Tells apart a user without the registry key and one whose key exists but holds no path; both
// must count as a first run.
struct FirstRunCase {
    const char* name;
    bool keyExists;
};

class FirstRun : public testing::TestWithParam<FirstRunCase> {};

TEST_P(FirstRun, TellsOnceWritesPathEndsAndTheNextStartPasses)
{
    InstallRecordingLauncher();
    if (GetParam().keyExists) {
        ASSERT_TRUE(platform::RegCreateKey(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD"));
    }
    // One IDOK is queued for the one box. The run then ends by itself with exit code 0.
    Kavlo3Process first({{"-KavloStartOuter"}, {platform::IDOK}, "1024x768"});
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(first.Boxes(), std::vector<std::string>{BoxLine(1, "Kavlo 3", kFirstRun)});
    // The written path is what lets the second run pass; it has no box answer queued and must open
    // the main window.
    EXPECT_EQ(RegisteredPath(), ProgramFolder());

    Kavlo3Process next({{"-KavloStartOuter", "-Hide"}, {}, "1024x768"});
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_EQ(QuitAndWait(next), 0);
    EXPECT_TRUE(next.Boxes().empty());
    // Covers both runs: neither the setup nor the normal start called the launcher.
    EXPECT_FALSE(std::filesystem::exists(ProgramFolder() + "/launches.txt"));
}

INSTANTIATE_TEST_SUITE_P(Startup, FirstRun,
    testing::Values(FirstRunCase{"NoKey", false}, FirstRunCase{"KeyWithoutPath", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, MovedFolderRewritesPathAndHandsOver)
{
    // The recorded folder differs from the real one, which is not a first run: the path is
    // corrected without a box and the launcher gets the arguments.
    SeedRegisteredPath("/opt/elsewhere");
    InstallRecordingLauncher();
    Kavlo3Process kavlo({{"-KavloStartOuter", "-Hide"}});
    EXPECT_EQ(kavlo.Wait(), 0);
    EXPECT_EQ(RegisteredPath(), ProgramFolder());
    // The arguments are passed on whole, "-KavloStartOuter" included, although this start already
    // carried that switch.
    EXPECT_EQ(Launches(), "cwd=" + ProgramFolder() + "\narg=-KavloStartOuter\narg=-Hide\n");
    EXPECT_TRUE(kavlo.Boxes().empty());
}

TEST(Startup, PathComparesExactly)
{
    // The same folder with a slash at its end counts as another one, so the path is rewritten and
    // the launcher started.
    SeedRegisteredPath(ProgramFolder() + "/");
    InstallRecordingLauncher();
    Kavlo3Process kavlo({{"-KavloStartOuter"}});
    EXPECT_EQ(kavlo.Wait(), 0);
    EXPECT_EQ(RegisteredPath(), ProgramFolder());
    EXPECT_NE(Launches(), "");
}

// One spelling of a registration word and what it should do to the service file.
struct RegistrationCase {
    const char* name;
    std::string word;
    bool registers;  // else unregisters
};

class Registration : public testing::TestWithParam<RegistrationCase> {};

TEST_P(Registration, LastArgumentWritesOrRemovesTheServiceFileWithoutWindow)
{
    SeedRegisteredPath();
    // A file has to be there first, or its absence afterwards would prove nothing.
    if (!GetParam().registers) {
        testsupport::WriteFile(ServiceFilePath(), "[D-BUS Service]\n");
    }
    Kavlo3Process kavlo({{"-KavloStartOuter", GetParam().word}, {}, "1024x768"});
    EXPECT_EQ(kavlo.Wait(), 0);
    EXPECT_TRUE(kavlo.Boxes().empty());
    if (GetParam().registers) {
        // Exec is quoted, so a folder name with blanks stays one word. Its two arguments make a
        // start by the bus skip the launcher and keep the window hidden.
        EXPECT_EQ(testsupport::ReadFile(ServiceFilePath()),
                  "[D-BUS Service]\nName=Kavlo3.Application\nExec=\"" + testsupport::BinDir() +
                      "/Kavlo3\" -KavloStartOuter -Automation\n");
    } else {
        EXPECT_FALSE(std::filesystem::exists(ServiceFilePath()));
    }
}

// A dash or a slash may introduce the word, and letter case does not matter: "-RegServer" and
// "/regserver" do the same.
INSTANTIATE_TEST_SUITE_P(Startup, Registration,
    testing::Values(RegistrationCase{"Dash", "-RegServer", true},
                    RegistrationCase{"SlashLowerCase", "/regserver", true},
                    RegistrationCase{"UnregUpperCase", "-UNREGSERVER", false},
                    RegistrationCase{"UnregSlash", "/UnregServer", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, RegistrationWordFollowedByAnotherArgumentIsIgnored)
{
    SeedRegisteredPath();
    // "-UnregServer" is not the last argument here, so it neither removes the file nor ends the
    // program.
    Kavlo3Process kavlo({{"-KavloStartOuter", "-UnregServer", "-Hide"}, {}, "1024x768"});
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_EQ(QuitAndWait(kavlo), 0);
    // Start-up went on and wrote the service file as every start does.
    EXPECT_TRUE(std::filesystem::exists(ServiceFilePath()));
}

using testsupport::PrivateBus;

TEST(Startup, RunningTerminalHoldsItsBusNameAndEveryStartRewritesTheServiceFile)
{
    SeedRegisteredPath();
    // An entry with an old path, so the later comparison shows that the file is rewritten and not
    // just created when missing.
    testsupport::WriteFile(ServiceFilePath(), "[D-BUS Service]\nName=Kavlo3.Application\nExec=/old/Kavlo3\n");
    // A bus of the test's own keeps the names away from the desktop session and from a terminal
    // running there.
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    Kavlo3Process kavlo({{"-KavloStartOuter", "-Hide"}, {}, "1024x768",
                         {{"DBUS_SESSION_BUS_ADDRESS", bus.Address().toStdString()}}});
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_TRUE(bus.NameOwned(ComServer::kBusName));
    EXPECT_EQ(testsupport::ReadFile(ServiceFilePath()),
              "[D-BUS Service]\nName=Kavlo3.Application\nExec=\"" + testsupport::BinDir() +
                  "/Kavlo3\" -KavloStartOuter -Automation\n");
    EXPECT_EQ(QuitAndWait(kavlo), 0);
    // The bus drops a name when its owner's connection ends, which the test may notice a little
    // after the process has gone; hence the wait.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !bus.NameOwned(ComServer::kBusName); }));
}

// A client's first call starts the terminal through the service file, for automation only.
TEST(Startup, TheFirstCallOfAClientStartsTheTerminalForAutomation)
{
    SeedRegisteredPath();
    // This run writes the service file that the bus needs to start the program by name. It ends
    // before a client calls.
    Kavlo3Process registration({{"-KavloStartOuter", "-RegServer"}, {}, "1024x768"});
    ASSERT_EQ(registration.Wait(), 0);
    // The bus reads the service folder of this test's home.
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    // Runs one gdbus call as a process of its own. Its bus connection closes with it, so no client
    // is left holding the terminal between two calls.
    const auto gdbus = [&](const char* method) {
        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.Address());
        client.setProcessEnvironment(environment);
        client.start("gdbus", {"call", "--session", "--timeout", "30", "--dest", ComServer::kBusName,
                               "--object-path", "/Application", "--method",
                               QStringLiteral("Kavlo3.IApplication.%1").arg(method)});
        // The 40 seconds outlast gdbus's own 30-second timeout, so a stuck call ends with its
        // error text and not with a client still running.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return client.state() == QProcess::NotRunning; },
                                           std::chrono::seconds(40)));
        // Errors are joined to the output, so a failed call shows its message in the comparison.
        return (client.readAllStandardOutput() + client.readAllStandardError()).trimmed().toStdString();
    };
    // The first call does two things: the bus starts the program for it, then the reply says 0,
    // not connected.
    EXPECT_EQ(gdbus("get_Connected"), "(int16 0,)");
    EXPECT_TRUE(bus.NameOwned(ComServer::kSessionsName));
    EXPECT_EQ(FindRunningInstance(CKavloApp::kMainWindowClass), RunningInstance::Hidden);
    // No client holds it: Quit closes it without a question and the names go.
    EXPECT_EQ(gdbus("Quit"), "()");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !bus.NameOwned(ComServer::kBusName); },
                                       std::chrono::seconds(20)));
}

// A held terminal that quits tells its client a word without the connecting bit before
// its names go.
TEST(Startup, AHeldTerminalReportsItsLastWordBeforeItsNamesGo)
{
    SeedRegisteredPath();
    Kavlo3Process registration({{"-KavloStartOuter", "-RegServer"}, {}, "1024x768"});
    ASSERT_EQ(registration.Wait(), 0);
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty());
    // Unlike the gdbus processes, this client stays connected through the test, so the terminal
    // has someone to report to.
    testsupport::BusClient client("held", bus.Address());
    // Listening begins before Advise, so a status sent right after that call is not missed.
    ASSERT_TRUE(client.Listen("/Application", "Kavlo3.IApplication", "StatusChange"));
    const auto call = [&](const char* method) {
        return client.Call(ComServer::kBusName, "/Application", "Kavlo3.IApplication", method);
    };
    ASSERT_EQ(call("Advise").type(), QDBusMessage::ReplyMessage);
    // Timer 5 reports the automation start as connecting.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        // The status word is a set of bits, and bit 4 stands for connecting. The wait ends when
        // the newest word has it, which gives the check after Quit something to change from.
        const auto words = client.Received("StatusChange");
        return !words.isEmpty() && (words.last().arguments().value(0).toInt() & 4) != 0;
    }));
    // Counted before Quit, so a word that came earlier cannot pass for the last one.
    const qsizetype before = client.Received("StatusChange").size();
    // The reply is not checked; the bus name going away shows that the call took effect.
    call("Quit");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !bus.NameOwned(ComServer::kBusName); },
                                       std::chrono::seconds(20)));
    const auto words = client.Received("StatusChange");
    ASSERT_GT(words.size(), before);
    // The last word must have bit 4 cleared, so a client is not left believing that a connection
    // is still being made.
    EXPECT_EQ(words.last().arguments().value(0).toInt() & 4, 0);
}

TEST(Startup, WithoutASessionBusTheTerminalRunsWithoutAutomation)
{
    SeedRegisteredPath();
    // The address names a socket that does not exist, so connecting to the bus fails. The start
    // must go on without a box.
    Kavlo3Process kavlo({{"-KavloStartOuter", "-Hide"}, {}, "1024x768",
                         {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + testsupport::TempRoot() + "/no-bus"}}});
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_EQ(QuitAndWait(kavlo), 0);
    EXPECT_TRUE(kavlo.Boxes().empty());
}

// The boxes are the full list expected in a run; an empty list means no warning.
struct ScreenCase {
    const char* name;
    std::string screen;
    std::vector<std::string> boxes;
};

class ScreenSize : public testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenSize, SmallScreenWarned)
{
    SeedRegisteredPath();
    // IDOK is queued in all rows, even where no box is expected, since the comparison below looks
    // at the boxes shown and not at unused answers.
    Kavlo3Process kavlo({{"-KavloStartOuter"}, {platform::IDOK}, GetParam().screen});
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_EQ(QuitAndWait(kavlo), 0);
    EXPECT_EQ(kavlo.Boxes(), GetParam().boxes);
}

// Either side alone is enough for the warning: 1280x720 fails by its height, 1000x800 by its
// width. Exactly 1024x768 passes, so the limit itself is allowed.
INSTANTIATE_TEST_SUITE_P(Startup, ScreenSize,
    testing::Values(
        ScreenCase{"Wide720", "1280x720",
                   {BoxLine(1, "Kavlo 3", "您的电脑分辨率为1280*720，航票系统的部分功能将无法正常显示，"
                                          "请您将分辨率提高到1024*768！")}},
        ScreenCase{"Narrow", "1000x800",
                   {BoxLine(1, "Kavlo 3", "您的电脑分辨率为1000*800，航票系统的部分功能将无法正常显示，"
                                          "请您将分辨率提高到1024*768！")}},
        ScreenCase{"Exactly1024x768", "1024x768", {}},
        ScreenCase{"Large", "1920x1080", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// handsOver is true for a start that should call the launcher once before it ends.
struct LockCase {
    const char* name;
    std::vector<std::string> args;
    bool handsOver;
};

class InstanceLockHeld : public testing::TestWithParam<LockCase> {};

// Another instance is still starting: a start of the user's hands over to the launcher, one
// that came through the launcher ends, so the two never start each other in a loop.
TEST_P(InstanceLockHeld, EndsAndHandsOverOnlyOnce)
{
    SeedRegisteredPath();
    InstallRecordingLauncher();
    // The test process holds the lock itself, until `other` goes out of scope at the end of the
    // test. To the child this looks like another instance that has not opened its window yet.
    InstanceMutex other;
    ASSERT_TRUE(other.Acquire("Kavlo3InstanceMutex"));
    Kavlo3Process kavlo({GetParam().args});
    EXPECT_EQ(kavlo.Wait(), 0);
    EXPECT_TRUE(kavlo.Boxes().empty());
    // The start without the switch hands over its one argument. The start with it leaves no
    // launcher record, which is what breaks the loop.
    if (GetParam().handsOver) {
        EXPECT_EQ(Launches(), "cwd=" + ProgramFolder() + "\narg=-Hide\n");
    } else {
        EXPECT_FALSE(std::filesystem::exists(ProgramFolder() + "/launches.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(Startup, InstanceLockHeld,
    testing::Values(LockCase{"UserStart", {"-Hide"}, true},
                    LockCase{"ThroughTheLauncher", {"-KavloStartOuter", "-Hide"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, AutomationStartShowsNothingAndKeepsTheWindowHidden)
{
    SeedRegisteredPath();
    // 800x600 is below the limit and would bring the resolution warning in a normal start. No box
    // answer is queued, because an automation start has to stay silent.
    Kavlo3Process kavlo({{"-KavloStartOuter", "-Automation"}, {}, "800x600"});
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_EQ(FindRunningInstance(CKavloApp::kMainWindowClass), RunningInstance::Hidden);
    EXPECT_EQ(QuitAndWait(kavlo), 0);
    EXPECT_TRUE(kavlo.Boxes().empty());  // no resolution warning either
}

TEST(Startup, FailedPortCheckToldOnceAndStartGoesOn)
{
    SeedRegisteredPath();
    // Puts the test module into the program folder under the name the program loads. The variable
    // set for the run makes its port check report failure.
    PlaceModule(KAVLO_TEST_SPOOLWATCH, "SpoolWatch");
    Kavlo3Process kavlo({{"-KavloStartOuter", "-Hide"}, {platform::IDOK}, "1024x768",
                         {{"TEST_SPOOLWATCH_IOCHECK", "0"}}});
    ASSERT_TRUE(WaitForMainWindow());
    EXPECT_EQ(QuitAndWait(kavlo), 0);
    // The failure gives one box and the main window still opens. The module's own record below
    // shows a single call to SV_IOCheck, so the check is not repeated.
    EXPECT_EQ(kavlo.Boxes(), std::vector<std::string>{BoxLine(
                                 1, "Kavlo 3", "SVIO 启动失败，系统打印无法正常工作，请重新启动计算机")});
    EXPECT_EQ(testsupport::ReadFile(ProgramFolder() + "/spoolwatch.calls"), "SV_IOCheck\n");
}

TEST(Startup, EnglishTablesWithCurLang2)
{
    // The registry path is deliberately not seeded: the first-run box gives a known text to
    // compare in the language chosen by CurLang.
    testsupport::WriteFile(ProgramFolder() + "/Kavlo3.ini", "[MultiLanguage]\r\nCurLang=2\r\n");
    Kavlo3Process kavlo({{"-KavloStartOuter"}, {platform::IDOK}});
    EXPECT_EQ(kavlo.Wait(), 0);
    EXPECT_EQ(kavlo.Boxes(),
              std::vector<std::string>{BoxLine(
                  1, "Kavlo 3",
                  "This is the first time for this Windows user to run Kavlo3, thus Kavlo3 need config "
                  "something to run good and will exit automatically after that.\\nThis dialogue box "
                  "will not appear next time.")});
}

// Settings that cannot be kept, on a settings folder of its own: read-only (a read-only bind
// mount) or on a full disk (a small tmpfs filled up), each in a mount namespace of the run.
// A damaged profile holds a hive file that does not check out.
enum class Folder { Writable, ReadOnly, Full };

// One combination of folder state and hive state, with the exit code and the single box it should
// lead to.
struct SettingsCase {
    const char* name;
    Folder folder;
    bool damaged;
    int exitCode;
    const char* box;  // "{hive}" and "{folder}" stand for the hive file and its folder
};

constexpr const char* kDamagedHive = "Kavlo registry? no: torn bytes\n";

// Runs `sh -c` in a new user and mount namespace: $1 the folder mode, $2 the folder, $3 a
// file to place as the hive ("" for none), then the program.
const char* const kPrepareFolder = R"(mode=$1 dir=$2 seed=$3; shift 3
if [ "$mode" = full ]; then
  mount -t tmpfs -o size=64k tmpfs "$dir" || exit 97
fi
mkdir -p "$dir/Brimquell" || exit 97
if [ -n "$seed" ]; then cp "$seed" "$dir/Brimquell/user.reg" || exit 97; fi
if [ "$mode" = full ]; then
  head -c 1048576 /dev/zero > "$dir/fill" 2>/dev/null
elif [ "$mode" = ro ]; then
  mount --bind "$dir" "$dir" && mount -o remount,bind,ro "$dir" || exit 97
fi
exec "$@"
)";

bool NamespacesAvailable()
{
    // Tries the same unshare options as the real runs on a command that does nothing, since some
    // systems and containers do not let users create namespaces.
    return testsupport::RunProgram({"unshare", "-rm", "true"}).exitCode == 0;
}

std::string Replace(std::string text, const std::string& name, const std::string& value)
{
    // The search goes on behind the inserted value, so a value that contains the name is not
    // replaced again. The name must not be empty, because an empty one matches at each position
    // and the loop would not end.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
    return text;
}

class SettingsNotKept : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsNotKept, OneBoxSaysWhichFileAndWhy)
{
    const SettingsCase& c = GetParam();
    // The writable case needs no mounts and runs everywhere; the others are skipped, not failed,
    // where namespaces are missing.
    if (c.folder != Folder::Writable && !NamespacesAvailable()) {
        GTEST_SKIP() << "no user and mount namespaces here";
    }
    ProgramFolder();  // the run's own program folder
    const std::string settings = testsupport::MakeTempFolder(std::string("settings-") + c.name);
    const std::string hive = settings + "/Brimquell/user.reg";
    // The seed file lies outside the settings folder, because the tmpfs of the full-disk case
    // would cover anything placed there beforehand. The script copies it in after that mount, and
    // an empty name skips the copy.
    std::string seed;
    if (c.damaged) {
        seed = testsupport::TempRoot() + "/damaged.reg";
        testsupport::WriteFile(seed, kDamagedHive);
    }
    shelltest::Run run{{"-KavloStartOuter"}, {platform::IDOK}, "1024x768", {{"XDG_CONFIG_HOME", settings}}};
    if (c.folder == Folder::Writable) {
        if (c.damaged) {
            testsupport::WriteFile(hive, kDamagedHive);
        }
    } else {
        // After -c and the script, "sh" becomes $0, and the mode, folder and seed become $1 to $3.
        // The script shifts these away and replaces itself with the program, so the exit code seen
        // below is the program's own, unless preparing failed with 97.
        run.wrapper = {"unshare", "-rm", "sh", "-c", kPrepareFolder, "sh",
                       c.folder == Folder::Full ? "full" : "ro", settings, seed};
    }
    Kavlo3Process kavlo(run);
    EXPECT_EQ(kavlo.Wait(), c.exitCode);
    // The expected text names real paths, which differ from run to run, so the placeholders are
    // filled in here.
    const std::string box = Replace(Replace(c.box, "{hive}", hive), "{folder}", settings + "/Brimquell");
    // One box even when two things went wrong: the damaged hive and the folder that cannot be
    // written are told together.
    EXPECT_EQ(kavlo.Boxes(), std::vector<std::string>{BoxLine(1, "Kavlo 3", box)});
    if (c.folder == Folder::Writable) {
        // The damaged file is kept as it was, and the folder is recorded for the next start.
        EXPECT_EQ(testsupport::ReadFile(hive + ".bad"), kDamagedHive);
        // Copied into a string before the variable changes, since the pointer from getenv may no
        // longer be valid after setenv.
        const std::string own = std::getenv("XDG_CONFIG_HOME");
        // RegisteredPath reads the registry in this process, so it has to be pointed at the run's
        // settings folder for one check and then back at the test's own.
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", settings.c_str(), 1), 0);
        EXPECT_EQ(RegisteredPath(), ProgramFolder());
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", own.c_str(), 1), 0);
    } else if (c.folder == Folder::ReadOnly && c.damaged) {
        // The read-only mount shows the same folder, so the hive can be read from outside and must
        // be unchanged. In the full-disk case the tmpfs vanishes with its namespace and leaves
        // nothing to look at.
        EXPECT_EQ(testsupport::ReadFile(hive), kDamagedHive);
    }
}

// Exit code 0 belongs to the one case where settings could be saved in the end; the others give 1.
// On the full disk the damaged hive can still be put aside as .bad, while in the read-only folder
// even that fails, and the box text differs accordingly.
INSTANTIATE_TEST_SUITE_P(Startup, SettingsNotKept,
    testing::Values(
        SettingsCase{"DamagedHive", Folder::Writable, true, 0,
                     "设置文件 {hive} 已损坏，已另存为 {hive}.bad，设置从空白开始。\\n"
                     "Kavlo3 已重新作了必要配置，现在退出；下次启动将打开主窗口。"},
        SettingsCase{"ReadOnlyFolder", Folder::ReadOnly, false, 1,
                     "无法保存设置：文件夹 {folder} 是只读的。\\nKavlo3 没有设置无法运行，现在退出。"},
        SettingsCase{"ReadOnlyFolderDamagedHive", Folder::ReadOnly, true, 1,
                     "设置文件 {hive} 已损坏，且无法另存。\\n"
                     "无法保存设置：文件夹 {folder} 是只读的。\\nKavlo3 没有设置无法运行，现在退出。"},
        SettingsCase{"FullDisk", Folder::Full, false, 1,
                     "无法保存设置：文件夹 {folder} 所在的磁盘已满。\\nKavlo3 没有设置无法运行，现在退出。"},
        SettingsCase{"FullDiskDamagedHive", Folder::Full, true, 1,
                     "设置文件 {hive} 已损坏，已另存为 {hive}.bad，设置从空白开始。\\n"
                     "无法保存设置：文件夹 {folder} 所在的磁盘已满。\\nKavlo3 没有设置无法运行，现在退出。"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
