#include "platform/qt/KeyScript.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

constexpr int kPollMs = 50;
constexpr int kDefaultGapMs = 1000;

QWidget* KeyTarget()
{
    if (QWidget* focus = QApplication::focusWidget()) {
        return focus;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        return modal;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

void PressNext(QStringList keys, int gapMs)
{
    QWidget* target = KeyTarget();
    if (!target) {
        QTimer::singleShot(kPollMs, qApp, [keys, gapMs] { PressNext(keys, gapMs); });
        return;
    }
    const QKeySequence sequence = QKeySequence::fromString(keys.takeFirst());
    if (sequence.isEmpty()) {
        std::fprintf(stderr, "KAVLO_KEY_SCRIPT names an unknown key\n");
    } else {
        const QKeyCombination combination = sequence[0];
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        QApplication::sendEvent(target, &press);
        if (QWidget* again = KeyTarget()) {
            QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
            QApplication::sendEvent(again, &release);
        }
    }
    if (!keys.isEmpty()) {
        QTimer::singleShot(gapMs, qApp, [keys, gapMs] { PressNext(keys, gapMs); });
    }
}

} // namespace

bool StartKeyScriptFromEnvironment()
{
    const char* script = std::getenv("KAVLO_KEY_SCRIPT");
    if (!script || !qApp) {
        return false;
    }
    const QStringList keys = QString::fromLatin1(script).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (keys.isEmpty()) {
        return false;
    }
    int gapMs = kDefaultGapMs;
    if (const char* gap = std::getenv("KAVLO_KEY_SCRIPT_GAP_MS")) {
        gapMs = std::max(0, std::atoi(gap));
    }
    QTimer::singleShot(kPollMs, qApp, [keys, gapMs] { PressNext(keys, gapMs); });
    return true;
}

} // namespace platform
