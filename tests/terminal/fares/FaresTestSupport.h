#pragma once
// What the fares control tests share: a window with a message target that records what it
// is sent, the language module loaded, and pixels of a grabbed widget.

#include "platform/MessageTarget.h"
#include "platform/qt/QtDispatcher.h"

#include <QColor>
#include <QPoint>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace farestest {

struct Received {
    std::string window;   // the recording window's name
    uint32_t message;
    platform::WParam wParam;
    platform::LParam lParam;
};

// One log for several windows, so the order between them shows.
using Log = std::vector<Received>;

// A window whose target (SetWindowTarget) records into `log`; `during` runs inside the
// send, while pointer parameters are still valid.
class RecordingWindow : public QWidget {
public:
    RecordingWindow(std::string name, Log& log, QWidget* parent = nullptr);
    ~RecordingWindow() override;
    platform::TargetId Target() const { return m_target; }
    std::function<void(const Received&)> during;

private:
    std::string m_name;
    Log& m_log;
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
};

// Loads KavloCn (or KavloEn) and sets the interface language to match.
void UseLanguage(bool english = false);

// How many pixels of `area` are within `tolerance` of `color` in each channel.
int CountNear(const QImage& image, const QRect& area, const QColor& color, int tolerance = 0);

// Real mouse events sent to a widget: a click is a press and a release; a double-click is
// press, release, double-click, release, as a desktop delivers them.
void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void DoubleClick(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton);
void MoveMouse(QWidget* widget, QPoint at);
// Shows a top-level widget and waits until it is exposed.
bool ShowAndWait(QWidget* widget);

// GBK text of a UTF-8 literal.
std::string Gbk(const char* utf8);

} // namespace farestest
