#pragma once
// A recording main frame for the listeners (a target on the test thread) and a raw loopback
// client that writes chunks and reads what comes back.

#include "platform/MessageTarget.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace listenertest {

struct Posted {
    uint32_t message;
    uintptr_t wParam;
    std::string text;   // a text block's bytes
    intptr_t lParam;    // kind 2: the connection
};

// Registers a target that records every message and frees text blocks; WaitUntil pumps it.
class RecordingFrame {
public:
    RecordingFrame();
    ~RecordingFrame();
    platform::TargetId Target() const { return m_target; }
    std::vector<Posted> Messages() const;
    std::vector<Posted> Messages(uint32_t message) const;

private:
    platform::QueueDispatcher m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    mutable std::mutex m_mutex;
    std::vector<Posted> m_messages;
};

class Client {
public:
    explicit Client(uint16_t port);
    ~Client();
    bool Connected() const { return m_fd >= 0; }
    void Write(std::string_view bytes);
    // Everything up to the peer's end of stream (or the time-out); false on time-out.
    bool ReadToEnd(std::string& out, int timeoutMs = 10000);
    // At least `count` bytes, or false after the time-out.
    bool ReadAtLeast(std::string& out, size_t count, int timeoutMs = 10000);
    void Close();

private:
    int m_fd = -1;
};

// A GET of the tunnel at `port`, with `token` when it is not empty.
std::string TunnelGet(uint16_t port, std::string_view path, std::string_view token);

} // namespace listenertest
