#include "FirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QWidget>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

class FirstPaintFilter : public QObject {
public:
    explicit FirstPaintFilter(std::string path) : QObject(qApp), m_path(std::move(path)) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window())) {
            m_done = true;
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd >= 0) {
                static const char kLine[] = "painted\n";
                [[maybe_unused]] const ssize_t written = ::write(fd, kLine, sizeof kLine - 1);
                ::close(fd);
            }
            qApp->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::string m_path;
    bool m_done = false;
};

} // namespace

void ReportFirstPaintFromEnvironment()
{
    const char* path = std::getenv("KAVLO_FIRST_PAINT_FILE");
    if (!path || !*path || !qApp) {
        return;
    }
    qApp->installEventFilter(new FirstPaintFilter(path));
}
