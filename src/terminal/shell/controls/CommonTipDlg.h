#pragma once
// CCommonTipDlg: the one-line notice strip at the top left of the main frame's client area
// ("正在处理用户数据, 请稍后..." while users switch). One object per process, reached through
// GetCommonTipDlg(); its window is made again on every ShowStrip and belongs to the frame.
// UI thread only.

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <QToolBar>

#include <string>


class CCommonTipDlg {
public:
    static constexpr unsigned kTemplateId = 338;
    static constexpr int kTextId = 1091;

    // The frame the strip lies on and the toolbar it stays below (the frame sets them when
    // it creates its bars).
    void SetFrame(QMainWindow* frame, QToolBar* toolBar);
    void SetText(const std::string& text) { m_text = text; }  // GBK
    const std::string& GetText() const { return m_text; }
    void SetTopOffset(int offset) { m_topOffset = offset; }
    int GetTopOffset() const { return m_topOffset; }
    void ShowStrip();
    void HideStrip();
    // The strip's window; null before the first ShowStrip.
    QDialog* Window() const { return m_window; }

private:
    QPointer<QMainWindow> m_frame;
    QPointer<QToolBar> m_toolBar;
    QPointer<QDialog> m_window;
    std::string m_text;
    int m_topOffset = 0;
};

// The process-wide strip, made on first use.
CCommonTipDlg* GetCommonTipDlg();
void ResetCommonTipDlgForTests();
