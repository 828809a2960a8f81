/*
 * Builds and tears down the web-page windows inside the MDI area: a template makes a document, its
 * views and the frame round each view. CreateNewFrame wires them together, then OnInitialUpdate
 * picks what the view shows; title changes of the page go through the view to the document, the
 * frame title and the host's tabs. Closing ends in FrameClosed, which deletes frame and view and,
 * with the last view, the document. PanelState() carries pending addresses, popups and the first
 * plain view between these steps. SetHtmlPanelHost must come first: without a host and its area no
 * document opens.
 */
#include "terminal/web/panels/HtmlPanels.h"

#include "terminal/web/panels/ControlSites.h"
#include "terminal/web/panels/LccLog.h"

#include "platform/Resources.h"
#include "platform/browser/BrowserView.h"
#include "platform/qt/ResourcesQt.h"
#include "platform/qt/TextQt.h"
#include "terminal/common/Deployment.h"
#include "terminal/session/core/CascadeTable.h"
#include "terminal/web/DlgReminder.h"
#include "terminal/web/EmdDelivery.h"
#include "terminal/web/LoginMidBack.h"
#include "terminal/web/MultiLegsQueryDelivery.h"
#include "terminal/web/OrderSchedulerDelivery.h"
#include "terminal/web/PelvoraDelivery.h"
#include "terminal/web/WebHost.h"

#include <QAuthenticator>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QIcon>
#include <QMdiArea>
#include <QNetworkProxy>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

namespace {

constexpr uint32_t kIconPanel = 131, kIconProgram = 128;
constexpr uint32_t kStrUntitled = 49, kStrPlatform = 50, kStrSystem = 51, kStrManual = 120,
                   kStrWhiteScreen = 720, kStrFourWindows = 41466;
constexpr int kConnectWaitMs = 1111, kNewWinMs = 1000;
constexpr int kPlainWidth = 870, kPlainHeight = 490;

IHtmlPanelHost* g_host = nullptr;
CHtmlPanelTemplates* g_templates = nullptr;

QString FromGbk(const std::string& gbk) { return platform::GbkToQString(gbk); }
std::string Gbk(const QString& text) { return platform::QStringToGbk(text); }

// Reports a target "_newwin" (links, forms and window.open) before the engine sees it: the
// engine tells no target names.
const char* const kNewWinScript = R"JS(
(function () {
  function report(url) {
    window.kavloReady.then(function (o) { o.panel.NewWinTarget(String(url)); });
  }
  document.addEventListener('click', function (e) {
    var a = e.target && e.target.closest ? e.target.closest('a[target]') : null;
    if (a && a.target === '_newwin' && a.href) { e.preventDefault(); report(a.href); }
  }, true);
  document.addEventListener('submit', function (e) {
    var f = e.target;
    if (!f || f.target !== '_newwin') return;
    e.preventDefault();
    var url = new URL(f.action || location.href, location.href);
    if ((f.method || 'get').toLowerCase() === 'get')
      url.search = new URLSearchParams(new FormData(f)).toString();
    report(url.href);
  }, true);
  var open = window.open;
  window.open = function (url, target) {
    if (target === '_newwin') { report(new URL(String(url), location.href).href); return null; }
    return open.apply(window, arguments);
  };
})();
)JS";

// The view's half of the script above.
class NewWinChannel : public QObject {
    Q_OBJECT
public:
    // The view is the parent, so the channel does not outlive it. kNewWinScript calls
    // o.panel.NewWinTarget: the object name given in the view's constructor and this class's
    // method name must match it.
    explicit NewWinChannel(CHtmlPanelView& view) : QObject(&view), m_view(view) {}
    Q_INVOKABLE void NewWinTarget(const QString& url) { m_view.OnNewWinTarget(url); }

private:
    CHtmlPanelView& m_view;
};

// The document destructor calls this, so popupDocs keeps no pointer to a deleted document. A
// document that was never a popup changes nothing.
void RemoveFromPopups(CHtmlPanelDoc* doc)
{
    auto& list = PanelState().popupDocs;
    list.erase(std::remove(list.begin(), list.end(), doc), list.end());
}

} // namespace

void SetHtmlPanelHost(IHtmlPanelHost* host) { g_host = host; }
IHtmlPanelHost* HtmlPanelHost() { return g_host; }

