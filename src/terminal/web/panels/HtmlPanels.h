#pragma once
// The web panels of the main frame's MDI area: three kinds, each a document, its child frames
// and their browser views, made by one template per kind:
//   plain panel       template 131  CHtmlDoc        CHtmlFrame        CMyHtmlView      "HTMLDoc"
//   back-office panel template 137  CPnrHtmlDoc     CPnrHtmlFrame     CPnrHtmlView     "PnrHTMLDoc"
//   common panel      template 344  CCommonHtmlDoc  CCommonHtmlFrame  CCommonHtmlView  the page names
// A new view shows what its opener left pending (HtmlPanelState); a document has at most four
// windows, each placed at its cascade slot (session index x 4 + window index). What the panels
// need of the application comes through IHtmlPanelHost. UI thread only.

#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMdiArea;
class QNetworkProxy;
struct WebProxy;
namespace platform {
class BrowserView;
}

enum class HtmlPanelKind { Plain, Pnr, Common };

// What the panels call in the application (CKavloApp implements it).
class IHtmlPanelHost {
public:
    virtual ~IHtmlPanelHost() = default;
    virtual QMdiArea* PanelArea() const = 0;
    // The session index a new document takes and the address code (Address1) of that slot.
    virtual int PendingSessionIndex() const = 0;
    virtual void SetPendingSessionIndex(int index) = 0;
    virtual uint16_t PendingAddress1() const = 0;
    virtual std::string PanelVersionNumber() const = 0;
    virtual bool IsHostLinkConnected() const = 0;
    virtual std::string PanelProgramFolder() const = 0;
    // The browser session ended with the last session table: the next plain view shows the logo.
    virtual bool IsLogoPending() const = 0;
    virtual void ClearLogoPending() = 0;
    // The main frame's tab strip is rebuilt; ReselectCurrentTab selects the tab before the
    // current one and then the current one again.
    virtual void UpdatePanelTabs() = 0;
    virtual void ReselectCurrentTab() = 0;
    // A panel view became active: its session is the active one; `rightBar` asks the right bar
    // to follow it.
    virtual void PanelActivated(int session, bool rightBar) = 0;
    // Message 1124: the view of the last tab is refreshed.
    virtual void RefreshLastTabView() = 0;
    // String `id` in an information box with the program's caption.
    virtual void ShowPanelMessage(uint32_t id) = 0;
    // A line of the main frame's connection log.
    virtual void PanelLogLine(const std::string& text) = 0;
    // 0 simplified Chinese, 1 traditional Chinese, 2 English.
    virtual int PanelLanguage() const = 0;
    // 1-3: the web system whose title the page title holds; 0 none.
    virtual int PanelWebSystemKind(const std::string& title) const = 0;
};
void SetHtmlPanelHost(IHtmlPanelHost* host);
IHtmlPanelHost* HtmlPanelHost();

class CHtmlDocTemplate;
class CHtmlPanelDoc;
class CHtmlPanelFrame;
class CHtmlPanelView;
class CCommonHtmlDoc;
class CMyHtmlView;

// Process-wide texts, flags and lists of the panels.
struct HtmlPanelState {
    std::string pendingCommonUrl;    // GBK
    std::string pendingCommonTitle;  // GBK; read and emptied by the next common view's title
    std::string pendingPlainUrl;     // GBK
    QPointer<CMyHtmlView> firstPlainView;
    QPointer<CHtmlPanelView> pnrView;  // the one back-office view
    std::vector<CHtmlPanelDoc*> popupDocs;  // common and back-office documents made for popups
    bool popupOpened = false;
};
HtmlPanelState& PanelState();
void ResetHtmlPanelStateForTests();

// Closes every document of the popup list and empties it.
void CloseAllHtmlDocs();
// A new session table: every plain and back-office document closes, and of the common ones
// those that are web-service pages (the order-service, order, EMD, multi-leg and scheduler
// pages); the first plain view and the back-office view are forgotten.
void CloseSessionPanels();
// The signed-in user leaves: every plain panel's frame is minimised (the panels stay open), the
// back-office documents close, so do the common ones that are web-service pages and then every
// listed popup document.
void CloseUserPanels();
// Shows `frame` maximised when it is zoomed; otherwise moves it, size and z-order kept, to the
// cascade point of `slot` (session index x 4 + window index).
void PlaceChildFrame(QMdiSubWindow* frame, int slot);
// The proxy ApplyProxySetting gives the process for `proxy` (no proxy when it is not used):
// an HTTP proxy at its host and the port of its type.
QNetworkProxy PanelProxyOf(const WebProxy& proxy);

