#include "PrintStatus.h"

#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>
#include <QPushButton>

namespace {
constexpr int kOk = 1;
constexpr int kCancel = 2;
} // namespace

CPrintStatus::CPrintStatus(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplateId);
    if (auto* ok = qobject_cast<QPushButton*>(platform::GetDlgItem(this, kOk)))
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    if (auto* cancel = qobject_cast<QPushButton*>(platform::GetDlgItem(this, kCancel))) {
        cancel->setDefault(true);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
}

void CPrintStatus::done(int result)
{
    if (auto* box = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, kClearQueueId)))
        m_clearQueue = box->isChecked();
    QDialog::done(result);
}
