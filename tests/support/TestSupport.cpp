#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {
namespace {

std::function<void()>& Pump()
{
    static std::function<void()> pump;
    return pump;
}

struct TempHome {
    std::string root;
    pid_t owner = getpid();

    TempHome()
    {
        std::string base = "/tmp";
        if (const char* scratch = std::getenv("KAVLO_TEST_SCRATCH"); scratch && *scratch) {
            base = scratch;
        }
        std::string pattern = base + "/t-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot make a temporary home");
        }
        root = pattern;
        for (const char* sub : {"home", "config", "data", "runtime"}) {
            std::filesystem::create_directories(root + "/" + sub);
        }
        std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
        setenv("HOME", (root + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
        unsetenv("KAVLO_HOME");
    }
    ~TempHome()
    {
        // A forked child must not remove its parent's home.
        if (getpid() == owner && !std::getenv("KAVLO_KEEP_TEST_HOME")) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }
};

TempHome& Home()
{
    static TempHome home;
    return home;
}

} // namespace

const std::string& TempRoot()
{
    return Home().root;
}

std::string MakeTempFolder(std::string_view name)
{
    std::string path = TempRoot() + "/" + std::string(name);
    std::filesystem::create_directories(path);
    return path;
}

std::string UseTempProgramFolder()
{
    std::string path = MakeTempFolder("program");
    setenv("KAVLO_HOME", path.c_str(), 1);
    return path;
}

std::string BinDir()
{
    return KAVLO_BIN_DIR;
}

std::string SourceDir()
{
    return KAVLO_SOURCE_DIR;
}

void SetWaitPump(std::function<void()> pump)
{
    Pump() = std::move(pump);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (Pump()) {
            Pump()();
        }
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

uint16_t FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("cannot bind a loopback port");
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

std::string Hex(std::string_view hex)
{
    std::string out;
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            continue;
        } else {
            throw std::invalid_argument("not a hex digit in test literal");
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) {
        throw std::invalid_argument("odd number of hex digits in test literal");
    }
    return out;
}

std::string ToHex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (i) {
            out.push_back(' ');
        }
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

void WriteFile(const std::string& path, std::string_view content)
{
    std::filesystem::path p(path);
    if (p.has_parent_path()) {
        std::filesystem::create_directories(p.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace testsupport