// What a plain view does with an address the page sends to "_newwin": http, https and mailto
// go to the desktop's opener; everything else is refused. True when it was handed on.
bool OpenNewWinAddress(const QString& address);

class CHtmlPanelDoc : public QObject {
    Q_OBJECT
public:
    CHtmlPanelDoc(CHtmlDocTemplate& owner, HtmlPanelKind kind);
    ~CHtmlPanelDoc() override;

    HtmlPanelKind Kind() const { return m_kind; }
    CHtmlDocTemplate& Template() const { return m_template; }
    // Takes the pending session index (and, but for common documents, the slot's Address1).
    bool OnNewDocument();
    int SessionIndex() const { return m_session; }
    uint16_t Address1() const { return m_address1; }
    int WindowCount() const { return m_windowCount; }
    void SetWindowCount(int count) { m_windowCount = count; }
    const std::string& Title() const { return m_title; }  // GBK
    void SetTitle(const std::string& title);
    // The views in creation order.
    const std::vector<CHtmlPanelView*>& Views() const { return m_views; }
    void AddView(CHtmlPanelView* view) { m_views.push_back(view); }
    void RemoveView(CHtmlPanelView* view);
    // Closes every frame of the document; the document goes with its last one.
    void OnCloseDocument();

signals:
    void titleChanged();

private:
    CHtmlDocTemplate& m_template;
    HtmlPanelKind m_kind;
    int m_session = 0;
    uint16_t m_address1 = 0;
    int m_windowCount = 0;
    std::string m_title;
    std::vector<CHtmlPanelView*> m_views;
};

class CHtmlDoc : public CHtmlPanelDoc {
    Q_OBJECT
public:
    explicit CHtmlDoc(CHtmlDocTemplate& owner) : CHtmlPanelDoc(owner, HtmlPanelKind::Plain) {}
    ~CHtmlDoc() override;
};

class CPnrHtmlDoc : public CHtmlPanelDoc {
    Q_OBJECT
public:
    explicit CPnrHtmlDoc(CHtmlDocTemplate& owner) : CHtmlPanelDoc(owner, HtmlPanelKind::Pnr) {}
    ~CPnrHtmlDoc() override;
};

class CCommonHtmlDoc : public CHtmlPanelDoc {
    Q_OBJECT
public:
    explicit CCommonHtmlDoc(CHtmlDocTemplate& owner) : CHtmlPanelDoc(owner, HtmlPanelKind::Common) {}
    ~CCommonHtmlDoc() override;
};

// One window of a panel document: a browser with the kind's site, its timers and title rules.
class CHtmlPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWindows = 4;
    static constexpr uint32_t kIdWindowNew = 57648;

    CHtmlPanelView(CHtmlPanelDoc& doc, QWidget* parent = nullptr);
    ~CHtmlPanelView() override;

    CHtmlPanelDoc& Document() const { return m_doc; }
    platform::BrowserView& Browser() const { return *m_browser; }
    CHtmlPanelFrame* ParentFrame() const;
    int WindowIndex() const { return m_windowIndex; }
    void SetWindowIndex(int index) { m_windowIndex = index; }
    // Where the view goes first instead of the pending address (a further window of a page),
    // and "go nowhere" for a view that shows a popup.
    void SetStartUrl(const QUrl& url) { m_startUrl = url; }
    void SetShowsPopup() { m_showsPopup = true; }

    // Window index from the document's count, icon, first navigation and placing.
    virtual void OnInitialUpdate();
    virtual void OnActivateView();
    // ID_WINDOW_NEW: off while the title is string 50 or 51.
    bool IsWindowNewEnabled() const;
    void OnWindowNew();
    // The page sent `address` to the target "_newwin".
    void OnNewWinTarget(const QString& address);
    const QString& PendingExternalUrl() const { return m_external; }

protected:
    virtual void OnTitleChange(const QString& title) = 0;
    virtual platform::BrowserView* OnNewWindow() = 0;
    virtual void OnDocumentComplete() {}
    virtual void OnNewWinTimer() = 0;
    // The views of a kind open their further windows here (the page is the current one).
    virtual void OpenFurtherWindow();
    void ShowTitle(const std::string& title);
    // Opens the pending external address on the desktop; true when one was pending.
    bool OpenPendingExternal();
    void SetFrameIcon(uint32_t id);

    CHtmlPanelDoc& m_doc;
    platform::BrowserView* m_browser;
    int m_windowIndex = 0;
    bool m_activated = false;
    bool m_shownOnce = false;
    QUrl m_startUrl;
    bool m_showsPopup = false;
    QString m_external;
    QTimer m_connectWait;  // 41
    QTimer m_newWinTimer;
};

