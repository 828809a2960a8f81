/*
 * Shows web pages in a widget built on Qt WebEngine, and keeps the state its pages share: one
 * profile, one request header for a loopback tunnel and a list of registered origins. Each view
 * joins an engine view, a page and a web channel; its setters store callbacks that the page and
 * the event filter consult later. SaveWebArchive uses a page without a view on the same profile,
 * so cookies and the request interceptor apply there too. The view does not consult the origin
 * list itself: callers query it, for instance from a navigation filter. Header and list each have
 * their own mutex.
 */
#include "BrowserView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QChildEvent>
#include <QFile>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPrinter>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <mutex>
#include <tuple>
#include <vector>

namespace platform {
namespace {

// Builds window.kavlo from the web channel once the page's document exists.
QString ChannelScript()
{
    QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString script;
    if (library.open(QIODevice::ReadOnly))
        script = QString::fromUtf8(library.readAll());
    // The channel answers asynchronously, so window.kavlo is not there yet when the page's first
    // scripts run. They wait for window.kavloReady, which resolves with the same objects.
    script += QStringLiteral(
        "\nwindow.kavloReady = new Promise(function (resolve) {"
        " new QWebChannel(qt.webChannelTransport, function (channel) {"
        " window.kavlo = channel.objects; resolve(channel.objects); }); });\n");
    return script;
}

// Compared field by field, which works because OriginOf has already lowered the case and filled in
// the port.
struct Origin {
    QString scheme;
    QString host;
    int port;
    bool operator==(const Origin& o) const { return std::tie(scheme, host, port) == std::tie(o.scheme, o.host, o.port); }
};

Origin OriginOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return {scheme, url.host().toLower(), url.port(defaultPort)};
}

std::mutex g_originMutex;
// Returns a reference to the shared list, so the caller must hold g_originMutex for as long as it
// uses it.
std::vector<Origin>& RegisteredOrigins()
{
    static std::vector<Origin> origins;
    return origins;
}

} // namespace

// The page asks these two callbacks, which BrowserView's setters write directly. While unset, they
// let every navigation pass and refuse every new window.
class BrowserView::Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
    NavigationFilter filter;
    BrowserView::NewWindowHandler newWindow;

protected:
    QWebEnginePage* createWindow(WebWindowType) override
    {
        // Handing back another view's page makes the engine open the new window there; null means
        // no window is opened.
        BrowserView* target = newWindow ? newWindow() : nullptr;
        return target ? target->m_page : nullptr;
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // Navigations inside frames are not put to the filter.
        if (!isMainFrame || !filter)
            return true;
        // The second argument is true for a clicked link or a typed address and false for the
        // rest, such as redirects, form submissions and reloads.
        return filter(url, type == NavigationTypeLinkClicked || type == NavigationTypeTyped);
    }
};

namespace {
// Becomes null by itself when the application deletes the profile, so later calls do not see a
// stale pointer.
QPointer<QWebEngineProfile> g_profile;

// The three values are written and read under the mutex as a set, so a request cannot get the name
// of one setting with the value of another.
struct TunnelHeader {
    std::mutex mutex;
    QUrl origin;
    QByteArray name, value;
};
TunnelHeader& TheTunnelHeader()
{
    static TunnelHeader header;
    return header;
}

// 127.0.0.1 and localhost name the one loopback listener.
bool IsTunnelOrigin(const QUrl& url, const QUrl& origin)
{
    if (!url.isValid() || url.scheme().toLower() != origin.scheme().toLower() ||
        url.port(80) != origin.port(80))
        return false;
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
}

class TunnelHeaderInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        TunnelHeader& header = TheTunnelHeader();
        std::lock_guard lock(header.mutex);
        // An empty value switches the header off, so setting one is how a caller withdraws it.
        if (header.value.isEmpty() || !IsTunnelOrigin(info.requestUrl(), header.origin))
            return;
        // Another page may point its requests at the tunnel: only its own pages and the
        // program's navigations speak for the agent.
        const QUrl initiator = info.initiator();
        if (initiator.isEmpty() || IsTunnelOrigin(initiator, header.origin))
            info.setHttpHeader(header.name, header.value);
    }
};
} // namespace

