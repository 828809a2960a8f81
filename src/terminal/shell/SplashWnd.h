#pragma once
// CSplashWnd: the start-up picture, a frameless top-most window centred on the screen that
// ends itself after its time, on a key or on a mouse button (the event is swallowed).
// Create() decides whether it shows at all; the window deletes itself. UI thread only.

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    // The live splash, if any (tests).
    static CSplashWnd* Current();

    // Shows picture `bitmapId` for `milliseconds` unless `showSplash` (the splash option of
    // the other settings) is 0 or the picture is missing. Returns the window, or null.
    static CSplashWnd* Create(uint32_t bitmapId, int milliseconds, bool showSplash);

    // Starts decoding picture `bitmapId` on a worker thread while start-up goes on, so the
    // next Create() for it takes the picture ready instead of decoding it then.
    static void DecodeAhead(uint32_t bitmapId);

    int DisplayTime() const { return m_milliseconds; }
    int TimerId() const { return m_timerId; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    CSplashWnd(QPixmap picture, int milliseconds);
    void End();

    QPixmap m_picture;
    int m_milliseconds = 0;
    int m_timerId = 0;
    static QPointer<CSplashWnd> s_current;
};
