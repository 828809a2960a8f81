// TODO(K48): the page itself; until then an empty page made from its template.
#include "terminal/web/DlgOrderQuery.h"

#include "platform/qt/ResourcesQt.h"

CDlgOrderQuery::CDlgOrderQuery() = default;

bool CDlgOrderQuery::Create(QWidget* parent)
{
    setParent(parent, Qt::Widget);
    platform::BuildDialog(*this, kTemplateId);
    return true;
}

