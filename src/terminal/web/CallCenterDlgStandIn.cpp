// TODO(K49): the page itself; until then an empty page made from its template.
#include "terminal/web/CallCenterDlg.h"

#include "platform/qt/ResourcesQt.h"

CCallCenterDlg::CCallCenterDlg() = default;

bool CCallCenterDlg::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