HtmlPanelState& PanelState()
{
    static HtmlPanelState state;
    return state;
}

void ResetHtmlPanelStateForTests() { PanelState() = HtmlPanelState{}; }

CHtmlPanelTemplates* PanelTemplates() { return g_templates; }

void CloseAllHtmlDocs()
{
    // Closing a document takes it off the list: work on a copy.
    const std::vector<CHtmlPanelDoc*> docs = PanelState().popupDocs;
    PanelState().popupDocs.clear();
    for (CHtmlPanelDoc* doc : docs)
        doc->OnCloseDocument();
}

namespace {
bool IsWebServicePage(CHtmlPanelDoc* doc)
{
    // The cast holds only for documents of the Common template, whose MakeDocument builds
    // CCommonHtmlDoc; the one caller walks just those.
    auto* page = static_cast<CCommonHtmlDoc*>(doc);
    const CPelvoraDelivery* service = CPelvoraDelivery::Existing();
    const CPelvoraOrderDelivery* orders = CPelvoraOrderDelivery::Existing();
    return (service && service->GetHtmlDoc() == page) || (orders && orders->GetHtmlDoc() == page) ||
           CEmdDelivery::GetInstance()->HasHtmlDoc(page) ||
           CMultiLegsQueryDelivery::GetInstance()->GetHtmlDoc() == page ||
           COrderSchedulerDelivery::GetInstance()->GetHtmlDoc() == page;
}

// The back-office documents and the common ones that are web-service pages.
void CloseBackOfficeAndServicePanels(CHtmlPanelTemplates& templates)
{
    // Cleared before CloseAll deletes the views, so the shared state does not keep a pointer to a
    // dead one.
    PanelState().pnrView = nullptr;
    templates.Of(HtmlPanelKind::Pnr).CloseAll();
    // Documents() returns a copy of the pointers: closing a document erases it from the template's
    // own list while this loop runs.
    for (CHtmlPanelDoc* doc : templates.Of(HtmlPanelKind::Common).Documents())
        if (IsWebServicePage(doc))
            doc->OnCloseDocument();
}
} // namespace

void CloseSessionPanels()
{
    // Dropped first, also when there are no templates: CloseAll deletes this view along with the
    // other plain ones.
    PanelState().firstPlainView = nullptr;
    CHtmlPanelTemplates* templates = PanelTemplates();
    if (!templates)
        return;
    templates->Of(HtmlPanelKind::Plain).CloseAll();
    CloseBackOfficeAndServicePanels(*templates);
}

void CloseUserPanels()
{
    CHtmlPanelTemplates* templates = PanelTemplates();
    if (!templates)
        return;
    // Plain panels stay open and are only minimised; back-office, web-service and popup documents
    // are closed below. A service page that is also a popup leaves popupDocs in its destructor, so
    // CloseAllHtmlDocs does not meet it again.
    for (CHtmlPanelDoc* doc : templates->Of(HtmlPanelKind::Plain).Documents())
        for (CHtmlPanelView* view : doc->Views())
            if (CHtmlPanelFrame* frame = view->ParentFrame())
                // Posted, as a system command would be: the frame may go before it runs.
                QTimer::singleShot(0, frame, [frame] { frame->showMinimized(); });
    CloseBackOfficeAndServicePanels(*templates);
    CloseAllHtmlDocs();
}

void PlaceChildFrame(QMdiSubWindow* frame, int slot)
{
    if (!frame)
        return;
    if (frame->isMaximized()) {
        frame->showMaximized();
        return;
    }
    // The slot packs session and window into one number: 2 * kWindows + 1 is window 1 of session
    // 2. Callers build it the same way, so both sides must use kWindows.
    const CascadePoint corner = SessionCascade().At(slot / CascadeTable::kWindows, slot % CascadeTable::kWindows);
    frame->move(corner.x, corner.y);
}

QNetworkProxy PanelProxyOf(const WebProxy& proxy)
{
    if (!proxy.use || proxy.host.empty())
        return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, FromGbk(proxy.host), static_cast<quint16>(proxy.port));
}

