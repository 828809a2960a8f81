#pragma once
// CSplashWnd: the print programs' start-up picture, a borderless window over the main frame
// that shows one BMP file of the program folder for a second, or until the first key or mouse
// press anywhere in the application, which it takes for itself. One splash window per
// process; nothing shows unless the application enabled it.

#include "printserver/common/qt/DibBitmap.h"

#include <QBasicTimer>
#include <QWidget>

#include <string>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    static void EnableSplashScreen(bool enable);
    // Stores the file name; when enabled and no splash shows, shows the picture read from the
    // program folder. A missing or broken file shows nothing and says nothing.
    static void ShowSplashScreen(const std::string& fileName, QWidget* parentFrame);
    // The splash window while it shows, else null.
    static CSplashWnd* Current();
    // True when `event` was a key or mouse press taken by the splash, which then hides.
    static bool PreTranslateAppMessage(QEvent* event);
    static void HideSplashScreen();

    ~CSplashWnd() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSplashWnd(CDibBitmap bitmap, QWidget* parentFrame);

    CDibBitmap m_bitmap;
    QWidget* m_frame = nullptr;
    QBasicTimer m_timer;
};
