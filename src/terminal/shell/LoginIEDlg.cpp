/*
 * Shows a web login page in a dialog and keeps the text the page hands back, if that page belongs
 * to the expected origin. The constructor makes the browser view and plants a script that forwards
 * the page's call to CLoginExternal, which passes it to OnLoginSucc. SetUrl, SetLoginOrigin and
 * SetProxy only store values; the first showEvent uses the address and proxy, so set those before
 * the dialog is shown.
 */
#include "LoginIEDlg.h"

#include "platform/browser/BrowserView.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"

#include <QNetworkProxy>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <cstdio>

namespace {

// Pages written for the login call window.external.LoginSucc(text); it goes over the web
// channel to CLoginExternal.
const char* const kExternalScript = R"(
(function () {
  var succ = function (text) {
    window.kavloReady.then(function (o) { o.external.LoginSucc(String(text)); });
  };
  try { window.external.LoginSucc = succ; } catch (e) {}
  if (!window.external || window.external.LoginSucc !== succ)
    Object.defineProperty(window, 'external', { value: { LoginSucc: succ }, configurable: true });
})();
)";

} // namespace

QNetworkProxy LoginProxyFor(const MUL_KAVLO_INFO& terminal, const PROXY_INFO& proxy)
{
    if (!terminal.UseProxy)
        return QNetworkProxy(QNetworkProxy::NoProxy);
    const auto type = proxy.Type == 0 ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    const int port = proxy.Type == 1 ? proxy.ServerPort[1] : proxy.ServerPort[0];
    // The cast keeps the low 16 bits of the port, so a stored 65616 would become 80.
    QNetworkProxy result(type, platform::GbkToQString(proxy.ProxyName), static_cast<quint16>(port));
    if (proxy.NeedCerti) {
        result.setUser(platform::GbkToQString(proxy.UserName));
        result.setPassword(platform::GbkToQString(proxy.Password));
    }
    return result;
}

CLoginIEDlg::CLoginIEDlg(QWidget* parent) : QDialog(parent)
{
    if (!platform::BuildDialog(*this, kTemplateId))
        resize(800, 600);
    // The template's browser control is only a place: the view takes its id.
    delete platform::GetDlgItem(this, kBrowserId);
    m_browser = new platform::BrowserView(this);
    platform::SetDlgCtrlID(m_browser, kBrowserId);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    // The script object is a child of the dialog it refers to, so it is destroyed with the dialog
    // at the latest.
    m_browser->AddScriptObject(QStringLiteral("external"), new CLoginExternal(*this));
    QWebEngineScript external;
    external.setName(QStringLiteral("kavlo-login-external"));
    external.setSourceCode(QString::fromUtf8(kExternalScript));
    // Runs before the page's own scripts, so LoginSucc is in place when they call it. It must be
    // in the main world, because an isolated world's changes to window are not seen by the page.
    external.setInjectionPoint(QWebEngineScript::DocumentCreation);
    external.setWorldId(QWebEngineScript::MainWorld);
    external.setRunsOnSubFrames(false);
    m_browser->WebView()->page()->scripts().insert(external);
}

CLoginIEDlg::~CLoginIEDlg() = default;

void CLoginIEDlg::SetUrl(const QString& url)
{
    m_url = url;
    // An origin already set is kept. SetLoginOrigin can therefore come before or after this call,
    // and a second SetUrl changes the page but not the origin.
    if (m_loginOrigin.isEmpty())
        m_loginOrigin = QUrl(url);
}

void CLoginIEDlg::SetLoginOrigin(const QUrl& origin) { m_loginOrigin = origin; }

void CLoginIEDlg::SetProxy(const MUL_KAVLO_INFO& terminal, const PROXY_INFO& proxy)
{
    m_terminal = terminal;
    m_proxy = proxy;
    m_proxyGiven = true;
}

void CLoginIEDlg::ApplyProxy() const { QNetworkProxy::setApplicationProxy(LoginProxyFor(m_terminal, m_proxy)); }

void CLoginIEDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; only the first showing sets the proxy and loads the
    // page.
    if (m_navigated)
        return;
    m_navigated = true;
    bool proxyChanged = false;
    if (m_proxyGiven) {
        const QNetworkProxy wanted = LoginProxyFor(m_terminal, m_proxy);
        // Compared before the new proxy is set, since afterwards the two would be equal.
        proxyChanged = !(wanted == QNetworkProxy::applicationProxy());
        QNetworkProxy::setApplicationProxy(wanted);
    }
    if (proxyChanged) {
        // The engine takes a changed proxy only after a request asked for one: a first load
        // that failed on the old way is made once more on the new.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(m_browser, &platform::BrowserView::loadFinished, this, [this, connection](bool ok) {
            // Disconnected on the first result, before any reload, so a second failure cannot
            // start an endless round of retries.
            disconnect(*connection);
            if (!ok)
                m_browser->Navigate(QUrl(m_url));
        });
    }
    // Starts after the handler is connected, so the result of this first load reaches it.
    m_browser->Navigate(QUrl(m_url));
}

void CLoginIEDlg::OnLoginSucc(const QString& text)
{
    const QUrl page = m_browser->Url();
    if (!platform::IsSameOrigin(page, m_loginOrigin)) {
        // Another site's page (or one it led to) could otherwise hand in a host of its choice.
        const std::string line = "Web login answer refused from " + page.toString().toStdString();
        if (m_log)
            m_log(line);
        else
            std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    // Stored before accept() ends the modal run, because the caller reads Result() once that
    // returns.
    m_result = text;
    accept();
}
