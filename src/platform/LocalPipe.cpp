/*
 * Carries whole messages between processes of one user over Unix stream sockets kept in the
 * runtime folder. Each message travels as a four-byte length, lowest byte first, followed by its
 * bytes. Connect and Accept both compare the peer's user id with their own before handing out a
 * LocalPipe. The sockets are non-blocking, and calls that wait do so in poll or short sleeps
 * against a Deadline. A server calls Listen, then Accept in a loop; to stop it from another
 * thread, call Cancel, let the accepting thread finish, and then Close, because Close changes the
 * descriptor Accept works with.
 */
#include "platform/LocalPipe.h"

#include "platform/Paths.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The time left of a time-out as poll wants it.
class Deadline {
public:
    // A negative time-out means no limit. With 0 the deadline has passed from the start, so poll
    // only looks and returns.
    explicit Deadline(int timeoutMs)
        : m_forever(timeoutMs < 0), m_end(Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs))
    {
    }
    // -1 is poll's own value for an endless wait; a deadline already behind gives 0 rather than a
    // negative number, which poll would take as endless.
    int Remaining() const
    {
        if (m_forever) {
            return -1;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }
    bool Passed() const { return !m_forever && Clock::now() >= m_end; }

private:
    bool m_forever;
    Clock::time_point m_end;
};

// Reads errno, so it must run before any other call that could change it, close included.
std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Waits for `events` on fd; 1 ready, 0 time-out, -1 error.
int WaitFor(int fd, short events, const Deadline& deadline)
{
    // After a signal the wait resumes with the time that is left, so signals do not stretch it. A
    // hang-up or socket error also counts as ready; the caller's next send or receive then reports
    // it.
    for (;;) {
        pollfd p{fd, events, 0};
        int n = poll(&p, 1, deadline.Remaining());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n < 0 ? -1 : (n == 0 ? 0 : 1);
    }
}

// The kernel supplies these credentials, so the peer cannot choose them. On failure uid is left as
// it was.
bool PeerUid(int fd, uid_t& uid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        return false;
    }
    uid = cred.uid;
    return true;
}

// The name becomes a file name in the runtime folder. Without "/" it cannot point elsewhere, and
// the ban on a leading dot rules out "." and "..".
bool ValidName(std::string_view name)
{
    if (name.empty() || name.size() > 64 || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The comparison is >= so that one byte remains for the terminating zero, which the cleared
// structure already holds.
bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Non-blocking, so that a call which cannot proceed returns EAGAIN and the wait happens under the
// caller's deadline. Close-on-exec keeps the socket out of programs this process starts.
int NewSocket()
{
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

} // namespace

// Empty when the name is not allowed, there is no runtime folder or the path is too long. Client
// and server both go through here and so agree on the limits.
std::string LocalPipePath(std::string_view name)
{
    if (!ValidName(name)) {
        return {};
    }
    std::string folder = RuntimeFolder();
    if (folder.empty()) {
        return {};
    }
    std::string path = folder + "/" + std::string(name);
    // The suffix takes 9 characters; with Linux's 108-byte sun_path the path itself may have at
    // most 98.
    sockaddr_un addr;
    // Room for the private folder the server binds in first (see Listen).
    if (!FillAddress(path + ".XXXXXX/s", addr)) {
        return {};
    }
    return path;
}

// ---- LocalPipe ----

LocalPipe::~LocalPipe()
{
    Close();
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
LocalPipe::LocalPipe(LocalPipe&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_error(std::move(other.m_error))
{
}

LocalPipe& LocalPipe::operator=(LocalPipe&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_error = std::move(other.m_error);
    }
    return *this;
}

// Leaves m_error alone, so the reason for a failure can still be read afterwards. Setting -1 makes
// a second call do nothing.
void LocalPipe::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// For failures after which the stream is unusable. The text arrives ready-made, so closing cannot
// disturb the errno it was built from.
void LocalPipe::Fail(std::string text)
{
    m_error = std::move(text);
    Close();
}

// Returns an open pipe, or a closed one whose error text says why. The deadline is checked after
// an attempt, so a time-out of 0 still tries once.
LocalPipe LocalPipe::Connect(std::string_view name, int timeoutMs)
{
    LocalPipe pipe;
    std::string path = LocalPipePath(name);
    sockaddr_un addr;
    if (path.empty() || !FillAddress(path, addr)) {
        pipe.m_error = "bad pipe name \"" + std::string(name) + "\"";
        return pipe;
    }
    Deadline deadline(timeoutMs);
    for (;;) {
        // A new socket for each attempt; the one that failed is closed before the next round.
        int fd = NewSocket();
        if (fd < 0) {
            pipe.m_error = ErrnoText("socket");
            return pipe;
        }
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            uid_t uid = 0;
            if (!PeerUid(fd, uid)) {
                pipe.m_error = ErrnoText("peer credentials");
                ::close(fd);
                return pipe;
            }
            // A server run by a different user ends the call at once, since waiting would not
            // change who serves the pipe.
            if (uid != geteuid()) {
                pipe.m_error = "pipe \"" + std::string(name) + "\" is served by another user (uid " +
                               std::to_string(uid) + "); refused";
                ::close(fd);
                return pipe;
            }
            pipe.m_fd = fd;
            pipe.m_error.clear();
            return pipe;
        }
        // Saved because close may overwrite errno; it is put back below for ErrnoText.
        int error = errno;
        ::close(fd);
        // No server yet, a socket left behind, or a full backlog: try again until the time-out.
        bool retry = error == ENOENT || error == ECONNREFUSED || error == EAGAIN;
        if (!retry) {
            errno = error;
            pipe.m_error = ErrnoText(("connect to " + path).c_str());
            return pipe;
        }
        if (deadline.Passed()) {
            pipe.m_error = "no server for pipe \"" + std::string(name) + "\" within " +
                           std::to_string(timeoutMs) + " ms";
            return pipe;
        }
        // Pauses at most 10 ms and not beyond the deadline: 250 ms left gives 10, 3 ms left gives
        // 3, and no limit (-1) gives 10.
        int pause = deadline.Remaining();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause < 0 || pause > 10 ? 10 : pause));
    }
}

