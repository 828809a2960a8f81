#pragma once
// BrowserView: the embedded web browser of the terminal's windows on Qt WebEngine. It
// navigates, lets its owner refuse a navigation before it starts, calls the page's script
// functions with their argument passed as JSON data (never spliced into script text), and
// publishes objects the page's script calls through Qt WebChannel: each one is a property of
// the page's `window.kavlo` once `window.kavloReady` (a promise) resolves. Every view shares
// one profile, so ending the browser session clears the session cookies of all of them.
// UI thread only.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QKeyEvent;
class QObject;
class QPrinter;
class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace platform {

class BrowserView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    void Navigate(const QUrl& url);
    QUrl Url() const;
    QString Title() const;
    // Runs before every navigation of the main frame (typed, clicked, scripted, redirected);
    // false cancels it. None set: every navigation goes ahead.
    using NavigationFilter = std::function<bool(const QUrl& url, bool userInitiated)>;
    void SetNavigationFilter(NavigationFilter filter);

    // Calls the page's global function `name` with one text argument. `done` (optional)
    // hears whether the page had such a function and called it.
    void CallFunction(const QString& name, const QString& argument, std::function<void(bool called)> done = {});
    // Publishes `object` (its slots, Q_INVOKABLE methods, properties and signals) to the
    // page's script as window.kavlo[name]; the view does not own it.
    void AddScriptObject(const QString& name, QObject* object);

    // Runs for each key pressed in the page; true swallows the key (the page never sees it).
    using KeyFilter = std::function<bool(const QKeyEvent& key)>;
    void SetKeyFilter(KeyFilter filter);
    // Off: a right click in the page opens no menu. On by default (the engine's own menu).
    void SetContextMenuEnabled(bool on);
    bool IsContextMenuEnabled() const;
    // A script of the view's own, run in the page's world when each main-frame document is
    // created, before the page's scripts; a later call with the same name replaces it.
    void SetDocumentScript(const QString& name, const QString& source);
    // The page asks for a new window (window.open, a target, a popup): the handler gives the
    // view that shows it, or null to refuse. None set: refused.
    using NewWindowHandler = std::function<BrowserView*()>;
    void SetNewWindowHandler(NewWindowHandler handler);

    // Prints the shown page on `printer`, which must live until `done` runs; the engine
    // prints no page header or footer. Printing runs after the call returns; `done` hears
    // whether it printed. A call while a print runs is refused: done(false) at once.
    void Print(QPrinter* printer, std::function<void(bool ok)> done);
    bool IsPrinting() const { return static_cast<bool>(m_printDone); }

    QWebEngineView* WebView() const { return m_view; }

    // Requests of the shared profile to `origin` (its scheme and port, host 127.0.0.1 or
    // localhost) carry header `name` with `value` when the program itself navigates there (no
    // initiator) or a page of that origin asks; a request any other page starts goes without
    // it. An empty value ends it. Any thread; the engine is not started by it.
    static void SetTunnelRequestHeader(const QUrl& origin, const QByteArray& name, const QByteArray& value);

signals:
    void loadFinished(bool ok);
    void titleChanged(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Page;
    void WatchKeys(QObject* child);
    QWebEngineView* m_view;
    Page* m_page;
    QWebChannel* m_channel;
    KeyFilter m_keyFilter;
    std::function<void(bool)> m_printDone;
};

// The one profile of every view (off the record: nothing is written to disk).
QWebEngineProfile* BrowserProfile();
// Ends the browser session: the session cookies of that profile are deleted.
void EndBrowserSession();

// Loads `page` into a hidden page of that profile and saves it complete as one MHTML file
// at `path` (multipart/related: the page and the pictures and style sheets it loaded),
// overwriting it. Runs the event loop until the file is written or the engine gives up
// (`timeoutMs`); false with *error set when the page does not load or the save fails.
bool SaveWebArchive(const QUrl& page, const QString& path, QString* error = nullptr, int timeoutMs = 60000);

// Pages allowed to drive the terminal: the local proxies 127.0.0.1:4000 and 127.0.0.1:8000
// and the origins the program registers (the web-service and back-office servers).
bool IsTrustedPageUrl(const QUrl& url);
// The same origins as a page's script spells location.origin ("http://127.0.0.1:4000", the
// scheme's own port left out).
QStringList TrustedOriginTexts();
// Both are valid URLs of one origin: scheme, host (any case) and port, the scheme's own when none is given.
bool IsSameOrigin(const QUrl& a, const QUrl& b);
// Registers the origin (scheme, host, port) of `url`; an empty or invalid one is ignored.
void RegisterTrustedOrigin(const QUrl& url);
void ResetTrustedOriginsForTests();

} // namespace platform
