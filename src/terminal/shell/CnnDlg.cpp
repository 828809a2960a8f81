/*
 * Keeps a progress bar moving while a connection attempt runs and reports a cancel to the frame.
 * The timer starts with the box and is not stopped here, so the bar also moves while the box is
 * hidden; ResetProgress puts it back to 0.
 */
#include "terminal/shell/CnnDlg.h"

#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QTimer>

namespace {
constexpr uint32_t kProgramIcon = 128;
}

CCnnDlg::CCnnDlg(QWidget* parent, platform::TargetId frame) : QDialog(parent), m_frame(frame)
{
    platform::BuildDialog(*this, kTemplateId);
    if (auto* icon = qobject_cast<QLabel*>(platform::GetDlgItem(this, kIdIcon))) {
        icon->setPixmap(platform::LoadPixmap(kProgramIcon));
    }
    if (auto* cancel = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, kIdCancel))) {
        connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    m_progress = qobject_cast<QProgressBar*>(platform::GetDlgItem(this, kIdProgress));
    if (m_progress) {
        m_progress->setRange(0, kProgressEnd);
        m_progress->setValue(0);
    }
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { OnTimer(m_timerId); });
    m_timer->start();
}

void CCnnDlg::OnTimer(int id)
{
    if (id != m_timerId || !m_progress) {
        return;
    }
    // One step a tick; past the end it starts over.
    const int next = m_progress->value() + 1;
    // After 20 the next value is 21, which the bar would ignore as out of range, so 0 is set
    // instead; a full round is 21 ticks, about 2.1 seconds.
    m_progress->setValue(next > kProgressEnd ? 0 : next);
}

void CCnnDlg::ResetProgress()
{
    if (m_progress) {
        m_progress->setValue(0);
    }
}

int CCnnDlg::Progress() const
{
    return m_progress ? m_progress->value() : 0;
}

void CCnnDlg::reject()
{
    // Set before the message goes out, so code that the message runs already finds Cancelled()
    // true.
    m_cancelled = true;
    platform::SendMessage(m_frame, kMsgCancelConnect, 0, 0);
    QDialog::reject();
}
