// From exec to the first paint of the main window: Kavlo3 (registered, the wizard declined,
// offscreen, a home and a bus of its own) against a plain Qt main window with a menu bar and a status-bar text,
// which this program shows itself when started with --plain-window. Both report their
// first paint on a FIFO (KAVLO_FIRST_PAINT_FILE); the counter "ratio" is Kavlo3's time over
// the plain window's.
#include "support/TestSupport.h"
#include "terminal/shell/FirstPaint.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kPaintTimeoutMs = 20000;

int PlainWindow(int argc, char** argv)
{
    QApplication application(argc, argv);
    ReportFirstPaintFromEnvironment();
    QMainWindow window;
    for (const char* title : {"系统(&S)", "查看(&V)", "帮助(&H)"}) {
        window.menuBar()->addMenu(QString::fromUtf8(title));
    }
    window.statusBar()->showMessage(QString::fromUtf8("就绪"));
    window.showMaximized();
    return application.exec();
}

// The environment both programs start in: this process's temporary home, a program folder
// the terminal is registered for, a 1024x768 offscreen screen and a private session bus.
class Scene {
public:
    Scene()
    {
        testsupport::TempRoot();
        const std::string folder = testsupport::UseTempProgramFolder();
        platform::RegSetString(platform::Hive::CurrentUser, "Software\\Brimquell\\Kavlo3\\PWD", "path", folder);
        // An ordinary start: the user has also said no to the first-run wizard.
        platform::RegSetDWord(platform::Hive::CurrentUser, "SOFTWARE\\Brimquell\\Kavlo3\\Settings\\DontshowWizard",
                              "DontshowWizard", 1);
        const std::string screen = testsupport::TempRoot() + "/screen.json";
        testsupport::WriteFile(screen, "{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":1024,"
                                       "\"height\":768,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}");
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
        StartBus();
    }
    ~Scene()
    {
        if (m_busPid > 0) {
            kill(m_busPid, SIGTERM);
            waitpid(m_busPid, nullptr, 0);
        }
    }

    // Seconds from spawn to the first paint, or a negative value when none came.
    static double TimeToFirstPaint(const std::vector<std::string>& args)
    {
        static const std::string fifo = [] {
            const std::string path = testsupport::TempRoot() + "/painted";
            mkfifo(path.c_str(), 0600);
            setenv("KAVLO_FIRST_PAINT_FILE", path.c_str(), 1);
            return path;
        }();
        // A writer of our own keeps the FIFO from reporting a hang-up between programs.
        const int paint = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int keep = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (paint < 0 || keep < 0) {
            return -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        double seconds = -1;
        if (spawned == 0) {
            pollfd wait{paint, POLLIN, 0};
            char line[16] = {};
            if (poll(&wait, 1, kPaintTimeoutMs) == 1 && read(paint, line, sizeof line) > 0 &&
                std::strncmp(line, "painted", 7) == 0) {
                seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(keep);
        close(paint);
        return seconds;
    }

private:
    void StartBus()
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // As root it says on every start that it cannot raise its descriptor limit.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
        if (posix_spawnp(&m_busPid, "dbus-daemon", &actions, nullptr, argv, environ) != 0) {
            m_busPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        std::string address;
        char c = 0;
        while (m_busPid > 0 && read(out[0], &c, 1) == 1 && c != '\n') {
            address += c;
        }
        close(out[0]);
        if (!address.empty()) {
            setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        }
    }

    pid_t m_busPid = -1;
};

std::string g_self;

void BM_FirstPaintAgainstAPlainWindow(benchmark::State& state)
{
    static Scene scene;
    const std::string kavlo = testsupport::BinDir() + "/Kavlo3";
    double kavloTotal = 0;
    double plainTotal = 0;
    for (auto _ : state) {
        const double plain = Scene::TimeToFirstPaint({g_self, "--plain-window"});
        const double terminal = Scene::TimeToFirstPaint({kavlo, "-KavloStartOuter"});
        if (plain <= 0 || terminal <= 0) {
            state.SkipWithError(plain <= 0 ? "the plain window did not paint" : "Kavlo3 did not paint its main window");
            return;
        }
        state.SetIterationTime(terminal);
        kavloTotal += terminal;
        plainTotal += plain;
    }
    state.counters["kavlo_ms"] = benchmark::Counter(kavloTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["plain_ms"] = benchmark::Counter(plainTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = kavloTotal / plainTotal;
}
BENCHMARK(BM_FirstPaintAgainstAPlainWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--plain-window") == 0) {
        return PlainWindow(argc, argv);
    }
    g_self = std::filesystem::read_symlink("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
