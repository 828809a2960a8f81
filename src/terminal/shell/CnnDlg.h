#pragma once
// CCnnDlg: the box shown while a sign-in connects (template 12000). Its bar runs round every
// 100 ms to show the attempt is alive; Cancel (or Esc, or the close box) tells the frame to
// give the attempt up (message 1046) and hides the box. The frame creates it once and shows
// it modeless for each attempt. UI thread only.

#include "platform/MessageTarget.h"

#include <QDialog>

class QProgressBar;
class QTimer;

class CCnnDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 12000;
    static constexpr int kIdProgress = 12000;
    static constexpr int kIdIcon = 12001;
    static constexpr int kIdCancel = 2;
    static constexpr uint32_t kMsgCancelConnect = 1046;
    static constexpr int kTimerId = 44;
    static constexpr int kTickMs = 100;
    static constexpr int kProgressEnd = 20;  // the bar runs 0 .. 20, one step a tick

    // `frame` is told when the user cancels.
    CCnnDlg(QWidget* parent, platform::TargetId frame);

    // Puts the bar back to its start, for the next attempt.
    void ResetProgress();
    int Progress() const;
    // The user cancelled since the box was made.
    bool Cancelled() const { return m_cancelled; }
    int TimerId() const { return m_timerId; }

    void OnTimer(int id);

protected:
    void reject() override;

private:
    platform::TargetId m_frame;
    QProgressBar* m_progress = nullptr;
    QTimer* m_timer = nullptr;
    int m_timerId = kTimerId;
    bool m_cancelled = false;
};
