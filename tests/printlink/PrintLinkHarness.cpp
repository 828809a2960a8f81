#include "printlink/PrintLinkHarness.h"

#include "platform/Beep.h"
#include "platform/Notice.h"
#include "platform/Text.h"
#include "platform/qt/QtDispatcher.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

extern char** environ;

namespace printlinktest {

PeerProcess::PeerProcess(const std::vector<std::string>& steps)
{
    static std::atomic<int> counter{0};
    m_output = testsupport::TempRoot() + "/peer-" + std::to_string(counter++) + ".out";
    std::vector<std::string> argv = {"python3", testsupport::SourceDir() + "/tests/peers/printlink/printlink_peer.py"};
    argv.insert(argv.end(), steps.begin(), steps.end());
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(posix_spawnp(&m_pid, "python3", &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
}

PeerProcess::~PeerProcess()
{
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::vector<std::string> PeerProcess::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(testsupport::ReadFile(m_output));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string PeerProcess::LastLine() const
{
    std::vector<std::string> lines = Lines();
    return lines.empty() ? std::string() : lines.back();
}

std::string PeerProcess::WaitLine(std::string_view prefix)
{
    std::string found;
    testsupport::WaitUntil([&] {
        for (const std::string& line : Lines()) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                found = line;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool PeerProcess::Running()
{
    if (m_pid <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = -1;
        return false;
    }
    return true;
}

int PeerProcess::WaitExit()
{
    testsupport::WaitUntil([&] { return !Running(); }, std::chrono::seconds(20));
    return m_pid > 0 ? -1 : m_status;
}

Recorder::Recorder(DispatcherKind kind)
{
    platform::QueueDispatcher* queue = nullptr;
    if (kind == DispatcherKind::Qt) {
        m_dispatcher = std::make_unique<platform::QtDispatcher>();
    } else {
        auto owned = std::make_unique<platform::QueueDispatcher>();
        queue = owned.get();
        m_dispatcher = std::move(owned);
    }
    testsupport::SetWaitPump([queue] {
        if (queue) {
            queue->WaitAndProcess(2);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    });
    m_target = platform::RegisterTarget(
        "PrintLinkTestWindow",
        [this](uint32_t message, platform::WParam wParam, platform::LParam) -> platform::LResult {
            std::lock_guard lock(m_mutex);
            m_messages.emplace_back(message, static_cast<intptr_t>(wParam));
            return 0;
        },
        *m_dispatcher);
    platform::SetNoticeSink([this](std::string_view text, std::string_view) {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(platform::GbkToUtf8(text));
    });
    platform::SetBeepSink([this](unsigned hz, unsigned ms) {
        std::lock_guard lock(m_mutex);
        m_beeps.emplace_back(hz, ms);
    });
}

Recorder::~Recorder()
{
    platform::SetNoticeSink({});
    platform::SetBeepSink({});
    platform::UnregisterTarget(m_target);
    testsupport::SetWaitPump([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
}

std::vector<std::pair<uint32_t, intptr_t>> Recorder::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::string> Recorder::Notices() const
{
    std::lock_guard lock(m_mutex);
    return m_notices;
}

std::vector<std::pair<unsigned, unsigned>> Recorder::Beeps() const
{
    std::lock_guard lock(m_mutex);
    return m_beeps;
}

size_t Recorder::CountMessage(uint32_t message, intptr_t wParam) const
{
    std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const auto& [m, w] : m_messages) {
        count += m == message && w == wParam;
    }
    return count;
}

bool Recorder::WaitMessage(uint32_t message, intptr_t wParam, size_t count)
{
    return testsupport::WaitUntil([&] { return CountMessage(message, wParam) >= count; });
}

bool Recorder::WaitNotice(std::string_view utf8)
{
    return testsupport::WaitUntil([&] {
        for (const std::string& n : Notices()) {
            if (n == utf8) {
                return true;
            }
        }
        return false;
    });
}

void Recorder::ClearRecords()
{
    std::lock_guard lock(m_mutex);
    m_messages.clear();
    m_notices.clear();
    m_beeps.clear();
}

int ConnectClient(uint16_t port, const char* address, const char* source)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (source) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, source, &local.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    inet_pton(AF_INET, address, &addr.sin_addr);
    addr.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string ReadBytes(int fd, size_t count)
{
    std::string got;
    testsupport::WaitUntil([&] {
        char buffer[4096];
        ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - got.size()), MSG_DONTWAIT);
        if (n > 0) {
            got.append(buffer, size_t(n));
        }
        return got.size() == count || n == 0;
    });
    return got;
}

bool WaitPortFree(uint16_t port)
{
    return testsupport::WaitUntil(
        [port] {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int on = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_ANY);
            addr.sin_port = htons(port);
            bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, 1) == 0;
            close(fd);
            return free;
        },
        std::chrono::seconds(30));
}

bool SeesClose(int fd)
{
    bool closed = false;
    testsupport::WaitUntil([&] {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) {
            return false;
        }
        char buffer[4096];
        ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        closed = n == 0 || (n < 0 && errno != EAGAIN);
        return closed;
    });
    return closed;
}

} // namespace printlinktest
