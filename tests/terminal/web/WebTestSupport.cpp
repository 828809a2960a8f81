/*
 * Gives the web-service tests their helpers: a target that records messages, a bounded wait, and
 * two kinds of loopback server. The target's handler appends to a list under a mutex, and the
 * query methods work on copies of that list. Both servers are ready for connections when their
 * constructors return, so a test builds the server first and then points its client at Port(). One
 * server is a tinyproxy child process; the other is a thread that serves a single connection.
 */
#include "WebTestSupport.h"

#include "support/Peers.h"
#include "support/TestSupport.h"

#include "platform/Resources.h"
#include "platform/qt/QtDispatcher.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace webtest {

RecordingWindow::RecordingWindow(const char* className) : m_dispatcher(std::make_unique<platform::QtDispatcher>())
{
    m_target = platform::RegisterTarget(
        className,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) -> platform::LResult {
            Received received{message, wParam, lParam, {}};
            // Message 1624 hands over a heap block, so its text is copied before the block is
            // freed. lParam is then zeroed, or the recorded copy would keep a dangling address.
            if (message == 1624 && lParam) {
                auto* block = reinterpret_cast<char*>(lParam);
                received.text = block;
                platform::FreeMessageBlock(block);
                received.lParam = 0;
            }
            std::lock_guard lock(m_mutex);
            m_messages.push_back(received);
            return 0;
        },
        *m_dispatcher);
}

RecordingWindow::~RecordingWindow() { Unregister(); }

void RecordingWindow::Unregister()
{
    if (m_target != platform::kNoTarget)
        platform::UnregisterTarget(m_target);
    // Resetting the id makes a second call do nothing, so a test may unregister early and leave
    // the destructor to call this again.
    m_target = platform::kNoTarget;
}

std::vector<Received> RecordingWindow::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::string> RecordingWindow::LogLines() const
{
    std::vector<std::string> lines;
    // Messages() returns a copy, so the mutex is already free while the loop runs and the handler
    // can go on appending.
    for (const Received& received : Messages())
        if (received.message == 1624)
            lines.push_back(received.text);
    return lines;
}

size_t RecordingWindow::CountOf(uint32_t message) const
{
    size_t count = 0;
    for (const Received& received : Messages())
        count += received.message == message;
    return count;
}

void WaitFlag(const std::atomic<bool>& flag)
{
    // The wait returns silently at the deadline as well, so a caller must still check the flag.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A failed ASSERT_TRUE returns from this function only; the calling test goes on unless it checks
// for a fatal failure.
void LoadLanguage() { ASSERT_TRUE(platform::LoadLanguageModule("KavloEn")) << platform::LanguageModuleError(); }

uint16_t ClosedPort() { return testsupport::FreeLoopbackPort(); }

BasicAuthProxy::BasicAuthProxy(const std::string& user, const std::string& password)
    : m_port(testsupport::FreeLoopbackPort())
{
    const std::string folder = testsupport::MakeTempFolder("tinyproxy");
    std::string conf = "Port " + std::to_string(m_port) +
                       "\nListen 127.0.0.1\nTimeout 30\nMaxClients 8\nLogLevel Warning\nAllow 127.0.0.1\n" +
                       "BasicAuth " + user + " " + password + "\n";
    if (getuid() == 0)
        conf += "User nobody\nGroup nogroup\n";
    testsupport::WriteFile(folder + "/tinyproxy.conf", conf);
    // With -d tinyproxy stays in the foreground, so the child held here is the proxy itself.
    m_child = std::make_unique<testsupport::Child>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", folder + "/tinyproxy.conf"});
    EXPECT_TRUE(testsupport::WaitListening(m_port));
}

// Defined here because the header only forward-declares Child, and unique_ptr needs the complete
// type to delete it.
BasicAuthProxy::~BasicAuthProxy() = default;

struct RawServer::State {
    int listener = -1;
    std::thread thread;
};

RawServer::RawServer(std::string head, std::vector<std::string> pieces, int gapMs) : m_state(std::make_unique<State>())
{
    m_state->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(m_state->listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(m_state->listener, 4), 0);
    socklen_t size = sizeof address;
    getsockname(m_state->listener, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    const int listener = m_state->listener;
    m_state->thread = std::thread([listener, head = std::move(head), pieces = std::move(pieces), gapMs] {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        char buffer[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<size_t>(got));
        }
        ::send(connection, head.data(), head.size(), MSG_NOSIGNAL);
        // The gap comes before each piece, the first included: with a gap of 50 ms, three pieces
        // end about 150 ms after the head.
        for (const std::string& piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            ::send(connection, piece.data(), piece.size(), MSG_NOSIGNAL);
        }
        ::close(connection);
    });
}

RawServer::~RawServer()
{
    ::shutdown(m_state->listener, SHUT_RDWR);
    ::close(m_state->listener);
    // The shutdown above wakes a thread still blocked in accept, which then returns. Without that,
    // this join would hang when no client ever connected.
    m_state->thread.join();
}

} // namespace webtest
