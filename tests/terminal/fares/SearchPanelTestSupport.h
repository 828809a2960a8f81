#pragma once
// What the search panel tests share: the GBK fixture lists in the test's program folder, the
// language module, a notify target that records the panel's queries, and the control tests'
// real mouse and key events.

#include "FaresTestSupport.h"
#include "../shell/controls/ControlsTestSupport.h"

#include "platform/MessageTarget.h"
#include "platform/qt/QtDispatcher.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <Qt>

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace searchtest {

// Copies airports.txt and AirLine.txt into the program folder and loads KavloCn (KavloEn),
// setting the interface language to match.
void PrepareProgramFolder(bool english = false);

std::string Utf8(const std::string& gbk);

struct Query {
    uint32_t message;
    std::string text;   // GBK, read while the message was handled
};

// The target the panel sends its queries to.
class RecordingNotify {
public:
    RecordingNotify();
    ~RecordingNotify();
    platform::TargetId Target() const { return m_target; }
    const std::vector<Query>& Queries() const { return m_queries; }
    void Clear() { m_queries.clear(); }

private:
    std::unique_ptr<platform::QtDispatcher> m_dispatcher;
    platform::TargetId m_target = platform::kNoTarget;
    std::vector<Query> m_queries;
};

// Mouse and key events as the control tests send them.
using controlstest::Click;
using controlstest::Key;
using controlstest::MoveMouse;
using controlstest::Press;
using controlstest::Pump;
using controlstest::Release;
using controlstest::Type;

// GBK texts and pixel counts as the price calendar tests take them.
using farestest::CountNear;
using farestest::Gbk;

} // namespace searchtest
