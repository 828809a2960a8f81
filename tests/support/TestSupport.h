#pragma once
// What every test may use: its process's temporary home, waiting on a condition (never a
// fixed sleep), a free loopback port and GBK byte literals written as hex.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The temporary folder this test process made at start; HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR point inside it. Removed when the process ends.
const std::string& TempRoot();

// A new empty folder under TempRoot().
std::string MakeTempFolder(std::string_view name);

// Makes "<TempRoot>/program", points KAVLO_HOME at it and returns it.
std::string UseTempProgramFolder();

// The build's program folder (build/bin) and the source tree.
std::string BinDir();
std::string SourceDir();

// Polls `condition` until it holds or `timeout` passes; runs the event pump in between
// (Qt tests pump the Qt event loop). True if the condition held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
void SetWaitPump(std::function<void()> pump);

// A TCP port on 127.0.0.1 that nothing listens on right now; never kRelayPort.
constexpr uint16_t kRelayPort = 50000;
uint16_t FreeLoopbackPort();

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
