#pragma once
// What the control tests share: an owner target that records every message it gets, and
// real mouse and key events sent to widgets.

#include "platform/MessageTarget.h"
#include "platform/qt/QtDispatcher.h"

#include <QPoint>
#include <Qt>

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace controlstest {

struct Received {
    uint32_t message;
    platform::WParam wParam;
    platform::LParam lParam;
    std::string text;   // what a text parameter held while it was handled
};

// A registered target; `textOf` reads a message's text parameter while it is handled.
class RecordingOwner {
public:
    RecordingOwner();
    ~RecordingOwner();
    platform::TargetId Target() const { return m_target; }
    const std::vector<Received>& Messages() const { return m_messages; }
    std::vector<uint32_t> Numbers() const;
    void Clear() { m_messages.clear(); }

private:
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::vector<Received> m_messages;
};

void Press(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void Release(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void Click(QWidget* widget);
void MoveMouse(QWidget* widget, QPoint at);
void Key(QWidget* widget, int key, const QString& text = {}, bool autoRepeat = false);
void KeyRelease(QWidget* widget, int key, bool autoRepeat = false);
void Type(QWidget* widget, const QString& text);
// Runs queued events (posted messages, deferred updates).
void Pump();

} // namespace controlstest
