#include "printlink/PrintLinkNet.h"

#include "platform/Registry.h"

#include <cerrno>
#include <charconv>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace printlink {

AllowList AllowList::Parse(std::string_view text)
{
    AllowList list;
    auto isSeparator = [](char c) { return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isSeparator(text[pos])) {
            ++pos;
        }
        size_t end = pos;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        if (end == pos) {
            break;
        }
        std::string entry(text.substr(pos, end - pos));
        pos = end;
        list.m_everyone = false;

        int bits = 32;
        size_t slash = entry.find('/');
        if (slash != std::string::npos) {
            std::string_view prefix = std::string_view(entry).substr(slash + 1);
            auto [ptr, ec] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), bits);
            if (ec != std::errc() || ptr != prefix.data() + prefix.size() || prefix.empty() || bits < 0 || bits > 32) {
                continue;
            }
            entry.resize(slash);
        }
        in_addr address{};
        if (inet_pton(AF_INET, entry.c_str(), &address) != 1) {
            continue;
        }
        uint32_t mask = bits == 0 ? 0 : ~uint32_t(0) << (32 - bits);
        list.m_networks.emplace_back(ntohl(address.s_addr) & mask, mask);
    }
    return list;
}

bool AllowList::Admits(const in_addr& address) const
{
    if (m_everyone) {
        return true;
    }
    uint32_t host = ntohl(address.s_addr);
    for (const auto& [network, mask] : m_networks) {
        if ((host & mask) == network) {
            return true;
        }
    }
    return false;
}

AllowList ReadAllowList(std::string_view valueName)
{
    auto text = platform::RegGetString(platform::Hive::CurrentUser, kPrintLinkKey, valueName);
    return AllowList::Parse(text ? *text : std::string());
}

int ListenTcp(uint16_t port, int backlog, ListenFailure& failure)
{
    failure = ListenFailure::Create;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // A restarted server takes its port back while old connections linger in TIME_WAIT.
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    if (listen(fd, backlog) != 0) {
        failure = ListenFailure::Listen;
        close(fd);
        return -1;
    }
    failure = ListenFailure::None;
    return fd;
}

int AcceptTcp(int listenFd, sockaddr_in& peer)
{
    socklen_t size = sizeof peer;
    return accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

int ConnectTcp(const std::string& host, uint16_t port, bool& created)
{
    created = false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
            created = true; // a name that does not resolve fails like a refused attempt
            return -1;
        }
        addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    created = true;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

int PendingError(int fd)
{
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

std::string DottedAddress(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

bool SendBuffer::Append(std::string_view bytes)
{
    if (bytes.size() > kMaxUnsent - Unsent()) {
        return false;
    }
    if (m_offset > 0 && m_offset >= m_data.size() / 2) {
        m_data.erase(0, m_offset);
        m_offset = 0;
    }
    m_data.append(bytes);
    return true;
}

void SendBuffer::Clear()
{
    m_data.clear();
    m_offset = 0;
}

SendBuffer::Result SendBuffer::Flush(int fd)
{
    while (!Empty()) {
        ssize_t n = send(fd, m_data.data() + m_offset, m_data.size() - m_offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_offset += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return Result::WouldBlock;
        }
        return Result::Error;
    }
    Clear();
    return Result::Done;
}

} // namespace printlink
