#pragma once
// CLccDlg: the popup that invites the user into the low-cost airline distribution platform.
// It slides in from below; "进入" asks the main frame to open the platform's panel (command
// 32871), "退出" closes it. At most one exists (Instance); it deletes itself when it
// closes. UI thread only.

#include "platform/MessageTarget.h"

#include <QDialog>

class QPropertyAnimation;

class CLccDlg : public QDialog {
public:
    static constexpr unsigned kTemplateId = 271;
    static constexpr uint32_t kCmdOpenLcc = 32871;
    static constexpr int kSlideMs = 1000;

    // `frame` receives the command.
    CLccDlg(QWidget* parent, platform::TargetId frame);
    ~CLccDlg() override;
    // The popup while one exists.
    static CLccDlg* Instance() { return s_instance; }
    // The slide of the last show; null before it.
    QPropertyAnimation* Slide() const { return m_slide; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    platform::TargetId m_frame;
    QPropertyAnimation* m_slide = nullptr;
    static inline CLccDlg* s_instance = nullptr;
};
