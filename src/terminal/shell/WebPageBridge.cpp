/*
 * Publishes itself to a page's script and turns the page's calls into app commands carrying the
 * view's current address; the view owns it as its QObject parent.
 */
#include "WebPageBridge.h"

#include "KavloApp.h"

#include "platform/browser/BrowserView.h"
#include "platform/qt/TextQt.h"

WebPageBridge::WebPageBridge(CKavloApp& app, platform::BrowserView& view) : QObject(&view), m_app(app), m_view(view)
{
    view.AddScriptObject(QStringLiteral("terminal"), this);
}

void WebPageBridge::SendWebCommand(int sessionId, const QString& text)
{
    m_app.SetRegisteredHtmlView(&m_view);
    m_app.SendWebCommand(m_view.Url().toString().toStdString(), sessionId, platform::QStringToGbk(text));
}