bool OpenNewWinAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The address comes from the page and goes to the desktop's handler for its scheme, so only
    // web and mail addresses pass: one with the scheme "file" is refused and logged. Strict
    // parsing also refuses text that is no proper URL.
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) {
        const std::string line = "A page's new-window address was refused: " + Gbk(address);
        WriteLccLog(line);
        if (g_host)
            g_host->PanelLogLine(line);
        return false;
    }
    QDesktopServices::openUrl(url);
    return true;
}

// --- documents ---

CHtmlPanelDoc::CHtmlPanelDoc(CHtmlDocTemplate& owner, HtmlPanelKind kind) : m_template(owner), m_kind(kind) {}

CHtmlPanelDoc::~CHtmlPanelDoc() { RemoveFromPopups(this); }

bool CHtmlPanelDoc::OnNewDocument()
{
    // The frame keeps no count of windows still to open: a session table opens its windows
    // before its report returns.
    if (!g_host)
        return false;
    // The host's pending values are read once, here. Code that wants others sets them before
    // OpenDocumentFile, as CMyHtmlView::OnNewWindow does with the session index.
    m_session = g_host->PendingSessionIndex();
    if (m_kind != HtmlPanelKind::Common)
        m_address1 = g_host->PendingAddress1();
    return true;
}

void CHtmlPanelDoc::SetTitle(const std::string& title)
{
    m_title = title;
    emit titleChanged();
}

void CHtmlPanelDoc::RemoveView(CHtmlPanelView* view)
{
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
}

void CHtmlPanelDoc::OnCloseDocument()
{
    // Each frame's close may end the document: take the frames first.
    std::vector<QPointer<CHtmlPanelFrame>> frames;
    for (CHtmlPanelView* view : m_views)
        frames.emplace_back(view->ParentFrame());
    // FrameClosed deletes this document with its last frame, so from here on the loop uses only
    // locals. For a document without views nothing happens here; CHtmlDocTemplate::CloseAll drops
    // such a one itself.
    CHtmlDocTemplate& owner = m_template;
    for (const QPointer<CHtmlPanelFrame>& frame : frames)
        if (frame)
            owner.FrameClosed(frame);
}

CHtmlDoc::~CHtmlDoc()
{
    if (CDlgReminder* reminder = CDlgReminder::Instance())
        reminder->OnHtmlDocClosed(this);
}

CPnrHtmlDoc::~CPnrHtmlDoc()
{
    // Let go only when the login still holds this very document, so closing an older one does not
    // cut off a newer.
    if (CLoginMidBack* login = CLoginMidBack::GetInstance(); login && login->GetHtmlDoc() == this)
        login->SetHtmlDoc(nullptr);
}

CCommonHtmlDoc::~CCommonHtmlDoc()
{
    // A delivery object must not go on naming a page that is being destroyed. CEmdDelivery is told
    // in any case; the others are cleared only when they hold this page, so another page they
    // serve stays attached.
    if (CEmdDelivery* emd = CEmdDelivery::GetInstance())
        emd->RemoveHtmlDoc(this);
    if (CMultiLegsQueryDelivery* multi = CMultiLegsQueryDelivery::GetInstance(); multi && multi->GetHtmlDoc() == this)
        multi->SetHtmlDoc(nullptr);
    if (COrderSchedulerDelivery* scheduler = COrderSchedulerDelivery::GetInstance();
        scheduler && scheduler->GetHtmlDoc() == this)
        scheduler->SetHtmlDoc(nullptr);
    if (CPelvoraDelivery* service = CPelvoraDelivery::Existing(); service && service->GetHtmlDoc() == this)
        service->SetHtmlDoc(nullptr);
    if (CPelvoraOrderDelivery* orders = CPelvoraOrderDelivery::Existing(); orders && orders->GetHtmlDoc() == this)
        orders->SetHtmlDoc(nullptr);
}

// --- views ---

