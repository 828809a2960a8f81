/*
 * Runs a self-deleting popup that slides into place when shown and sends a command to the frame
 * when accepted. The constructor connects the template's buttons and registers the instance, and
 * the destructor withdraws it.
 */
#include "terminal/shell/controls/LccDlg.h"

#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>
#include <QPropertyAnimation>

namespace {
constexpr uint32_t WM_COMMAND = 0x0111;
}

CLccDlg::CLccDlg(QWidget* parent, platform::TargetId frame) : QDialog(parent), m_frame(frame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    platform::BuildDialog(*this, kTemplateId);
    if (auto* enter = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, 1))) {
        connect(enter, &QAbstractButton::clicked, this, &QDialog::accept);
    }
    if (auto* leave = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, 2))) {
        connect(leave, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    s_instance = this;
}

CLccDlg::~CLccDlg()
{
    // Only the registered popup clears the pointer, so an older one going away leaves a newer one
    // registered.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

void CLccDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Slides up from below into the place it was shown at.
    const QRect end = geometry();
    delete m_slide;
    m_slide = new QPropertyAnimation(this, "geometry", this);
    m_slide->setDuration(kSlideMs);
    // Starts flat just under the final place: a popup at top 500 and 200 high has bottom() 699, so
    // the slide begins at top 700 with height 0.
    m_slide->setStartValue(QRect(end.left(), end.bottom() + 1, end.width(), 0));
    m_slide->setEndValue(end);
    m_slide->start();
}

void CLccDlg::accept()
{
    // Sent before the base accept closes the dialog.
    platform::SendMessage(m_frame, WM_COMMAND, kCmdOpenLcc, 0);
    QDialog::accept();
}
