// TODO(K41): the page itself; until then an empty page made from its template.
#include "terminal/fares/ToolDlg.h"

#include "platform/qt/ResourcesQt.h"

CToolDlg::CToolDlg() = default;

bool CToolDlg::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

void CToolDlg::HideCityList() { ++m_cityListHides; }
