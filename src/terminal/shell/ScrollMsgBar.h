#pragma once
// The main frame's notice bars: CScrollMsgBar, the second status bar below the ordinary one,
// which keeps the list of notices the host pushed; CTipScrollBar, the hidden "Scroll Tips"
// dock at the bottom, and its page CScrollMsgDlg, whose browser shows the message page and
// turns a click on a notice into its page in the right bar. UI thread only.

#include "terminal/session/core/PushedNotice.h"

#include <QDialog>
#include <QDockWidget>
#include <QStatusBar>

#include <string>
#include <vector>

class CMainFrame;
class QLabel;
namespace platform {
class BrowserView;
}

class CScrollMsgBar : public QStatusBar {
public:
    static constexpr int kPaneWidth = 1500;
    explicit CScrollMsgBar(QWidget* parent = nullptr);

    void AddScrollMsg(const ScrollMsg& notice) { m_scrollMsgs.push_back(notice); }
    const std::vector<ScrollMsg>& ScrollMsgs() const { return m_scrollMsgs; }
    // The newest notice whose Url is `address`; nullptr when none has it.
    const ScrollMsg* FindNewest(const std::string& address) const;
    QLabel* Pane() const { return m_pane; }

private:
    QLabel* m_pane;
    std::vector<ScrollMsg> m_scrollMsgs;  // newest last, for the frame's life
};

class CScrollMsgDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 274;
    static constexpr int kBrowserId = 61452;
    static constexpr uint32_t kStringSignInFirst = 196;

    CScrollMsgDlg(CMainFrame& frame, QWidget* parent);
    ~CScrollMsgDlg() override;

    // The page's browser, made on first use: the browser engine starts with the first
    // notice shown, not with every frame.
    platform::BrowserView* Browser();
    platform::BrowserView* BrowserIfMade() const { return m_browser; }
    // A navigation of the page (GBK address; a local file by its path): false cancels it.
    bool OnBeforeNavigate(const std::string& address);

private:
    CMainFrame& m_frame;
    platform::BrowserView* m_browser = nullptr;
};

class CTipScrollBar : public QDockWidget {
public:
    static constexpr int kControlId = 124;
    static constexpr int kPageHeight = 40;

    explicit CTipScrollBar(CMainFrame& frame);

    // The page dialog, as wide as the screen less 14 pixels, 40 high.
    void CreatePage(int screenWidth);
    CScrollMsgDlg* Page() const { return m_page; }
    // Shows the bar when the frame does not count it shown, then shows the message page of
    // the program folder afresh.
    void ShowMessagePage();

protected:
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    CMainFrame& m_frame;
    CScrollMsgDlg* m_page = nullptr;
};
