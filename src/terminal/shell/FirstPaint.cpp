#include "FirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

class FirstPaintFilter : public QObject {
public:
    explicit FirstPaintFilter(int fd) : QObject(qApp), m_fd(fd) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_fd >= 0 && event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window())) {
            static const char kLine[] = "painted\n";
            [[maybe_unused]] const ssize_t written = ::write(m_fd, kLine, sizeof kLine - 1);
            ::close(m_fd);
            m_fd = -1;
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    int m_fd;
};

} // namespace

void ReportFirstPaintFromEnvironment()
{
    const char* text = std::getenv("KAVLO_FIRST_PAINT_FD");
    if (!text || !*text || !qApp) {
        return;
    }
    char* end = nullptr;
    const long fd = std::strtol(text, &end, 10);
    if (*end != '\0' || fd < 0 || fcntl(static_cast<int>(fd), F_GETFD) < 0) {
        return;
    }
    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);  // not handed on to programs started later
    qApp->installEventFilter(new FirstPaintFilter(static_cast<int>(fd)));
}
