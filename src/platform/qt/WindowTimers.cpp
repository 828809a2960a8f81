#include "platform/qt/WindowTimers.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace platform {

WindowTimers::WindowTimers(QObject* owner, std::function<void(int)> onTick)
    : m_owner(owner), m_onTick(std::move(onTick))
{
}

WindowTimers::~WindowTimers()
{
    for (auto& [id, timer] : m_timers) {
        delete timer;
    }
}

void WindowTimers::Set(int id, int milliseconds)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(m_owner);
        QObject::connect(timer, &QTimer::timeout, m_owner, [this, id] { m_onTick(id); });
    }
    timer->start(milliseconds);
}

void WindowTimers::Kill(int id)
{
    auto it = m_timers.find(id);
    if (it != m_timers.end()) {
        it->second->stop();
    }
}

void WindowTimers::KillAll()
{
    for (auto& [id, timer] : m_timers) {
        timer->stop();
    }
}

std::vector<std::pair<int, int>> WindowTimers::Running() const
{
    std::vector<std::pair<int, int>> running;
    for (const auto& [id, timer] : m_timers) {
        if (timer->isActive()) {
            running.emplace_back(id, timer->interval());
        }
    }
    return running;
}

void ActivateInstanceWindow(QWidget* window)
{
    if (window->isMinimized()) {
        window->showNormal();
    }
    if (QWidget* popup = QApplication::activeModalWidget()) {
        popup->raise();
        popup->activateWindow();
    } else {
        window->raise();
        window->activateWindow();
    }
}

} // namespace platform
