#pragma once
// CMyBar: the main frame's dockable function bar ("Tool Tips", id 123), whose whole area is
// a tab control (CMyTab) of page windows: the fare tool, the graphical function menu, the
// order query or call centre, and the training pages. Which tabs exist follows how the user
// signed in; whether a tab opens follows the web-terminal function rights; tab changes are
// counted. The bar owns its nine pages. UI thread only.

#include <QDockWidget>
#include <QFont>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <utility>

class CAirlineDlg;
class CCallCenterDlg;
class CCarRentDlg;
class CDlgFlyer;
class CDlgOrderQuery;
class CDlgTrain;
class CDlgWhiteScreen;
#include "terminal/shell/controls/HideBar.h"
class CHotelDlg;
class CToolDlg;
class QDialog;
class QTabBar;

class CMyTab : public QWidget {
public:
    static constexpr int kControlId = 61449;
    static constexpr int kPageTop = 21;

    explicit CMyTab(QWidget* parent = nullptr);
    ~CMyTab() override;

    // Text GBK.
    void AddTab(const std::string& text, QWidget* page);
    void DeleteAllItems();
    QWidget* ShowTab(int index);
    QWidget* ShowTabByText(const std::string& text);
    QWidget* GetTabWindow(int index) const;
    QWidget* FindTabWindow(const std::string& text) const;
    int GetItemCount() const;
    int GetCurSel() const;
    std::string TabText(int index) const;
    QRect PageRect() const { return m_pageRect; }
    QTabBar* Bar() const { return m_bar; }
    // The size it is made with, which the bar starts at.
    QSize sizeHint() const override { return {290, 768}; }
    // The tab the user chose (not one ShowTab chose).
    std::function<void(int)> m_onSelChange;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTabBar* m_bar;
    QRect m_pageRect;
    bool m_showing = false;
};

class CMyBar : public QDockWidget {
public:
    static constexpr int kControlId = 123;
    static constexpr uint32_t kStringNoAuthority = 409;
    static constexpr int kTimerDefaultTab = 123;
    static constexpr int kDefaultTabDelayMs = 1000;
    static constexpr int kOrderQueryTab = 2;  // in the web-terminal tab set
    // Tab sets.
    enum TabSet : int { kNormalTabs = 0, kWebTerminalTabs = 1, kBackOfficeTabs = 2 };
    // Rights rule sets.
    enum RuleSet : int { kRulesWebTerminal, kRulesBackOffice, kRulesPlain };

    // What the bar asks of its frame.
    struct FrameLink {
        std::function<std::string()> userName;         // the current account's UserName (GBK)
        std::function<void(int id, int ms)> setTimer;  // starts a frame timer
    };

    explicit CMyBar(QWidget* parent = nullptr);
    ~CMyBar() override;

    void SetFrameLink(FrameLink link) { m_frame = std::move(link); }
    void SetHideBar(CHideBar* hideBar) { m_hideBar = hideBar; }
    // Called when the bar is hidden (the frame clears its shown flag).
    void SetOnHidden(std::function<void()> onHidden) { m_onHidden = std::move(onHidden); }

    void CreatePages();
    void BuildTabs(int kind);
    void SelectDefaultTab();
    QWidget* ShowTab(int index);
    void ShowTabByName(const std::string& text);
    // Web panes: 1 hotel, 2 car rental, 3 airline. Opens `address` in that pane over the
    // page area, hides the other two, selects its tab when it is one and highlights only it.
    enum WebPane : int { kNoPane = 0, kHotelPane = 1, kCarPane = 2, kAirlinePane = 3 };
    void OpenWebPane(int pane, const std::string& address);
    QDialog* WebPane(int pane) const;
    int HighlightedPane() const { return m_highlightedPane; }
    // A tab chosen by the user: rights, then statistics.
    void OnSelChange(int index);

    CMyTab* Tabs() const { return m_tab; }
    int LastIndex() const { return m_lastIndex; }
    RuleSet CurrentRules() const;
    std::pair<int, int> TrackLimits() const { return m_trackLimits; }
    CToolDlg* ToolDlg() const { return m_toolDlg.get(); }
    CHotelDlg* HotelDlg() const { return m_hotelDlg.get(); }
    CCarRentDlg* CarRentDlg() const { return m_carRentDlg.get(); }
    CAirlineDlg* AirlineDlg() const { return m_airlineDlg.get(); }
    CDlgOrderQuery* OrderQueryDlg() const { return m_orderQueryDlg.get(); }

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::string UserName() const;
    bool Allowed(RuleSet rules, int index, bool& ruled) const;
    void Count(RuleSet rules, int index) const;

    CMyTab* m_tab;
    // The pages; those that are tabs are children of the tab control, the others too, and
    // all go with the bar, each once.
    std::unique_ptr<CToolDlg> m_toolDlg;
    std::unique_ptr<CDlgTrain> m_trainDlg;
    std::unique_ptr<CDlgWhiteScreen> m_whiteScreenDlg;
    std::unique_ptr<CDlgOrderQuery> m_orderQueryDlg;
    std::unique_ptr<CDlgFlyer> m_flyerDlg;
    std::unique_ptr<CCallCenterDlg> m_callCenterDlg;
    std::unique_ptr<CHotelDlg> m_hotelDlg;
    std::unique_ptr<CCarRentDlg> m_carRentDlg;
    std::unique_ptr<CAirlineDlg> m_airlineDlg;
    void HideWebPanes();
    void PaintHighlight();

    int m_lastIndex = 0;
    int m_highlightedPane = kNoPane;
    std::pair<int, int> m_trackLimits{0, 0};
    FrameLink m_frame;
    QPointer<CHideBar> m_hideBar;
    std::function<void()> m_onHidden;
};