// Made on the first call, which needs the application object to exist already.
QWebEngineProfile* BrowserProfile()
{
    // Off the record, owned by the application so it outlives every page.
    if (!g_profile) {
        g_profile = new QWebEngineProfile(QCoreApplication::instance());
        // The profile does not take ownership of an interceptor, so parenting it to the profile is
        // what gets it deleted.
        g_profile->setUrlRequestInterceptor(new TunnelHeaderInterceptor(g_profile));
    }
    return g_profile;
}

void BrowserView::SetTunnelRequestHeader(const QUrl& origin, const QByteArray& name, const QByteArray& value)
{
    TunnelHeader& header = TheTunnelHeader();
    std::lock_guard lock(header.mutex);
    header.origin = origin;
    header.name = name;
    header.value = value;
}

// Removes only cookies without an expiry date; those with one remain in the profile.
void EndBrowserSession()
{
    // Without a view made so far there is no session to end (and no engine to start).
    if (g_profile)
        g_profile->cookieStore()->deleteSessionCookies();
}

// Blocks the caller in a nested event loop while the page loads, is saved and comes back as a
// download. Other events are still handled meanwhile, so callers must be ready for re-entry. error
// is written only on failure.
bool SaveWebArchive(const QUrl& url, const QString& path, QString* error, int timeoutMs)
{
    QWebEnginePage page(BrowserProfile());
    QEventLoop loop;
    QString failure;
    bool saved = false;
    // Every outcome ends here, be it a failed load, the end of the download or the timeout. The
    // connections and the timer use loop as their context object, so they end with it and cannot
    // touch these locals after the return.
    auto finish = [&](bool ok, const QString& why) {
        saved = ok;
        failure = why;
        loop.quit();
    };
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
        if (!ok) {
            finish(false, QStringLiteral("The page did not load: ") + url.toString());
            return;
        }
        // An older file at the path goes first, so it cannot be taken for the new archive.
        QFile::remove(path);
        page.save(path, QWebEngineDownloadRequest::MimeHtmlSaveFormat);
    });
    // The save comes back as this page's download, accepted with the path already set.
    const QMetaObject::Connection downloads = QObject::connect(
        BrowserProfile(), &QWebEngineProfile::downloadRequested, &loop, [&](QWebEngineDownloadRequest* request) {
            // The profile is shared, so downloads of other pages arrive here as well and are left
            // to their own handlers.
            if (request->page() != &page || !request->isSavePageDownload())
                return;
            // request is captured by value because the parameter is gone by the time
            // isFinishedChanged calls this.
            auto done = [&, request] {
                if (request->state() == QWebEngineDownloadRequest::DownloadCompleted)
                    finish(true, {});
                else
                    finish(false, request->interruptReasonString());
            };
            // A download that has already ended will not signal again; without this check the loop
            // would wait for the timeout.
            if (request->isFinished()) {
                done();
                return;
            }
            QObject::connect(request, &QWebEngineDownloadRequest::isFinishedChanged, &loop, done);
            if (request->state() == QWebEngineDownloadRequest::DownloadRequested)
                request->accept();
        });
    // One limit covers loading and saving together.
    QTimer::singleShot(timeoutMs, &loop, [&] { finish(false, QStringLiteral("The page was not saved in time")); });
    page.load(url);
    loop.exec();
    // The profile outlives this call, so its connection is cut explicitly.
    QObject::disconnect(downloads);
    if (!saved && error)
        *error = failure;
    return saved;
}

