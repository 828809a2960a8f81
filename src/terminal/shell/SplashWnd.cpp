#include "SplashWnd.h"

#include "platform/qt/ResourcesQt.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

QPointer<CSplashWnd> CSplashWnd::s_current;

CSplashWnd* CSplashWnd::Current() { return s_current.data(); }

CSplashWnd* CSplashWnd::Create(uint32_t bitmapId, int milliseconds, bool showSplash)
{
    QPixmap picture = platform::LoadPixmap(bitmapId);
    if (!showSplash || picture.isNull()) {
        return nullptr;
    }
    auto* splash = new CSplashWnd(std::move(picture), milliseconds);
    s_current = splash;
    splash->show();
    splash->raise();
    return splash;
}

CSplashWnd::CSplashWnd(QPixmap picture, int milliseconds)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(std::move(picture)), m_milliseconds(milliseconds)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(m_picture.size());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    m_timerId = startTimer(m_milliseconds);
}

void CSplashWnd::End()
{
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    close();
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}

void CSplashWnd::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    End();
}

void CSplashWnd::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    End();
}

void CSplashWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId) {
        End();
    }
}