CHtmlPanelView::CHtmlPanelView(CHtmlPanelDoc& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_browser(new platform::BrowserView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    m_browser->AddScriptObject(QStringLiteral("panel"), new NewWinChannel(*this));
    m_browser->SetDocumentScript(QStringLiteral("kavlo-newwin"), QString::fromUtf8(kNewWinScript));
    connect(m_browser, &platform::BrowserView::titleChanged, this, [this](const QString& title) {
        // Until the page names itself the engine shows its address: that is no title.
        if (title != m_browser->Url().toString(QUrl::RemoveScheme).mid(2))
            OnTitleChange(title);
    });
    connect(m_browser, &platform::BrowserView::loadFinished, this, [this](bool) { OnDocumentComplete(); });
    m_browser->SetNewWindowHandler([this] { return OnNewWindow(); });
    m_newWinTimer.setSingleShot(true);
    m_newWinTimer.setInterval(kNewWinMs);
    connect(&m_newWinTimer, &QTimer::timeout, this, [this] { OnNewWinTimer(); });
    // Not single-shot: once CMyHtmlView starts it, it ticks every 1111 ms until the host link is
    // up.
    m_connectWait.setInterval(kConnectWaitMs);
    // The proxy asks for credentials: the current user's, when its record says to send them.
    connect(m_browser->WebView()->page(), &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* auth, const QString&) {
                const WebHost* host = GetWebHost();
                const WebProxy proxy = host ? host->AccountProxy() : WebProxy{};
                if (proxy.use && proxy.auth) {
                    auth->setUser(FromGbk(proxy.user));
                    // The password is held in its stored form and opened only here, when the proxy
                    // asks for it.
                    auth->setPassword(FromGbk(OpenStoredSecret(proxy.password)));
                }
            });
}

CHtmlPanelView::~CHtmlPanelView() = default;

CHtmlPanelFrame* CHtmlPanelView::ParentFrame() const
{
    // The frame takes the view over as a child widget, so it is found by walking up. During the
    // view's constructor there is none yet, so callers have to handle null.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* frame = qobject_cast<CHtmlPanelFrame*>(w))
            return frame;
    return nullptr;
}

void CHtmlPanelView::OnInitialUpdate()
{
    // The count before this window is its index: the first view gets 0 and leaves the count at 1,
    // the second gets 1 and leaves it at 2.
    m_windowIndex = m_doc.WindowCount();
    m_doc.SetWindowCount(m_windowIndex + 1);
}

void CHtmlPanelView::SetFrameIcon(uint32_t id)
{
    if (CHtmlPanelFrame* frame = ParentFrame())
        frame->setWindowIcon(QIcon(platform::LoadPixmap(id)));
}

void CHtmlPanelView::OnActivateView()
{
    // The first activation only marks the view; later ones move the right bar too.
    const bool rightBar = m_activated;
    m_activated = true;
    if (g_host)
        g_host->PanelActivated(m_doc.SessionIndex(), rightBar);
    update();
}

bool CHtmlPanelView::IsWindowNewEnabled() const
{
    // Two titles from the string table switch the new-window command off. The test uses the
    // current title, so the answer can change when the page renames itself.
    const std::string& title = m_doc.Title();
    return title != platform::LoadString(kStrPlatform) && title != platform::LoadString(kStrSystem);
}

void CHtmlPanelView::OnWindowNew()
{
    if (!IsWindowNewEnabled())
        return;
    OpenFurtherWindow();
}

void CHtmlPanelView::OpenFurtherWindow()
{
    if (m_doc.WindowCount() >= kMaxWindows) {
        if (g_host)
            g_host->ShowPanelMessage(kStrFourWindows);
        return;
    }
    // The current address goes in as the start address, which OnInitialUpdate prefers over the
    // pending one.
    m_doc.Template().CreateNewFrame(m_doc, m_browser->Url());
    if (g_host)
        g_host->UpdatePanelTabs();
}

void CHtmlPanelView::OnNewWinTarget(const QString& address)
{
    m_external = address;
    // start() restarts a running timer: of several reports less than a second apart only the last
    // address is opened.
    m_newWinTimer.start();
}

bool CHtmlPanelView::OpenPendingExternal()
{
    if (m_external.isEmpty())
        return false;
    // The result is left aside: true means that an address was waiting, even when its scheme was
    // refused.
    OpenNewWinAddress(m_external);
    m_external.clear();
    return true;
}

void CHtmlPanelView::ShowTitle(const std::string& title)
{
    m_doc.SetTitle(title);
    if (g_host)
        g_host->UpdatePanelTabs();
}

