#pragma once
// Answering a modal dialog a case opens: the case's call blocks in the dialog's own loop, so
// a timer looks for the dialog and drives it from there.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace shelltest {

// Calls `act` once with the next modal dialog of type D, looking every 10 ms. It gives up
// after 30 s, so a dialog that never comes cannot be answered by a later case.
template <typename D>
void WhenModal(std::function<void(D&)> act)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
        auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!dialog && clock->elapsed() < 30000)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (dialog)
            act(*dialog);
    });
    timer->start();
}

} // namespace shelltest
