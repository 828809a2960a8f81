// TODO(K50): the page itself; until then an empty page made from its template.
#include "terminal/web/CarRentDlg.h"

#include "platform/qt/ResourcesQt.h"

CCarRentDlg::CCarRentDlg() = default;

bool CCarRentDlg::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

void CCarRentDlg::Navigate(const std::string& address) { m_address = address; }
