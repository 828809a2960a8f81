#pragma once
// CChildFrame: the MDI child window of one host-session screen; it holds the screen's view.
// CKavloTDEChildFrame: the child window of a TDE session, with its status bar. Both place
// themselves by the cascade table. UI thread only.

#include <QMdiSubWindow>

#include <functional>
#include <string>

class CKavloView;
class QStatusBar;
class QLabel;

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    CChildFrame(CKavloView* view, int session, QWidget* parent = nullptr);

    CKavloView* View() const { return m_view; }
    // Places the frame at the cascade corner of (session, window number).
    void ArrangeWindow(int index);
    // Frames of hidden session kinds stay hidden and say so.
    void SetHiddenKind(bool hidden) { m_hidden = hidden; }
    bool IsHiddenKind() const { return m_hidden; }
    // Called once the frame closes (the template drops the document).
    void SetOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CKavloView* m_view;
    int m_session;
    bool m_hidden = false;
    std::function<void()> m_onClose;
};

class CKavloTDEChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    // Pane 1 the session printer, 2-6 the view's keyboard, row, column and typing mode.
    static constexpr int kPanes = 7;

    CKavloTDEChildFrame(QWidget* content, int session, QWidget* parent = nullptr);

    void ArrangeWindow(int index);
    // The session printer's status in pane 1: printing, available, not available or
    // undefined, with the print type and port when known.
    void ShowPrinterStatus(bool available, bool printing);
    void SetPrinterDetails(const std::string& type, const std::string& port);
    // Sizes pane `pane` to the text's width and sets the text (GBK).
    void SetStatusPaneText(int pane, unsigned paneId, const std::string& text);
    std::string PaneText(int pane) const;
    QStatusBar* StatusBar() const { return m_status; }
    // When set before the frame's first activation, it opens maximised.
    void SetOpenMaximized(bool on) { m_openMaximized = on; }
    bool OpenMaximized() const { return m_openMaximized; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_session;
    bool m_openMaximized = false;
    bool m_shown = false;
    bool m_printerDefined = false;
    std::string m_printType, m_printPort;
    QStatusBar* m_status = nullptr;
    QLabel* m_paneLabels[kPanes] = {};
};
