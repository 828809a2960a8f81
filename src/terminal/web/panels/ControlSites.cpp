/*
 * Gives a browser view the key filter, menu setting and window.external object of its site kind.
 * InstallControlSite hangs a CExternalChannel on the view and installs the script that builds
 * window.external in the page; the script answers plain values itself and sends calls to the
 * channel. The channel goes by the kind and, except for LoginSucc, checks the page's address
 * before it passes a call to the object of that kind. Installation comes before the view
 * navigates, so that the first page already finds the script.
 */
#include "terminal/web/panels/ControlSites.h"

#include "terminal/web/panels/ExternalChannel.h"
#include "terminal/web/panels/LccLog.h"
#include "terminal/web/panels/ScriptObjects.h"

#include "platform/browser/BrowserView.h"
#include "platform/qt/TextQt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QWebEnginePage>
#include <QWebEngineView>


namespace {

constexpr const char* kScriptName = "kavlo-external";

QString Json(const QJsonArray& values)
{
    return QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// The page's window.external of one kind. Values the page reads at once come in the script;
// calls go over the channel, queued until it is up. Only pages of the listed origins get it.
const char* const kExternalScript = R"JS(
(function (origins, kind, folder) {
  if (origins.indexOf(window.location.origin) < 0) return;
  var queue = [], target = null;
  function call(f) {
    if (target) { f(target); return; }
    queue.push(f);
    if (queue.length > 1) return;
    window.kavloReady.then(function (o) {
      target = o.external;
      var waiting = queue; queue = [];
      waiting.forEach(function (g) { g(target); });
    });
  }
  function valued(f, value) {
    f.valueOf = function () { return value; };
    f.toString = function () { return String(value); };
    return f;
  }
  var ext = {};
  if (kind === 'custom') {
    ext.GetExePath = valued(function () { return folder; }, folder);
    ext.Send2Kavlo = function () {
      var n = arguments.length, session = n > 1 ? Number(arguments[0]) | 0 : 0;
      var text = n > 1 ? String(arguments[1]) : n === 1 ? String(arguments[0]) : '';
      call(function (t) { t.Send2Kavlo(n, session, text); });
      return true;
    };
  } else if (kind === 'custom2') {
    ext.LoginSucc = valued(function (text) {
      if (arguments.length) call(function (t) { t.LoginSucc(String(text)); });
      return true;
    }, true);
  } else if (kind === 'noerr') {
    ext.externalClose = function () { call(function (t) { t.externalClose(); }); };
  } else {
    ext.xxyyzz = 'Wibble';
  }
  var asked = false;
  var getter = function () {
    if (!asked) { asked = true; call(function (t) { t.Attach(); }); }
    return ext;
  };
  try { Object.defineProperty(window, 'external', { get: getter, configurable: true }); }
  catch (e) { window.external = ext; }
})(%1);
)JS";

// These words are compared in kExternalScript and must match it. "style" is not tested there: a
// name the script does not know gets the same object as the style kind.
const char* KindName(ControlSiteKind kind)
{
    switch (kind) {
    case ControlSiteKind::Custom: return "custom";
    case ControlSiteKind::Custom2: return "custom2";
    case ControlSiteKind::NoErrMsg: return "noerr";
    case ControlSiteKind::Style: break;
    }
    return "style";
}

} // namespace

bool IsSwallowedPanelKey(const QKeyEvent& key)
{
    if (key.key() == Qt::Key_F5)
        return true;
    // F5 is swallowed with or without modifiers. The letters need Ctrl, but further modifiers do
    // not matter, so Ctrl+Shift+N is swallowed too.
    if (!(key.modifiers() & Qt::ControlModifier))
        return false;
    return key.key() == Qt::Key_O || key.key() == Qt::Key_P || key.key() == Qt::Key_N;
}

CExternalChannel::CExternalChannel(platform::BrowserView& view, ControlSiteKind kind, QWidget* host)
    : QObject(&view), m_view(view), m_kind(kind), m_host(host)
{
}

