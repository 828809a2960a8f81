#include "SplashWnd.h"

#include "platform/Resources.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include <future>
#include <optional>
#include <string>

QPointer<CSplashWnd> CSplashWnd::s_current;

namespace {

// A picture of the resource library as an image: decoding it needs no UI thread.
QImage DecodePicture(uint32_t bitmapId)
{
    QImage image;
    if (std::optional<std::string> bytes = platform::LoadPicture(bitmapId)) {
        image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
    }
    return image;
}

struct Ahead {
    uint32_t bitmapId = 0;
    std::future<QImage> image;
};

Ahead& DecodedAhead()
{
    static Ahead ahead;
    return ahead;
}

} // namespace

CSplashWnd* CSplashWnd::Current() { return s_current.data(); }

void CSplashWnd::DecodeAhead(uint32_t bitmapId)
{
    Ahead& ahead = DecodedAhead();
    ahead.bitmapId = bitmapId;
    ahead.image = std::async(std::launch::async, DecodePicture, bitmapId);
}

CSplashWnd* CSplashWnd::Create(uint32_t bitmapId, int milliseconds, bool showSplash)
{
    Ahead& ahead = DecodedAhead();
    const bool decoded = ahead.image.valid() && ahead.bitmapId == bitmapId;
    QImage image = decoded ? ahead.image.get() : QImage();
    if (!showSplash) {
        return nullptr;
    }
    QPixmap picture = QPixmap::fromImage(decoded ? std::move(image) : DecodePicture(bitmapId));
    if (picture.isNull()) {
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