CCommonHtmlView::CCommonHtmlView(CHtmlPanelDoc& doc, QWidget* parent) : CHtmlPanelView(doc, parent)
{
    InstallControlSite(*m_browser, ControlSiteKind::NoErrMsg, this, [this] { OnWindowNew(); });
}

void CCommonHtmlView::ApplyProxySetting()
{
    const WebHost* host = GetWebHost();
    const WebProxy proxy = host ? host->AccountProxy() : WebProxy{};
    // This sets the proxy of the whole application, not of one view. Without `use` the earlier
    // setting stays.
    if (proxy.use)
        QNetworkProxy::setApplicationProxy(PanelProxyOf(proxy));
}

void CCommonHtmlView::OnInitialUpdate()
{
    CHtmlPanelView::OnInitialUpdate();
    SetFrameIcon(kIconProgram);
    const std::string& pending = PanelState().pendingCommonUrl;
    // An explicit start address wins, then the pending one. A popup view navigates nowhere itself:
    // the engine loads the page into the view that OnNewWindow returned.
    if (m_startUrl.isValid()) {
        ApplyProxySetting();
        m_browser->Navigate(m_startUrl);
    } else if (!m_showsPopup && !pending.empty()) {
        ApplyProxySetting();
        m_browser->Navigate(QUrl(FromGbk(pending)));
    }
    if (CHtmlPanelFrame* frame = ParentFrame()) {
        frame->showMaximized();
        if (frame->mdiArea())
            frame->mdiArea()->setActiveSubWindow(frame);
    }
}

void CCommonHtmlView::OnActivateView()
{
    if (g_host)
        g_host->PanelActivated(m_doc.SessionIndex(), true);
    update();
}

void CCommonHtmlView::OnTitleChange(const QString&)
{
    std::string title = Gbk(m_browser->Title());
    std::string& pending = PanelState().pendingCommonTitle;
    // A pending title replaces the page's own once and is then used up, so a later title change
    // shows what the page says.
    if (!pending.empty()) {
        title = pending;
        pending.clear();
    }
    if (title == deployment::OutsidePlatformTitle())
        title = platform::LoadString(kStrWhiteScreen);
    ShowTitle(title);
}

platform::BrowserView* CCommonHtmlView::OnNewWindow()
{
    CHtmlPanelDoc* popup = m_doc.Template().OpenDocumentFile(true);
    if (!popup || popup->Views().empty())
        return nullptr;
    // The flag is shared, not tied to the popup: the next load that reaches OnDocumentComplete
    // clears it and has the current tab selected again.
    PanelState().popupOpened = true;
    PanelState().popupDocs.push_back(popup);
    return &popup->Views().front()->Browser();
}

void CCommonHtmlView::OnDocumentComplete()
{
    if (!PanelState().popupOpened)
        return;
    PanelState().popupOpened = false;
    if (g_host)
        g_host->ReselectCurrentTab();
}

void CCommonHtmlView::OnNewWinTimer()
{
    if (OpenPendingExternal() && g_host)
        g_host->RefreshLastTabView();
}

CPnrHtmlView::CPnrHtmlView(CHtmlPanelDoc& doc, QWidget* parent) : CCommonHtmlView(doc, parent) {}

void CPnrHtmlView::OnInitialUpdate()
{
    // TODO(K49): the back-office view builds its own address and waits for the link.
    CHtmlPanelView::OnInitialUpdate();
    SetFrameIcon(kIconProgram);
    if (m_startUrl.isValid())
        m_browser->Navigate(m_startUrl);
}

// Skips the common version, which passes true for the right bar from the start: here the first
// activation only marks the view.
void CPnrHtmlView::OnActivateView() { CHtmlPanelView::OnActivateView(); }

