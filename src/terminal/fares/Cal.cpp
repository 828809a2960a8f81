#include "terminal/fares/Cal.h"

#include "platform/qt/ResourcesQt.h"

#include <QAbstractButton>

namespace {
constexpr int kIdOk = 1;
}

CCal::CCal(QWidget* parent) : QDialog(parent)
{
    platform::BuildDialog(*this, kTemplateId);
    // OK ends the dialog as Escape and the close box do; its result is not used.
    if (auto* ok = qobject_cast<QAbstractButton*>(platform::GetDlgItem(this, kIdOk))) {
        connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    }
}

CCal::~CCal() = default;
