/*
 * Shows the start-up picture and takes it down again on a timer or at the first press.
 * ShowSplashScreen creates the window on the heap and keeps it in g_splash, a pointer that empties
 * itself when the widget dies; the window's application-wide event filter and its timer both end
 * in HideSplashScreen. EnableSplashScreen has to be called first, as showing is off by default.
 */
#include "printserver/common/qt/SplashWnd.h"

#include "platform/Paths.h"

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>

namespace {

bool g_enabled = false;
std::string g_fileName;
QPointer<CSplashWnd> g_splash;

constexpr int kShowMs = 1000;

bool IsPress(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::KeyPress:
        return true;
    default:
        return false;
    }
}

} // namespace

void CSplashWnd::EnableSplashScreen(bool enable)
{
    g_enabled = enable;
}

void CSplashWnd::ShowSplashScreen(const std::string& fileName, QWidget* parentFrame)
{
    g_fileName = fileName;
    // The name is stored even when nothing is shown; a second call while a splash is up leaves the
    // first picture in place.
    if (!g_enabled || g_splash) {
        return;
    }
    CDibBitmap bitmap;
    if (!bitmap.LoadFromFile(platform::ProgramFile(g_fileName))) {
        return;
    }
    g_splash = new CSplashWnd(std::move(bitmap), parentFrame);
}

CSplashWnd* CSplashWnd::Current()
{
    return g_splash.data();
}

bool CSplashWnd::PreTranslateAppMessage(QEvent* event)
{
    if (!g_splash || !event || !IsPress(event->type())) {
        return false;
    }
    HideSplashScreen();
    return true;
}

void CSplashWnd::HideSplashScreen()
{
    if (!g_splash) {
        return;
    }
    CSplashWnd* splash = g_splash.data();
    // Cleared before the window goes, so Current() is null at once and a repeated call returns
    // early; deleteLater lets an event filter still running on this object finish first.
    g_splash.clear();
    QWidget* frame = splash->m_frame;
    splash->hide();
    splash->deleteLater();
    if (frame) {
        frame->repaint();
    }
}

CSplashWnd::CSplashWnd(CDibBitmap bitmap, QWidget* parentFrame)
    : QWidget(parentFrame, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_bitmap(std::move(bitmap)), m_frame(parentFrame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::ArrowCursor);
    setFixedSize(m_bitmap.Size());
    QScreen* screen = parentFrame && parentFrame->screen() ? parentFrame->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // On a 1920x1080 screen at the origin a 400x300 picture goes to (959 - 199, 539 - 149),
        // that is (760, 390).
        move(screen->geometry().center() - rect().center());
    }
    // Every press of the application passes here first while the picture shows.
    qApp->installEventFilter(this);
    m_timer.start(kShowMs, this);
    show();
}

CSplashWnd::~CSplashWnd()
{
    qApp->removeEventFilter(this);
    if (g_splash == this) {
        g_splash.clear();
    }
}

void CSplashWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_bitmap.Image());
}

void CSplashWnd::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId()) {
        // QBasicTimer repeats until stopped, and one firing is enough.
        m_timer.stop();
        if (g_splash == this) {
            HideSplashScreen();
        }
    }
}

bool CSplashWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (g_splash == this && PreTranslateAppMessage(event)) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