class CCommonHtmlView : public CHtmlPanelView {
    Q_OBJECT
public:
    explicit CCommonHtmlView(CHtmlPanelDoc& doc, QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnActivateView() override;
    // With the current user's proxy on, the process's web proxy is that proxy.
    static void ApplyProxySetting();

protected:
    void OnTitleChange(const QString& title) override;
    platform::BrowserView* OnNewWindow() override;
    void OnDocumentComplete() override;
    void OnNewWinTimer() override;
};

// The back-office view; its own address and rules come with the back-office login.
class CPnrHtmlView : public CCommonHtmlView {
    Q_OBJECT
public:
    explicit CPnrHtmlView(CHtmlPanelDoc& doc, QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    void OnActivateView() override;
};

class CMyHtmlView : public CHtmlPanelView {
    Q_OBJECT
public:
    explicit CMyHtmlView(CHtmlPanelDoc& doc, QWidget* parent = nullptr);
    void OnInitialUpdate() override;
    bool IsLogoShown() const { return m_logoShown; }
    // The local start address with its two placeholders: the address to go to instead, or
    // empty when `url` is not that address.
    static QString RewriteStartAddress(const QString& url, uint16_t address1, const std::string& version);

protected:
    void OnTitleChange(const QString& title) override;
    platform::BrowserView* OnNewWindow() override;
    void OnDocumentComplete() override;
    void OnNewWinTimer() override;
    void OpenFurtherWindow() override;

private:
    bool m_logoShown = false;
};

class CHtmlPanelFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CHtmlPanelFrame(CHtmlPanelView* view);
    CHtmlPanelView* View() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CHtmlPanelView* m_view;
};

class CHtmlFrame : public CHtmlPanelFrame {
    Q_OBJECT
public:
    using CHtmlPanelFrame::CHtmlPanelFrame;
};
class CPnrHtmlFrame : public CHtmlPanelFrame {
    Q_OBJECT
public:
    using CHtmlPanelFrame::CHtmlPanelFrame;
};
class CCommonHtmlFrame : public CHtmlPanelFrame {
    Q_OBJECT
public:
    using CHtmlPanelFrame::CHtmlPanelFrame;
};

// The template of one kind: it makes documents with their first frame and view, and further
// frames for a document. Documents live until their last frame closes.
class CHtmlDocTemplate : public QObject {
    Q_OBJECT
public:
    CHtmlDocTemplate(HtmlPanelKind kind, uint32_t resourceId, QObject* parent = nullptr);
    ~CHtmlDocTemplate() override;

    HtmlPanelKind Kind() const { return m_kind; }
    uint32_t ResourceId() const { return m_resourceId; }
    // A new document shown in a new frame; null when there is no MDI area to show it in. A
    // document for a popup goes nowhere: the popup's page comes into its view.
    CHtmlPanelDoc* OpenDocumentFile(bool forPopup = false);
    // A further frame and view of `doc`, made visible.
    CHtmlPanelView* CreateNewFrame(CHtmlPanelDoc& doc, const QUrl& startUrl = {}, bool forPopup = false);
    std::vector<CHtmlPanelDoc*> Documents() const;
    void CloseAll();
    // The frame closed its view: the view goes, the document with its last view.
    void FrameClosed(CHtmlPanelFrame* frame);

private:
    CHtmlPanelDoc* MakeDocument();
    CHtmlPanelView* MakeView(CHtmlPanelDoc& doc);
    CHtmlPanelFrame* MakeFrame(CHtmlPanelView* view);

    HtmlPanelKind m_kind;
    uint32_t m_resourceId;
    std::vector<std::unique_ptr<CHtmlPanelDoc>> m_docs;
};

// The three templates of the application, made with the main frame's area behind them.
class CHtmlPanelTemplates {
public:
    CHtmlPanelTemplates();
    ~CHtmlPanelTemplates();
    CHtmlDocTemplate& Of(HtmlPanelKind kind);
    void CloseAll();

private:
    CHtmlDocTemplate m_plain, m_pnr, m_common;
};
// The application's templates while they live (null: none).
CHtmlPanelTemplates* PanelTemplates();
