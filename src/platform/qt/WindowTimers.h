#pragma once
// Numbered timers of one window, each tick handed to the window's one timer handler, and the
// way an instance's main window comes forward when a second start asks for it. Main thread only.

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QObject;
class QTimer;
class QWidget;

namespace platform {

class WindowTimers {
public:
    // The timers are children of `owner` and tick only while it lives.
    WindowTimers(QObject* owner, std::function<void(int id)> onTick);
    ~WindowTimers();
    WindowTimers(const WindowTimers&) = delete;
    WindowTimers& operator=(const WindowTimers&) = delete;

    // Starts timer `id` anew at `milliseconds`, whether it ran or not.
    void Set(int id, int milliseconds);
    void Kill(int id);
    void KillAll();
    // (id, interval) of every running timer, by id.
    std::vector<std::pair<int, int>> Running() const;

private:
    QObject* m_owner;
    std::function<void(int)> m_onTick;
    std::map<int, QTimer*> m_timers;
};

// Restores `window` if minimised and raises its open modal box, or the window itself.
void ActivateInstanceWindow(QWidget* window);

} // namespace platform