// The deadline covers the whole message, not each piece. An empty message is valid and sends just
// a header of four zero bytes. Once sending has begun, a failure or time-out closes the pipe.
bool LocalPipe::Write(std::string_view message, int timeoutMs)
{
    if (m_fd < 0) {
        m_error = "pipe not open";
        return false;
    }
    if (message.size() > UINT32_MAX) {
        m_error = "message too long";
        return false;
    }
    uint32_t size = static_cast<uint32_t>(message.size());
    // Written byte by byte so that the order does not depend on the machine: 300 goes out as 2C 01
    // 00 00, and Read puts it together the same way.
    unsigned char header[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                               static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    size_t headerLeft = sizeof header;
    size_t bodyLeft = message.size();
    Deadline deadline(timeoutMs);
    while (headerLeft + bodyLeft > 0) {
        // Header and body go out in one call where possible. After a partial send, each part
        // starts at its first unsent byte and a finished part is left out.
        iovec parts[2];
        int count = 0;
        if (headerLeft > 0) {
            parts[count++] = {header + (sizeof header - headerLeft), headerLeft};
        }
        if (bodyLeft > 0) {
            parts[count++] = {const_cast<char*>(message.data() + (message.size() - bodyLeft)), bodyLeft};
        }
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = count;
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which ends
        // the process by default; this way it is an ordinary EPIPE error.
        ssize_t sent = sendmsg(m_fd, &msg, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN) {
                Fail(ErrnoText("pipe write"));
                return false;
            }
            int ready = WaitFor(m_fd, POLLOUT, deadline);
            if (ready <= 0) {
                // Part of a message may be out: the stream cannot carry another one.
                Fail(ready == 0 ? "pipe write timed out" : ErrnoText("pipe write"));
                return false;
            }
            continue;
        }
        size_t done = static_cast<size_t>(sent);
        // Sent bytes count against the header first. For a 10-byte body and 6 bytes sent, 4 finish
        // the header and 2 come off the body, leaving 8.
        size_t fromHeader = done < headerLeft ? done : headerLeft;
        headerLeft -= fromHeader;
        bodyLeft -= done - fromHeader;
    }
    return true;
}