// The page is a child of the view and the channel a child of the page, so deleting the page takes
// the channel with it.
BrowserView::BrowserView(QWidget* parent)
    : QWidget(parent), m_view(new QWebEngineView(this)), m_page(new Page(BrowserProfile(), m_view)),
      m_channel(new QWebChannel(m_page))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    QWebEngineScript channel;
    channel.setName(QStringLiteral("kavlo-channel"));
    channel.setSourceCode(ChannelScript());
    // Runs before the page's own scripts and in their world, so they find window.kavloReady in
    // place.
    channel.setInjectionPoint(QWebEngineScript::DocumentCreation);
    channel.setWorldId(QWebEngineScript::MainWorld);
    channel.setRunsOnSubFrames(false);
    m_page->scripts().insert(channel);
    // Must be the same world as the script above, or qt.webChannelTransport would not be visible
    // to it.
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    m_view->setPage(m_page);
    // Keys reach the page through a child the engine makes in the view: each is watched.
    m_view->installEventFilter(this);
    // Children that exist before the filter is installed cause no ChildAdded event here, so they
    // are picked up by hand.
    for (QObject* child : m_view->children())
        WatchKeys(child);
    connect(m_page, &QWebEnginePage::loadFinished, this, &BrowserView::loadFinished);
    connect(m_page, &QWebEnginePage::titleChanged, this, &BrowserView::titleChanged);
    // The callback is moved out and the member cleared before the call, so done may start the next
    // Print. The explicit null is needed because a moved-from std::function has no specified
    // content.
    const auto printed = [this](bool ok) {
        std::function<void(bool)> done = std::move(m_printDone);
        m_printDone = nullptr;
        if (done)
            done(ok);
    };
    connect(m_view, &QWebEngineView::printFinished, this, printed);
    connect(m_view, &QWebEngineView::pdfPrintingFinished, this, [printed](const QString&, bool ok) { printed(ok); });
}

// One job runs at a time. A second request, or one without a printer, is answered with false at
// once. The printer must stay alive until done is called.
void BrowserView::Print(QPrinter* printer, std::function<void(bool ok)> done)
{
    if (m_printDone || !printer) {
        if (done)
            done(false);
        return;
    }
    // m_printDone also marks a job as running, so a caller without a callback gets an empty one
    // that still keeps the view busy.
    m_printDone = done ? std::move(done) : [](bool) {};
    // A printer that writes a PDF file gets the engine's own PDF, its text kept as text;
    // a device gets the pages painted.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        m_view->printToPdf(printer->outputFileName(), printer->pageLayout(), printer->pageRanges());
    else
        m_view->print(printer);
}

BrowserView::~BrowserView()
{
    // The page goes before the view that shows it.
    m_view->setPage(nullptr);
    // Deleting the page also takes it off the view's list of children, so the view does not delete
    // it a second time.
    delete m_page;
}

void BrowserView::Navigate(const QUrl& url) { m_page->load(url); }
QUrl BrowserView::Url() const { return m_page->url(); }
QString BrowserView::Title() const { return m_page->title(); }
void BrowserView::SetNavigationFilter(NavigationFilter filter) { m_page->filter = std::move(filter); }

void BrowserView::SetKeyFilter(KeyFilter filter) { m_keyFilter = std::move(filter); }

// Helper objects that are not widgets receive no keys and are passed over. Calling this twice for
// one child does no harm, since Qt moves an installed filter instead of adding it again.
void BrowserView::WatchKeys(QObject* child)
{
    if (child->isWidgetType())
        child->installEventFilter(this);
}

