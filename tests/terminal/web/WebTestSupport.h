#pragma once
// What the web-service tests share: a window that records the messages it gets (log lines
// with their text), the application's side of the clients, the language module, a server
// answering one raw exchange, and tinyproxy with Basic authentication.

#include "support/TestWebHost.h"

#include "platform/MessageTarget.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class QtDispatcher;
}
namespace testsupport {
class Child;
}

namespace webtest {

struct Received {
    uint32_t message = 0;
    platform::WParam wParam = 0;
    platform::LParam lParam = 0;
    std::string text;  // the log line of 1624
};

// A target on the Qt main thread.
class RecordingWindow {
public:
    explicit RecordingWindow(const char* className = "WebTestWindow");
    ~RecordingWindow();
    platform::TargetId Target() const { return m_target; }
    void Unregister();
    std::vector<Received> Messages() const;
    std::vector<std::string> LogLines() const;
    size_t CountOf(uint32_t message) const;

private:
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    mutable std::mutex m_mutex;
    std::vector<Received> m_messages;
};

// Waits on a server's thread (no event pump there) until `flag` is set, at most 20 s.
void WaitFlag(const std::atomic<bool>& flag);

// Loads KavloEn (string 14 in English).
void LoadLanguage();

// A port on 127.0.0.1 where nothing listens.
uint16_t ClosedPort();

// tinyproxy on loopback asking for Basic authentication with `user` and `password`.
class BasicAuthProxy {
public:
    BasicAuthProxy(const std::string& user, const std::string& password);
    ~BasicAuthProxy();
    uint16_t Port() const { return m_port; }

private:
    uint16_t m_port = 0;
    std::unique_ptr<testsupport::Child> m_child;
};

// Answers one connection on 127.0.0.1 with `head`, then `pieces` one by one, `gapMs` apart.
class RawServer {
public:
    RawServer(std::string head, std::vector<std::string> pieces, int gapMs);
    ~RawServer();
    uint16_t Port() const { return m_port; }

private:
    struct State;
    std::unique_ptr<State> m_state;
    uint16_t m_port = 0;
};

} // namespace webtest
