#include "terminal/shell/ErrorMessage.h"

#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>

CErrorMessage::CErrorMessage(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplateId);
    if (auto* ok = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, 1))) {
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    }
}

bool CErrorMessage::ShowOnce(QWidget* parent)
{
    if (s_showing) {
        return false;
    }
    s_showing = true;
    struct Clear {
        ~Clear() { s_showing = false; }
    } clear;
    CErrorMessage notice(parent);
    notice.exec();
    return true;
}