bool BrowserView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        // ChildAdded can come while the child is still being constructed; ChildPolished follows
        // later, so both are used.
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
            WatchKeys(static_cast<QChildEvent*>(event)->child());
        return QWidget::eventFilter(watched, event);
    }
    // Qt sends ShortcutOverride before KeyPress, so the filter can be asked twice about one
    // stroke. Accepting the override keeps the key from firing a shortcut elsewhere, and returning
    // true keeps it from the page.
    if (m_keyFilter && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        m_keyFilter(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BrowserView::SetContextMenuEnabled(bool on)
{
    m_view->setContextMenuPolicy(on ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}

bool BrowserView::IsContextMenuEnabled() const { return m_view->contextMenuPolicy() != Qt::NoContextMenu; }

// One script is kept per name, so a second call replaces the first. It takes effect with the next
// document; the one on show is not changed.
void BrowserView::SetDocumentScript(const QString& name, const QString& source)
{
    QWebEngineScriptCollection& scripts = m_page->scripts();
    // find returns a list of its own, so removing from the collection inside the loop is fine.
    for (const QWebEngineScript& old : scripts.find(name))
        scripts.remove(old);
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts.insert(script);
}

void BrowserView::SetNewWindowHandler(NewWindowHandler handler) { m_page->newWindow = std::move(handler); }

// For the name show and the argument a"b the script ends in (["show","a\"b"]), so quotes cannot
// break out of the string. The name is looked up directly on window, so a dotted path is not
// resolved. done receives false when there is no such function.
void BrowserView::CallFunction(const QString& name, const QString& argument, std::function<void(bool)> done)
{
    // Name and argument travel as JSON data; the script text itself is fixed.
    const QString call = QString::fromUtf8(QJsonDocument(QJsonArray{name, argument}).toJson(QJsonDocument::Compact));
    const QString script = QStringLiteral(
                               "(function (call) { var f = window[call[0]];"
                               " if (typeof f !== 'function') return false; f(call[1]); return true; })(") +
                           call + QStringLiteral(")");
    // Answers later through the event loop. A script that throws gives an invalid result, which
    // toBool turns into false.
    m_page->runJavaScript(script, QWebEngineScript::MainWorld, [done = std::move(done)](const QVariant& result) {
        if (done)
            done(result.toBool());
    });
}

// The object appears as window.kavlo[name]. The page receives the list when its channel connects,
// so register before navigating.
void BrowserView::AddScriptObject(const QString& name, QObject* object) { m_channel->registerObject(name, object); }

bool IsTrustedPageUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const Origin origin = OriginOf(url);
    if (origin.scheme == QLatin1String("http") && origin.host == QLatin1String("127.0.0.1") &&
        (origin.port == 4000 || origin.port == 8000))
        return true;
    std::lock_guard lock(g_originMutex);
    for (const Origin& known : RegisteredOrigins())
        if (known == origin)
            return true;
    return false;
}

QStringList TrustedOriginTexts()
{
    const auto text = [](const Origin& o) {
        const int defaultPort = o.scheme == QLatin1String("https") ? 443 : 80;
        return o.scheme + QStringLiteral("://") + o.host +
               (o.port == defaultPort ? QString() : QStringLiteral(":") + QString::number(o.port));
    };
    // These repeat the ports built into IsTrustedPageUrl; a change there has to be made here too.
    QStringList list{QStringLiteral("http://127.0.0.1:4000"), QStringLiteral("http://127.0.0.1:8000")};
    std::lock_guard lock(g_originMutex);
    for (const Origin& known : RegisteredOrigins())
        list << text(known);
    return list;
}

bool IsSameOrigin(const QUrl& a, const QUrl& b)
{
    // Without the host test any two file URLs would be equal, as both reduce to {file, "", 80}.
    return a.isValid() && b.isValid() && !a.host().isEmpty() && OriginOf(a) == OriginOf(b);
}

void RegisterTrustedOrigin(const QUrl& url)
{
    // A URL without a host is refused, since {file, "", 80} in the list would match every local
    // file.
    if (!url.isValid() || url.host().isEmpty())
        return;
    // The search and the insertion share one lock, so two threads cannot both add the same origin.
    std::lock_guard lock(g_originMutex);
    const Origin origin = OriginOf(url);
    for (const Origin& known : RegisteredOrigins())
        if (known == origin)
            return;
    RegisteredOrigins().push_back(origin);
}

// Empties only the registered list; the two built-in loopback origins remain in force.
void ResetTrustedOriginsForTests()
{
    std::lock_guard lock(g_originMutex);
    RegisteredOrigins().clear();
}

} // namespace platform
