#pragma once
// What the printer link tests share: the scripted Python peer as a child process, and a
// recorder of what the libraries report (posted notices, boxes, beeps) on a dispatcher of
// the test's choice.

#include "platform/MessageTarget.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace printlinktest {

// tests/peers/printlink/printlink_peer.py with these steps; its output goes to a file.
class PeerProcess {
public:
    explicit PeerProcess(const std::vector<std::string>& steps);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    std::vector<std::string> Lines() const;
    // The last line written, "" when none.
    std::string LastLine() const;
    // Waits (pumping events) for a line starting with `prefix`; the first such line or "".
    std::string WaitLine(std::string_view prefix);
    // Waits for the peer to end; its exit code, -1 on a time-out or signal.
    int WaitExit();
    bool Running();

private:
    pid_t m_pid = -1;
    int m_status = -1;
    std::string m_output;
};

enum class DispatcherKind { Qt, Queue };

// Owns a dispatcher of the given kind on the calling thread, a message target on it that
// records posted messages, and the notice and beep sinks. WaitUntil pumps the dispatcher.
class Recorder {
public:
    explicit Recorder(DispatcherKind kind);
    ~Recorder();

    platform::TargetId Target() const { return m_target; }
    std::vector<std::pair<uint32_t, intptr_t>> Messages() const;
    std::vector<std::string> Notices() const;  // UTF-8
    std::vector<std::pair<unsigned, unsigned>> Beeps() const;
    // Waits until `message` with `wParam` has been posted `count` times in all.
    bool WaitMessage(uint32_t message, intptr_t wParam, size_t count = 1);
    size_t CountMessage(uint32_t message, intptr_t wParam) const;
    bool WaitNotice(std::string_view utf8);
    void ClearRecords();

private:
    std::unique_ptr<platform::Dispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    mutable std::mutex m_mutex;
    std::vector<std::pair<uint32_t, intptr_t>> m_messages;
    std::vector<std::string> m_notices;
    std::vector<std::pair<unsigned, unsigned>> m_beeps;
};

// A blocking TCP client on the test's side, from `source` (0.0.0.0: any).
int ConnectClient(uint16_t port, const char* address = "127.0.0.1", const char* source = nullptr);
// Reads `count` bytes while the event loop runs; fewer on a time-out or end of stream.
std::string ReadBytes(int fd, size_t count);
// Waits until a listener can take 0.0.0.0:port: a connection of any program on the machine
// whose own port it is blocks that for a while.
bool WaitPortFree(uint16_t port);
// True when the socket reads end of stream (or a reset) within the time-out.
bool SeesClose(int fd);

} // namespace printlinktest
