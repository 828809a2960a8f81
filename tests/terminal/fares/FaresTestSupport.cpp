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
#include <span>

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

namespace {

// TODO(K24): the language modules gain dialog lines with the shared controls; until then the
// price dialog's empty template 303 joins the module's strings here.
void AddPriceDialogTemplate(const std::string& name)
{
    if (platform::LoadDialogTemplate(303)) {
        return;
    }
    static std::vector<std::string> texts;
    static std::vector<KavloStringEntry> strings;
    texts.clear();
    strings.clear();
    const std::vector<uint32_t> ids = {55, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 221, 223, 224, 225, 226, 273, 451, 455};
    texts.reserve(ids.size());
    for (uint32_t id : ids) {
        texts.push_back(platform::LoadString(id));
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        strings.push_back(KavloStringEntry{ids[i], texts[i].c_str()});
    }
    static const KavloDialogTemplate dialog{303, "", "", 8, 0, 264, 236, nullptr, 0};
    platform::InstallLanguageTables(name, strings, std::span<const KavloDialogTemplate>(&dialog, 1));
}

} // namespace

void UseLanguage(bool english)
{
    const char* name = english ? "KavloEn" : "KavloCn";
    ASSERT_TRUE(platform::LoadLanguageModule(name)) << platform::LanguageModuleError();
    AddPriceDialogTemplate(name);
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
