/*
 * Records what the listeners send to their frame and plays a raw TCP client against them. The
 * recording target is served by a queue that the constructor hooks into the shared wait helper, so
 * messages arrive while a test waits, not when it merely reads the list. The client owns one
 * blocking socket, and both of its read methods go through one polled read with a time-out.
 */
#include "ListenerTestSupport.h"

#include "support/TestSupport.h"

#include <poll.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace listenertest {

RecordingFrame::RecordingFrame()
{
    m_target = platform::RegisterTarget(
        "ListenerTestFrame",
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) -> platform::LResult {
            Posted posted{message, wParam, {}, lParam};
            // Message 1631 with wParam 2 carries a connection in lParam, which must not be read as
            // text or freed. Any other non-zero lParam is a block that this handler owns.
            const bool block = !(message == 1631 && wParam == 2);
            if (block && lParam) {
                posted.text = reinterpret_cast<const char*>(lParam);
                platform::FreeMessageBlock(reinterpret_cast<void*>(lParam));
            }
            std::lock_guard lock(m_mutex);
            m_messages.push_back(posted);
            return 0;
        },
        m_dispatcher);
    testsupport::SetWaitPump([this] { m_dispatcher.ProcessPending(); });
}

RecordingFrame::~RecordingFrame()
{
    // The pump captures this frame, so it is removed first; a later wait would otherwise call into
    // a destroyed object.
    testsupport::SetWaitPump({});
    platform::UnregisterTarget(m_target);
}

std::vector<Posted> RecordingFrame::Messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<Posted> RecordingFrame::Messages(uint32_t message) const
{
    std::vector<Posted> out;
    for (const Posted& posted : Messages())
        if (posted.message == message)
            out.push_back(posted);
    return out;
}

Client::Client(uint16_t port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(m_fd);
        // A failed connect leaves -1, which Connected() reports and which Write and Close skip.
        m_fd = -1;
    }
}

Client::~Client() { Close(); }

void Client::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void Client::Write(std::string_view bytes)
{
    while (!bytes.empty() && m_fd >= 0) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error instead of a signal that would end the test process.
        const ssize_t sent = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

namespace {
// One read with a wait; 0 at end of stream, -1 on time-out or error.
ssize_t ReadSome(int fd, std::string& out, int timeoutMs)
{
    // poll ignores a negative descriptor, so reading from an unconnected client waits out the
    // time-out and gives -1.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return -1;
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0)
        out.append(buffer, static_cast<size_t>(n));
    return n < 0 ? 0 : n;  // a reset ends the stream too
}
} // namespace

bool Client::ReadToEnd(std::string& out, int timeoutMs)
{
    // The time-out applies to each read, so a peer that keeps sending can hold this call longer
    // than timeoutMs.
    for (;;) {
        const ssize_t n = ReadSome(m_fd, out, timeoutMs);
        if (n == 0)
            return true;
        if (n < 0)
            return false;
    }
}

bool Client::ReadAtLeast(std::string& out, size_t count, int timeoutMs)
{
    // Bytes already in `out` count towards `count`.
    while (out.size() < count) {
        if (ReadSome(m_fd, out, timeoutMs) <= 0)
            return out.size() >= count;
    }
    return true;
}

std::string TunnelGet(uint16_t port, std::string_view path, std::string_view token)
{
    std::string request = "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!token.empty())
        request += "X-Kavlo-Token: " + std::string(token) + "\r\n";
    return request + "Accept: */*\r\n\r\n";
}

} // namespace listenertest
