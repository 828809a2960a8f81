#pragma once
// Readiness of a non-blocking socket, reported on its owner's thread (the stand-in for the
// asynchronous socket window). The owner creates the watch on the thread of `owner` and
// gets its handler called there:
// - targets of a platform::QtDispatcher are watched with QSocketNotifier on that thread
//   (once KavloPlatformQt is loaded);
// - any other dispatcher (a QueueDispatcher) is served by one poll() thread of the process,
//   which posts each event to the owner's dispatcher, so the owner's WaitAndProcess wakes.
//   Any number of owner threads may use it at once, one dispatcher each.
// Events are level-triggered: a socket still readable is reported again after the handler
// returns. While an event waits in the owner's queue the socket is not polled again.
// A hang-up, an error or a 0-byte read (peeked, so the owner still reads it itself) is
// reported once as kSocketClosed; the watch then stays quiet. The owner switches write
// and read readiness on and off. Create, change and destroy a watch on the owner's thread
// only; the owner closes the socket after destroying its watch. No Qt in this header.

#include "platform/MessageTarget.h"

#include <functional>
#include <memory>

namespace platform {

enum SocketEvent : unsigned {
    kSocketRead = 1,    // readable, or a listening socket has a connection to accept
    kSocketWrite = 2,   // writable, or a connection attempt has ended (read SO_ERROR)
    kSocketClosed = 4,  // the peer closed, or the socket has an error (`error`: SO_ERROR)
};

// `events` is a mask of SocketEvent; `error` is the socket's error with kSocketClosed, else 0.
using SocketHandler = std::function<void(unsigned events, int error)>;

class SocketWatch {
public:
    virtual ~SocketWatch() = default;
    // Read readiness is on from the start, write readiness off.
    virtual void SetReadWatch(bool on) = 0;
    virtual void SetWriteWatch(bool on) = 0;
};

// Watches `fd` for `owner`; must be called on the owner's thread.
std::unique_ptr<SocketWatch> WatchSocket(int fd, Dispatcher& owner, SocketHandler handler);

// A second way of watching for some kind of dispatcher: returns null for dispatchers it
// does not serve. KavloPlatformQt installs one for QtDispatcher when it loads.
using SocketWatchMaker =
    std::function<std::unique_ptr<SocketWatch>(int fd, Dispatcher& owner, SocketHandler& handler)>;
void SetSocketWatchMaker(SocketWatchMaker maker);

// What the two forms share: the events a readable, connected stream socket stands for
// (kSocketRead while bytes wait, kSocketClosed with its error at end of stream or error).
unsigned ClassifyReadable(int fd, bool listening, int& error);

} // namespace platform
