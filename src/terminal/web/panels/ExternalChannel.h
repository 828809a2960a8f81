#pragma once
// The web-channel object behind one view's window.external: each call of the page arrives
// here and reaches the kind's process-wide object only while the view shows a trusted page.
// UI thread only.

#include "terminal/web/panels/ControlSites.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class CExternalChannel : public QObject {
    Q_OBJECT
public:
    CExternalChannel(platform::BrowserView& view, ControlSiteKind kind, QWidget* host);

    // The page touched window.external for the first time.
    Q_INVOKABLE void Attach();
    Q_INVOKABLE void Send2Kavlo(int count, int session, const QString& text);
    Q_INVOKABLE void LoginSucc(const QString& text);
    Q_INVOKABLE void externalClose();

    // The document script of this view's kind (built afresh: folder and origins can change).
    QString DocumentScript() const;

private:
    bool PageTrusted(const char* call) const;

    platform::BrowserView& m_view;
    ControlSiteKind m_kind;
    QPointer<QWidget> m_host;
};
