// TODO(K50): the page itself; until then an empty page made from its template.
#include "terminal/web/AirlineDlg.h"

#include "platform/qt/ResourcesQt.h"

CAirlineDlg::CAirlineDlg() = default;

bool CAirlineDlg::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

void CAirlineDlg::Navigate(const std::string& address) { m_address = address; }
