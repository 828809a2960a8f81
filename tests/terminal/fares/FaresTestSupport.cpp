#include "FaresTestSupport.h"

#include "terminal/fares/WindowTarget.h"

#include "platform/Resources.h"
#include "platform/Text.h"
#include "terminal/common/InterfaceLanguage.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cstdlib>

namespace farestest {

RecordingWindow::RecordingWindow(std::string name, Log& log, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_log(log),
      m_dispatcher(std::make_unique<platform::QtDispatcher>(this))
{
    m_target = platform::RegisterTarget(
        "FaresTest." + m_name,
        [this](uint32_t message, platform::WParam wParam, platform::LParam lParam) -> platform::LResult {
            const Received received{m_name, message, wParam, lParam};
            if (during) {
                during(received);
            }
            m_log.push_back(received);
            return 0;
        },
        *m_dispatcher);
    SetWindowTarget(this, m_target);
}

RecordingWindow::~RecordingWindow()
{
    platform::UnregisterTarget(m_target);
}

void UseLanguage(bool english)
{
    const char* name = english ? "KavloEn" : "KavloCn";
    ASSERT_TRUE(platform::LoadLanguageModule(name)) << platform::LanguageModuleError();
    SetInterfaceLanguage(english ? kLanguageEnglish : kLanguageSimplifiedChinese);
}

int CountNear(const QImage& image, const QRect& area, const QColor& color, int tolerance)
{
    int count = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

namespace {

void Send(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    const QPointF local(at);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

void Click(QWidget* widget, QPoint at, Qt::MouseButton button)
{
    Send(widget, QEvent::MouseButtonPress, at, button, button);
    Send(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void DoubleClick(QWidget* widget, QPoint at, Qt::MouseButton button)
{
    Click(widget, at, button);
    Send(widget, QEvent::MouseButtonDblClick, at, button, button);
    Send(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}

void MoveMouse(QWidget* widget, QPoint at)
{
    Send(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

bool ShowAndWait(QWidget* widget)
{
    widget->show();
    return testsupport::WaitUntil([widget] { return widget->isVisible(); });
}

std::string Gbk(const char* utf8)
{
    return platform::Utf8ToGbk(utf8);
}

} // namespace farestest
