#include "support/TestSupport.h"

#include "platform/Hex.h"
#include "support/CacheResets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <random>
#include <netinet/in.h>
#include <poll.h>
#include <csignal>
#include <sstream>
#include <stdexcept>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {
namespace {

std::function<void()>& Pump()
{
    static std::function<void()> pump;
    return pump;
}

// Points HOME, the XDG folders and KAVLO_HOME into `root`, making the folders.
void MakeHomeIn(const std::string& root)
{
    for (const char* sub : {"home", "config", "data", "runtime", "program"}) {
        std::filesystem::create_directories(root + "/" + sub);
    }
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    setenv("KAVLO_HOME", (root + "/program").c_str(), 1);
    // A frame or program of a test listens on the local tunnel's fixed port only when the
    // test names a port.
    setenv("KAVLO_TUNNEL_PORT", "0", 1);
}

// The process's own temporary folder: the home between tests, and the parent of each
// test's home.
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
        // Tests that drop to another uid must pass through it to their own folders.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all |
                                               std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
        MakeHomeIn(root);
    }
    ~TempHome()
    {
        // A forked child must not remove its parent's home.
        if (getpid() == owner && !KeepHomes()) {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
    }
    static bool KeepHomes() { return std::getenv("KAVLO_KEEP_TEST_HOME") != nullptr; }
};

TempHome& Home()
{
    static TempHome home;
    return home;
}

// The running test's home; empty between tests.
std::string& TestRoot()
{
    static std::string root;
    return root;
}

using Environment = std::map<std::string, std::string>;

Environment CurrentEnvironment()
{
    Environment env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry(*e);
        const size_t eq = entry.find('=');
        if (eq != std::string_view::npos) {
            env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
        }
    }
    return env;
}

// Puts the environment back as `saved` holds it: what a test set is unset, what it changed
// or removed is set again.
void RestoreEnvironment(const Environment& saved)
{
    for (const auto& [name, value] : CurrentEnvironment()) {
        if (!saved.count(name)) {
            unsetenv(name.c_str());
        }
    }
    for (const auto& [name, value] : saved) {
        const char* now = std::getenv(name.c_str());
        if (!now || value != now) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
}

// Gives each test a home of its own, and puts the process back as it was after it: the
// environment, the libraries' in-process caches, and the home removed.
class FreshHomePerTest : public testing::EmptyTestEventListener {
public:
    FreshHomePerTest() : m_saved(CurrentEnvironment()) {}

    void OnTestStart(const testing::TestInfo&) override
    {
        RestoreEnvironment(m_saved);
        std::string root = Home().root + "/" + std::to_string(++m_serial);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        MakeHomeIn(root);
        TestRoot() = root;
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        ResetLibraryCaches();
        RestoreEnvironment(m_saved);
        if (!TempHome::KeepHomes()) {
            std::error_code ignored;
            std::filesystem::remove_all(TestRoot(), ignored);
        }
        TestRoot().clear();
    }

private:
    Environment m_saved;
    int m_serial = 0;
};

} // namespace

const std::string& TempRoot()
{
    return TestRoot().empty() ? Home().root : TestRoot();
}

void InstallFreshHomePerTest()
{
    Home();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerTest);
}

