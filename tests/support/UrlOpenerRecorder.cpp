#include "support/UrlOpenerRecorder.h"

#include <QDesktopServices>

namespace testsupport {

UrlOpenerRecorder::UrlOpenerRecorder(std::initializer_list<const char*> schemes)
{
    for (const char* scheme : schemes) {
        m_schemes.push_back(QString::fromLatin1(scheme));
        QDesktopServices::setUrlHandler(m_schemes.back(), this, "Open");
    }
}

UrlOpenerRecorder::~UrlOpenerRecorder()
{
    for (const QString& scheme : m_schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

void UrlOpenerRecorder::Open(const QUrl& url)
{
    m_opened.push_back(url.toString());
}

} // namespace testsupport