CMyHtmlView::CMyHtmlView(CHtmlPanelDoc& doc, QWidget* parent) : CHtmlPanelView(doc, parent)
{
    WriteLccLog("m_pCustOccMgr->m_pwndHost = this;");
    InstallControlSite(*m_browser, ControlSiteKind::Custom, this, [this] { OnWindowNew(); });
    const uint16_t address1 = doc.Address1();
    m_browser->SetNavigationFilter([this, address1](const QUrl& url, bool) {
        const std::string version = g_host ? g_host->PanelVersionNumber() : std::string();
        // An empty result lets the navigation pass. Otherwise it is cancelled and started anew
        // with the rewritten address; that one has a number in place of H1=XX, no longer matches
        // and passes.
        const QString target = RewriteStartAddress(url.toString(), address1, version);
        if (target.isEmpty())
            return true;
        // Not from inside the engine's own navigation call.
        QTimer::singleShot(0, this, [this, target] { m_browser->Navigate(QUrl(target)); });
        return false;
    });
    // A tick without a host link just waits for the next one; stopping the timer before navigating
    // means logo.html is loaded once.
    connect(&m_connectWait, &QTimer::timeout, this, [this] {
        if (!g_host || !g_host->IsHostLinkConnected())
            return;
        m_connectWait.stop();
        m_browser->Navigate(QUrl::fromLocalFile(QDir(FromGbk(g_host->PanelProgramFolder())).filePath("logo.html")));
        m_logoShown = true;
        update();
    });
}

QString CMyHtmlView::RewriteStartAddress(const QString& url, uint16_t address1, const std::string& version)
{
    static const QString start = QStringLiteral("http://127.0.0.1:4000/KavloServices/index?H1=XX&Version=XXXX");
    if (!url.contains(start))
        return {};
    // With version 1234 and address1 18 the end becomes H1=18&Version=1234; replacing "XX" first
    // would give Version=1818.
    QString target = url;
    // The longer placeholder first: "XX" is part of it.
    target.replace(QStringLiteral("XXXX"), FromGbk(version));
    target.replace(QStringLiteral("XX"), QString::number(address1));
    return target;
}

void CMyHtmlView::OnInitialUpdate()
{
    CHtmlPanelView::OnInitialUpdate();
    const bool logo = g_host && g_host->IsLogoPending();
    SetFrameIcon(logo ? kIconProgram : kIconPanel);
    // The logo goes to one view: clearing the flag makes later plain views take their start or
    // pending address. This one navigates only when the timer sees the link.
    if (logo) {
        m_connectWait.start();
        g_host->ClearLogoPending();
    } else if (m_startUrl.isValid()) {
        m_browser->Navigate(m_startUrl);
    } else if (!m_showsPopup) {
        m_browser->Navigate(QUrl(FromGbk(PanelState().pendingPlainUrl)));
    }
    if (CHtmlPanelFrame* frame = ParentFrame()) {
        frame->resize(kPlainWidth, kPlainHeight);
        PlaceChildFrame(frame, m_doc.SessionIndex() * CascadeTable::kWindows + m_windowIndex);
    }
}

void CMyHtmlView::OnTitleChange(const QString& text)
{
    std::string title = Gbk(text);
    if (title == platform::LoadString(kStrUntitled))
        title = platform::LoadString(kStrManual);
    // The kind is looked up after the untitled name is replaced. Only kinds 2 and 3 in languages 1
    // and 2 are renamed: kind 3 in language 2 takes entry 1 of the English codes, kind 2 entry 0.
    const int kind = g_host ? g_host->PanelWebSystemKind(title) : 0;
    const int language = g_host ? g_host->PanelLanguage() : 0;
    if (kind == 2 || kind == 3) {
        if (language == 1)
            title = Gbk(kind == 3 ? QStringLiteral("機票政府銷售系統") : QStringLiteral("LCC分銷系統"));
        else if (language == 2)
            title = std::string(deployment::WebSystemEnglishCodes()[kind == 3 ? 1 : 0]);
    }
    ShowTitle(title);
}

platform::BrowserView* CMyHtmlView::OnNewWindow()
{
    // Advanced before the document is made, because OnNewDocument reads it: with 3 pending the
    // popup becomes session 4.
    if (g_host)
        g_host->SetPendingSessionIndex(g_host->PendingSessionIndex() + 1);
    CHtmlPanelDoc* popup = m_doc.Template().OpenDocumentFile(true);
    if (!popup || popup->Views().empty())
        return nullptr;
    return &popup->Views().front()->Browser();
}

void CMyHtmlView::OnDocumentComplete() { WriteLccLog("OnDocumentComplete"); }

void CMyHtmlView::OnNewWinTimer()
{
    OpenPendingExternal();
    if (g_host)
        g_host->RefreshLastTabView();
}