// Closed means the peer hung up between messages, and TimedOut that not one byte came; after
// TimedOut the pipe stays open and can be read again. Any break inside a message is Failed and
// closes the pipe, because the start of the next message could no longer be found.
PipeRead LocalPipe::Read(std::string& message, int timeoutMs, size_t maxBytes)
{
    message.clear();
    if (m_fd < 0) {
        m_error = "pipe not open";
        return PipeRead::Failed;
    }
    Deadline deadline(timeoutMs);
    unsigned char header[4];
    size_t got = 0;
    size_t size = 0;
    bool haveSize = false;
    for (;;) {
        char* into;
        size_t want;
        // First the header is gathered, then the body; got counts the bytes of the current part.
        // Asking for no more than that part leaves a following message in the socket for the next
        // Read.
        if (!haveSize) {
            into = reinterpret_cast<char*>(header) + got;
            want = sizeof header - got;
        } else {
            into = message.data() + got;
            want = size - got;
        }
        // Must come before recv: for an empty message recv would be asked for 0 bytes and return
        // 0, which looks like a closed pipe.
        if (want == 0) {
            return PipeRead::Message;
        }
        ssize_t n = ::recv(m_fd, into, want, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            if (!haveSize && got == sizeof header) {
                // The casts keep the shifts in size_t; a top byte of 0x80 or more shifted by 24
                // would not fit an int.
                size = header[0] | (size_t(header[1]) << 8) | (size_t(header[2]) << 16) | (size_t(header[3]) << 24);
                // Checked before the resize, so the length a peer announces cannot make this side
                // allocate more than maxBytes.
                if (size > maxBytes) {
                    Fail("pipe message of " + std::to_string(size) + " bytes is above the limit of " +
                         std::to_string(maxBytes));
                    return PipeRead::Failed;
                }
                message.resize(size);
                haveSize = true;
                got = 0;
            }
            continue;
        }
        // got returns to 0 when the header is complete, so haveSize is needed to recognise a
        // message whose body has not begun.
        bool started = haveSize || got > 0;
        if (n == 0) {
            if (!started) {
                m_error = "pipe closed by the peer";
                Close();
                return PipeRead::Closed;
            }
            Fail("pipe closed in the middle of a message");
            message.clear();
            return PipeRead::Failed;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            Fail(ErrnoText("pipe read"));
            message.clear();
            return PipeRead::Failed;
        }
        int ready = WaitFor(m_fd, POLLIN, deadline);
        if (ready < 0) {
            Fail(ErrnoText("pipe read"));
            message.clear();
            return PipeRead::Failed;
        }
        if (ready == 0) {
            message.clear();
            if (!started) {
                m_error = "no message within " + std::to_string(timeoutMs) + " ms";
                return PipeRead::TimedOut;
            }
            Fail("pipe message cut short by the time-out");
            return PipeRead::Failed;
        }
    }
}

// ---- LocalPipeServer ----

LocalPipeServer::~LocalPipeServer()
{
    Close();
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
    }
}

// Ends any earlier listening first, so one object can be started again. On failure it returns
// false with m_error set and holds no lock.
bool LocalPipeServer::Listen(std::string_view name)
{
    Close();
    m_error.clear();
    m_path = LocalPipePath(name);
    sockaddr_un addr;
    if (m_path.empty() || !FillAddress(m_path, addr)) {
        m_error = "bad pipe name \"" + std::string(name) + "\"";
        m_path.clear();
        return false;
    }
    if (m_wakeFd < 0) {
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0) {
            m_error = ErrnoText("eventfd");
            return false;
        }
    }
    // The lock marks a live server: a socket without a lock holder is left over and is
    // replaced; one with a holder belongs to a running server.
    std::string lockPath = m_path + ".lock";
    // O_NOFOLLOW makes the open fail if a symbolic link stands in the lock file's place.
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        m_error = ErrnoText(("open " + lockPath).c_str());
        return false;
    }
    if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno == EWOULDBLOCK ? "pipe \"" + std::string(name) + "\" is already being served"
                                       : ErrnoText("lock");
        ::close(m_lockFd);
        // The descriptor is dropped without Close, as the lock and the socket belong to another
        // server.
        m_lockFd = -1;
        return false;
    }
    struct stat st {};
    // The rename below would silently replace an ordinary file, so anything but a socket stops
    // here. A missing path is the normal case.
    if (lstat(m_path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
        m_error = m_path + " exists and is not a socket";
        Close();
        return false;
    }

    // Bound in a private folder, made 0600 there and then renamed into place, so the socket
    // is never reachable with looser rights and a left-over one is replaced in one step.
    std::string temp = m_path + ".XXXXXX";
    // mkdtemp writes the chosen letters over the X's in temp and creates the folder for this user
    // alone.
    if (!mkdtemp(temp.data())) {
        m_error = ErrnoText("mkdtemp");
        Close();
        return false;
    }
    std::string tempSocket = temp + "/s";
    sockaddr_un tempAddr;
    // The result needs no check: LocalPipePath has already tested a path of exactly this length.
    FillAddress(tempSocket, tempAddr);
    int fd = NewSocket();
    // The steps form a chain that stops at the first failure, with errno read right away.
    // Listening starts before the rename, so a client that finds the new socket at m_path is not
    // refused for arriving early.
    bool ok = fd >= 0;
    if (!ok) {
        m_error = ErrnoText("socket");
    } else if (::bind(fd, reinterpret_cast<sockaddr*>(&tempAddr), sizeof tempAddr) != 0) {
        m_error = ErrnoText("bind");
        ok = false;
    } else if (::chmod(tempSocket.c_str(), 0600) != 0) {
        m_error = ErrnoText("chmod");
        ok = false;
    } else if (::listen(fd, 16) != 0) {
        m_error = ErrnoText("listen");
        ok = false;
    } else if (::rename(tempSocket.c_str(), m_path.c_str()) != 0) {
        m_error = ErrnoText(("rename to " + m_path).c_str());
        ok = false;
    }
    // After a successful rename the folder is empty; after a failure the socket may still be in it
    // and has to go first, as rmdir removes only empty folders.
    if (!ok) {
        ::unlink(tempSocket.c_str());
    }
    ::rmdir(temp.c_str());
    if (!ok) {
        if (fd >= 0) {
            ::close(fd);
        }
        Close();
        return false;
    }
    // Set last because Close deletes m_path only when this is valid; a Listen that failed earlier
    // thus leaves the path alone.
    m_listenFd = fd;
    return true;
}

