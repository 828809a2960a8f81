#pragma once
// What the two print transports share: the optional allow-list of client addresses, plain
// non-blocking TCP sockets, and a capped send buffer. No Qt.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <netinet/in.h>

namespace printlink {

// Where the servers read their allow-lists (HKCU).
inline constexpr std::string_view kPrintLinkKey = "Software\\Brimquell\\PrintLink";

// Client addresses a server admits: IPv4 addresses or a.b.c.d/n networks, separated by ";"
// or blanks. An empty text admits every client; an entry that is neither form is skipped,
// so a text of nothing but such entries admits no one.
class AllowList {
public:
    static AllowList Parse(std::string_view text);
    bool Admits(const in_addr& address) const;

private:
    bool m_everyone = true;
    std::vector<std::pair<uint32_t, uint32_t>> m_networks;  // address, mask (host order)
};

// The list in value `valueName` under kPrintLinkKey; a missing value admits everyone.
AllowList ReadAllowList(std::string_view valueName);

// Every send buffer and queue of a connection holds at most this much unsent data.
inline constexpr size_t kMaxUnsent = 4 * 1024 * 1024;

enum class ListenFailure { None, Create, Listen };

// A non-blocking listening socket on every address at `port`, or -1 with what failed.
int ListenTcp(uint16_t port, int backlog, ListenFailure& failure);

// Accepts one connection, non-blocking; -1 with errno when none could be taken.
int AcceptTcp(int listenFd, sockaddr_in& peer);

// Starts a non-blocking connection to host:port (a dotted address or a name). The socket, or
// -1 when no socket could be made (`created` false) or the attempt failed at once.
int ConnectTcp(const std::string& host, uint16_t port, bool& created);

// The pending error of a socket (SO_ERROR), 0 when none.
int PendingError(int fd);

std::string DottedAddress(const in_addr& address);

// Bytes not yet sent on a connection, capped at kMaxUnsent.
class SendBuffer {
public:
    // False, keeping nothing, when the bytes would pass the cap.
    bool Append(std::string_view bytes);
    bool Empty() const { return m_offset == m_data.size(); }
    size_t Unsent() const { return m_data.size() - m_offset; }
    void Clear();

    enum class Result { Done, WouldBlock, Error };
    // Sends what the socket takes; Error leaves the error in errno.
    Result Flush(int fd);

private:
    std::string m_data;
    size_t m_offset = 0;
};

} // namespace printlink