QString CExternalChannel::DocumentScript() const
{
    QJsonArray origins;
    for (const QString& origin : platform::TrustedOriginTexts())
        origins.append(origin);
    const QString folder = m_kind == ControlSiteKind::Custom ? CustDisp().GetExePath() : QString();
    // For one origin this is [["o"],"custom","C:/x"]; without the outer brackets it is the
    // argument list (origins, kind, folder) of the script's function.
    const QString args = Json(QJsonArray{origins, QString::fromLatin1(KindName(m_kind)), folder});
    // The arguments travel as JSON data: the array's brackets go, its items stay.
    return QString::fromUtf8(kExternalScript).arg(args.mid(1, args.size() - 2));
}

bool CExternalChannel::PageTrusted(const char* call) const
{
    // The view's address is read at the time of the call: the script checked the origin when its
    // document began, but a queued call can arrive after the view has moved on.
    const QUrl page = m_view.Url();
    if (platform::IsTrustedPageUrl(page))
        return true;
    WriteLccLog(std::string("window.external.") + call + " refused: " + platform::QStringToGbk(page.toString()));
    return false;
}

void CExternalChannel::Attach()
{
    if (!PageTrusted("GetExternal"))
        return;
    // The script calls this once per document, at the first read of window.external. The objects
    // are shared by the views of a kind, so the page that touched it last sets the host.
    switch (m_kind) {
    case ControlSiteKind::Custom:
        CustDisp().SetHost(m_host);
        if (IScriptHost* host = ScriptHost())
            host->SetScriptView(&m_view);
        break;
    case ControlSiteKind::Custom2: LoginDisp().SetHost(m_host); break;
    case ControlSiteKind::NoErrMsg: NoErrDisp().SetHost(m_host); break;
    case ControlSiteKind::Style: break;
    }
}

void CExternalChannel::Send2Kavlo(int count, int session, const QString& text)
{
    // The kind is tested first, so a call meant for another kind ends without a log line. `count`
    // is the page's own argument count; with fewer than two the script sends session 0.
    if (m_kind == ControlSiteKind::Custom && PageTrusted("Send2Kavlo"))
        CustDisp().Send2Kavlo(m_view.Url().toString(), count, session, text);
}

void CExternalChannel::LoginSucc(const QString& text)
{
    // The login dialog holds its own, narrower rule: only its login origin is heard.
    if (m_kind == ControlSiteKind::Custom2)
        LoginDisp().LoginSucc(text);
}

void CExternalChannel::externalClose()
{
    if (m_kind == ControlSiteKind::NoErrMsg && PageTrusted("externalClose"))
        NoErrDisp().externalClose();
}

void InstallControlSite(platform::BrowserView& view, ControlSiteKind kind, QWidget* host, std::function<void()> ctrlN)
{
    if (kind == ControlSiteKind::Custom)
        WriteLccLog("pSite->m_pwndHost = m_pwndHost; " + LccHexAddress(host));
    if (kind != ControlSiteKind::Style) {
        view.SetKeyFilter([ctrlN = std::move(ctrlN)](const QKeyEvent& key) {
            if (!IsSwallowedPanelKey(key))
                return false;
            // Only the first press runs the command; the release and the repeats of a held key are
            // swallowed without opening more windows.
            if (ctrlN && key.type() == QEvent::KeyPress && key.key() == Qt::Key_N && !key.isAutoRepeat())
                ctrlN();
            return true;
        });
    }
    view.SetContextMenuEnabled(kind != ControlSiteKind::Style);
    // The view is the channel's QObject parent and deletes it, which also ends the loadStarted
    // connection below.
    auto* channel = new CExternalChannel(view, kind, host);
    // The script reaches the channel as o.external, so this name must stay the same there.
    view.AddScriptObject(QStringLiteral("external"), channel);
    view.SetDocumentScript(QString::fromLatin1(kScriptName), channel->DocumentScript());
    // Each load takes the origins and the folder as they are then.
    QObject::connect(view.WebView()->page(), &QWebEnginePage::loadStarted, channel, [&view, channel] {
        view.SetDocumentScript(QString::fromLatin1(kScriptName), channel->DocumentScript());
    });
}
