// TODO(K50): the page itself; until then an empty page made from its template.
#include "terminal/web/HotelDlg.h"

#include "platform/qt/ResourcesQt.h"

CHotelDlg::CHotelDlg() = default;

bool CHotelDlg::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

void CHotelDlg::Navigate(const std::string& address) { m_address = address; }
