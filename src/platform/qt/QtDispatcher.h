#pragma once
// The dispatcher for message targets owned by a Qt thread: closures run on the thread of
// a context object (the main window's, so the Qt main thread) through its event loop.
// Post may be called from any thread. Closures still queued when the context object is
// destroyed are dropped (a sender waiting on one gets 0); so are closures posted after
// that. Unregister the targets that use the dispatcher before destroying the context: a
// post from another thread racing with the destruction is not safe.

#include "platform/MessageTarget.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace platform {

class QtDispatcher : public Dispatcher {
public:
    // Runs closures on the calling thread, through a context object of its own.
    QtDispatcher();
    // Runs closures on `context`'s thread; the dispatcher does not own `context`.
    explicit QtDispatcher(QObject* context);
    ~QtDispatcher() override;

    bool IsOwnerThread() const override;
    void Post(std::function<void()> work) override;

private:
    std::unique_ptr<QObject> m_ownContext;
    QPointer<QObject> m_context;
};

} // namespace platform
