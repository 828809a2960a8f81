#pragma once
// Closes a pick-list popup when a mouse button goes down anywhere in the application
// outside the popup and outside the screen rectangles that keep it open (its fields).
// Installed on the application, and owned by it, while the popup shows; UI thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

class PopupMouseFilter : public QObject {
public:
    // `close` hides the popup and removes this filter; it runs at most once.
    PopupMouseFilter(QWidget* popup, std::vector<QRect> keepOpen, std::function<void()> close);
    ~PopupMouseFilter() override;
    // Takes the filter off the application; it deletes itself later.
    void Remove();
    QWidget* Popup() const { return m_popup.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_popup;
    std::vector<QRect> m_keepOpen;
    std::function<void()> m_close;
    bool m_installed = false;
};

// The one watch that a kind of popup holds at a time in the process.
class PopupWatchSlot {
public:
    // Replaces any watch this slot holds.
    void Install(QWidget* popup, std::vector<QRect> keepOpen, std::function<void()> close);
    // Takes the watch off when one is held.
    void Remove();
    // The popup the watch serves, or null.
    QWidget* Popup() const { return m_popup; }

private:
    PopupMouseFilter* m_filter = nullptr;
    QWidget* m_popup = nullptr;
};

// The widget's client area in screen coordinates.
QRect ScreenRect(const QWidget* widget);