void CMyHtmlView::OpenFurtherWindow()
{
    // The new window opens what this one shows, also when it is refused.
    PanelState().pendingPlainUrl = Gbk(m_browser->Url().toString());
    if (m_doc.WindowCount() >= kMaxWindows) {
        if (g_host)
            g_host->ShowPanelMessage(kStrFourWindows);
        return;
    }
    // No start address is passed: the new view's OnInitialUpdate reads pendingPlainUrl, set above.
    m_doc.Template().CreateNewFrame(m_doc);
    if (g_host)
        g_host->UpdatePanelTabs();
}

// --- frames ---

CHtmlPanelFrame::CHtmlPanelFrame(CHtmlPanelView* view) : m_view(view)
{
    setWidget(view);
    // The template deletes the frame in FrameClosed, where the document's lists are updated too;
    // Qt deleting it on close would leave those lists pointing at a dead view.
    setAttribute(Qt::WA_DeleteOnClose, false);
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if (now.testFlag(Qt::WindowActive) && !before.testFlag(Qt::WindowActive) && m_view)
            m_view->OnActivateView();
    });
}

void CHtmlPanelFrame::closeEvent(QCloseEvent* event)
{
    CMyHtmlView* first = PanelState().firstPlainView;
    // While firstPlainView names this window, a close request only minimises it.
    // CloseSessionPanels clears that pointer and closes through the template instead.
    if (first && m_view == first) {
        event->ignore();
        showMinimized();
        return;
    }
    CHtmlPanelDoc& doc = m_view->Document();
    const int closing = m_view->WindowIndex();
    if (closing > 0) {
        // Of windows 0 to 3, closing 1 makes 2 and 3 into 1 and 2, moves their frames one place
        // back in the cascade and lowers the count to 3. The loop takes the place in Views() as
        // the window's number.
        const auto& views = doc.Views();
        for (size_t i = 0; i < views.size(); ++i) {
            if (static_cast<int>(i) <= closing)
                continue;
            CHtmlPanelView* later = views[i];
            later->SetWindowIndex(later->WindowIndex() - 1);
            PlaceChildFrame(later->ParentFrame(), doc.SessionIndex() * CascadeTable::kWindows + later->WindowIndex());
        }
        doc.SetWindowCount(doc.WindowCount() - 1);
    }
    event->accept();
    hide();
    // The template lets the frame go after this event.
    QTimer::singleShot(0, &doc.Template(), [owner = &doc.Template(), frame = QPointer<CHtmlPanelFrame>(this)] {
        if (frame)
            owner->FrameClosed(frame);
    });
}

// --- templates ---

CHtmlDocTemplate::CHtmlDocTemplate(HtmlPanelKind kind, uint32_t resourceId, QObject* parent)
    : QObject(parent), m_kind(kind), m_resourceId(resourceId)
{
}

CHtmlDocTemplate::~CHtmlDocTemplate() { CloseAll(); }

CHtmlPanelDoc* CHtmlDocTemplate::MakeDocument()
{
    switch (m_kind) {
    case HtmlPanelKind::Plain: return new CHtmlDoc(*this);
    case HtmlPanelKind::Pnr: return new CPnrHtmlDoc(*this);
    case HtmlPanelKind::Common: break;
    }
    return new CCommonHtmlDoc(*this);
}

CHtmlPanelView* CHtmlDocTemplate::MakeView(CHtmlPanelDoc& doc)
{
    switch (m_kind) {
    case HtmlPanelKind::Plain: return new CMyHtmlView(doc);
    case HtmlPanelKind::Pnr: return new CPnrHtmlView(doc);
    case HtmlPanelKind::Common: break;
    }
    return new CCommonHtmlView(doc);
}

CHtmlPanelFrame* CHtmlDocTemplate::MakeFrame(CHtmlPanelView* view)
{
    switch (m_kind) {
    case HtmlPanelKind::Plain: return new CHtmlFrame(view);
    case HtmlPanelKind::Pnr: return new CPnrHtmlFrame(view);
    case HtmlPanelKind::Common: break;
    }
    return new CCommonHtmlFrame(view);
}