bool UsePrivateSessionBus()
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        // SIGTERM lets the daemon remove its socket; it must not outlive the test process,
        // however that ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(1);
        }
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDERR_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=1",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string address;
    char c;
    pollfd wait{out[0], POLLIN, 0};
    while (poll(&wait, 1, 10000) == 1 && read(out[0], &c, 1) == 1 && c != '\n') {
        address += c;
    }
    close(out[0]);
    if (address.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    return true;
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

namespace {

// Ports are drawn below the kernel's ephemeral range, so that no outgoing connection takes one
// between our check and the peer's bind.
std::pair<int, int> TestPortRange()
{
    int low = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int first = 0;
    int last = 0;
    if (range >> first >> last && first > 0)
        low = first;
    const int top = low - 1;
    const int bottom = top > 12000 ? 10000 : 1024;
    return {bottom, top};
}

// Every test process on this machine (both builds may run at once) claims its ports by an flock
// on a file named after the port, held until the process ends; a second claim fails.
bool ClaimPort(uint16_t port, bool wait = false)
{
    static const std::string folder = [] {
        const std::string path = "/tmp/kavlo-test-ports";
        ::mkdir(path.c_str(), 01777);
        ::chmod(path.c_str(), 01777);
        return path;
    }();
    const std::string file = folder + "/" + std::to_string(port);
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open: the claim lasts as long as the process
}

bool Bindable(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("cannot open a socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

} // namespace

uint16_t FreeLoopbackPort()
{
    static std::mutex lock;
    static std::mt19937 draw(std::random_device{}() ^ static_cast<unsigned>(getpid()));
    const std::lock_guard<std::mutex> guard(lock);
    const auto [bottom, top] = TestPortRange();
    std::uniform_int_distribution<int> pick(bottom, top);
    for (int attempt = 0; attempt < 100000; ++attempt) {
        const auto port = static_cast<uint16_t>(pick(draw));
        // The print relay's fixed port, which its tests take under a CTest lock.
        if (port == kRelayPort)
            continue;
        if (ClaimPort(port) && Bindable(port))
            return port;
    }
    throw std::runtime_error("no free loopback port below the ephemeral range");
}

void HoldFixedPort(uint16_t port)
{
    static std::mutex lock;
    static std::set<uint16_t> held;
    const std::lock_guard<std::mutex> guard(lock);
    if (held.count(port) == 0 && ClaimPort(port, true))
        held.insert(port);
}

std::string Hex(std::string_view hex)
{
    std::string out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            continue;
        }
        int v = platform::HexDigitValue(c);
        if (v < 0) {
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

namespace {

// The environment a child is given: the test's own with `changes` (NAME=value) replacing
// or adding variables.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        result.emplace_back(*entry);
    }
    for (const std::string& change : changes) {
        const size_t eq = change.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string_view name(change.data(), eq + 1);
        auto same = std::find_if(result.begin(), result.end(), [&](const std::string& e) {
            return std::string_view(e).substr(0, name.size()) == name;
        });
        if (same != result.end()) {
            *same = change;
        } else {
            result.push_back(change);
        }
    }
    return result;
}

// What execvp would run for `name` under the child's PATH; empty when nothing is found.
std::string FindProgram(const std::string& name, const std::vector<std::string>& environment)
{
    if (name.find('/') != std::string::npos) {
        return name;
    }
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& entry : environment) {
        if (entry.rfind("PATH=", 0) == 0) {
            path = entry.substr(5);
        }
    }
    for (size_t begin = 0; begin <= path.size();) {
        size_t colon = path.find(':', begin);
        if (colon == std::string::npos) {
            colon = path.size();
        }
        std::string folder = path.substr(begin, colon - begin);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = colon + 1;
    }
    return {};
}

} // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, std::string_view input,
                      const std::vector<std::string>& env)
{
    static std::atomic<int> serial{0};
    const std::string base = TempRoot() + "/run-" + std::to_string(getpid()) + "-" +
                             std::to_string(serial++);
    WriteFile(base + ".in", input);
    ProgramRun result;
    if (argv.empty()) {
        return result;
    }
    // Everything the child needs is made here: tests start programs from threads while other
    // threads run, and a forked child that allocates can wait for ever on an allocator lock
    // some other thread held at the fork. The child only duplicates descriptors and execs.
    const std::vector<std::string> environment = ChildEnvironment(env);
    const std::string program = FindProgram(argv[0], environment);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    const int in = open((base + ".in").c_str(), O_RDONLY | O_CLOEXEC);
    const int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int outPipe[2] = {-1, -1};
    if (in < 0 || err < 0 || pipe2(outPipe, O_CLOEXEC) != 0) {
        for (int fd : {in, err}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        // dup2 clears close-on-exec on the copies, so only these three reach the program.
        if (dup2(in, STDIN_FILENO) < 0 || dup2(outPipe[1], STDOUT_FILENO) < 0 ||
            dup2(err, STDERR_FILENO) < 0 || program.empty()) {
            _exit(127);
        }
        execve(program.c_str(), args.data(), envp.data());
        _exit(127);
    }
    close(in);
    close(err);
    close(outPipe[1]);
    if (child < 0) {
        close(outPipe[0]);
        return result;
    }
    char buffer[65536];
    for (ssize_t n; (n = read(outPipe[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        result.out.append(buffer, static_cast<size_t>(n));
    }
    close(outPipe[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    std::ifstream errFile(base + ".err", std::ios::binary);
    std::ostringstream text;
    text << errFile.rdbuf();
    result.err = text.str();
    std::error_code ignored;
    std::filesystem::remove(base + ".in", ignored);
    std::filesystem::remove(base + ".err", ignored);
    return result;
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
