/*
 * Passes screen texts from the publishing thread to pipe readers through a bounded queue and two
 * threads. The acceptor adds connections to the subscriber list; the writer takes one message at a
 * time and sends it to the readers connected at that moment. One mutex guards the queue, the list
 * and both flags, and is released during blocking pipe calls and joins. Stop ends both threads and
 * resets the state, so Enable can start them again.
 */
#include "terminal/session/ScreenTextPublisher.h"

#include "platform/LocalPipe.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {
constexpr int kWriteTimeoutMs = 1000;
constexpr size_t kMaxWaiting = 64;  // screens queued for a slow reader before old ones go
} // namespace

struct ScreenTextPublisher::State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    platform::LocalPipeServer server;
    std::vector<platform::LocalPipe> subscribers;
    std::deque<std::string> waiting;
    std::thread acceptor, writer;
    bool enabled = false;
    bool stopping = false;

    void AcceptLoop()
    {
        while (true) {
            platform::LocalPipe pipe = server.Accept(platform::kWaitForever);
            std::lock_guard lock(mutex);
            // Checked before the pipe is kept, because a cancelled Accept also returns here; a
            // connection that arrives during the stop is dropped.
            if (stopping)
                return;
            if (pipe.IsOpen())
                subscribers.push_back(std::move(pipe));
        }
    }

    void WriteLoop()
    {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return stopping || !waiting.empty(); });
            if (stopping)
                return;
            std::string message = std::move(waiting.front());
            waiting.pop_front();
            // The list is moved out so that writing, up to a second per reader, holds up neither
            // Publish nor the acceptor. Meanwhile SubscriberCount leaves these readers out, and a
            // reader that connects now first gets the next message.
            std::vector<platform::LocalPipe> readers = std::move(subscribers);
            subscribers.clear();
            lock.unlock();
            std::vector<platform::LocalPipe> kept;
            for (platform::LocalPipe& reader : readers)
                if (reader.Write(message, kWriteTimeoutMs))
                    kept.push_back(std::move(reader));
            // The lock is needed again for the list and for the next wait. Readers whose write
            // failed are not put back, and their pipes close with the local vector.
            lock.lock();
            for (platform::LocalPipe& reader : kept)
                subscribers.push_back(std::move(reader));
        }
    }

    void Stop()
    {
        {
            std::lock_guard lock(mutex);
            if (!enabled)
                return;
            // Set under the mutex so the writer cannot miss the wake-up between testing its
            // condition and going to sleep.
            stopping = true;
        }
        // Accept waits without limit, so it must be cancelled before the join. The mutex is free
        // here because both threads need it to finish.
        server.Cancel();
        wake.notify_all();
        if (acceptor.joinable())
            acceptor.join();
        if (writer.joinable())
            writer.join();
        server.Close();
        std::lock_guard lock(mutex);
        subscribers.clear();
        waiting.clear();
        enabled = false;
        stopping = false;
    }
};

ScreenTextPublisher::ScreenTextPublisher() : m_state(std::make_unique<State>()) {}

ScreenTextPublisher::~ScreenTextPublisher() { m_state->Stop(); }

ScreenTextPublisher& ScreenTextPublisher::Instance()
{
    static ScreenTextPublisher publisher;
    return publisher;
}

bool ScreenTextPublisher::Enable()
{
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        if (s.enabled)
            return true;
    }
    if (!s.server.Listen(kPipeName))
        return false;
    std::lock_guard lock(s.mutex);
    s.enabled = true;
    s.acceptor = std::thread([&s] { s.AcceptLoop(); });
    s.writer = std::thread([&s] { s.WriteLoop(); });
    return true;
}

void ScreenTextPublisher::Disable() { m_state->Stop(); }

bool ScreenTextPublisher::IsEnabled() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->enabled;
}

void ScreenTextPublisher::Publish(int session, const std::string& screenLines)
{
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        if (!s.enabled)
            return;
        // With 64 screens waiting the oldest goes, so the queue stays at 64 and readers get the
        // newer ones.
        if (s.waiting.size() >= kMaxWaiting)
            s.waiting.pop_front();
        s.waiting.push_back(std::to_string(session) + "\n" + screenLines);
    }
    s.wake.notify_one();
}

int ScreenTextPublisher::SubscriberCount() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->subscribers.size());
}

void ResetScreenTextPublisherForTests() { ScreenTextPublisher::Instance().Disable(); }
