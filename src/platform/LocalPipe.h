#pragma once
// Named pipes between processes of the same user: a server serves a pipe by name, a client
// connects to it, and both sides then exchange whole messages.
//
// A pipe "CombrelPipe" is the Unix-domain socket RuntimeFolder()/CombrelPipe, mode 0600.
// Messages travel over a stream socket, each as a 4-byte little-endian length followed by
// that many bytes, so one Write is one Read on the other side whatever its size (a reader
// refuses a message above its limit). Both sides check the peer's uid (SO_PEERCRED) and
// refuse a peer of another user. One server per name: a live server keeps the name until
// it is closed; the socket a crashed server left behind is replaced.
//
// Blocking calls with time-outs (milliseconds; kWaitForever waits without limit), meant for
// worker threads. No Qt. One object is used by one thread at a time, except Cancel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr int kWaitForever = -1;
// The largest message a reader takes unless it asks for another limit.
constexpr size_t kMaxPipeMessage = 16 * 1024 * 1024;

enum class PipeRead {
    Message,  // a whole message was read
    TimedOut, // nothing arrived within the time-out; the pipe stays usable (a message
              // cut short by the time-out is Failed)
    Closed,   // the peer closed the pipe between messages
    Failed,   // a broken message, one above the limit, or an I/O error: see Error()
};

// One connected end of a pipe. Move-only; closing it closes the connection.
class LocalPipe {
public:
    LocalPipe() = default;
    ~LocalPipe();
    LocalPipe(LocalPipe&& other) noexcept;
    LocalPipe& operator=(LocalPipe&& other) noexcept;
    LocalPipe(const LocalPipe&) = delete;
    LocalPipe& operator=(const LocalPipe&) = delete;

    // Connects to the pipe `name`, waiting up to timeoutMs for a server to serve it.
    // Not open on failure; Error() says why.
    static LocalPipe Connect(std::string_view name, int timeoutMs);

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Error() const { return m_error; }

    // Writes one message whole; false (see Error()) if the pipe broke or the peer did not
    // take it within timeoutMs, after which the pipe is closed.
    bool Write(std::string_view message, int timeoutMs = kWaitForever);
    // Reads the next message into `message`.
    PipeRead Read(std::string& message, int timeoutMs, size_t maxBytes = kMaxPipeMessage);

    void Close();

private:
    friend class LocalPipeServer;
    explicit LocalPipe(int fd) : m_fd(fd) {}
    void Fail(std::string text);

    int m_fd = -1;
    std::string m_error;
};

// Serves one pipe name and hands out a LocalPipe per client.
class LocalPipeServer {
public:
    LocalPipeServer() = default;
    ~LocalPipeServer();
    LocalPipeServer(const LocalPipeServer&) = delete;
    LocalPipeServer& operator=(const LocalPipeServer&) = delete;

    // Starts serving `name`. False (see Error()) for a bad name, a name another live server
    // holds, or a socket that cannot be made.
    bool Listen(std::string_view name);
    bool IsListening() const { return m_listenFd >= 0; }

    // Waits up to timeoutMs for a client of this user; connections of other users are
    // refused and the wait goes on. Not open on time-out, Cancel or error (Error() says).
    LocalPipe Accept(int timeoutMs);
    // From any thread: ends a running or the next Accept at once.
    void Cancel();
    // Stops serving and removes the socket.
    void Close();

    const std::string& Path() const { return m_path; }
    const std::string& Error() const { return m_error; }

private:
    int m_listenFd = -1;
    int m_lockFd = -1;
    int m_wakeFd = -1; // eventfd written by Cancel
    std::string m_path;
    std::string m_error;
};

// The socket path for a pipe name; empty if the name is not a plain file name (letters,
// digits, '.', '_' and '-', not starting with '.') or the path would be too long.
std::string LocalPipePath(std::string_view name);

} // namespace platform
