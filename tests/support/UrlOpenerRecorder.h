#pragma once
// Stands in for the desktop's URL opener while it lives: every URL of its schemes that the
// program hands to QDesktopServices is recorded, and none is opened. UI thread only.

#include <QObject>
#include <QString>
#include <QUrl>

#include <initializer_list>
#include <vector>

namespace testsupport {

class UrlOpenerRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlOpenerRecorder(std::initializer_list<const char*> schemes);
    ~UrlOpenerRecorder() override;
    const std::vector<QString>& Opened() const { return m_opened; }

public slots:
    void Open(const QUrl& url);

private:
    std::vector<QString> m_schemes;
    std::vector<QString> m_opened;
};

} // namespace testsupport
