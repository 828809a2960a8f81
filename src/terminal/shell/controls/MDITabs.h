#pragma once
// CMDITabs: the strip of tabs over the main frame's MDI client, one per visible child
// window: a click activates the window, a double click maximises or restores it, a right
// click opens its view's menu (or the window's system menu). CMDIClientWnd is that client:
// it hides each child before destroying it. The strip rebuilds itself (Update) whenever a
// child window opens, closes, shows, hides or is retitled, so callers never need to.
// UI thread only.

#include <QMdiArea>
#include <QPointer>
#include <QTabBar>

#include <cstdint>
#include <functional>
#include <string>

class QBoxLayout;
class QMdiSubWindow;
class QMenu;

// What a child window's view offers for its tab's right click (the menu query of the
// views); null: the window's system menu.
class CTabMenuSource {
public:
    virtual ~CTabMenuSource() = default;
    virtual QMenu* TabMenu() = 0;
};

class CMDIClientWnd : public QMdiArea {
public:
    explicit CMDIClientWnd(QWidget* parent = nullptr);
    // Destroys a child window, hiding it first.
    void MDIDestroy(QMdiSubWindow* child);
};

class CMDITabs : public QTabBar {
public:
    static constexpr int kControlId = 42;
    // CreateTabs flags.
    static constexpr uint32_t kTabsOnTop = 0x1, kShowIcons = 0x2, kHideBelowTwo = 0x4;
    // Child window properties the frame sets: "kavloLogFrame" on the log window's frame,
    // "kavloOpenedHidden" on a session window opened hidden.
    static constexpr const char* kLogFrameProperty = "kavloLogFrame";
    static constexpr const char* kOpenedHiddenProperty = "kavloOpenedHidden";
    static constexpr int kTitleLimit = 255;

    CMDITabs();
    ~CMDITabs() override;
    // Places the strip in `column` (the layout that holds `client`), above the client with
    // kTabsOnTop, else below it.
    void CreateTabs(QBoxLayout* column, QMdiArea* client, uint32_t flags);
    // Whether the log window gets a tab (the frame's show-log-window toggle).
    void SetShowLogWindow(std::function<bool()> shown) { m_showLog = std::move(shown); }
    // The frame's answers about windows it made: the menu a window's view offers its tab
    // (null: none), and whether the window was opened hidden.
    void SetMenuQuery(std::function<QMenu*(QMdiSubWindow*)> query) { m_menuQuery = std::move(query); }
    void SetOpenedHiddenQuery(std::function<bool(QMdiSubWindow*)> query) { m_openedHidden = std::move(query); }
    void Update();
    void MaximizeTab(int index);
    QMdiSubWindow* TabWindow(int index) const;
    // A title (GBK) as an existing tab shows it: over 16 bytes, its first 12 and "...",
    // never half a character.
    static std::string ShortTitle(const std::string& title);
    // The strip's height when shown.
    int StripHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Activate(int index);
    void Watch(QMdiSubWindow* window);
    void UpdateLater();
    void Layout();

    QPointer<QMdiArea> m_client;
    QObject* m_viewport = nullptr;  // the client's viewport, watched for new windows
    uint32_t m_flags = 0;
    int m_minimum = 1;
    bool m_updating = false;
    bool m_updateQueued = false;
    std::function<bool()> m_showLog;
    std::function<QMenu*(QMdiSubWindow*)> m_menuQuery;
    std::function<bool(QMdiSubWindow*)> m_openedHidden;
};
