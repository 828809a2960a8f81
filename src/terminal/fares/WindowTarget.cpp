/*
 * Stores a message target on a widget as a dynamic Qt property, so senders need only the widget
 * pointer to reach it.
 */
#include "terminal/fares/WindowTarget.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kTargetProperty = "kavloMessageTarget";
}

void SetWindowTarget(QWidget* window, platform::TargetId target)
{
    window->setProperty(kTargetProperty, QVariant::fromValue<qulonglong>(target));
}

platform::TargetId WindowTarget(const QWidget* window)
{
    if (!window) {
        return platform::kNoTarget;
    }
    // A widget that was never tagged returns an invalid QVariant, which converts to 0.
    return window->property(kTargetProperty).value<qulonglong>();
}

platform::LResult SendToWindow(const QWidget* window, uint32_t message, platform::WParam wParam,
                               platform::LParam lParam)
{
    const platform::TargetId target = WindowTarget(window);
    if (target == platform::kNoTarget) {
        return 0;
    }
    return platform::SendMessage(target, message, wParam, lParam);
}