// Returns a closed pipe on time-out, cancel or error, with the reason in m_error. A client already
// queued is taken before a pending Cancel is noticed, since poll runs only once the queue is
// empty.
LocalPipe LocalPipeServer::Accept(int timeoutMs)
{
    LocalPipe pipe;
    if (m_listenFd < 0) {
        m_error = "pipe server not listening";
        return pipe;
    }
    Deadline deadline(timeoutMs);
    std::string refused;
    for (;;) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            uid_t uid = 0;
            if (PeerUid(fd, uid) && uid == geteuid()) {
                m_error.clear();
                return LocalPipe(fd);
            }
            ::close(fd);
            // Kept to be added to a later time-out or cancel text, so a refusal is not lost when
            // no acceptable client follows.
            refused = "; refused a client of another user (uid " + std::to_string(uid) + ")";
            continue;
        }
        // ECONNABORTED concerns one client that left while queued, not the listening socket, so
        // the loop goes on.
        if (errno == EINTR || errno == ECONNABORTED) {
            continue;
        }
        if (errno != EAGAIN) {
            m_error = ErrnoText("accept");
            return pipe;
        }
        // Waits for a client and for Cancel together; watching the listening socket alone would
        // leave an endless wait with no way out.
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        int n = poll(fds, 2, deadline.Remaining());
        if (n < 0 && errno != EINTR) {
            m_error = ErrnoText("poll");
            return pipe;
        }
        if (n > 0 && (fds[1].revents & POLLIN)) {
            uint64_t count;
            // Reading sets the counter back to zero; otherwise the next Accept would see the same
            // cancel again.
            [[maybe_unused]] ssize_t ignored = ::read(m_wakeFd, &count, sizeof count);
            m_error = "accept cancelled" + refused;
            return pipe;
        }
        if (n == 0) {
            m_error = "no client within " + std::to_string(timeoutMs) + " ms" + refused;
            return pipe;
        }
    }
}

// Meant for another thread while Accept waits. The eventfd holds its count until read, so a Cancel
// that comes just before Accept reaches poll is not lost. Before the first Listen there is no
// descriptor and nothing happens.
void LocalPipeServer::Cancel()
{
    if (m_wakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(m_wakeFd, &one, sizeof one);
    }
}

void LocalPipeServer::Close()
{
    // The socket file goes while the lock is still held. In the other order a new server could
    // take the lock and put its socket in place, and this unlink would then delete it.
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        ::unlink(m_path.c_str());
    }
    // Closing the descriptor releases the lock. The lock file itself stays: if it were deleted,
    // two servers could each hold a lock on a different file of the same name.
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

} // namespace platform
