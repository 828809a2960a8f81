#include "platform/qt/QtDispatcher.h"

#include <QMetaObject>
#include <QThread>

namespace platform {

QtDispatcher::QtDispatcher() : m_ownContext(std::make_unique<QObject>()), m_context(m_ownContext.get()) {}

QtDispatcher::QtDispatcher(QObject* context) : m_context(context) {}

QtDispatcher::~QtDispatcher() = default;

bool QtDispatcher::IsOwnerThread() const
{
    QObject* context = m_context.data();
    return context && context->thread() == QThread::currentThread();
}

void QtDispatcher::Post(std::function<void()> work)
{
    QObject* context = m_context.data();
    if (!context) {
        return; // dropped: destroying `work` frees what it owns
    }
    // Queued even on the owning thread, so that posts keep their order.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

} // namespace platform
