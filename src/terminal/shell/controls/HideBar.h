#pragma once
// CHideBar: the thin bar beside the function bar with one arrow button (id 1213) that asks
// the main frame (message 1233) to show or hide the function bar; the arrow shows the
// bar's state, "> " while shown, "< " while hidden. UI thread only.

#include "platform/MessageTarget.h"

#include <QDockWidget>

class CButtonST;
class QDialog;

class CHideBar : public QDockWidget {
public:
    static constexpr unsigned kTemplateId = 298;
    static constexpr int kButtonId = 1213;
    static constexpr uint32_t kMsgToggleFunctionBar = platform::WM_USER + 209;  // 1233

    explicit CHideBar(QWidget* parent = nullptr);

    void SetBarHeight(int height);
    void SetNotifyWindow(platform::TargetId target) { m_notifyWindow = target; }
    void SetBarShown(bool shown);
    bool IsBarShown() const { return m_shown; }
    CButtonST* Button() const { return m_button; }
    int BarHeight() const { return m_barHeight; }

private:
    void InitBar();

    QDialog* m_content;
    CButtonST* m_button = nullptr;
    int m_barHeight = 0;
    bool m_shown = false;
    platform::TargetId m_notifyWindow = platform::kNoTarget;
};
