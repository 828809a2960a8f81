// The QSocketNotifier form of platform/SocketWatch.h, for sockets owned by a QtDispatcher's
// thread. Installed as the watch maker when this library loads.
#include "platform/SocketWatch.h"
#include "platform/qt/QtDispatcher.h"

#include <QSocketNotifier>

#include <sys/socket.h>

namespace platform {
namespace {

// A type of this file alone: the shared block of a std::shared_ptr<bool> has a vtable that
// the browser engine's library (built without type information) exports as well, and a
// process that loads both may use the engine's copy, which the sanitizer's type check
// cannot read.
struct AliveFlag {
    bool alive = true;
};

class QtSocketWatch : public SocketWatch {
public:
    QtSocketWatch(int fd, SocketHandler handler)
        : m_fd(fd),
          m_handler(std::move(handler)),
          m_read(fd, QSocketNotifier::Read),
          m_write(fd, QSocketNotifier::Write),
          m_alive(std::make_shared<AliveFlag>())
    {
        int on = 0;
        socklen_t size = sizeof on;
        m_listening = getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &size) == 0 && on != 0;
        m_write.setEnabled(false);
        QObject::connect(&m_read, &QSocketNotifier::activated, [this] { OnReadable(); });
        QObject::connect(&m_write, &QSocketNotifier::activated, [this] { Deliver(kSocketWrite, 0); });
    }

    ~QtSocketWatch() override { m_alive->alive = false; }

    void SetReadWatch(bool on) override { m_read.setEnabled(on && !m_closed); }
    void SetWriteWatch(bool on) override { m_write.setEnabled(on && !m_closed); }

private:
    void OnReadable()
    {
        int error = 0;
        unsigned events = ClassifyReadable(m_fd, m_listening, error);
        if (events & kSocketClosed) {
            m_closed = true;
            m_read.setEnabled(false);
            m_write.setEnabled(false);
        }
        if (events) {
            Deliver(events, error);
        }
    }

    void Deliver(unsigned events, int error)
    {
        // The handler may destroy this watch; nothing of it is touched afterwards.
        std::shared_ptr<AliveFlag> alive = m_alive;
        SocketHandler handler = m_handler;
        if (alive->alive) {
            handler(events, error);
        }
    }

    int m_fd;
    bool m_listening = false;
    bool m_closed = false;
    SocketHandler m_handler;
    QSocketNotifier m_read;
    QSocketNotifier m_write;
    std::shared_ptr<AliveFlag> m_alive;
};

const bool g_installed = [] {
    SetSocketWatchMaker([](int fd, Dispatcher& owner, SocketHandler& handler) -> std::unique_ptr<SocketWatch> {
        if (!dynamic_cast<QtDispatcher*>(&owner)) {
            return nullptr;
        }
        return std::make_unique<QtSocketWatch>(fd, handler);
    });
    return true;
}();

} // namespace
} // namespace platform
