#pragma once
// What every test may use: its own temporary home, waiting on a condition (never a fixed
// sleep), a free loopback port and GBK byte literals written as hex.
//
// Every test runs in a home of its own, so a program passes whether CTest runs one test per
// process or the program runs whole: before each test HOME, XDG_CONFIG_HOME, XDG_DATA_HOME,
// XDG_RUNTIME_DIR and KAVLO_HOME point into a new empty folder; after it the libraries'
// in-process caches are reset (CacheResets.cpp), the environment is put back as it was
// before the test and the folder is removed (KAVLO_KEEP_TEST_HOME=1 keeps it).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The running test's temporary folder: HOME is "<TempRoot>/home", XDG_CONFIG_HOME
// "<TempRoot>/config", XDG_DATA_HOME "<TempRoot>/data", XDG_RUNTIME_DIR "<TempRoot>/runtime"
// and KAVLO_HOME "<TempRoot>/program". Outside a test: the process's own such folder,
// removed when the process ends.
const std::string& TempRoot();

// Called by the test mains once gtest is initialised: a fresh home for each test.
void InstallFreshHomePerTest();

// Starts a D-Bus session daemon of this process's own and makes it the session bus of the
// process and of every program it starts, so a bus name one test process owns never meets
// another process running beside it on the suite's shared bus. Call before anything connects
// to the session bus; the daemon ends with the process. Without dbus-daemon the inherited bus
// stays and false is returned.
bool UsePrivateSessionBus();

// A new empty folder under TempRoot().
std::string MakeTempFolder(std::string_view name);

// Makes "<TempRoot>/program" (where KAVLO_HOME points at first), points KAVLO_HOME at it
// again and returns it.
std::string UseTempProgramFolder();

// The build's program folder (build/bin) and the source tree.
std::string BinDir();
std::string SourceDir();

// Polls `condition` until it holds or `timeout` passes; runs the event pump in between
// (Qt tests pump the Qt event loop). True if the condition held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
void SetWaitPump(std::function<void()> pump);

// A TCP port on 127.0.0.1 that nothing listens on right now, below the ephemeral range and
// handed to no other caller on this machine while this process lives; never kRelayPort.
constexpr uint16_t kRelayPort = 50000;
uint16_t FreeLoopbackPort();
// Waits until this process holds a program's fixed port machine-wide (test processes of both
// builds would otherwise use it at once); the hold lasts as long as the process.
void HoldFixedPort(uint16_t port);

// "C4 E3 BA C3" or "c4e3bac3" to bytes; white space is ignored.
std::string Hex(std::string_view hex);
// Bytes as upper-case hex pairs separated by spaces.
std::string ToHex(std::string_view bytes);

// A program run by argument vector (never a shell); PATH is searched for a bare name.
struct ProgramRun {
    int exitCode = -1;   // -1 when it could not start or did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// Runs `argv` with `input` on its standard input and the test's environment plus `env`
// (NAME=value entries, each replacing that variable). Input and error go through files, so
// large amounts cannot block each other.
ProgramRun RunProgram(const std::vector<std::string>& argv, std::string_view input = {},
                      const std::vector<std::string>& env = {});

// Writes a file (creating folders); the test fails loudly if that is impossible.
void WriteFile(const std::string& path, std::string_view content);
std::string ReadFile(const std::string& path);

} // namespace testsupport
