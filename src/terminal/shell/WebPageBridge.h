#pragma once
// The terminal's object on a web page: published to the page's script as
// window.kavlo.terminal, it hands the page's commands to CKavloApp::SendWebCommand with the
// page's own address, so only trusted pages drive the sessions. UI thread only.

#include <QObject>
#include <QString>

class CKavloApp;
namespace platform {
class BrowserView;
}

class WebPageBridge : public QObject {
    Q_OBJECT
public:
    // Publishes itself on `view` (call before the view navigates).
    WebPageBridge(CKavloApp& app, platform::BrowserView& view);

    // The page's command: its view becomes the registered HTML view, which receives the
    // answers of CallPageScript.
    Q_INVOKABLE void SendWebCommand(int sessionId, const QString& text);

private:
    CKavloApp& m_app;
    platform::BrowserView& m_view;
};
