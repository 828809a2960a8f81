#include "platform/SocketWatch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

unsigned ClassifyReadable(int fd, bool listening, int& error)
{
    error = 0;
    if (listening) {
        return kSocketRead;
    }
    char byte = 0;
    ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        return kSocketRead;
    }
    if (n == 0) {
        return kSocketClosed;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return 0;
    }
    error = errno;
    return kSocketClosed;
}

namespace {

bool IsListening(int fd)
{
    int on = 0;
    socklen_t size = sizeof on;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &size) == 0 && on != 0;
}

std::mutex& MakerMutex()
{
    static std::mutex m;
    return m;
}

SocketWatchMaker& Maker()
{
    static SocketWatchMaker maker;
    return maker;
}

// One watched socket of the poll form. The poller's mutex guards the wants and flags;
// `alive` and `handler` belong to the owner's thread.
struct PollState {
    int fd = -1;
    bool listening = false;
    Dispatcher* owner = nullptr;
    SocketHandler handler;
    bool alive = true;

    bool wantRead = true;
    bool wantWrite = false;
    bool pending = false;         // an event waits in the owner's queue
    bool closedReported = false;  // kSocketClosed went out; quiet from now on
};

// The one poll() thread of the process. Never destroyed: owners may still remove their
// watches while the process exits.
class Poller {
public:
    static Poller& Instance()
    {
        static Poller* poller = new Poller;
        return *poller;
    }

    void Add(const std::shared_ptr<PollState>& state)
    {
        {
            std::lock_guard lock(m_mutex);
            m_states.push_back(state);
        }
        Wake();
    }

    // Returns once the poll thread no longer waits on the socket: a wait holds every polled
    // socket open, so an owner closing it at once would otherwise leave the connection up
    // until that wait ended.
    void Remove(const PollState* state)
    {
        std::unique_lock lock(m_mutex);
        std::erase_if(m_states, [state](const auto& s) { return s.get() == state; });
        const bool waiting = m_polling;
        const uint64_t round = m_round;
        lock.unlock();
        Wake();
        if (waiting && std::this_thread::get_id() != m_thread) {
            lock.lock();
            m_roundEnded.wait_for(lock, std::chrono::seconds(2), [&] { return m_round != round; });
        }
    }

    template <typename Change>
    void Update(PollState& state, Change change)
    {
        {
            std::lock_guard lock(m_mutex);
            change(state);
        }
        Wake();
    }

    void Wake()
    {
        uint64_t one = 1;
        ssize_t ignored = write(m_wakeFd, &one, sizeof one);
        (void)ignored;
    }

private:
    Poller() : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        std::thread thread([this] { Run(); });
        m_thread = thread.get_id();
        thread.detach();
    }

    void Run()
    {
        std::vector<pollfd> fds;
        std::vector<std::shared_ptr<PollState>> polled;
        for (;;) {
            fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
            polled.clear();
            {
                std::lock_guard lock(m_mutex);
                for (const auto& state : m_states) {
                    short events = (state->wantRead ? POLLIN : 0) | (state->wantWrite ? POLLOUT : 0);
                    if (state->pending || state->closedReported || events == 0) {
                        continue;
                    }
                    fds.push_back(pollfd{state->fd, events, 0});
                    polled.push_back(state);
                }
                m_polling = true;
            }
            const int polledCount = poll(fds.data(), fds.size(), -1);
            {
                std::lock_guard lock(m_mutex);
                m_polling = false;
                ++m_round;
            }
            m_roundEnded.notify_all();
            if (polledCount < 0) {
                continue; // EINTR
            }
            if (fds[0].revents & POLLIN) {
                uint64_t count = 0;
                ssize_t ignored = read(m_wakeFd, &count, sizeof count);
                (void)ignored;
            }
            std::lock_guard lock(m_mutex);
            for (size_t i = 1; i < fds.size(); ++i) {
                const std::shared_ptr<PollState>& state = polled[i - 1];
                short revents = fds[i].revents;
                bool stillWatched = std::find(m_states.begin(), m_states.end(), state) != m_states.end();
                if (revents == 0 || (revents & POLLNVAL) || !stillWatched || state->pending) {
                    continue;
                }
                unsigned events = 0;
                int error = 0;
                if ((revents & POLLOUT) && state->wantWrite) {
                    events |= kSocketWrite;
                }
                if (revents & (POLLIN | POLLHUP | POLLERR)) {
                    unsigned readable = ClassifyReadable(state->fd, state->listening, error);
                    if (readable & kSocketRead) {
                        if (state->wantRead) {
                            events |= kSocketRead;
                        }
                    } else if (readable & kSocketClosed) {
                        events |= kSocketClosed;
                    } else if (revents & (POLLHUP | POLLERR)) {
                        socklen_t size = sizeof error;
                        getsockopt(state->fd, SOL_SOCKET, SO_ERROR, &error, &size);
                        events |= kSocketClosed;
                    }
                }
                if (events == 0) {
                    continue;
                }
                state->pending = true;
                if (events & kSocketClosed) {
                    state->closedReported = true;
                }
                state->owner->Post([state, events, error] { Deliver(state, events, error); });
            }
        }
    }

    static void Deliver(const std::shared_ptr<PollState>& state, unsigned events, int error)
    {
        if (state->alive) {
            SocketHandler handler = state->handler; // the handler may destroy the watch
            handler(events, error);
        }
        Instance().Update(*state, [](PollState& s) { s.pending = false; });
    }

    std::mutex m_mutex;
    std::vector<std::shared_ptr<PollState>> m_states;
    int m_wakeFd;
    std::thread::id m_thread;
    bool m_polling = false;  // inside poll(), holding the polled sockets
    uint64_t m_round = 0;    // waits ended so far
    std::condition_variable m_roundEnded;
};

class PollWatch : public SocketWatch {
public:
    PollWatch(int fd, Dispatcher& owner, SocketHandler handler) : m_state(std::make_shared<PollState>())
    {
        m_state->fd = fd;
        m_state->listening = IsListening(fd);
        m_state->owner = &owner;
        m_state->handler = std::move(handler);
        Poller::Instance().Add(m_state);
    }

    ~PollWatch() override
    {
        m_state->alive = false;
        Poller::Instance().Remove(m_state.get());
    }

    void SetReadWatch(bool on) override
    {
        Poller::Instance().Update(*m_state, [on](PollState& s) { s.wantRead = on; });
    }

    void SetWriteWatch(bool on) override
    {
        Poller::Instance().Update(*m_state, [on](PollState& s) { s.wantWrite = on; });
    }

private:
    std::shared_ptr<PollState> m_state;
};

} // namespace

void SetSocketWatchMaker(SocketWatchMaker maker)
{
    std::lock_guard lock(MakerMutex());
    Maker() = std::move(maker);
}

std::unique_ptr<SocketWatch> WatchSocket(int fd, Dispatcher& owner, SocketHandler handler)
{
    SocketWatchMaker maker;
    {
        std::lock_guard lock(MakerMutex());
        maker = Maker();
    }
    if (maker) {
        if (auto watch = maker(fd, owner, handler)) {
            return watch;
        }
    }
    return std::make_unique<PollWatch>(fd, owner, std::move(handler));
}

} // namespace platform