CHtmlPanelDoc* CHtmlDocTemplate::OpenDocumentFile(bool forPopup)
{
    if (!g_host || !g_host->PanelArea())
        return nullptr;
    std::unique_ptr<CHtmlPanelDoc> doc(MakeDocument());
    if (!doc->OnNewDocument())
        return nullptr;
    CHtmlPanelDoc* made = doc.get();
    // Up to here a refusal by OnNewDocument deletes the document through the unique_ptr. From now
    // on the template owns it, and the returned pointer is valid until its last frame closes.
    m_docs.push_back(std::move(doc));
    CreateNewFrame(*made, {}, forPopup);
    return made;
}

CHtmlPanelView* CHtmlDocTemplate::CreateNewFrame(CHtmlPanelDoc& doc, const QUrl& startUrl, bool forPopup)
{
    QMdiArea* area = g_host ? g_host->PanelArea() : nullptr;
    if (!area)
        return nullptr;
    // The start address and the popup flag must be set, and the frame built round the view, before
    // OnInitialUpdate: it chooses the page by them and asks for ParentFrame().
    CHtmlPanelView* view = MakeView(doc);
    if (startUrl.isValid())
        view->SetStartUrl(startUrl);
    if (forPopup)
        view->SetShowsPopup();
    doc.AddView(view);
    CHtmlPanelFrame* frame = MakeFrame(view);
    frame->setWindowTitle(FromGbk(doc.Title()));
    // With the frame as context the connection ends when this window is deleted, while the
    // document may live on with others.
    connect(&doc, &CHtmlPanelDoc::titleChanged, frame, [frame, &doc] { frame->setWindowTitle(FromGbk(doc.Title())); });
    area->addSubWindow(frame);
    frame->show();
    view->OnInitialUpdate();
    frame->raise();
    return view;
}

std::vector<CHtmlPanelDoc*> CHtmlDocTemplate::Documents() const
{
    std::vector<CHtmlPanelDoc*> docs;
    for (const auto& doc : m_docs)
        docs.push_back(doc.get());
    return docs;
}

void CHtmlDocTemplate::FrameClosed(CHtmlPanelFrame* frame)
{
    CHtmlPanelView* view = frame->View();
    CHtmlPanelDoc& doc = view->Document();
    doc.RemoveView(view);
    if (QMdiArea* area = frame->mdiArea())
        area->removeSubWindow(frame);
    // The view goes with its frame, so it was taken off the document first; `view` must not be
    // used after this.
    delete frame;
    if (doc.Views().empty()) {
        auto it = std::find_if(m_docs.begin(), m_docs.end(), [&doc](const auto& d) { return d.get() == &doc; });
        if (it != m_docs.end()) {
            // Moved out before the erase, the document is destroyed only after m_docs has dropped
            // it, so its destructor does not run in the middle of a list change.
            std::unique_ptr<CHtmlPanelDoc> gone = std::move(*it);
            m_docs.erase(it);
        }
    }
    if (g_host)
        g_host->UpdatePanelTabs();
}

void CHtmlDocTemplate::CloseAll()
{
    while (!m_docs.empty()) {
        CHtmlPanelDoc* doc = m_docs.back().get();
        // OnCloseDocument removes a document only through its frames; one without views would
        // never leave the list and the loop would not end.
        if (doc->Views().empty()) {
            m_docs.pop_back();
            continue;
        }
        doc->OnCloseDocument();
    }
}

CHtmlPanelTemplates::CHtmlPanelTemplates()
    : m_plain(HtmlPanelKind::Plain, 131), m_pnr(HtmlPanelKind::Pnr, 137), m_common(HtmlPanelKind::Common, 344)
{
    g_templates = this;
}

CHtmlPanelTemplates::~CHtmlPanelTemplates()
{
    CloseAll();
    // Only its own registration is withdrawn; if a later object has replaced it, that one stays.
    if (g_templates == this)
        g_templates = nullptr;
}

CHtmlDocTemplate& CHtmlPanelTemplates::Of(HtmlPanelKind kind)
{
    switch (kind) {
    case HtmlPanelKind::Plain: return m_plain;
    case HtmlPanelKind::Pnr: return m_pnr;
    case HtmlPanelKind::Common: break;
    }
    return m_common;
}

void CHtmlPanelTemplates::CloseAll()
{
    m_common.CloseAll();
    m_pnr.CloseAll();
    m_plain.CloseAll();
}

#include "HtmlPanels.moc"
